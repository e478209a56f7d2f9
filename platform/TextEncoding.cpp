#include "core/TextEncoding.h"

#include <windows.h>

namespace Veridock::Core {

std::wstring AnsiToWide(std::string_view ansi)
{
    if (ansi.empty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
    return wide;
}

namespace {

std::string WideTo(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size =
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Utf8ToWide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

} // namespace

std::string AnsiToUtf8(std::string_view ansi)
{
    return WideTo(CP_UTF8, AnsiToWide(ansi));
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    return WideTo(CP_ACP, Utf8ToWide(utf8));
}

std::string PathToUtf8(const std::filesystem::path& path)
{
#ifdef _WIN32
    return WideTo(CP_UTF8, path.wstring());
#else
    // Host paths are UTF-8 already; path::wstring() would go through the ASCII-only "C" locale.
    return path.string();
#endif
}

} // namespace Veridock::Core
