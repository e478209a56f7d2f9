#include "platform/SystemPath.h"

#ifndef _WIN32
#include "machine/HostPath.h"

#include <windows.h>
#endif

namespace Veridock::Platform {

std::filesystem::path SystemPath(const std::filesystem::path& windowsPath)
{
#ifdef _WIN32
    return windowsPath;
#else
    return WinShim::HostPath(std::string_view(windowsPath.native()));
#endif
}

std::wstring WindowsPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return path.wstring();
#else
    const std::string text = WinShim::WindowsPathOf(path);
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
#endif
}

std::wstring JoinWindowsPath(const std::wstring& base, const std::wstring& relative)
{
#ifdef _WIN32
    return (std::filesystem::path(base) / relative).wstring();
#else
    // The host's path type would join by POSIX rules, where "C:\x" is just a name.
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const auto drive = [](const std::wstring& text) { return text.size() >= 2 && text[1] == L':'; };
    if (drive(relative) || (relative.size() >= 2 && separator(relative[0]) && separator(relative[1])))
        return relative;
    if (!relative.empty() && separator(relative[0]))
        return base.substr(0, drive(base) ? 2 : 0) + relative;
    std::wstring joined = base;
    if (!joined.empty() && !separator(joined.back()) && !(joined.size() == 2 && drive(joined)))
        joined += L'\\';
    return joined + relative;
#endif
}

std::filesystem::path PathFromWide(const std::wstring& text)
{
#ifdef _WIN32
    return std::filesystem::path(text);
#else
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                            nullptr);
    return std::filesystem::path(narrow);
#endif
}

} // namespace Veridock::Platform
