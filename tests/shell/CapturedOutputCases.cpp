// Hidden children whose output comes through a pipe: the CSP check's run of the vendor's hash tool,
// read once, and the WMI tool's runs, read to the end. case_child stands in for the tool and prints
// the bytes of the file it is given.
#include "ShellCase.h"

#include "platform/CspHashTool.h"
#include "platform/SystemInfoCollector.h"
#include "support/LogCapture.h"

#include <chrono>
#include <fstream>

namespace {

using namespace Veridock::Test;
using Veridock::Platform::CspToolHash;

// The tool and the distribution in folders whose names have a space, as under a user "Anna Maria".
struct HashToolFolder
{
    HashToolFolder()
    {
        // Placed once: a tool of an earlier case may still be running, and a running program's file
        // cannot be replaced.
        if (!std::filesystem::exists(FileOf(tool)))
            PlaceCaseProgram(tool);
        std::filesystem::create_directories(FileOf(file).parent_path());
    }

    void WillPrint(const std::string& bytes) const
    {
        std::ofstream(FileOf(file), std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string Hash(const std::string& algorithm) const
    {
        return CspToolHash(FileOf(tool), FileOf(file), algorithm);
    }

    const std::wstring tool = CaseFolder() + L"\\Hash Tool\\cpverify.exe";
    const std::wstring file = CaseFolder() + L"\\Down loads\\csp setup.exe";
};

TEST(CapturedOutput, TheHashIsTheFirstLineOfOneRead)
{
    const HashToolFolder folder;
    const struct
    {
        std::string output;
        std::string hash;
    } rows[] = {
        {"ABCD\r\nmore text\r\n", "ABCD"},
        {"ABCD", "ABCD"},
        {"AB\nCD\r\n", "AB\nCD"},
        {std::string("AB\0CD\r\n", 7), "AB"},
        {" abcd \r\n", " abcd "},
        {"", ""},
        // The algorithm and the file (through a folder with a space) reach the tool whole.
        {"{alg}\r\n", "GR3411_2012_256"},
    };
    for (const auto& row : rows) {
        folder.WillPrint(row.output);
        EXPECT_EQ(folder.Hash("GR3411_2012_256"), row.hash) << row.output;
    }
}

TEST(CapturedOutput, ALongOutputIsCutAtOneRead)
{
    const HashToolFolder folder;
    folder.WillPrint(std::string(5000, 'A'));
    EXPECT_EQ(folder.Hash("GR3411"), std::string(4096, 'A'));
}

TEST(CapturedOutput, AToolThatCannotStartGivesNoHashAndItsError)
{
    LogCapture log;
    const HashToolFolder folder;
    folder.WillPrint("ABCD\r\n");
    EXPECT_EQ(CspToolHash(FileOf(CaseFolder() + L"\\No Tool\\cpverify.exe"), FileOf(folder.file), "GR3411"), "");
    const auto errors = log.Records("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Veridock::Platform::CryptoProDownloader::GetSetupPkgHash: ", 0), 0u) << errors[0];
}

// More than any pipe holds, so the reader must drain it while the child runs.
TEST(CapturedOutput, ARunOfTheWmiToolGetsTheWholeOutput)
{
    const HashToolFolder folder;
    const std::string output = std::string(70000, 'B') + "\r\nend";
    folder.WillPrint(output);
    Veridock::Platform::SystemInfoCollector collector;
    EXPECT_EQ(collector.RunCaptured(folder.tool, "-mk -alg GR3411 \"" + ToAnsi(folder.file) + "\""), output);
}

// A tool that does not answer (the WMI tool under Wine never returns) is ended once the bound has
// passed: the value is empty, the record says so, and the caller goes on.
TEST(CapturedOutput, AToolThatDoesNotAnswerIsEndedAtTheBound)
{
    LogCapture log;
    const HashToolFolder folder;
    Veridock::Platform::SystemInfoCollector collector;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(collector.RunCaptured(folder.tool, "wait \"" + ToAnsi(folder.file) + "\" 60", 1000), "");
    // Far below the child's 60 s: the wait was bounded, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const auto errors = log.Records("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("wait"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("no answer within 1000 ms"), std::string::npos) << errors[0];
}

} // namespace
