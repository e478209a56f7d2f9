// The Windows entry's hand-over to main: the shell's splitting, the ANSI code page, a terminating
// null entry and main's result as the process result. Built for Linux (winshim) and for Windows.
#include "app/AnsiArguments.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> received;
bool terminated = false;

int RecordingEntry(int argc, char** argv)
{
    received.assign(argv, argv + argc);
    terminated = argv[argc] == nullptr;
    return argc * 10;
}

struct EntryCase
{
    const wchar_t* commandLine;
    std::vector<std::string> args; // bytes in the ANSI code page
    UINT codePage;                 // 0: any
};

class AnsiArguments : public testing::TestWithParam<EntryCase>
{
};

TEST_P(AnsiArguments, ReachMainSplitAndConverted)
{
    const EntryCase& c = GetParam();
    if (c.codePage != 0 && GetACP() != c.codePage)
        GTEST_SKIP() << "needs ANSI code page " << c.codePage << ", this system has " << GetACP();
    received.clear();
    terminated = false;
    EXPECT_EQ(Veridock::App::CallWithAnsiArguments(c.commandLine, RecordingEntry),
              static_cast<int>(c.args.size()) * 10);
    EXPECT_EQ(received, c.args);
    EXPECT_TRUE(terminated);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AnsiArguments,
    testing::Values(EntryCase{L"veridock.exe", {"veridock.exe"}, 0},
                    EntryCase{L"\"C:\\Program Files\\Veridock\\veridock.exe\" --x \"two words\"",
                              {"C:\\Program Files\\Veridock\\veridock.exe", "--x", "two words"},
                              0},
                    EntryCase{L"app a\\\\\\\"b \"c d\" e", {"app", "a\\\"b", "c d", "e"}, 0},
                    // Cyrillic in the Russian ANSI code page: one byte a letter.
                    EntryCase{L"app \x041F\x0440\x0438\x0432\x0435\x0442", {"app", "\xCF\xF0\xE8\xE2\xE5\xF2"}, 1251}));

} // namespace
