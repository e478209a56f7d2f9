// Paths through the Windows API name files of the emulated machine only, in every form Windows reads,
// and never a file of the host; shell folders are answered with their Windows names; a program named
// without a folder is sought where CreateProcess seeks it, not in the host's search path.
#include "TestMachine.h"

#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using Veridock::Test::TestMachine;

// A program that ends with the given exit code, so a test can tell which copy ran.
void WriteProgram(const fs::path& file, int exitCode)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\nexit " << exitCode << "\n";
    fs::permissions(file, fs::perms::owner_all);
}

struct Started
{
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD exitCode = 0;
};

Started Start(const wchar_t* application, std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Started started;
    started.ok = CreateProcessW(application, commandLine.empty() ? nullptr : commandLine.data(), nullptr, nullptr,
                                FALSE, 0, nullptr, nullptr, &startup, &process);
    started.error = started.ok ? 0 : GetLastError();
    if (started.ok) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &started.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return started;
}

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide(utf8.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(),
                                                        static_cast<int>(wide.size())) -
                                    1));
    return wide;
}

TEST(WindowsPaths, ShellFoldersHaveTheirWindowsNames)
{
    TestMachine machine;
    const struct
    {
        int folder;
        const wchar_t* path;
    } rows[] = {
        {CSIDL_APPDATA, L"C:\\Users\\ivan\\AppData\\Roaming"},
        {CSIDL_LOCAL_APPDATA, L"C:\\Users\\ivan\\AppData\\Local"},
        {CSIDL_DESKTOP, L"C:\\Users\\ivan\\Desktop"},
        {CSIDL_PROFILE, L"C:\\Users\\ivan"},
        {CSIDL_COMMON_APPDATA, L"C:\\ProgramData"},
        {CSIDL_WINDOWS, L"C:\\Windows"},
        {CSIDL_SYSTEM, L"C:\\Windows\\System32"},
        {CSIDL_PROGRAM_FILES, L"C:\\Program Files"},
        {CSIDL_PROGRAM_FILESX86, L"C:\\Program Files (x86)"},
    };
    for (const auto& row : rows) {
        WCHAR path[MAX_PATH] = {};
        EXPECT_EQ(SHGetFolderPathW(nullptr, row.folder, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << row.folder;
        EXPECT_EQ(std::wstring(path), row.path) << row.folder;
    }
    // What it names is on the machine: the folder a program makes there is the one the API reaches.
    WCHAR data[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, data), S_OK);
    WriteProgram(machine.DriveC() / "Users/ivan/AppData/Roaming/Veridock/tool.exe", 5);
    EXPECT_EQ(Start((std::wstring(data) + L"\\Veridock\\tool.exe").c_str(), L"tool").exitCode, 5u);
}

TEST(WindowsPaths, EveryFormReachesTheMachineAndNoneTheHost)
{
    TestMachine machine;
    WriteProgram(machine.DriveC() / "Tools/probe.exe", 7);
    ASSERT_TRUE(fs::exists("/bin/true")) << "the host file the paths below must not reach";
    const std::string hostProbe = (machine.DriveC() / "Tools/probe.exe").string();
    const std::string climb = "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\";
    const struct
    {
        std::string path;
        DWORD error; // 0: the probe runs
    } rows[] = {
        {"C:\\Tools\\probe.exe", 0},
        {"c:/tools/PROBE.EXE", 0},
        {"\\Tools\\probe.exe", 0},
        {"/Tools/probe.exe", 0},
        {"C:\\Windows\\..\\Tools\\.\\probe.exe", 0},
        {"C:\\" + climb + "Tools\\probe.exe", 0},
        {"\\\\?\\C:\\Tools\\probe.exe", 0},
        // Relative to the current folder, which is the root of C: for a program started off the machine.
        {climb + "Tools\\probe.exe", 0},
        {"Tools\\probe.exe", 0},
        // Host files: a host path is a rooted path on drive C:, ".." stops at the root of the drive.
        {"/bin/true", ERROR_PATH_NOT_FOUND},
        {"\\bin\\true", ERROR_PATH_NOT_FOUND},
        {"C:\\" + climb + "bin\\true", ERROR_PATH_NOT_FOUND},
        {climb + "bin\\true", ERROR_PATH_NOT_FOUND},
        {"\\\\?\\C:\\" + climb + "bin\\true", ERROR_PATH_NOT_FOUND},
        {"\\\\.\\C:\\" + climb + "bin\\true", ERROR_PATH_NOT_FOUND},
        {hostProbe, ERROR_PATH_NOT_FOUND},
        // Drives the machine lacks (Wine's Z: is the host's root), and network paths.
        {"D:\\bin\\true", ERROR_PATH_NOT_FOUND},
        {"Z:\\bin\\true", ERROR_PATH_NOT_FOUND},
        {"\\\\localhost\\bin\\true", ERROR_BAD_NETPATH},
        {"//localhost/bin/true", ERROR_BAD_NETPATH},
        {"\\\\?\\UNC\\localhost\\bin\\true", ERROR_BAD_NETPATH},
        {"C:\\Tools\\missing.exe", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& row : rows) {
        const std::wstring path = Wide(row.path);
        const Started started = Start(path.c_str(), L"probe");
        EXPECT_EQ(started.ok, row.error == 0) << row.path;
        EXPECT_EQ(started.error, row.error) << row.path;
        if (row.error == 0) {
            EXPECT_EQ(started.exitCode, 7u) << row.path;
        }
    }
}

TEST(WindowsPaths, PlainProgramNamesAreSoughtInTheMachinesFolders)
{
    TestMachine machine;
    const fs::path windows = machine.DriveC() / "Windows";
    WriteProgram(windows / "System32/both.exe", 11);
    WriteProgram(windows / "both.exe", 12);
    WriteProgram(windows / "winonly.exe", 13);
    WriteProgram(windows / "System32/Wbem/pathonly.exe", 14);
    WriteProgram(machine.DriveC() / "rootonly.exe", 15);
    WriteProgram(windows / "System32/noext", 16);
    const struct
    {
        std::wstring commandLine;
        DWORD exitCode; // 0: not found
    } rows[] = {
        {L"both", 11},          // System32 before the Windows folder
        {L"BOTH.EXE one", 11},  // names match in any case
        {L"winonly", 13},       // the Windows folder
        {L"pathonly", 14},      // the machine's Path
        {L"rootonly", 15},      // the current folder
        {L"noext", 0},          // ".exe" is added to a name without an extension
        {L"sh -c true", 0},     // on the host's search path, not on the machine's
        {L"true", 0},
        {L"env", 0},
        {L"C:\\Windows\\System32\\both two", 11},
        {L"\"C:\\Windows\\both.exe\"", 12},
    };
    for (const auto& row : rows) {
        const Started started = Start(nullptr, row.commandLine);
        EXPECT_EQ(started.ok, row.exitCode != 0) << fs::path(row.commandLine);
        if (row.exitCode != 0) {
            EXPECT_EQ(started.exitCode, row.exitCode) << fs::path(row.commandLine);
        } else {
            EXPECT_EQ(started.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << fs::path(row.commandLine);
        }
    }
}

} // namespace
