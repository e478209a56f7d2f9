#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace WinShim {

// Where a Windows path lies on the host: "C:\Windows\x" (or "C:/Windows/x") is the file inside
// the current machine's drive_c/. As on Windows, a component matches whatever case it exists in.
// A path rooted with a backslash (\Windows) is on drive C: as well. Other paths without a drive
// letter keep their text, with backslashes turned into slashes: the shim hands out host paths (from
// SHGetFolderPathW, say) and takes them back.
std::filesystem::path HostPath(std::string_view windowsPath);
std::filesystem::path HostPath(std::wstring_view windowsPath);

// The reverse, for paths the shim hands out: a host path inside drive_c/ as "C:\...".
std::string WindowsPathOf(const std::filesystem::path& host);

} // namespace WinShim
