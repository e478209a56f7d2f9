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
