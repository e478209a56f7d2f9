#pragma once
// An emulated machine of its own for one test, and helpers to read what the code under test logs.

#include "machine/MachineFacts.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Veridock::Test {

class TestMachine
{
public:
    // Known facts: Windows 10 22H2, user "ivan", elevated, fixed hardware identifiers.
    static WinShim::MachineFacts DefaultFacts();

    // Creates the machine in a temporary folder and makes it the current one (VERIDOCK_MACHINE).
    explicit TestMachine(const WinShim::MachineFacts& facts = DefaultFacts());
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path DriveC() const { return folder_ / "drive_c"; }
    // Applies a .reg file of tests/fixtures/registry; false (with the tool's message) on failure.
    bool Import(const std::string& fixture, std::string* message = nullptr) const;

private:
    TempDir dir_;
    std::filesystem::path folder_;
};

std::filesystem::path SourceDir();
std::filesystem::path BuildDir();
std::filesystem::path RegFixture(const std::string& name);

// Runs a program to its end; returns its exit status and fills its standard output and error.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr, std::string* errors = nullptr);
std::filesystem::path MachineTool();

} // namespace Veridock::Test
