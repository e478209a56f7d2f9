#pragma once
// Where the shell looks for a program named without a folder.

#include <string>

namespace WinShim {

// The host file for a plain program name ("app" or "app.exe"), sought as ShellExecuteEx does: the
// current folder, the Windows folder, System32, the folders of the machine's Path, then the
// App Paths registration (the user's, then the machine's). Empty when none has it.
std::string ShellFindProgram(const std::string& name);

} // namespace WinShim
