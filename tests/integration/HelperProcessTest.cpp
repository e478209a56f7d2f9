// The installer's helper processes: an answer is told from a crash, a failure and a hang, and a
// helper that hangs is ended at the time limit.
#include "msi/HelperProcess.h"

#include <gtest/gtest.h>

namespace {

using WinShim::Msi::HelperOutcome;
using WinShim::Msi::RunHelper;

TEST(HelperProcess, EndsAreToldApart)
{
    const struct
    {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        HelperOutcome::End end;
        std::string output; // checked for an answer
        std::string detail;
    } cases[] = {
        {"answer", "/bin/sh", {"-c", "printf 'the whole answer'"}, HelperOutcome::End::Answered, "the whole answer", ""},
        {"crash", "/bin/sh", {"-c", "printf half; kill -SEGV $$"}, HelperOutcome::End::Crashed, "", "ended by signal 11"},
        {"failure", "/bin/sh", {"-c", "printf half; exit 3"}, HelperOutcome::End::Crashed, "", "ended with exit code 3"},
        {"hang", "/bin/sh", {"-c", "exec sleep 30"}, HelperOutcome::End::TimedOut, "", "did not finish within 300 ms"},
        {"missing", "/nonexistent/helper", {}, HelperOutcome::End::NotStarted, "", "cannot start /nonexistent/helper"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const HelperOutcome outcome = RunHelper(c.program, c.args, std::chrono::milliseconds(300));
        EXPECT_EQ(outcome.end, c.end) << c.name;
        if (c.end == HelperOutcome::End::Answered)
            EXPECT_EQ(outcome.output, c.output) << c.name;
        else
            EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << c.name << ": " << outcome.detail;
        // Nobody waits for the hanging helper's sleep to end.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
    }
}

} // namespace
