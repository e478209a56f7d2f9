// The COM runtime as far as in-process classes go: per-thread initialization and CoCreateInstance.
#include "DesktopShell.h"
#include "ShellLink.h"

#include <exdisp.h>

#include <shobjidl.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

struct ThreadApartment
{
    int initializations = 0;
    DWORD kind = COINIT_APARTMENTTHREADED;
};

thread_local ThreadApartment apartment;

std::string ClassKey(REFCLSID clsid)
{
    char text[64];
    std::snprintf(text, sizeof text, "CLSID\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\\InprocServer32",
                  clsid.Data1, clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3],
                  clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    return text;
}

// HKEY_CLASSES_ROOT is the user's classes over the machine's.
bool InProcessServerRegistered(REFCLSID clsid)
{
    const std::string key = ClassKey(clsid);
    const std::pair<HKEY, const char*> roots[] = {{HKEY_CURRENT_USER, "Software\\Classes\\"},
                                                  {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\"}};
    for (const auto& [root, base] : roots) {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root, (std::string(base) + key).c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
            RegCloseKey(opened);
            return true;
        }
    }
    return false;
}

} // namespace

bool operator==(REFGUID a, REFGUID b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    const DWORD kind = coInit & COINIT_APARTMENTTHREADED;
    if (apartment.initializations > 0) {
        if (apartment.kind != kind)
            return RPC_E_CHANGED_MODE;
        ++apartment.initializations;
        return S_FALSE;
    }
    apartment.kind = kind;
    apartment.initializations = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    if (apartment.initializations > 0)
        --apartment.initializations;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (apartment.initializations == 0)
        return CO_E_NOTINITIALIZED;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (clsid == CLSID_ShellWindows)
        return WinShim::CreateShellWindows(context, riid, object);
    // The shell link is the one in-process class this machine can serve.
    if (!(context & CLSCTX_INPROC_SERVER) || clsid != CLSID_ShellLink || !InProcessServerRegistered(clsid))
        return REGDB_E_CLASSNOTREG;
    return WinShim::CreateShellLink(riid, object);
}

LPVOID CoTaskMemAlloc(SIZE_T size)
{
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}
