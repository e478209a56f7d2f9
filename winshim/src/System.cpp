#include "AnsiCodePage.h"
#include "FileSecurity.h"
#include "Internal.h"
#include "ShellSearch.h"

#include "machine/MachineFolder.h"

#include <objbase.h>

#include <chrono>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

namespace {

// The calendar date of a day counted from 1970-01-01, in the proleptic Gregorian calendar (the
// well-known days-to-civil conversion over 400-year eras). Plain arithmetic: gmtime_r takes the
// time-zone lock, and the clock is read for every log record.
void CivilFromDays(long long days, int& year, unsigned& month, unsigned& day)
{
    days += 719468; // from 0000-03-01, so that the leap day ends a year
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<int>(static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

void FillSystemTime(LPSYSTEMTIME out, int offsetMinutes)
{
    using namespace std::chrono;
    const long long milliseconds =
        duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count() +
        offsetMinutes * 60000LL;
    constexpr long long msPerDay = 86400000LL;
    const long long days = milliseconds / msPerDay - (milliseconds % msPerDay < 0 ? 1 : 0);
    const long long ofDay = milliseconds - days * msPerDay;
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
    out->wDay = static_cast<WORD>(day);
    out->wHour = static_cast<WORD>(ofDay / 3600000);
    out->wMinute = static_cast<WORD>(ofDay / 60000 % 60);
    out->wSecond = static_cast<WORD>(ofDay / 1000 % 60);
    out->wMilliseconds = static_cast<WORD>(ofDay % 1000);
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
    int bias = 0;
    if (!WinShim::ClockBiasMinutes(bias))
        bias = 0;
    FillSystemTime(time, bias);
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
    WinShim::Token current;
    if (!WinShim::CurrentToken(current)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto object = std::make_shared<WinShim::KernelObject>(WinShim::KernelObject::Kind::Token);
    object->elevated = current.elevated;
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
