#pragma once

#include <filesystem>
#include <string>

namespace Veridock::Platform {

// The file-system path of a fixed Windows path text such as "C:\Windows\System32". On Windows it
// is the text itself; on the emulated machine it is the file inside the machine's drive folder.
std::filesystem::path SystemPath(const std::wstring& windowsPath);

} // namespace Veridock::Platform
