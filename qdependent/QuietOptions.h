#pragma once

#include <string>
#include <vector>

namespace Veridock::QDependent {

// The command line of an unattended run, as deployment tools write it: switches start with '/'
// or '-' and are matched without regard to case; a switch that takes a value takes the next
// argument whole, so paths with spaces arrive quoted by the caller.
struct QuietOptions
{
    enum class Mode
    {
        Window,   // no arguments: the wizard
        Quiet,    // an unattended run
        Usage,    // "/?": the usage text, nothing else
        ListKits, // the kits and browsers of the configuration, nothing else
        Bad,      // a command line we do not understand: the usage text and ExitBadCommandLine
    };

    Mode mode = Mode::Window;
    std::string kit;
    std::string browser;
    std::string userFile; // empty: none given
    std::string report;
    std::string log;
    bool noRestart = false;
    // Why the command line was refused (Mode::Bad), in one line for the console.
    std::string error;

    // args are the program's arguments without the program's name.
    static QuietOptions Parse(const std::vector<std::string>& args);
    static std::string Usage();
};

// Exit codes of an unattended run, as Windows installers report them to deployment tools.
enum QuietExitCode : int
{
    ExitDone = 0,
    ExitBadCommandLine = 87,
    ExitCancelled = 1602,
    ExitFailed = 1603,
    ExitAlreadyRunning = 1618,
    ExitRestartRequired = 3010,
};

} // namespace Veridock::QDependent
