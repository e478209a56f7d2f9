#include "core/Endpoints.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "qdependent/FrameStartup.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/ResourceLoader.h"
#include "qdependent/TlsTrust.h"

#include "TestMachine.h"

#include "support/DevServerProcess.h"
#include "support/LogCapture.h"
#include "support/LogFile.h"
#include "support/PlatformServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

using namespace Veridock;
using namespace std::chrono_literals;

namespace {

// What timeout(1) answers when it had to end the application: its window was open.
constexpr int EndedWithItsWindowOpen = 124;

// Runs the application on the given emulated machine (in the given current folder, when one is
// given) and returns its exit code. An application that opened its window waits for the user, so
// it is ended after a few seconds (EndedWithItsWindowOpen).
int RunApplication(const std::filesystem::path& machine, std::string* errors = nullptr,
                   const std::filesystem::path& workFolder = {})
{
    const char* previous = std::getenv("VERIDOCK_MACHINE");
    const bool hadMachine = previous != nullptr;
    const std::string saved = hadMachine ? previous : "";
    setenv("VERIDOCK_MACHINE", machine.c_str(), 1);
    const std::string folder = workFolder.empty() ? std::string(".") : workFolder.string();
    const int code = Veridock::Test::RunTool(
        {"/bin/sh", "-c", "cd \"$0\" && exec timeout 6 \"$1\"", folder, VERIDOCK_APP_PATH}, nullptr, errors);
    hadMachine ? setenv("VERIDOCK_MACHINE", saved.c_str(), 1) : unsetenv("VERIDOCK_MACHINE");
    return code;
}

// Starts the application on the machine with its servers on the devserver, waits until the window's
// start-up has posted the application record, and tells whether the process still runs then (its
// window is open). The process is ended with SIGTERM afterwards.
bool OpensItsWindow(const std::filesystem::path& machine, const Veridock::Test::DevServerProcess& server)
{
    setenv("VERIDOCK_MACHINE", machine.c_str(), 1);
    setenv("VERIDOCK_CA_FILE", server.caFile().c_str(), 1);
    setenv("VERIDOCK_CONFIG_HOST", server.hostPort().c_str(), 1);
    setenv("VERIDOCK_LOG_HOST", server.hostPort().c_str(), 1);
    const size_t earlier = server.LogLines().size();
    char* args[] = {const_cast<char*>(VERIDOCK_APP_PATH), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) != 0)
        return false;
    bool posted = false;
    for (int i = 0; i < 300 && !posted; ++i) {
        const std::vector<std::string> lines = server.LogLines();
        for (size_t i = earlier; i < lines.size(); ++i)
            posted = posted || lines[i].find("App: \"tavrel-installer\"") != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    if (running) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    unsetenv("VERIDOCK_MACHINE");
    return posted && running;
}

std::filesystem::path MakeMachine(const Veridock::Test::TempDir& dir)
{
    const auto machine = dir / "machine";
    const int created = Veridock::Test::RunTool(
        {Veridock::Test::MachineTool().string(), "--machine", machine.string(), "init", "--user", "olga"});
    EXPECT_EQ(created, 0);
    return machine;
}

std::filesystem::path DataFolder(const std::filesystem::path& machine)
{
    return machine / "drive_c/Users/olga/AppData/Roaming/Veridock";
}

size_t FolderCount(const std::filesystem::path& folder)
{
    size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        count += it->is_directory() ? 1 : 0;
    return count;
}

} // namespace

