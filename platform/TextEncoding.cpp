#include "core/TextEncoding.h"

#include <windows.h>

#include <type_traits>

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

} // namespace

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

std::string AnsiToUtf8(std::string_view ansi)
{
    return WideTo(CP_UTF8, AnsiToWide(ansi));
}

std::string WideToUtf8(const std::wstring& wide)
{
    return WideTo(CP_UTF8, wide);
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    return WideTo(CP_ACP, Utf8ToWide(utf8));
}

// std::filesystem converts between wide and narrow through the process locale, which is "C"
// unless someone set it: any non-ASCII name would throw. Where paths are narrow they are UTF-8.
constexpr bool NarrowPaths = std::is_same_v<std::filesystem::path::value_type, char>;

namespace {

template <typename Char> std::string NativeToUtf8(const std::basic_string<Char>& native)
{
    if constexpr (std::is_same_v<Char, char>)
        return native;
    else
        return WideTo(CP_UTF8, native);
}

template <typename Char> std::wstring NativeToWide(const std::basic_string<Char>& native)
{
    if constexpr (std::is_same_v<Char, char>)
        return Utf8ToWide(native);
    else
        return native;
}

} // namespace

std::string PathToUtf8(const std::filesystem::path& path)
{
    return NativeToUtf8(path.native());
}

std::wstring PathToWide(const std::filesystem::path& path)
{
    return NativeToWide(path.native());
}

std::filesystem::path WideToPath(const std::wstring& wide)
{
    if constexpr (NarrowPaths)
        return std::filesystem::path(WideTo(CP_UTF8, wide));
    else
        return std::filesystem::path(wide);
}

} // namespace Veridock::Core
