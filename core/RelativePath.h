#pragma once

#include <string>
#include <vector>

namespace Veridock::Core {

// The elements of a path that the configuration gives relative to a folder of ours, or false with
// the reason when it would leave that folder: a rooted or network path, a drive prefix, a ':' (on
// Windows a drive or a stream name) or a ".." element. Both separators count, so "sub\name" means
// the same on every platform.
bool SplitRelativePath(const std::wstring& path, std::vector<std::wstring>& elements, std::string& reason);

} // namespace Veridock::Core