TEST(Startup, CreatesFoldersWritesIdentityAndOpensTheWindow)
{
    Veridock::Test::TempDir dir;
    Veridock::Test::DevServerProcess server;
    const auto machine = MakeMachine(dir);
    EXPECT_TRUE(OpensItsWindow(machine, server));
    const auto data = DataFolder(machine);
    // Elevated, the run's downloads go to a folder of its own under ProgramData, not to the user's.
    const auto staging = machine / "drive_c/ProgramData/Veridock/Staging";
    EXPECT_FALSE(std::filesystem::exists(data / "Downloads"));
    EXPECT_EQ(FolderCount(staging), 1u);
    ASSERT_TRUE(std::filesystem::is_directory(data / "Logs"));
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(data / "Logs"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(logs[0].filename().string(), std::regex("20[0-9]{2}(_[1-9][0-9]?){2}(_[0-9]{1,2}){3}\\.txt")))
        << logs[0];
    const auto lines = Veridock::Test::ReadLines(logs[0]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Veridock::Test::RecordLevel(lines[0]), "TRACE");
    EXPECT_TRUE(std::regex_match(Veridock::Test::RecordText(lines[0]),
                                 std::regex("Guid: [0-9A-F-]{36} Fingerprint: [0-9]{36,40}")))
        << lines[0];

    // A second start finds everything in place and behaves the same; the first run, ended by a
    // signal, left its folder, which the second never reuses.
    EXPECT_TRUE(OpensItsWindow(machine, server));
    EXPECT_EQ(FolderCount(staging), 2u);
}

// Start-up measurements need the process to end by itself once its window is on screen, and the
// records up to then to be those of an ordinary start.
TEST(Startup, QuitWhenShownEndsTheProcessOnceTheWindowIsShown)
{
    if (!Core::DevelopmentOverridesAllowed())
        GTEST_SKIP() << "the switch exists in development builds only";
    Veridock::Test::TempDir dir;
    const auto machine = MakeMachine(dir);
    setenv("VERIDOCK_CONFIG_HOST", "127.0.0.1:9", 1);
    setenv("VERIDOCK_LOG_HOST", "127.0.0.1:9", 1);
    setenv("VERIDOCK_QUIT_WHEN_SHOWN", "1", 1);
    const int code = RunApplication(machine);
    unsetenv("VERIDOCK_QUIT_WHEN_SHOWN");
    EXPECT_EQ(code, 0);
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder(machine) / "Logs"))
        for (const std::string& line : Veridock::Test::ReadLines(entry.path()))
            records.push_back(Veridock::Test::RecordText(line));
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(std::regex_match(records[0], std::regex("Guid: [0-9A-F-]{36} Fingerprint: [0-9]{36,40}")))
        << records[0];
    const auto appRecord = std::find_if(records.begin(), records.end(), [](const std::string& record) {
        return record.rfind("App: \"tavrel-installer\"", 0) == 0;
    });
    EXPECT_NE(appRecord, records.end()) << "the window's start-up did not run";
}

TEST(Startup, FindsTheDefaultBrowserBeforeTheWindow)
{
    struct Case
    {
        std::vector<std::string> browsers;
        const char* stage;
    };
    const Case cases[] = {
        {{"--browser", "Google Chrome", "--default-browser", "ChromeHTML"}, "successful"},
        {{"--browser", "Google Chrome"}, "failed"}, // no https choice of the user
    };
    Veridock::Test::DevServerProcess server;
    for (const Case& c : cases) {
        Veridock::Test::TempDir dir;
        const auto machine = dir / "machine";
        std::vector<std::string> init{
            Veridock::Test::MachineTool().string(), "--machine", machine.string(), "init", "--user", "olga"};
        init.insert(init.end(), c.browsers.begin(), c.browsers.end());
        ASSERT_EQ(Veridock::Test::RunTool(init), 0);
        EXPECT_TRUE(OpensItsWindow(machine, server));
        std::vector<std::string> records;
        for (const auto& entry : std::filesystem::directory_iterator(DataFolder(machine) / "Logs")) {
            for (const std::string& line : Veridock::Test::ReadLines(entry.path()))
                records.push_back(Veridock::Test::RecordText(line));
        }
        const auto stage = std::string("Veridock::Platform::WebBrowser::Init: by default: ") + c.stage;
        EXPECT_NE(std::find(records.begin(), records.end(), stage), records.end()) << stage;
    }
}

TEST(Startup, DataFolderThatCannotBeCreatedEndsWithCodeOne)
{
    Veridock::Test::TempDir dir;
    const auto machine = MakeMachine(dir);
    std::ofstream(DataFolder(machine)) << "a file where the folder should go";
    EXPECT_EQ(RunApplication(machine), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(DataFolder(machine))) << "nothing is written before the folders exist";
}

