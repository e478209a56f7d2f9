// System information on emulated machines: version, user, elevation, folders, time, identifiers.
#include "TestMachine.h"

#include "machine/MachineFolder.h"
#include "platform/Fingerprint.h"
#include "platform/SystemInfoCollector.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Veridock::Platform::FingerprintOf;
using Veridock::Platform::SystemInfoCollector;
using Veridock::Test::TestMachine;

WinShim::MachineFacts Windows(unsigned major, unsigned minor, unsigned build, unsigned servicePack = 0)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.major = major;
    facts.minor = minor;
    facts.build = build;
    facts.servicePackMajor = servicePack;
    return facts;
}

// A program of the machine: a shell script installed under drive_c.
void InstallScript(const TestMachine& machine, const std::string& relative, const std::string& body)
{
    const fs::path file = machine.DriveC() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(SystemInfo, OsNameByWindowsVersion)
{
    struct Case
    {
        WinShim::MachineFacts facts;
        const char* name;
    };
    const Case cases[] = {
        {Windows(6, 0, 6002, 2), "Unavailable"},  {Windows(6, 1, 7601, 1), "Windows 7"},
        {Windows(6, 2, 9200), "Windows 8"},       {Windows(6, 3, 9600), "Windows 8"},
        {Windows(10, 0, 19045), "Windows 10/11"}, {Windows(10, 0, 22631), "Windows 10/11"},
    };
    for (const Case& c : cases) {
        TestMachine machine(c.facts);
        EXPECT_EQ(SystemInfoCollector().OsName(), c.name) << c.facts.major << "." << c.facts.minor;
    }
}

TEST(SystemInfo, UserElevationAndFolderComeFromTheMachine)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.user = "CORP\\Иван";
    facts.elevated = false;
    TestMachine machine(facts);
    SystemInfoCollector collector;
    EXPECT_EQ(collector.UserName(), "CORP/Иван");
    EXPECT_FALSE(collector.IsElevated());
    EXPECT_EQ(collector.AppDataFolder(), machine.DriveC() / "Users/Иван/AppData/Roaming");

    TestMachine elevated;
    EXPECT_TRUE(SystemInfoCollector().IsElevated());
    EXPECT_EQ(SystemInfoCollector().UserName(), "ivan");
}

TEST(SystemInfo, LocalTimeIsTheMachineClock)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.utcOffsetMinutes = 3 * 60 + 30;
    TestMachine machine(facts);
    // Read the host clock around the call; retry if a minute boundary fell between the reads.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr) + facts.utcOffsetMinutes * 60;
        const Veridock::Core::DateTime now = SystemInfoCollector().CurrentDateTime();
        const std::time_t after = std::time(nullptr) + facts.utcOffsetMinutes * 60;
        std::tm expected{};
        gmtime_r(&before, &expected);
        if (before / 60 != after / 60)
            continue;
        EXPECT_EQ(now.year, expected.tm_year + 1900);
        EXPECT_EQ(now.month, expected.tm_mon + 1);
        EXPECT_EQ(now.day, expected.tm_mday);
        EXPECT_EQ(now.hours, expected.tm_hour);
        EXPECT_EQ(now.minutes, expected.tm_min);
        EXPECT_EQ(now.monthName, Veridock::Core::EnglishMonthName(now.month));
        return;
    }
    FAIL() << "the clock kept crossing minute boundaries";
}

// The facts are kept between questions (the clock is asked for every log record): a change of
// machine.json, by a rename as WriteFacts does or rewritten in place, shows at the next question,
// and so does a machine of its own.
TEST(SystemInfo, MachineFactsFollowChangesAtOnce)
{
    for (const bool inPlace : {false, true}) {
        WinShim::MachineFacts facts = TestMachine::DefaultFacts();
        TestMachine machine(facts);
        for (int question = 0; question < 3; ++question)
            ASSERT_EQ(WinShim::SharedFacts()->utcOffsetMinutes, 0);
        for (const int offset : {7 * 60 + 15, -90, 0, 1}) {
            facts.utcOffsetMinutes = offset;
            std::string error;
            const fs::path file = machine.folder() / "machine.json";
            if (inPlace) {
                const fs::path written = machine.folder() / "facts.new";
                ASSERT_TRUE(WinShim::WriteFacts(written, facts, error)) << error;
                std::ifstream in(written);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                std::ofstream(file, std::ios::trunc) << text;
            } else {
                ASSERT_TRUE(WinShim::WriteFacts(file, facts, error)) << error;
            }
            EXPECT_EQ(WinShim::SharedFacts()->utcOffsetMinutes, offset) << (inPlace ? "in place" : "renamed");
            WinShim::MachineFacts copy;
            ASSERT_TRUE(WinShim::CurrentFacts(copy));
            EXPECT_EQ(copy.utcOffsetMinutes, offset);
        }
        facts.utcOffsetMinutes = 45;
        TestMachine other(facts);
        EXPECT_EQ(WinShim::SharedFacts()->utcOffsetMinutes, 45);
    }
}

