// Program Files lookups on an emulated drive C:.
#include "TestMachine.h"

#include "platform/FindSysPath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Veridock::Platform::FindSysPath;
using Veridock::Test::LogCapture;
using Veridock::Test::TestMachine;

class FindSysPathTest : public testing::Test
{
protected:
    fs::path Folder(const char* base, const char* relative, bool withFile)
    {
        const fs::path folder = machine.DriveC() / base / relative;
        fs::create_directories(folder);
        if (withFile)
            std::ofstream(folder / "program.exe") << "x";
        return folder;
    }

    TestMachine machine;
    LogCapture log;
};

TEST_F(FindSysPathTest, PrecedenceOfTheTwoBases)
{
    const fs::path only86 = Folder("Program Files (x86)", "Only86/Tool", true);
    const fs::path both64 = Folder("Program Files", "Both/Tool", true);
    Folder("Program Files (x86)", "Both/Tool", true);
    Folder("Program Files", "Empty64/Tool", false);
    const fs::path empty64But86 = Folder("Program Files (x86)", "Empty64/Tool", true);
    Folder("Program Files", "BothEmpty", false);
    Folder("Program Files (x86)", "BothEmpty", false);

    struct Case
    {
        const wchar_t* relative;
        fs::path expected;
    };
    const Case cases[] = {
        {L"Only86\\Tool", only86}, {L"Both\\Tool", both64}, {L"Empty64\\Tool", empty64But86}, {L"BothEmpty", {}},
        {L"Nowhere\\Tool", {}},    {L"both\\TOOL", both64}, // Windows file names match without regard to case
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSysPath(c.relative), c.expected) << fs::path(c.relative);

    const std::vector<std::string> traces = log.Records("TRACE");
    ASSERT_EQ(traces.size(), std::size(cases));
    EXPECT_EQ(traces[0], "FindSysPath: found \"" + only86.string() + "\"");
    EXPECT_EQ(traces[3], "FindSysPath: did not found \"BothEmpty\"");
    EXPECT_EQ(traces[4], "FindSysPath: did not found \"Nowhere\\Tool\"");
    EXPECT_TRUE(log.Records("ERROR").empty());
}

TEST_F(FindSysPathTest, FileInPlaceOfAFolderCountsAsAbsentAndIsLogged)
{
    fs::create_directories(machine.DriveC() / "Program Files/Vendor");
    std::ofstream(machine.DriveC() / "Program Files/Vendor/Tool") << "not a folder";
    const fs::path fallback = Folder("Program Files (x86)", "Vendor/Tool", true);

    EXPECT_EQ(FindSysPath(L"Vendor\\Tool"), fallback);
    EXPECT_EQ(log.Records("ERROR"), std::vector<std::string>{"FindSysPath: Not a directory"});
}

TEST_F(FindSysPathTest, UnreadableFolderCountsAsAbsentAndIsLogged)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const fs::path locked = Folder("Program Files", "Locked", true);
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(FindSysPath(L"Locked"), fs::path());
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(log.Records("ERROR"), std::vector<std::string>{"FindSysPath: Permission denied"});
}

} // namespace
