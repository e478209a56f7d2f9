#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace WinShim {

// The one UTF-8 codec of the stand-in: names, paths, .reg files and the ANSI code page all use it.
void AppendUtf8(std::string& out, char32_t c);
// Decodes the sequence at text[i]; returns its length, 0 when it is malformed (overlong forms,
// surrogates and values above U+10FFFF included).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& c);
std::string WideToUtf8(std::wstring_view wide);

} // namespace WinShim
