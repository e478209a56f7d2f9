#include "AnsiCodePage.h"
#include "Internal.h"
#include "ShellSearch.h"

#include "machine/MachineFolder.h"

#include <objbase.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/random.h>
#include <unistd.h>

namespace {

void FillSystemTime(LPSYSTEMTIME out, int offsetMinutes)
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(now).count() + offsetMinutes * 60000LL;
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec);
    out->wMilliseconds = static_cast<WORD>(milliseconds % 1000);
}

bool Compare(DWORD actual, DWORD wanted, BYTE condition)
{
    switch (condition) {
    case VER_EQUAL:
        return actual == wanted;
    case VER_GREATER:
        return actual > wanted;
    case VER_GREATER_EQUAL:
        return actual >= wanted;
    case VER_LESS:
        return actual < wanted;
    case VER_LESS_EQUAL:
        return actual <= wanted;
    default:
        return false;
    }
}

BYTE ConditionOf(ULONGLONG mask, DWORD typeBit)
{
    int index = 0;
    while (index < 8 && !(typeBit & (1u << index)))
        ++index;
    return static_cast<BYTE>((mask >> (3 * index)) & 0x7);
}

} // namespace

void GetLocalTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    const auto facts = WinShim::SharedFacts();
    FillSystemTime(time, facts ? facts->utcOffsetMinutes : 0);
}

void GetSystemTime(LPSYSTEMTIME time)
{
    if (time)
        FillSystemTime(time, 0);
}

BOOL GetVersionExA(LPOSVERSIONINFOA information)
{
    if (!information || (information->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                         information->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    WinShim::MachineFacts facts;
    if (!WinShim::CurrentFacts(facts)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    information->dwMajorVersion = facts.major;
    information->dwMinorVersion = facts.minor;
    information->dwBuildNumber = facts.build;
    information->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(information->szCSDVersion, 0, sizeof information->szCSDVersion);
    if (facts.servicePackMajor > 0)
        std::snprintf(information->szCSDVersion, sizeof information->szCSDVersion, "Service Pack %u",
                      facts.servicePackMajor);
    if (information->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        auto* extended = reinterpret_cast<LPOSVERSIONINFOEXA>(information);
        extended->wServicePackMajor = static_cast<WORD>(facts.servicePackMajor);
        extended->wServicePackMinor = static_cast<WORD>(facts.servicePackMinor);
        extended->wSuiteMask = 0x100; // single user
        extended->wProductType = VER_NT_WORKSTATION;
    }
    return TRUE;
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition)
{
    for (int index = 0; index < 8; ++index) {
        if (typeMask & (1u << index)) {
            conditionMask &= ~(ULONGLONG(0x7) << (3 * index));
            conditionMask |= ULONGLONG(condition & 0x7) << (3 * index);
        }
    }
    return conditionMask;
}

// Major, minor and service-pack numbers compare as one version, most significant first: a
// higher major version passes "greater or equal" whatever its minor number.
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW wanted, DWORD typeMask, ULONGLONG conditionMask)
{
    if (!wanted || typeMask == 0 || conditionMask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WinShim::MachineFacts facts;
    if (!WinShim::CurrentFacts(facts)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    bool pass = true;
    const struct
    {
        DWORD bit;
        DWORD actual;
        DWORD wanted;
    } ordered[] = {{VER_MAJORVERSION, facts.major, wanted->dwMajorVersion},
                   {VER_MINORVERSION, facts.minor, wanted->dwMinorVersion},
                   {VER_SERVICEPACKMAJOR, facts.servicePackMajor, wanted->wServicePackMajor},
                   {VER_SERVICEPACKMINOR, facts.servicePackMinor, wanted->wServicePackMinor}};
    bool decided = false;
    BYTE lastCondition = 0;
    for (const auto& field : ordered) {
        if (!(typeMask & field.bit) || decided)
            continue;
        lastCondition = ConditionOf(conditionMask, field.bit);
        if (field.actual != field.wanted) {
            pass = Compare(field.actual, field.wanted, lastCondition);
            decided = true;
        }
    }
    if (!decided && lastCondition != 0)
        pass = Compare(0, 0, lastCondition);
    if (typeMask & VER_BUILDNUMBER)
        pass = pass && Compare(facts.build, wanted->dwBuildNumber, ConditionOf(conditionMask, VER_BUILDNUMBER));
    if (typeMask & VER_PLATFORMID)
        pass = pass && Compare(VER_PLATFORM_WIN32_NT, wanted->dwPlatformId, ConditionOf(conditionMask, VER_PLATFORMID));
    if (typeMask & VER_PRODUCT_TYPE)
        pass = pass && Compare(VER_NT_WORKSTATION, wanted->wProductType, ConditionOf(conditionMask, VER_PRODUCT_TYPE));
    if (!pass)
        SetLastError(ERROR_OLD_WIN_VERSION);
    return pass ? TRUE : FALSE;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size)
{
    WinShim::MachineFacts facts;
    if (!size || !WinShim::CurrentFacts(facts)) {
        SetLastError(size ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring name = WinShim::Widen(facts.user);
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed * sizeof(WCHAR));
    *size = needed;
    return TRUE;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    WinShim::MachineFacts facts;
    if (!size || !WinShim::CurrentFacts(facts)) {
        SetLastError(size ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string user = WinShim::Utf8ToAnsi(facts.user);
    const DWORD needed = static_cast<DWORD>(user.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, user.c_str(), needed);
    *size = needed;
    return TRUE;
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token)
{
    if (process != GetCurrentProcess() || !token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    WinShim::MachineFacts facts;
    if (!WinShim::CurrentFacts(facts)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto object = std::make_shared<WinShim::KernelObject>(WinShim::KernelObject::Kind::Token);
    object->elevated = facts.elevated;
    object->access = desiredAccess;
    *token = WinShim::AddHandle(object);
    return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information, DWORD length,
                         PDWORD returnLength)
{
    std::shared_ptr<WinShim::KernelObject> object = WinShim::FindHandle(token);
    if (!object || object->kind != WinShim::KernelObject::Kind::Token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(object->access & TOKEN_QUERY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD value = 0;
    if (informationClass == TokenElevation)
        value = object->elevated ? 1 : 0;
    else if (informationClass == TokenElevationType)
        value = object->elevated ? 2 : 3; // TokenElevationTypeFull or TokenElevationTypeLimited
    else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (returnLength)
        *returnLength = sizeof(DWORD);
    if (!information || length < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(information, &value, sizeof value);
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    if (module || !fileName || size == 0) {
        SetLastError(module ? ERROR_INVALID_HANDLE : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string program = WinShim::ProgramPath();
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::wstring wide = WinShim::Widen(program);
    if (wide.size() >= size) {
        // Cut to the buffer with its NUL, as the system does.
        std::memcpy(fileName, wide.data(), (size - 1) * sizeof(WCHAR));
        fileName[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(wide.size());
}

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return E_FAIL;
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    guid->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size)
{
    if (!text || size < 39)
        return 0;
    wchar_t buffer[40];
    std::swprintf(buffer, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
                  guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    std::memcpy(text, buffer, 39 * sizeof(WCHAR));
    return 39;
}
