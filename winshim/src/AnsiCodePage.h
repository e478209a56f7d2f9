#pragma once
// The machine's ANSI code page: what every ...A function and CP_ACP speak. The shim keeps its
// own texts (registry, paths, names) in UTF-8, so each ANSI call converts on the way in and out.

#include <windows.h>

#include <string>
#include <string_view>

namespace WinShim {

// The code page of machine.json; 1251 when there is no machine to ask.
UINT MachineAnsiCodePage();

// False for a code page the shim cannot speak (only single-byte ones and UTF-8 are known).
bool KnownCodePage(UINT codePage);

// A byte the code page does not define comes out as the control character of the same number,
// as Windows does for the holes of its single-byte tables.
std::u32string DecodeAnsi(UINT codePage, std::string_view text);
// A character the code page lacks becomes '?' and sets usedDefault.
std::string EncodeAnsi(UINT codePage, std::u32string_view text, bool& usedDefault);

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

} // namespace WinShim
