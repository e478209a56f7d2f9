#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace WinShim {

// Where a Windows path lies on the host: always inside the current machine, never elsewhere. The
// path is read as Windows reads it: "/" is a separator; "C:\x" and "\\?\C:\x" are on drive C:
// (drive_c/), another letter on drive_<letter>/; a path rooted with a backslash and a relative one
// are on the current drive, relative ones below the current folder; "." and ".." are resolved and
// never climb above the drive's root. A component matches whatever case it exists in. A network
// path (\\server\share) or a device name is on no drive here: the result is empty.
std::filesystem::path HostPath(std::string_view windowsPath);
std::filesystem::path HostPath(std::wstring_view windowsPath);

// The reverse: a host path inside the current machine's drive_c/ as "C:\..."; any other path keeps
// its text, which names nothing on the machine.
std::string WindowsPathOf(const std::filesystem::path& host);

// The current folder of this process as Windows names it: the host's working folder when it lies on
// the machine's drive C:, else the root of the drive (where Windows starts a drive it has no
// current folder for).
std::string CurrentFolder();

} // namespace WinShim
