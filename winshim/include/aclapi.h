#pragma once
// The security of a named object (files and folders only here).

#include <windows.h>

typedef enum _SE_OBJECT_TYPE
{
    SE_UNKNOWN_OBJECT_TYPE = 0,
    SE_FILE_OBJECT
} SE_OBJECT_TYPE;

// A Windows status, not a BOOL: ERROR_SUCCESS or the reason. The pointers point into *descriptor,
// one LocalAlloc block the caller releases with LocalFree.
DWORD GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID* owner,
                            PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