// The clock keeps the machine's bias between records and learns of a change from a thread that
// watches the folder: a new bias, written by a rename or in place, shows within moments.
TEST(SystemInfo, LocalTimeFollowsAChangedBias)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    TestMachine machine(facts);
    // True when the clock shows the host's UTC time moved by offset minutes (asked twice across a
    // minute boundary, the hours and minutes are compared only when the host did not cross one).
    auto shows = [](int offset) {
        for (;;) {
            const std::time_t before = std::time(nullptr) + offset * 60;
            const Veridock::Core::DateTime now = SystemInfoCollector().CurrentDateTime();
            const std::time_t after = std::time(nullptr) + offset * 60;
            if (before / 60 != after / 60)
                continue;
            std::tm expected{};
            gmtime_r(&before, &expected);
            return now.hours == expected.tm_hour && now.minutes == expected.tm_min &&
                   now.day == expected.tm_mday && now.month == expected.tm_mon + 1;
        }
    };
    ASSERT_TRUE(shows(0));
    for (const bool inPlace : {false, true}) {
        for (const int offset : {7 * 60 + 15, -90, 0}) {
            facts.utcOffsetMinutes = offset;
            std::string error;
            const fs::path file = machine.folder() / "machine.json";
            const fs::path written = inPlace ? machine.folder() / "facts.new" : file;
            ASSERT_TRUE(WinShim::WriteFacts(written, facts, error)) << error;
            if (inPlace) {
                std::ifstream in(written);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                std::ofstream(file, std::ios::trunc) << text;
            }
            bool shown = false;
            for (int wait = 0; wait < 500 && !shown; ++wait) {
                shown = shows(offset);
                if (!shown)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(shown) << offset << (inPlace ? " in place" : " renamed");
        }
    }
}

TEST(SystemInfo, FingerprintOfTheMachineHardware)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.diskSerials = {"W2A1", "Z9B2"};
    TestMachine machine(facts);
    SystemInfoCollector collector;
    EXPECT_EQ(collector.WmicValue("diskdrive get serialnumber", "SerialNumber"), "W2A1Z9B2");
    EXPECT_EQ(collector.Fingerprint(),
              FingerprintOf("4C4C4544-0042-3010-8052-B4C04F4B4E32BFEBFBFF000906EA7B2KQ42W2A1Z9B2"));
}

TEST(SystemInfo, FingerprintWithoutIdentifiersOrToolIsNone)
{
    WinShim::MachineFacts blank = TestMachine::DefaultFacts();
    blank.uuid = blank.processorId = blank.biosSerial = "";
    blank.diskSerials = {""};
    TestMachine machine(blank);
    EXPECT_EQ(SystemInfoCollector().Fingerprint(), "none");

    TestMachine withoutTool;
    fs::remove(withoutTool.DriveC() / "Windows/System32/wbem/wmic.exe");
    EXPECT_EQ(SystemInfoCollector().WmicValue("csproduct get UUID", "UUID"), "");
    EXPECT_EQ(SystemInfoCollector().Fingerprint(), "none");
}

TEST(SystemInfo, RunCapturedDrainsLargeOutputAndEndsOnSilence)
{
    TestMachine machine;
    // 300 000 bytes: several times a pipe's buffer, and on both output streams.
    InstallScript(machine, "Tools/Chatty.exe",
                  "head -c 200000 /dev/zero | tr '\\0' a; head -c 100000 /dev/zero | tr '\\0' b >&2");
    InstallScript(machine, "Tools/Silent.exe", "exit 0");
    InstallScript(machine, "Tools/Args.exe", "printf '[%s]' \"$@\"");
    SystemInfoCollector collector;
    const std::string chatty = collector.RunCaptured(L"C:\\Tools\\Chatty.exe", "");
    EXPECT_EQ(chatty.size(), 300000u);
    EXPECT_EQ(std::count(chatty.begin(), chatty.end(), 'b'), 100000);
    EXPECT_EQ(collector.RunCaptured(L"C:\\Tools\\Silent.exe", ""), "");
    EXPECT_EQ(collector.RunCaptured(L"C:\\tools\\args.EXE", R"(one "two three" a\"b c\\)"),
              R"([one][two three][a"b][c\\])");
    EXPECT_EQ(collector.RunCaptured(L"C:\\Tools\\Missing.exe", "x"), "");
}

// Run only by the test below, from a copy of this program on the machine: the program it starts is
// itself, asked to run no tests at all.
TEST(SystemInfoOnMachine, DISABLED_RunElevatedStartsThisProgram)
{
    EXPECT_TRUE(SystemInfoCollector().RunElevated("--gtest_filter=-*"));
}

TEST(SystemInfo, RunElevatedStartsThisProgram)
{
    TestMachine machine;
    // Windows starts programs of the machine only, so the program that asks runs from there.
    fs::create_directories(machine.DriveC() / "Tools");
    fs::copy_file("/proc/self/exe", machine.DriveC() / "Tools/system info.exe");
    std::string line = "\"C:\\Tools\\system info.exe\" --gtest_also_run_disabled_tests "
                       "--gtest_filter=SystemInfoOnMachine.DISABLED_RunElevatedStartsThisProgram";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << GetLastError();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u);
}

} // namespace

namespace {

TEST(DamagedMachine, UnreadableFactsGiveTheFallbacks)
{
    TestMachine machine;
    std::ofstream(machine.folder() / "machine.json", std::ios::trunc) << "{ \"windows\": ";
    SystemInfoCollector collector;
    EXPECT_EQ(collector.OsName(), "Unavailable");
    EXPECT_EQ(collector.UserName(), "Unavailable");
    EXPECT_FALSE(collector.IsElevated());
    EXPECT_EQ(collector.AppDataFolder(), fs::path());
    // The tool cannot answer either; its error line holds no header.
    EXPECT_EQ(collector.Fingerprint(), "none");
}

} // namespace
