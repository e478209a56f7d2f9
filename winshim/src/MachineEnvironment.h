#pragma once
// The environment a process on the emulated machine sees, made from machine.json; never the host's.

#include <string>
#include <string_view>

namespace WinShim {

// The value of a variable, its name matched without regard to case as Windows does. False when the
// machine has no such variable (or there is no machine).
bool MachineVariable(std::string_view name, std::string& value);

// %NAME% references replaced from the machine's environment; unknown ones stay as they are.
std::string ExpandMachineVariables(const std::string& text);

} // namespace WinShim
