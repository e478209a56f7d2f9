#include "platform/SystemInfoCollector.h"

#include "platform/CapturedProcess.h"
#include "platform/Fingerprint.h"
#include "platform/SystemPath.h"

#include "core/CoreTypes.h"
#include "core/Log.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>


namespace Veridock::Platform {

namespace {

const wchar_t* const wmicPath = L"C:\\Windows\\System32\\wbem\\wmic.exe";

struct FingerprintSource
{
    const char* header;
    const char* arguments;
};

const FingerprintSource fingerprintSources[] = {
    {"UUID", "csproduct get UUID"},
    {"ProcessorId", "cpu get processorid"},
    {"SerialNumber", "bios get serialnumber"},
    {"SerialNumber", "diskdrive get serialnumber"},
};

std::string ToUtf8(const wchar_t* text, int length)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string Slashed(std::string text)
{
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// wmic.exe by its file name alone on the command line, as a user would type it.
CapturedProcess StartCaptured(const std::wstring& program, const std::string& arguments)
{
    const std::string application = Slashed(ToUtf8(program.c_str(), static_cast<int>(program.size())));
    const size_t slash = application.find_last_of('/');
    CapturedProcess run;
    run.Start(application, (slash == std::string::npos ? application : application.substr(slash + 1)) + " " + arguments);
    return run;
}

// A query the tool does not answer in time (a damaged WMI, or Wine, where it never returns) gives an
// empty value and this record.
void LogUnanswered(const std::wstring& program, const std::string& arguments, unsigned long limit)
{
    Core::Log("Veridock::Platform::SystemInfoCollector: " + ToUtf8(program.c_str(), static_cast<int>(program.size())) +
                  " " + arguments + ": no answer within " + std::to_string(limit) + " ms; the value stays empty",
              Core::LogLevel::Error, true);
}

bool AtLeast(DWORD major, DWORD minor, WORD servicePack)
{
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = servicePack;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

} // namespace

Core::DateTime SystemInfoCollector::CurrentDateTime()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    Core::DateTime time;
    time.milliseconds = now.wMilliseconds;
    time.seconds = now.wSecond;
    time.minutes = now.wMinute;
    time.hours = now.wHour;
    time.day = now.wDay;
    time.month = now.wMonth;
    time.year = now.wYear;
    time.monthName = Core::EnglishMonthName(now.wMonth);
    return time;
}

std::string SystemInfoCollector::NewGuid()
{
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid)))
        return {};
    wchar_t text[40] = {};
    const int length = StringFromGUID2(guid, text, 40);
    if (length <= 0)
        return {};
    const std::string rendered = ToUtf8(text, -1);
    const std::string trimmed = rendered.substr(0, rendered.find('\0'));
    const size_t open = trimmed.find('{');
    if (open == std::string::npos)
        return trimmed;
    const size_t close = trimmed.find('}', open + 1);
    return trimmed.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

std::string SystemInfoCollector::RunCaptured(const std::wstring& program, const std::string& arguments, unsigned long limit)
{
    std::string output;
    if (!StartCaptured(program, arguments).ReadToEnd(output, static_cast<DWORD>(limit))) {
        LogUnanswered(program, arguments, limit);
        return {};
    }
    return output;
}

std::string SystemInfoCollector::WmicValue(const std::string& arguments, const std::string& header)
{
    const std::string output = RunCaptured(wmicPath, arguments);
    return output.empty() ? std::string() : WmicColumnValue(output, header);
}

std::string SystemInfoCollector::Fingerprint()
{
    // The four queries run side by side; their answers are still taken in the table's order.
    constexpr size_t count = sizeof fingerprintSources / sizeof fingerprintSources[0];
    CapturedProcess runs[count];
    for (size_t i = 0; i < count; ++i)
        runs[i] = StartCaptured(wmicPath, fingerprintSources[i].arguments);
    // Side by side, the four share one bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wmicAnswerLimit);
    std::string identifiers;
    for (size_t i = 0; i < count; ++i) {
        std::string output;
        const DWORD left = static_cast<DWORD>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
        if (!runs[i].ReadToEnd(output, left)) {
            LogUnanswered(wmicPath, fingerprintSources[i].arguments, wmicAnswerLimit);
            continue;
        }
        if (!output.empty())
            identifiers += WmicColumnValue(output, fingerprintSources[i].header);
    }
    return FingerprintOf(identifiers);
}

std::filesystem::path SystemInfoCollector::AppDataFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return SystemPath(PathFromWide(folder));
}

std::string SystemInfoCollector::OsName()
{
    if (AtLeast(10, 0, 0))
        return "Windows 10/11";
    if (AtLeast(6, 2, 0))
        return "Windows 8";
    if (AtLeast(6, 1, 0))
        return "Windows 7";
    return "Unavailable";
}

std::string SystemInfoCollector::UserName()
{
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(name, &size))
        return "Unavailable";
    return Slashed(ToUtf8(name, -1).c_str());
}

bool SystemInfoCollector::IsElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = sizeof elevation;
    const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return read && elevation.TokenIsElevated != 0;
}

bool SystemInfoCollector::RunElevated(const std::string& arguments)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0)
        return false;
    std::wstring program(path, length);
    for (wchar_t& c : program) {
        if (c == L'\\')
            c = L'/';
    }
    std::wstring wideArguments;
    for (const char c : arguments)
        wideArguments += static_cast<wchar_t>(static_cast<unsigned char>(c));
    const HINSTANCE result = ShellExecuteW(nullptr, L"runas", program.c_str(), wideArguments.c_str(), nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace Veridock::Platform
