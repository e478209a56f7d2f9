#pragma once
// A helper program run to completion with a time limit, its standard output collected; how it
// ended tells an answer from a crash or a hang.

#include <chrono>
#include <string>
#include <vector>

namespace WinShim::Msi {

struct HelperOutcome
{
    enum class End
    {
        Answered,   // exited with 0: output holds the whole answer
        Crashed,    // a signal or another exit code
        TimedOut,   // killed at the time limit
        NotStarted, // no such program, or no process to be had
    };
    End end = End::NotStarted;
    std::string output;
    std::string detail; // how it ended, when it did not answer
};

HelperOutcome RunHelper(const std::string& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds limit);

} // namespace WinShim::Msi
