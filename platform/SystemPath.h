#pragma once

#include <filesystem>
#include <string>

namespace Veridock::Platform {

// The file-system path of a fixed Windows path text such as "C:\Windows\System32". On Windows it
// is the text itself; on the emulated machine it is the file inside the machine's drive folder.
std::filesystem::path SystemPath(const std::filesystem::path& windowsPath);

// The reverse, for handing a file-system path to the Windows API: on Windows the path itself; on the
// emulated machine the "C:\..." name of a file inside the machine's drive folder (the API reaches
// nothing else there).
std::wstring WindowsPath(const std::filesystem::path& path);
// base and relative joined by the Windows rules, whatever the host: one backslash between them, a
// relative path with a drive or a UNC root replaces the base, one rooted with a backslash keeps only the
// base's drive.
std::wstring JoinWindowsPath(const std::wstring& base, const std::wstring& relative);

// A path from a wide text. On Linux the standard library converts wide paths through the "C"
// locale, which knows ASCII only; this goes through UTF-8 so any name survives.
std::filesystem::path PathFromWide(const std::wstring& text);

} // namespace Veridock::Platform
