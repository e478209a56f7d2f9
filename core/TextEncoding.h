#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Veridock::Core {

// Conversions between the system's ANSI code page, UTF-8 and wide paths. The platform layer
// realizes them with the system's converters (on Linux the ANSI code page is UTF-8).
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToUtf8(const std::wstring& wide);
std::wstring Utf8ToWide(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);
// Wide paths and file-system paths, converted without the C library's locale (on Linux the
// native form is UTF-8 whatever the process locale says).
std::wstring PathToWide(const std::filesystem::path& path);
std::filesystem::path WideToPath(const std::wstring& wide);

} // namespace Veridock::Core
