#pragma once
// What names the machine folder: the values of the variables that MachineFolder reads.

#include <string>

namespace WinShim {

// The same key names the same folder. A relative VERIDOCK_MACHINE also depends on the working
// folder, so a key made from one is not usable: it never stands for the same folder twice.
std::string FolderKey(bool& usable);

// True while the variables still have the values key was made from. Asked for every log record,
// so it compares in place and copies nothing.
bool SameFolderKey(const std::string& key);

} // namespace WinShim
