#pragma once

#include <string>
#include <string_view>

namespace WinShim {

// The form under which registry names compare: Windows compares key and value names without
// regard to case by upper-casing them. Covers ASCII, Latin-1, Greek and Cyrillic letters; other
// characters compare as they are. Input and output are UTF-8; malformed bytes pass through.
std::string FoldName(std::string_view name);

// Number of UTF-16 code units the UTF-8 text takes (the unit of Windows name limits).
size_t Utf16Length(std::string_view text);

} // namespace WinShim
