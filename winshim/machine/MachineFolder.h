#pragma once
// The emulated machine a process works on: a folder with machine.json, registry.sqlite and
// drive_c/. Named by VERIDOCK_MACHINE, else $XDG_DATA_HOME/veridock/machine (by default
// ~/.local/share/veridock/machine), and created clean the first time something uses it.

#include "MachineFacts.h"

#include <filesystem>
#include <memory>
#include <string>

namespace WinShim {

std::filesystem::path MachineFolder();

// The current machine, created when it has no machine.json yet; empty with a reason on failure.
std::filesystem::path CurrentMachine(std::string* error = nullptr);

// Lays out a clean machine with these facts in folder (which may exist). Safe against another
// process creating the same machine at the same time: one of them does it, the other waits.
bool CreateMachine(const std::filesystem::path& folder, const MachineFacts& facts, std::string& error);

// The facts of the current machine; re-read whenever machine.json changes.
bool CurrentFacts(MachineFacts& facts);
// The same without a copy, for questions asked often (the clock of every log record); nullptr
// where CurrentFacts answers false.
std::shared_ptr<const MachineFacts> SharedFacts();
// The bias of the machine's clock against UTC, asked for every log record: while machine.json is
// unchanged the answer costs no system call. A change made by any process shows as soon as a
// thread that waits on the folder has woken to it, not within the very question that follows;
// another machine folder shows at once. False where SharedFacts gives nothing.
bool ClockBiasMinutes(int& minutes);

std::filesystem::path DriveC(const std::filesystem::path& machine);
std::filesystem::path UserProfile(const std::filesystem::path& machine, const MachineFacts& facts);

// Writes "winshim: " and the message to standard error, once per distinct message and process:
// without it a damaged machine only shows as Windows calls that fail, and the application then
// falls back to paths of its own without a word about why.
void ReportMachineFault(const std::string& message);

// Where the wmic.exe stand-in of new machines is copied from.
std::filesystem::path WmicSource();

} // namespace WinShim
