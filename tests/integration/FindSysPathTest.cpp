// Program Files lookups on an emulated drive C: where only Linux can deny a folder. The cases that
// Windows shares are in tests/platform/ProgramFolderTest.cpp.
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
