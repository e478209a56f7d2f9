// FindSysPath over the machine's two Program Files folders, with folders made for each case.
#include "PlatformCase.h"

#include "core/TextEncoding.h"
#include "platform/FindSysPath.h"
#include "platform/SystemPath.h"
#include "support/LogCapture.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using Veridock::Platform::FindSysPath;
using Veridock::Test::ScratchFolder;

Veridock::Test::LogCapture& Log()
{
    static Veridock::Test::LogCapture capture;
    return capture;
}

const std::wstring programs = L"C:\\Program Files\\Veridock Probe\\";
const std::wstring programs86 = L"C:\\Program Files (x86)\\Veridock Probe\\";

TEST(ProgramFolders, PrecedenceOfTheTwoBases)
{
    Log().NewLines();
    ScratchFolder root64(programs);
    ScratchFolder root86(programs86);
    ScratchFolder only86(programs86 + L"Only86\\Tool");
    only86.AddFile("program.exe");
    ScratchFolder both64(programs + L"Both\\Tool");
    both64.AddFile("program.exe");
    ScratchFolder both86(programs86 + L"Both\\Tool");
    both86.AddFile("program.exe");
    ScratchFolder empty64(programs + L"Empty64\\Tool");
    ScratchFolder empty64But86(programs86 + L"Empty64\\Tool");
    empty64But86.AddFile("program.exe");
    ScratchFolder bothEmpty64(programs + L"BothEmpty");
    ScratchFolder bothEmpty86(programs86 + L"BothEmpty");

    struct Case
    {
        const wchar_t* relative;
        const ScratchFolder* expected;
    };
    const Case cases[] = {
        {L"Veridock Probe\\Only86\\Tool", &only86},
        {L"Veridock Probe\\Both\\Tool", &both64},
        {L"Veridock Probe\\Empty64\\Tool", &empty64But86},
        {L"Veridock Probe\\BothEmpty", nullptr},
        {L"Veridock Probe\\Nowhere\\Tool", nullptr},
        {L"veridock probe\\both\\TOOL", &both64}, // Windows file names match without regard to case
    };
    std::vector<std::string> expectedTraces;
    for (const Case& c : cases) {
        const fs::path found = FindSysPath(c.relative);
        const std::string relative = Veridock::Core::PathToUtf8(Veridock::Platform::PathFromWide(c.relative));
        if (!c.expected) {
            EXPECT_EQ(found, fs::path()) << relative;
            expectedTraces.push_back("FindSysPath: did not found \"" + relative + "\"");
            continue;
        }
        std::error_code ec;
        EXPECT_TRUE(fs::equivalent(found, c.expected->path(), ec)) << relative << " gave " << found;
        expectedTraces.push_back("FindSysPath: found \"" + Veridock::Core::PathToUtf8(found) + "\"");
    }
    EXPECT_EQ(Log().NewRecords("TRACE"), expectedTraces);
}

TEST(ProgramFolders, FileInPlaceOfAFolderCountsAsAbsentAndIsLogged)
{
    Log().NewLines();
    ScratchFolder root64(programs);
    ScratchFolder root86(programs86);
    ScratchFolder vendor(programs + L"Vendor");
    vendor.AddFile("Tool");
    ScratchFolder fallback(programs86 + L"Vendor\\Tool");
    fallback.AddFile("program.exe");

    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(FindSysPath(L"Veridock Probe\\Vendor\\Tool"), fallback.path(), ec));
    const std::vector<std::string> errors = Log().NewRecords("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("FindSysPath: ", 0), 0u) << errors[0];
}

TEST(ProgramFolders, PathsThatLeaveProgramFilesAreRefused)
{
    // Each of these would reach this folder if it were joined to the base as Windows joins paths.
    ScratchFolder elsewhere(L"C:\\Veridock Probe Elsewhere");
    elsewhere.AddFile("program.exe");
    ScratchFolder root64(programs);
    struct Case
    {
        const wchar_t* path;
        const char* reason;
    };
    const Case cases[] = {
        {L"C:\\Veridock Probe Elsewhere", "has a drive prefix"},
        {L"C:Veridock Probe Elsewhere", "has a drive prefix"},
        {L"\\Veridock Probe Elsewhere", "is an absolute or network path"},
        {L"/Veridock Probe Elsewhere", "is an absolute or network path"},
        {L"\\\\localhost\\C$\\Veridock Probe Elsewhere", "is an absolute or network path"},
        {L"..\\Veridock Probe Elsewhere", "climbs out with \"..\""},
        {L"Veridock Probe\\..\\..\\Veridock Probe Elsewhere", "climbs out with \"..\""},
        {L"Veridock Probe:stream", "contains \":\""},
        {L"", "is empty"},
    };
    for (const Case& c : cases) {
        const std::string shown = Veridock::Core::PathToUtf8(Veridock::Platform::PathFromWide(c.path));
        Log().NewLines();
        EXPECT_EQ(FindSysPath(c.path), fs::path()) << shown;
        EXPECT_EQ(Log().NewRecords("ERROR"),
                  std::vector<std::string>{"FindSysPath: refused \"" + shown + "\": " + c.reason})
            << shown;
    }
}

} // namespace
