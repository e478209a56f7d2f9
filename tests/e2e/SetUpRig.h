#pragma once
// What a set-up run needs around it: the devserver with the fault-matrix configuration and the
// fixture installers, emulated machines, and wizard runs as child processes of this test binary
// (WizardRun.OneRun), which can be waited for with a limit or killed.

#include "FaultRows.h"

#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace Veridock::Test {

class SetUpRig
{
public:
    SetUpRig();

    DevServerProcess& server() { return *server_; }
    // A clean machine in a folder of its own under the rig.
    std::filesystem::path NewMachine();
    // PUTs the row's fault switches; false when the devserver refused one.
    bool SetFaults(const FaultRow& row);
    // Clears every fault switch, the vendor's switches, the hit counters and the collected lines.
    bool ClearFaults();

    // Starts the wizard in a child process on the machine, expecting the page of the row.
    pid_t StartRun(const FaultRow& row, const std::filesystem::path& machine);
    // Waits for the child; -1 when it had to be killed after the limit. Its output goes to Output().
    int WaitRun(pid_t child, int limitMs);
    std::string Output() const;

    // The newest log file of the machine's user, or empty.
    static std::string UserLog(const std::filesystem::path& machine);

private:
    TempDir files_;
    std::unique_ptr<DevServerProcess> server_;
    int machines_ = 0;
};

// The lines of the text that hold the pattern, or empty; "*" stands for any text within one line.
std::string FindRecord(const std::string& text, const std::string& pattern);
// A loopback port nobody listens on at the moment of asking.
int FreePort();
std::string ReadFile(const std::filesystem::path& file);

} // namespace Veridock::Test
