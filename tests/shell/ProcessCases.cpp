// Package::RunProcess with an installer that hands its work to a child and ends at once: the wait
// lasts until the child has ended too. A program that cannot be started is reported with its error.
#include "ShellCase.h"

#include "platform/Package.h"

#include <chrono>

namespace {

using namespace Veridock::Test;
using Veridock::Core::Status;
using Veridock::Platform::Package;

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ProcessCases, AnInstallerThatHandsOverIsWaitedForWithItsChild)
{
    const std::wstring installer = CaseFolder() + L"\\Installer\\setup.exe";
    PlaceCaseProgram(installer);
    const std::wstring done = CaseFolder() + L"\\Installer\\child-done.txt";
    // The child outlives the first look, three seconds after the start.
    std::string record = "Installing: case";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Package::RunProcess("\"" + ToAnsi(installer) + "\" spawn \"" + ToAnsi(done) + "\" 4", record),
              Status::Success);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(WaitForText(done, 0), "done\n");
    EXPECT_EQ(record, "Installing: case: Create process successfull");
}

TEST(ProcessCases, AProgramThatCannotStartIsReportedWithItsError)
{
    const struct
    {
        std::wstring program;
        DWORD error;
    } rows[] = {
        {CaseFolder() + L"\\Unstarted\\absent.exe", ERROR_FILE_NOT_FOUND},
        // The program of a command line is searched for: a missing folder, too, finds no file.
        {CaseFolder() + L"\\No Folder\\setup.exe", ERROR_FILE_NOT_FOUND},
    };
    PlaceCaseProgram(CaseFolder() + L"\\Unstarted\\setup.exe");
    for (const auto& row : rows) {
        std::string record = "Installing: case";
        EXPECT_EQ(Package::RunProcess("\"" + ToAnsi(row.program) + "\" /S", record), Status::InstallFailed);
        EXPECT_TRUE(EndsWith(record, ": Could not create process, error code: " + std::to_string(row.error))) << record;
    }
}

} // namespace