TEST(Startup, UnusableCertificateAuthorityFileIsReportedInTheLogAndOnStandardError)
{
    Veridock::Test::TempDir dir;
    const auto machine = MakeMachine(dir);
    const std::string missing = (dir / "no-such-ca.pem").string();
    setenv("VERIDOCK_CA_FILE", missing.c_str(), 1);
    std::string errors;
    const int code = RunApplication(machine, &errors);
    unsetenv("VERIDOCK_CA_FILE");
    // The authority file is only reported: the window opens all the same.
    EXPECT_EQ(code, EndedWithItsWindowOpen);
    const std::string message = "no certificate in \"" + missing + "\"";
    EXPECT_NE(errors.find(message), std::string::npos) << errors;
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder(machine) / "Logs"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(Veridock::Test::CountRecords(Veridock::Test::ReadLines(logs[0]), "ERROR",
                                           "Veridock::QDependent::TrustExtraCertificateAuthority: failed: " + message),
              1u);
}

TEST(Startup, DamagedMachineIsReportedOnceOnStandardError)
{
    Veridock::Test::TempDir dir;
    const auto machine = MakeMachine(dir);
    std::ofstream(machine / "machine.json", std::ios::trunc) << "{ garbage";
    // The folder calls fail and the application falls back to the current folder: a fresh one.
    const auto work = dir / "work";
    std::filesystem::create_directory(work);
    std::string errors;
    RunApplication(machine, &errors, work);
    const std::string file = (machine / "machine.json").string();
    size_t mentions = 0;
    for (size_t at = errors.find(file); at != std::string::npos; at = errors.find(file, at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << errors;
    EXPECT_NE(errors.find("damaged machine: " + file + ": "), std::string::npos) << errors;
    EXPECT_NE(errors.find("parse error"), std::string::npos) << errors;
}

TEST(Startup, FrameStepsPostTheApplicationRecordButNotTheIdentity)
{
    Veridock::Test::DevServerProcess server;
    setenv("VERIDOCK_CA_FILE", server.caFile().c_str(), 1);
    setenv("VERIDOCK_CONFIG_HOST", "config.test:8443", 1);
    setenv("VERIDOCK_LOG_HOST", server.hostPort().c_str(), 1);
    ASSERT_TRUE(QDependent::TrustExtraCertificateAuthority());
    Veridock::Test::LogCapture log;
    Core::GlobalSettings& settings = Core::GlobalSettings::Instance();
    settings.guid() = "GUID";
    settings.fingerprint() = "FP";
    settings.isAdmin() = false;
    Core::Log("Guid: GUID Fingerprint: FP", Core::LogLevel::Trace, false);

    QDependent::RunFrameStartup(Veridock::Test::CoreServices());

    EXPECT_EQ(settings.configurationUrl(), "https://config.test:8443/api/resources/download/tavrel-installer-config");
    EXPECT_EQ(settings.logUrl(), "https://" + server.hostPort() + "/veridock/logstash/");
    std::vector<std::string> posted;
    for (int i = 0; i < 300 && posted.empty(); ++i) {
        posted = server.LogLines();
        std::this_thread::sleep_for(100ms);
    }
    QDependent::EnableRemoteLog(false);
    ASSERT_FALSE(posted.empty());
    EXPECT_NE(posted[0].find("[INFO] [GUID] [FP] App: \"tavrel-installer\" Version: \"1.3.0\""), std::string::npos)
        << posted[0];
    EXPECT_NE(posted[0].find("AdminPrivileges: \"false\""), std::string::npos) << posted[0];
    for (const std::string& line : server.LogLines())
        EXPECT_EQ(line.find("Guid: "), std::string::npos) << "the identity record is never posted";
}

TEST(Startup, MissingFontGivesOneErrorRecord)
{
    Veridock::Test::LogCapture log;
    QDependent::ResourceLoader::LoadFont(":/branch/fonts/ubuntu/NoSuchFont.ttf");
    const auto lines = log.Lines();
    EXPECT_EQ(Veridock::Test::CountRecords(
                  lines, "ERROR",
                  "Veridock::QDependent::ResourceLoader::LoadFont: failed: "
                  "QFontDatabase::addApplicationFont(:/branch/fonts/ubuntu/NoSuchFont.ttf) returned -1"),
              1u);
}
