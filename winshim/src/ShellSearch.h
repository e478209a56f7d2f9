#pragma once
// Where a program named without a folder is sought: by the shell and by CreateProcess, in the
// machine's folders only, never in the host's search path.

#include <string>

namespace WinShim {

// The running program's path as Windows names it: "C:\..." when the program lies on the machine,
// else its host path (which names nothing on the machine).
std::string ProgramPath();

// The host file for a plain program name ("app" or "app.exe"), sought as ShellExecuteEx does: the
// current folder, the Windows folder, System32, the folders of the machine's Path, then the
// App Paths registration (the user's, then the machine's). Empty when none has it.
std::string ShellFindProgram(const std::string& name);

// The host file for a plain program name as CreateProcess seeks it: ".exe" is added to a name
// without an extension, then the running program's folder, the current folder, System32, the 16-bit
// System folder, the Windows folder and the folders of the machine's Path are tried in that order.
std::string ProcessFindProgram(const std::string& name);

} // namespace WinShim
