// Processes as Windows shows them: snapshots, command lines with blanks, the shell's "runas",
// the version call, the registry's two views, and the executable installer fixtures.
#include "TestMachine.h"

#include "machine/HostPath.h"

#include <shellapi.h>
#include <tlhelp32.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Veridock::Test::BuildDir;
using Veridock::Test::SourceDir;
using Veridock::Test::TestMachine;

void WriteScript(const fs::path& file, const std::string& body)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Waits (without a time limit of its own: the test's timeout ends a hang) until ready() holds.
template <typename Ready> void WaitUntil(Ready ready)
{
    while (!ready())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

char LinuxState(DWORD pid, long* parent = nullptr)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const size_t close = line.rfind(')');
    if (parent)
        *parent = std::stol(line.substr(close + 4));
    return line[close + 2];
}

// The snapshot's entry for a process id, if it lists one.
bool FindEntry(DWORD pid, PROCESSENTRY32& found)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool listed = false;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            found = entry;
            listed = true;
        }
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    CloseHandle(snapshot);
    return listed;
}

PROCESS_INFORMATION Start(std::string commandLine, BOOL* started = nullptr)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL ok =
        CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (started)
        *started = ok;
    else
        EXPECT_TRUE(ok) << GetLastError();
    return process;
}

TEST(ProcessSnapshot, EndedProcessIsGoneAndItsOrphanKeepsItsParent)
{
    TestMachine machine;
    // An installer that starts a child and ends at once; the child waits for a go file.
    WriteScript(machine.DriveC() / "setup.exe", "sh -c 'while [ ! -f \"$1\" ]; do sleep 0.05; done' child \"$1\" &\n"
                                                "echo $! > \"$2\"\n");
    const fs::path go = machine.folder() / "go";
    const fs::path childFile = machine.folder() / "child.pid";
    PROCESS_INFORMATION installer = Start("C:\\setup.exe " + go.string() + " " + childFile.string());

    PROCESSENTRY32 entry{};
    WaitUntil([&] { return fs::exists(childFile) && fs::file_size(childFile) > 0; });
    const DWORD child = static_cast<DWORD>(std::stoul(ReadFile(childFile)));
    // Nobody has waited for the installer yet: Linux keeps it as a zombie, Windows lists it no more.
    WaitUntil([&] { return LinuxState(installer.dwProcessId) == 'Z'; });
    EXPECT_FALSE(FindEntry(installer.dwProcessId, entry));

    ASSERT_TRUE(FindEntry(child, entry));
    long linuxParent = 0;
    LinuxState(child, &linuxParent);
    EXPECT_NE(linuxParent, static_cast<long>(installer.dwProcessId)); // Linux handed it to a reaper
    EXPECT_EQ(entry.th32ParentProcessID, installer.dwProcessId);      // Windows keeps the creator

    std::ofstream(go) << "go";
    WaitUntil([&] { return !FindEntry(child, entry); });
    EXPECT_EQ(WaitForSingleObject(installer.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(installer.hProcess);
    CloseHandle(installer.hThread);
}

TEST(ProcessSnapshot, RunningChildIsListedUnderThisProcess)
{
    TestMachine machine;
    WriteScript(machine.DriveC() / "wait.exe", "while [ ! -f \"$1\" ]; do sleep 0.05; done\n");
    const fs::path go = machine.folder() / "go";
    PROCESS_INFORMATION process = Start("C:\\wait.exe " + go.string());
    PROCESSENTRY32 entry{};
    ASSERT_TRUE(FindEntry(process.dwProcessId, entry));
    EXPECT_EQ(entry.th32ParentProcessID, GetCurrentProcessId());
    EXPECT_STREQ(entry.szExeFile, "wait.exe");
    EXPECT_GE(entry.cntThreads, 1u);
    std::ofstream(go) << "go";
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(FindEntry(process.dwProcessId, entry));
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

TEST(ProcessSnapshot, BadRequestsFailAsWindowsDoes)
{
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0), INVALID_HANDLE_VALUE);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    EXPECT_FALSE(Process32First(snapshot, &entry)); // dwSize not set
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    entry.dwSize = sizeof entry;
    EXPECT_TRUE(Process32First(snapshot, &entry));
    EXPECT_TRUE(CloseHandle(snapshot));
    EXPECT_FALSE(Process32Next(snapshot, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

struct BlankCase
{
    const char* name;
    std::vector<std::string> programs; // made in drive_c, each leaving its mark
    std::string commandLine;
    std::string ran; // the program that ran; empty: none starts
};

class CommandLineWithBlanks : public testing::TestWithParam<BlankCase>
{
};

TEST_P(CommandLineWithBlanks, StartsTheProgramWindowsWouldStart)
{
    const BlankCase& c = GetParam();
    TestMachine machine;
    const fs::path mark = SourceDir() / "tests/fixtures/packages/mark.sh";
    for (const std::string& program : c.programs) {
        const fs::path host = WinShim::HostPath(program);
        fs::create_directories(host.parent_path());
        fs::copy_file(mark, host);
        fs::permissions(host, fs::perms::owner_all);
    }
    BOOL started = FALSE;
    PROCESS_INFORMATION process = Start(c.commandLine, &started);
    if (c.ran.empty()) {
        EXPECT_FALSE(started);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        return;
    }
    ASSERT_TRUE(started) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    const std::string log = ReadFile(machine.folder() / "launched.log");
    EXPECT_EQ(log.substr(0, log.find(' ')), c.ran) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Processes, CommandLineWithBlanks,
    testing::Values(BlankCase{"LongerPrefix",
                              {"C:\\Users\\first last\\Downloads\\setup.exe"},
                              "C:\\Users\\first last\\Downloads\\setup.exe /S",
                              "setup.exe"},
                    BlankCase{"ShorterPrefixWins",
                              {"C:\\Users\\first last\\Downloads\\setup.exe", "C:\\Users\\first.exe"},
                              "C:\\Users\\first last\\Downloads\\setup.exe /S",
                              "first.exe"},
                    BlankCase{"ShorterPrefixWithoutExtension",
                              {"C:\\Users\\first last\\Downloads\\setup.exe",
                               "C:\\Users\\first last\\Downloads\\setup.exe.exe"},
                              "C:\\Users\\first last\\Downloads\\setup /S",
                              "setup.exe"},
                    BlankCase{"QuotedTakesTheWholePath",
                              {"C:\\Users\\first last\\Downloads\\setup.exe", "C:\\Users\\first.exe"},
                              "\"C:\\Users\\first last\\Downloads\\setup.exe\" /S",
                              "setup.exe"},
                    BlankCase{"NoneExists", {}, "C:\\Users\\first last\\Downloads\\setup.exe /S", ""}),
    [](const testing::TestParamInfo<BlankCase>& info) { return info.param.name; });

TEST(Shell, RunasStartsTheProgramWithoutWaiting)
{
    TestMachine machine;
    const fs::path go = machine.folder() / "go";
    const fs::path done = machine.folder() / "done";
    WriteScript(machine.DriveC() / "Tools" / "panel.exe",
                "while [ ! -f '" + go.string() + "' ]; do sleep 0.05; done\ntouch '" + done.string() + "'\n");
    // Returning at all shows it did not wait: the program ends only after the go file exists.
    const HINSTANCE result = ShellExecuteW(nullptr, L"runas", L"C:\\Tools\\panel.exe", nullptr, nullptr, SW_SHOW);
    EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
    EXPECT_FALSE(fs::exists(done));
    std::ofstream(go) << "go";
    WaitUntil([&] { return fs::exists(done); });
    EXPECT_LE(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, L"runas", L"C:\\Tools\\missing.exe", nullptr, nullptr, SW_SHOW)),
              32);
}

TEST(Version, GetVersionExAnswersTheMachinesVersion)
{
    const struct
    {
        unsigned major, minor, build;
    } versions[] = {{6, 1, 7601}, {10, 0, 19045}, {10, 0, 22631}};
    for (const auto& version : versions) {
        auto facts = TestMachine::DefaultFacts();
        facts.major = version.major;
        facts.minor = version.minor;
        facts.build = version.build;
        TestMachine machine(facts);
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(info.dwMajorVersion, version.major);
        EXPECT_EQ(info.dwMinorVersion, version.minor);
        EXPECT_EQ(info.dwBuildNumber, version.build);
    }
}

struct ViewCase
{
    const char* name;
    HKEY root;
    std::string created; // through the view below
    REGSAM view;
    std::string stored; // where it lands, opened without a view flag
};

class RegistryView : public testing::TestWithParam<ViewCase>
{
};

TEST_P(RegistryView, KeyLandsWhereTheViewPutsIt)
{
    const ViewCase& c = GetParam();
    TestMachine machine;
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(c.root, c.created.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | c.view,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(c.root, c.stored.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << c.stored;
    RegCloseKey(key);
    // Opened back through the same view, it is found again.
    ASSERT_EQ(RegOpenKeyExA(c.root, c.created.c_str(), 0, KEY_READ | c.view, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    if (c.stored != c.created) {
        EXPECT_EQ(RegOpenKeyExA(c.root, c.created.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegOpenKeyExA(c.root, c.created.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_FILE_NOT_FOUND);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, RegistryView,
    testing::Values(
        ViewCase{"Wow32Redirected", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product", KEY_WOW64_32KEY,
                 "SOFTWARE\\WOW6432Node\\Vendor\\Product"},
        ViewCase{"Wow32CaseInsensitive", HKEY_LOCAL_MACHINE, "software\\Vendor", KEY_WOW64_32KEY,
                 "SOFTWARE\\WOW6432Node\\Vendor"},
        ViewCase{"Wow64Own", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product", KEY_WOW64_64KEY,
                 "SOFTWARE\\Vendor\\Product"},
        ViewCase{"NoFlagIsTheOwnView", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product", 0, "SOFTWARE\\Vendor\\Product"},
        ViewCase{"SharedKey", HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\SystemCertificates\\Test", KEY_WOW64_32KEY,
                 "SOFTWARE\\Microsoft\\SystemCertificates\\Test"},
        ViewCase{"ExplicitWow6432NodeStays", HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Vendor", KEY_WOW64_32KEY,
                 "SOFTWARE\\WOW6432Node\\Vendor"},
        ViewCase{"OutsideSoftware", HKEY_LOCAL_MACHINE, "SYSTEM\\Vendor", KEY_WOW64_32KEY, "SYSTEM\\Vendor"},
        ViewCase{"CurrentUserIsShared", HKEY_CURRENT_USER, "Software\\Vendor", KEY_WOW64_32KEY, "Software\\Vendor"}),
    [](const testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

TEST(RegistryViews, SubKeyOfA32BitHandleStaysInThatView)
{
    TestMachine machine;
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Vendor\\Product", &created), ERROR_SUCCESS);
    RegCloseKey(created);
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ | KEY_WOW64_32KEY, &software), ERROR_SUCCESS);
    HKEY product = nullptr;
    EXPECT_EQ(RegOpenKeyExA(software, "Vendor\\Product", 0, KEY_READ, &product), ERROR_SUCCESS);
    RegCloseKey(product);
    RegCloseKey(software);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY, &software),
              ERROR_INVALID_PARAMETER);
}

struct ExeCase
{
    const char* name;
    std::string installer;
    std::string flags;
    std::string displayName;
    std::string program;
    bool registers;
};

class ExeInstaller : public testing::TestWithParam<ExeCase>
{
};

TEST_P(ExeInstaller, ChildOutlivesTheInstallerAndRegistersUnlessToldToFail)
{
    const ExeCase& c = GetParam();
    TestMachine machine;
    const fs::path setup = BuildDir() / "tests/fixtures/packages" / c.installer;
    const fs::path target = WinShim::HostPath("C:\\Users\\ivan\\Downloads\\" + c.installer);
    fs::create_directories(target.parent_path());
    fs::copy_file(setup, target);
    PROCESS_INFORMATION installer = Start("C:\\Users\\ivan\\Downloads\\" + c.installer + " " + c.flags);
    EXPECT_EQ(WaitForSingleObject(installer.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(installer.hProcess, &code);
    EXPECT_EQ(code, c.registers ? 0u : 1u);
    // Its direct children, as the installation's wait looks for them.
    auto children = [&] {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        int count = 0;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
            count += entry.th32ParentProcessID == installer.dwProcessId ? 1 : 0;
        CloseHandle(snapshot);
        return count;
    };
    if (c.registers)
        EXPECT_GT(children(), 0);
    WaitUntil([&] { return children() == 0; });
    CloseHandle(installer.hProcess);
    CloseHandle(installer.hThread);

    std::string output;
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "installed"}, &output), 0);
    EXPECT_EQ(output.find(c.displayName) != std::string::npos, c.registers) << output;
    EXPECT_EQ(fs::exists(WinShim::HostPath(c.program)), c.registers);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExeInstaller,
                         testing::Values(ExeCase{"Vipnet", "vipnet-csp-setup.exe", "/child=1 /S", "ViPNet CSP",
                                                 "C:\\Program Files (x86)\\InfoTeCS\\ViPNet CSP\\vipnetcsp.exe", true},
                                         ExeCase{"Toolbox", "toolbox-setup.exe", "/child=1", "Tavrel ToolBox",
                                                 "C:\\Program Files (x86)\\Tavrel\\ToolBox\\TavrelToolbox.exe", true},
                                         ExeCase{"ToldToFail", "vipnet-csp-setup.exe", "/fail", "ViPNet CSP",
                                                 "C:\\Program Files (x86)\\InfoTeCS\\ViPNet CSP\\vipnetcsp.exe",
                                                 false}),
                         [](const testing::TestParamInfo<ExeCase>& info) { return info.param.name; });

} // namespace
