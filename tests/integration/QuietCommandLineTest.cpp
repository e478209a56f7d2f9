// The program's command line as a deployment tool meets it: the usage on request, a wrong command
// line refused with 87 and the usage, and never a window for either.
#include "TestMachine.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct AppRun
{
    int code;
    std::string output;
    std::string errors;
};

// On a machine of its own and without a display: a window that opened by mistake could not show,
// and the timeout turns a hang into a failed case instead of a stuck test.
AppRun RunApp(const std::vector<std::string>& args)
{
    static Veridock::Test::TempDir machine;
    setenv("VERIDOCK_MACHINE", machine.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> argv = {"/usr/bin/timeout", "20", VERIDOCK_APP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    AppRun run;
    run.code = Veridock::Test::RunTool(argv, &run.output, &run.errors);
    return run;
}

// A POSIX parent sees only the low byte of the exit code; Windows hands over all 32 bits.
int AsSeenHere(int code)
{
    return code & 0xFF;
}

} // namespace

TEST(QuietCommandLine, UsageOnRequestAndEightySevenForABadLine)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        bool usageOnOutput; // the usage on standard output (asked for) or standard error (refused)
        const char* why;
    };
    const Case cases[] = {
        {{"/?"}, 0, true, nullptr},
        {{"-?"}, 0, true, nullptr},
        {{"/quiet", "/kit", "1", "/browser", "firefox", "/bogus"}, 87, false, "unknown switch \"/bogus\""},
        {{"/QUIET", "/kit", "1"}, 87, false, "/quiet needs /browser"},
        {{"-kit", "1", "-browser", "firefox"}, 87, false, "these switches need /quiet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const AppRun run = RunApp(c.args);
        EXPECT_EQ(run.code, AsSeenHere(c.code)) << run.errors;
        const std::string& usageStream = c.usageOnOutput ? run.output : run.errors;
        EXPECT_NE(usageStream.find("Usage:"), std::string::npos) << usageStream;
        if (c.why)
            EXPECT_NE(run.errors.find(c.why), std::string::npos) << run.errors;
        else
            EXPECT_TRUE(run.errors.empty()) << run.errors;
    }
}

// Without its configuration the kit list cannot be had: 1603, never an empty list taken for "no
// kits". The configuration server is a loopback port nobody listens on.
TEST(QuietCommandLine, TheKitListFailsWithoutTheConfiguration)
{
    setenv("VERIDOCK_CONFIG_HOST", "127.0.0.1:1", 1);
    setenv("VERIDOCK_LOG_HOST", "127.0.0.1:1", 1);
    const AppRun run = RunApp({"/list-kits"});
    EXPECT_EQ(run.code, AsSeenHere(1603)) << run.errors;
    EXPECT_NE(run.errors.find("no configuration"), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("Kits"), std::string::npos) << run.output;
}
