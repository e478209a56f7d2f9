// The application takes its identity and data folder from the emulated machine.
#include "TestMachine.h"

#include "platform/Fingerprint.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace Veridock::Test;

// The application runs until its window closes; the test stops it once start-up has written
// its identity record (or after a generous bound, which then fails the test).
std::vector<std::string> StartAndReadLog(const fs::path& logs)
{
    const std::string program = (BuildDir() / "app/veridock").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return {};
    std::vector<std::string> lines;
    for (int round = 0; round < 600 && lines.empty(); ++round) {
        int status = 0;
        const bool ended = waitpid(pid, &status, WNOHANG) == pid;
        std::error_code ec;
        for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec))
            lines = ReadLines(it->path());
        if (ended) {
            pid = -1;
            break;
        }
        if (lines.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return lines;
}

TEST(AppDataFolder, LandsInTheMachinesRoamingFolderWithTheMachinesIdentity)
{
    TempDir dir;
    const fs::path machine = dir / "machine";
    // Eleven and a half hours east of the host clock, so the log's times can only be the machine's.
    ASSERT_EQ(
        RunTool({MachineTool().string(), "--machine", machine.string(), "init", "--user", "olga", "--uuid", "U-42",
                 "--processor-id", "P-42", "--bios-serial", "B-42", "--disk-serial", "D-42", "--utc-offset", "690"}),
        0);
    setenv("VERIDOCK_MACHINE", machine.c_str(), 1);
    const fs::path data = machine / "drive_c/Users/olga/AppData/Roaming/Veridock";

    const std::time_t before = std::time(nullptr) + 690 * 60;
    const std::vector<std::string> lines = StartAndReadLog(data / "Logs");
    const std::time_t after = std::time(nullptr) + 690 * 60;
    unsetenv("VERIDOCK_MACHINE");

    ASSERT_FALSE(lines.empty()) << "no log file under " << data;
    const std::regex identity("Guid: [0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12} Fingerprint: (\\d+)");
    std::smatch match;
    const std::string record = RecordText(lines[0]);
    ASSERT_TRUE(std::regex_match(record, match, identity)) << record;
    // The elevated run downloads into its own folder under ProgramData, named by the run's GUID; the
    // run was ended by a signal, so the folder is still there.
    EXPECT_FALSE(fs::exists(data / "Downloads"));
    EXPECT_TRUE(fs::is_directory(machine / "drive_c/ProgramData/Veridock/Staging" / record.substr(6, 36)));
    EXPECT_EQ(match[2].str(), Veridock::Platform::FingerprintOf("U-42P-42B-42D-42"));

    // "[DD Month HH:MM:SS:mmm YYYY]" in the machine's local time.
    if (before / 3600 == after / 3600) {
        std::tm expected{};
        gmtime_r(&before, &expected);
        char hour[8];
        std::snprintf(hour, sizeof hour, " %02d:", expected.tm_hour);
        EXPECT_NE(lines[0].find(hour), std::string::npos) << lines[0];
    }
}

} // namespace
