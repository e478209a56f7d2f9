// The unattended run's command line: what each form of it asks for, and what is refused.
#include "qdependent/QuietOptions.h"

#include <gtest/gtest.h>

using Veridock::QDependent::QuietOptions;
using Mode = QuietOptions::Mode;

TEST(QuietOptions, ModesAndValuesOfEachCommandLine)
{
    struct Case
    {
        std::vector<std::string> args;
        Mode mode;
        const char* kit;
        const char* browser;
        const char* userFile;
        const char* report;
        const char* log;
        bool noRestart;
    };
    const Case cases[] = {
        {{}, Mode::Window, "", "", "", "", "", false},
        {{"/?"}, Mode::Usage, "", "", "", "", "", false},
        {{"-?"}, Mode::Usage, "", "", "", "", "", false},
        {{"/quiet", "/bogus", "/?"}, Mode::Usage, "", "", "", "", "", false},
        {{"/list-kits"}, Mode::ListKits, "", "", "", "", "", false},
        {{"-LIST-KITS"}, Mode::ListKits, "", "", "", "", "", false},
        {{"/quiet", "/kit", "1", "/browser", "firefox"}, Mode::Quiet, "1", "firefox", "", "", "", false},
        {{"-Quiet", "-KIT", "Kit One", "/Browser", "Edge", "/NoRestart"},
         Mode::Quiet,
         "Kit One",
         "Edge",
         "",
         "",
         "",
         true},
        // Values are taken as they stand, a path that starts with '/' included.
        {{"/kit", "3", "/quiet", "/browser", "chrome", "/user-file", "/tmp/u.json", "/REPORT", "/tmp/r.json", "/log",
          "-odd name.log"},
         Mode::Quiet,
         "3",
         "chrome",
         "/tmp/u.json",
         "/tmp/r.json",
         "-odd name.log",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const QuietOptions options = QuietOptions::Parse(c.args);
        EXPECT_EQ(options.mode, c.mode) << options.error;
        EXPECT_EQ(options.kit, c.kit);
        EXPECT_EQ(options.browser, c.browser);
        EXPECT_EQ(options.userFile, c.userFile);
        EXPECT_EQ(options.report, c.report);
        EXPECT_EQ(options.log, c.log);
        EXPECT_EQ(options.noRestart, c.noRestart);
        EXPECT_EQ(options.error.empty(), c.mode != Mode::Bad);
    }
}

TEST(QuietOptions, RefusesWhatItDoesNotUnderstandAndSaysWhy)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* why; // a piece of the reason given
    };
    const Case cases[] = {
        {{"/quiet", "/kit", "1", "/browser", "firefox", "/bogus"}, "unknown switch \"/bogus\""},
        {{"quiet"}, "unexpected argument \"quiet\""},
        {{"/"}, "unexpected argument \"/\""},
        {{"/quiet", "/browser", "firefox"}, "needs /kit"},
        {{"/quiet", "/kit", "1"}, "needs /browser"},
        {{"/kit", "1", "/browser", "firefox"}, "need /quiet"},
        {{"/quiet", "/browser", "firefox", "/kit"}, "/kit needs a value"},
        {{"/quiet", "/kit", "", "/browser", "firefox"}, "/kit needs a value"},
        {{"/quiet", "/kit", "1", "/KIT", "2", "/browser", "firefox"}, "/kit given twice"},
        {{"/list-kits", "/quiet"}, "/list-kits takes no other switch"},
        {{"/quiet", "/kit", "1", "/browser", "firefox", "extra"}, "unexpected argument \"extra\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const QuietOptions options = QuietOptions::Parse(c.args);
        EXPECT_EQ(options.mode, Mode::Bad);
        EXPECT_NE(options.error.find(c.why), std::string::npos) << options.error;
    }
}

TEST(QuietOptions, UsageNamesEverySwitchAndExitCode)
{
    const std::string usage = QuietOptions::Usage();
    for (const char* piece : {"/quiet", "/kit", "/browser", "/user-file", "/report", "/log", "/norestart", "/list-kits",
                              "/?", "3010", "1602", "1603", "1618", "87"})
        EXPECT_NE(usage.find(piece), std::string::npos) << piece;
}
