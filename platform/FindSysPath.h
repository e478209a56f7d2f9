#pragma once

#include <filesystem>
#include <string>

namespace Veridock::Platform {

// The first non-empty folder named relative under "C:\Program Files", then under
// "C:\Program Files (x86)"; an empty path when neither has one. A relative that is empty, rooted,
// absolute, a network path, has a ':' or a ".." element is refused with an ERROR record.
std::filesystem::path FindSysPath(const std::wstring& relative);

} // namespace Veridock::Platform
