// ShellExecuteW finds a program named without a folder where the shell finds it, on the machine only.
#include "TestMachine.h"

#include <shellapi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Veridock::Test::TestMachine;

// A stand-in program that writes its arguments to a file beside it.
void WriteProgram(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\necho \"$@\" > \"$0.ran\"\n";
    fs::permissions(file, fs::perms::owner_all);
}

// Whatever the program wrote, once it has run; empty when it did not run in time.
std::string Ran(const fs::path& program)
{
    const fs::path marker = program.string() + ".ran";
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(marker);
        std::stringstream text;
        text << in.rdbuf();
        if (in && !text.str().empty())
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

TEST(ShellExecute, PlainNamesAreSoughtInTheSystemFoldersThenAppPaths)
{
    TestMachine machine;
    const fs::path registered = machine.DriveC() / "Tools" / "Registered App" / "tool.exe";
    const fs::path system = machine.DriveC() / "Windows" / "System32" / "sysprog.exe";
    WriteProgram(registered);
    WriteProgram(system);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe", &key),
        ERROR_SUCCESS);
    const std::string path = "\"%SystemDrive%\\Tools\\Registered App\\tool.exe\"";
    ASSERT_EQ(RegSetValueExA(key, "", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    const struct
    {
        const wchar_t* file;
        const fs::path* program;
    } found[] = {{L"tool", &registered},
                 {L"TOOL.EXE", &registered},
                 {L"sysprog", &system},
                 {L"\\Windows\\System32\\sysprog", &system}};
    for (const auto& c : found) {
        fs::remove(c.program->string() + ".ran");
        const auto result =
            reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", c.file, L"one two", nullptr, SW_SHOW));
        EXPECT_GT(result, 32) << fs::path(c.file);
        EXPECT_EQ(Ran(*c.program), "one two\n") << fs::path(c.file);
    }
    // The host's search path is not the machine's: "sh" is on the host, not on Windows.
    for (const wchar_t* file : {L"sh", L"nosuchprogram"}) {
        EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, file, nullptr, nullptr, SW_SHOW)),
                  static_cast<INT_PTR>(SE_ERR_FNF))
            << fs::path(file);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

} // namespace
