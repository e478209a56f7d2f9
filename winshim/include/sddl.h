#pragma once
// Security descriptor strings (SDDL) to and from self-relative descriptors; the results are
// allocated as LocalAlloc does and released with LocalFree.

#include <windows.h>

#define SDDL_REVISION_1 1

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size);
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor, DWORD revision,
                                                          SECURITY_INFORMATION information, LPWSTR* text,
                                                          ULONG* length);
BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text);
