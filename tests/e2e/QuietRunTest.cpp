// Unattended runs of the real program, as a deployment tool starts them: child processes on
// emulated machines of their own, the devserver with the demo configuration and the fixture
// installers. Each run's JSON report is checked against the machine it ran on. A POSIX parent
// sees only the low byte of an exit code, so the full code is read from the report.
#include "CollectorOrder.h"
#include "MachineState.h"
#include "TestMachine.h"

#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Veridock::Test::BuildDir;
using Veridock::Test::MachineTool;
using Veridock::Test::RunTool;
using Veridock::Test::SourceDir;

const char* const kCsp = "КриптоПро CSP";
const char* const kConfigPath = "/api/resources/download/tavrel-installer-config";

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

int LowByte(int code)
{
    return code & 0xFF;
}

bool WaitFor(const std::function<bool()>& condition, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

struct ProgramRun
{
    int status = -1;
    std::string output;
    std::string errors;
};

// A server with the files the configurations name, and machines made for the runs.
class Rig
{
public:
    explicit Rig(const std::string& config = (SourceDir() / "tests/fixtures/config/demo-config.json").string())
    {
        const fs::path fixtures = BuildDir() / "tests/fixtures/packages";
        fs::create_directories(files.path() / "files/vendor");
        fs::create_directories(files.path() / "files/roots");
        fs::create_directories(files.path() / "machines");
        for (const char* name : {"cryptopro-csp.msi", "cadesplugin.msi", "rutoken-drivers.msi", "rutoken-plugin.msi",
                                 "toolbox-setup.exe", "reboot.msi", "vipnet-csp-setup.exe"})
            fs::copy_file(fixtures / name, files.path() / "files" / name);
        fs::copy_file(fixtures / "cryptopro-csp.msi", files.path() / "files/vendor/csp.msi");
        RunTool({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
                 "/CN=Veridock Demo CA", "-keyout", (files.path() / "root.key").string(), "-outform", "DER", "-out",
                 (files.path() / "files/roots/veridock-demo-root.cer").string()});
        server = std::make_unique<Veridock::Test::DevServerProcess>(
            std::vector<std::string>{"--config", config, "--files", (files.path() / "files").string()});
    }

    // windows: the machine's Windows version, empty for the tool's default.
    fs::path NewMachine(const std::string& windows = "")
    {
        const fs::path machine = files.path() / "machines" / std::to_string(++machines);
        std::vector<std::string> init{MachineTool().string(),
                                      "--machine",
                                      machine.string(),
                                      "init",
                                      "--browser",
                                      "Google Chrome",
                                      "--browser",
                                      "Microsoft Edge",
                                      "--default-browser",
                                      "ChromeHTML"};
        if (!windows.empty())
            init.insert(init.end(), {"--windows", windows});
        EXPECT_EQ(RunTool(init), 0);
        return machine;
    }

    fs::path File(const std::string& name) const { return files.path() / name; }

    // The program's environment for a run on the machine; the configuration server may be a
    // port nobody listens on.
    void UseMachine(const fs::path& machine, bool configurationDown = false) const
    {
        setenv("VERIDOCK_MACHINE", machine.c_str(), 1);
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        setenv("VERIDOCK_LOG_HOST", server->hostPort().c_str(), 1);
        setenv("VERIDOCK_CONFIG_HOST", configurationDown ? "127.0.0.1:1" : server->hostPort().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    ProgramRun Quiet(const fs::path& machine, const std::vector<std::string>& args,
                     bool configurationDown = false) const
    {
        UseMachine(machine, configurationDown);
        std::vector<std::string> argv{"/usr/bin/timeout", "240", VERIDOCK_APP_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramRun run;
        run.status = RunTool(argv, &run.output, &run.errors);
        return run;
    }

    long long Hits(const std::string& path) const
    {
        auto hits = server->Client()->Get(("/devserver/hits?path=" + path).c_str());
        return hits && hits->status == 200 ? std::atoll(hits->body.c_str()) : -1;
    }

    bool Fault(const std::string& query) const
    {
        auto result = server->Client()->Put(("/devserver/faults?" + query).c_str(), "", "text/plain");
        return result && result->status / 100 == 2;
    }

    std::unique_ptr<Veridock::Test::DevServerProcess> server;

private:
    Veridock::Test::TempDir files;
    int machines = 0;
};

// The user's Veridock data folder on the machine, found by its name.
fs::path DataFolder(const fs::path& machine)
{
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(machine / "drive_c", ec))
        if (entry.is_directory() && entry.path().filename() == "Veridock")
            return entry.path();
    return {};
}

std::vector<std::string> Downloads(const fs::path& machine)
{
    std::vector<std::string> names;
    const fs::path folder = DataFolder(machine);
    std::error_code ec;
    if (!folder.empty())
        for (const auto& entry : fs::directory_iterator(folder / "Downloads", ec))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<fs::path> LogFiles(const fs::path& machine)
{
    std::vector<fs::path> files;
    const fs::path folder = DataFolder(machine);
    std::error_code ec;
    if (!folder.empty())
        for (const auto& entry : fs::directory_iterator(folder / "Logs", ec))
            files.push_back(entry.path());
    return files;
}

std::string LocalLog(const fs::path& machine)
{
    const std::vector<fs::path> files = LogFiles(machine);
    return files.size() == 1 ? ReadFile(files.front()) : std::string();
}

std::string Installed(const fs::path& machine)
{
    std::string output, errors;
    RunTool({MachineTool().string(), "--machine", machine.string(), "installed"}, &output, &errors);
    return output;
}

bool HasRoot(const fs::path& machine)
{
    std::string output, errors;
    RunTool({MachineTool().string(), "--machine", machine.string(), "certs", "ROOT", "--local-machine"}, &output,
            &errors);
    return output.find("Veridock Demo CA") != std::string::npos;
}

QJsonObject ReadReport(const fs::path& file)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(file))).object();
}

std::string Text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// What the report says against what is on the machine and in the run's log and exit status.
void ExpectReportMatchesMachine(const QJsonObject& report, const fs::path& machine, const ProgramRun& run, int code)
{
    ASSERT_FALSE(report.isEmpty()) << "no report";
    EXPECT_EQ(report.value("finalCode").toInt(), code);
    EXPECT_EQ(LowByte(report.value("finalCode").toInt()), run.status) << run.output << run.errors;
    const std::string installed = Installed(machine);
    for (const QJsonValue& value : report.value("packages").toArray()) {
        const QJsonObject package = value.toObject();
        const std::string name = Text(package.value("name"));
        SCOPED_TRACE(name);
        const bool there = installed.find(name + "\t") != std::string::npos;
        // A package the run never looked at again is reported as null, and on these clean
        // machines it is not there.
        EXPECT_EQ(package.value("foundAfter").toBool(false), there) << installed;
        if (Text(package.value("action")) == "not reached") {
            EXPECT_TRUE(package.value("foundAfter").isNull());
        }
    }
    EXPECT_EQ(!report.value("rootCertificatesAdded").toArray().isEmpty(), HasRoot(machine));
    const std::string log = LocalLog(machine);
    const std::string guid = Text(report.value("runGuid"));
    if (code == 1618) {
        EXPECT_TRUE(guid.empty());
    } else {
        ASSERT_FALSE(guid.empty());
        EXPECT_NE(log.find("] Guid: " + guid + " "), std::string::npos) << "the run's GUID is not the log's";
        EXPECT_NE(log.find("Veridock::QDependent::QuietRun: finished with " + std::to_string(code)), std::string::npos)
            << log;
    }
}

void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

const char* const kUser =
    R"({"fullName": "Иванов Иван", "company": "ООО Ромашка", "email": "ivan@example.org", "consent": true})";

} // namespace

// Kit 1 without a window ends where the wizard's run of kit 1 ends: the same Uninstall entries,
// parameter, trusted sites and roots, with one post of the form's answers.
TEST(QuietRun, KitOneWithAUserFileSetsTheMachineUpAsTheWizardDoes)
{
    Rig rig;
    const fs::path machine = rig.NewMachine();
    WriteText(rig.File("user.json"), kUser);
    const ProgramRun run = rig.Quiet(
        machine, {"/quiet", "/KIT", "1", "-browser", "Chrome", "/user-file", rig.File("user.json").string(), "/report",
                  rig.File("report.json").string(), "/log", rig.File("copy.log").string(), "/norestart"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    const QJsonObject report = ReadReport(rig.File("report.json"));
    ExpectReportMatchesMachine(report, machine, run, 0);
    EXPECT_EQ(Text(report.value("kit").toObject().value("id")), "1");
    EXPECT_EQ(Text(report.value("browser").toObject().value("id")), "chrome");
    EXPECT_EQ(Text(report.value("configurationSource")), rig.server->baseUrl() + kConfigPath);
    const QJsonArray packages = report.value("packages").toArray();
    ASSERT_EQ(packages.size(), 4);
    for (const QJsonValue& value : packages) {
        const QJsonObject package = value.toObject();
        SCOPED_TRACE(Text(package.value("name")));
        EXPECT_FALSE(package.value("foundBefore").toBool(true));
        EXPECT_EQ(Text(package.value("action")), "installed");
        EXPECT_TRUE(package.value("foundAfter").toBool(false));
        // The Windows Installer's packages have a result code; the executable's says nothing.
        if (Text(package.value("name")) == "Tavrel ToolBox")
            EXPECT_TRUE(package.value("installerResult").isNull());
        else
            EXPECT_EQ(package.value("installerResult").toInt(-1), 0);
    }
    EXPECT_EQ(rig.Hits("/vendor/csp"), 1);
    EXPECT_EQ(ReadFile(rig.File("copy.log")), LocalLog(machine)) << "the copy is not the whole log";
    EXPECT_NE(run.output.find("veridock: КриптоПро CSP: installed\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("veridock: done\n"), std::string::npos) << run.output;
    // The collector holds the run's records in the order of the local file, to the last one.
    std::vector<std::string> collected;
    for (const std::string& line : rig.server->LogLines()) {
        std::string guid, fingerprint;
        collected.push_back(Veridock::Test::AsLocalRecord(line, &guid, &fingerprint));
        EXPECT_EQ(guid, Text(report.value("runGuid"))) << line;
    }
    ASSERT_FALSE(collected.empty());
    EXPECT_EQ(Veridock::Test::CollectorDisagreement(Veridock::Test::LocalRecords(LocalLog(machine)), collected), "");
    EXPECT_NE(collected.back().find("QuietRun: finished with 0"), std::string::npos) << collected.back();

    // The wizard's run of the same kit, on a machine and devserver of its own.
    const fs::path wizardState = rig.File("wizard-state.txt");
    std::string output, errors;
    setenv("VERIDOCK_E2E_KIT", "1", 1);
    setenv("VERIDOCK_E2E_STATE_OUT", wizardState.c_str(), 1);
    const int wizard = RunTool({"/usr/bin/timeout", "240", VERIDOCK_KIT_SETUP_PATH}, &output, &errors);
    unsetenv("VERIDOCK_E2E_STATE_OUT");
    ASSERT_EQ(wizard, 0) << output << errors;
    EXPECT_EQ(Veridock::Test::MachineState(machine), ReadFile(wizardState));
}

// Runs that end early: nothing of the kit is downloaded or installed, and the report says why.
TEST(QuietRun, EarlyEndsLeaveTheMachineUntouched)
{
    Rig rig;
    WriteText(rig.File("declined.json"), R"({"consent": false})");
    WriteText(rig.File("broken.json"), R"({"fullName": "Иванов Иван", "consent": tru)");
    WriteText(rig.File("user.json"), kUser);
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        bool configurationDown;
        int code;
        const char* reason;
        bool configurationFetched;
    };
    const Case cases[] = {
        {"kit 1 without a user file", {"/quiet", "/kit", "1", "/browser", "chrome"}, false, 1603, "/user-file", true},
        {"consent declined",
         {"/quiet", "/kit", "1", "/browser", "chrome", "/user-file", rig.File("declined.json").string()},
         false,
         1602,
         "refuses the consent",
         true},
        {"configuration server down",
         {"/quiet", "/kit", "1", "/browser", "chrome", "/user-file", rig.File("user.json").string()},
         true,
         1603,
         "no configuration",
         false},
        {"user file not JSON",
         {"/quiet", "/kit", "1", "/browser", "chrome", "/user-file", rig.File("broken.json").string()},
         false,
         1603,
         "the user file",
         false},
        {"browser not on the machine",
         {"/quiet", "/kit", "4", "/browser", "firefox"},
         false,
         1603,
         "not installed",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path machine = rig.NewMachine();
        const fs::path reportFile = rig.File(std::string(c.name) + ".json");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/report", reportFile.string()});
        const long long vendorPosts = rig.Hits("/vendor/csp");
        const ProgramRun run = rig.Quiet(machine, args, c.configurationDown);
        EXPECT_EQ(run.status, LowByte(c.code)) << run.output << run.errors;
        const QJsonObject report = ReadReport(reportFile);
        ExpectReportMatchesMachine(report, machine, run, c.code);
        EXPECT_NE(Text(report.value("reason")).find(c.reason), std::string::npos) << Text(report.value("reason"));
        EXPECT_NE(run.output.find(std::string("veridock: failed: ")), std::string::npos) << run.output;
        EXPECT_EQ(Downloads(machine),
                  c.configurationFetched ? std::vector<std::string>{"config.json"} : std::vector<std::string>{});
        EXPECT_EQ(Installed(machine), "");
        EXPECT_FALSE(HasRoot(machine));
        EXPECT_EQ(rig.Hits("/vendor/csp"), vendorPosts) << "the form was posted";
        EXPECT_FALSE(fs::exists(machine / "launched.log"));
        for (const QJsonValue& value : report.value("packages").toArray()) {
            const QJsonObject package = value.toObject();
            const std::string action = Text(package.value("action"));
            // Declined, the CSP's row ends as the form's "no data" download; nothing else starts.
            EXPECT_TRUE(action == "not reached" ||
                        (c.code == 1602 && Text(package.value("name")) == kCsp && action == "download failed"))
                << Text(package.value("name")) << ": " << action;
        }
    }
}

// The kits an administrator can name, with the wizard's texts, and the configuration's browsers.
TEST(QuietRun, ListKitsPrintsTheKitsAndBrowsersOfTheConfiguration)
{
    Rig rig;
    const fs::path machine = rig.NewMachine();
    const ProgramRun run = rig.Quiet(machine, {"/list-kits"});
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const char* line : {"  1  Крипто ПРО CSP + Драйверы Рутокен: КриптоПро CSP, КриптоПро ЭЦП Browser plug-in, "
                             "Драйверы Рутокен, Tavrel ToolBox\n",
                             "  4  Рутокен, без драйверов: Рутокен Плагин, Tavrel ToolBox\n",
                             "  chrome  Google Chrome\n", "  yandex  Яндекс Браузер (not installed here)\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << " missing from:\n" << run.output;
    EXPECT_EQ(Installed(machine), "");
}

// Outside its tested Windows versions the wizard asks whether to start ViPNet's own interface;
// unattended, nobody could answer it: the package fails with its record and is not started.
TEST(QuietRun, APackageOutsideItsWindowsRangeIsNotStartedWithItsFullInterface)
{
    Rig rig;
    const fs::path machine = rig.NewMachine("10.0.22631");
    const ProgramRun run =
        rig.Quiet(machine, {"/quiet", "/kit", "7", "/browser", "chrome", "/report", rig.File("report.json").string()});
    EXPECT_EQ(run.status, LowByte(1603)) << run.output << run.errors;
    const QJsonObject report = ReadReport(rig.File("report.json"));
    ExpectReportMatchesMachine(report, machine, run, 1603);
    EXPECT_NE(Text(report.value("reason")).find("\"ViPNet CSP\""), std::string::npos) << Text(report.value("reason"));
    const std::string launched = ReadFile(machine / "launched.log");
    EXPECT_EQ(launched.find("vipnet-csp-setup.exe"), std::string::npos) << launched;
    EXPECT_NE(LocalLog(machine).find(
                  "Installing: ViPNet CSP 4.4.2: Not installed: an unattended run does not start an installer with its "
                  "full UI"),
              std::string::npos)
        << LocalLog(machine);
    // The rest of the kit is set up all the same, as in the wizard's run.
    EXPECT_NE(Installed(machine).find("КриптоПро ЭЦП Browser plug-in\t"), std::string::npos);
}

// A command line we cannot act on: 87, the usage, and no report (the line is not trusted).
TEST(QuietRun, BadCommandLinesEndWithEightySevenAndTheUsage)
{
    Rig rig;
    const fs::path machine = rig.NewMachine();
    const fs::path reportFile = rig.File("bad.json");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/quiet", "/kit", "1", "/browser", "chrome", "/report", reportFile.string(),
                                   "/bogus"},
          std::vector<std::string>{"/quiet", "/kit", "12", "/browser", "chrome", "/report", reportFile.string()},
          std::vector<std::string>{"/quiet", "/kit", "1", "/browser", "netscape", "/report", reportFile.string()}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProgramRun run = rig.Quiet(machine, args);
        EXPECT_EQ(run.status, 87) << run.errors;
        EXPECT_NE(run.errors.find("Usage:"), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(reportFile));
        EXPECT_TRUE(Downloads(machine).empty());
    }
}

// An installer that asks for a restart: the run is done, and says 3010; nothing restarts.
TEST(QuietRun, AnInstallerAskingForARestartEndsTheRunWithThreeThousandTen)
{
    // The demo configuration with the Rutoken plug-in's place (kit 4) taken by the reboot fixture.
    QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                     ReadFile(SourceDir() / "tests/fixtures/config/demo-config.json")))
                             .object();
    QJsonArray packages = config.value("installationPackages").toArray();
    for (int i = 0; i < packages.size(); ++i) {
        QJsonObject package = packages[i].toObject();
        if (package.value("packageTag").toString() != "RutokenPlugin")
            continue;
        package.insert("displayName", "Reboot Fixture");
        package.insert("guiName", "Reboot Fixture");
        package.insert("version", "1.0.0");
        package.insert("directUrl", "@BASE_URL@/files/reboot.msi");
        package.insert("installerName", "reboot.msi");
        package.insert("existingCheckPath", "Reboot Fixture");
        packages[i] = package;
    }
    config.insert("installationPackages", packages);
    Veridock::Test::TempDir configDir;
    const fs::path configFile = configDir.path() / "reboot-config.json";
    WriteText(configFile, QJsonDocument(config).toJson().toStdString());

    Rig rig(configFile.string());
    const fs::path machine = rig.NewMachine();
    const ProgramRun run =
        rig.Quiet(machine, {"/quiet", "/kit", "4", "/browser", "edge", "/report", rig.File("report.json").string()});
    EXPECT_EQ(run.status, LowByte(3010)) << run.output << run.errors;
    const QJsonObject report = ReadReport(rig.File("report.json"));
    ExpectReportMatchesMachine(report, machine, run, 3010);
    EXPECT_EQ(report.value("restartRequiredBy").toArray(), QJsonArray{"Reboot Fixture"});
    bool seen = false;
    for (const QJsonValue& value : report.value("packages").toArray()) {
        if (Text(value.toObject().value("name")) != "Reboot Fixture")
            continue;
        seen = true;
        EXPECT_EQ(value.toObject().value("installerResult").toInt(), 3010);
        EXPECT_EQ(Text(value.toObject().value("action")), "installed");
    }
    EXPECT_TRUE(seen);
    EXPECT_NE(Installed(machine).find("Reboot Fixture\t"), std::string::npos);
    EXPECT_NE(run.output.find("the computer must be restarted"), std::string::npos) << run.output;
}

namespace {

// A child that runs on while the test goes on; killed by its pid if still there at the end.
class Child
{
public:
    explicit Child(const std::vector<std::string>& args, const fs::path& output)
    {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            Wait();
        }
    }
    // The exit status (its low byte), or 128 + the signal.
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Crash()
    {
        kill(pid, SIGKILL);
        Wait();
    }
    pid_t pid = -1;
};

} // namespace

// One run at a time on a machine: a second unattended run answers 1618 and touches nothing; a
// second window start brings the first window to the front; a crashed run leaves no lock behind.
TEST(QuietRun, ASecondRunWhileOneIsInProgressEndsWithSixteenEighteen)
{
    Rig rig;
    const fs::path machine = rig.NewMachine();
    // The first run waits for its configuration long enough for the second to come.
    ASSERT_TRUE(rig.Fault(std::string("path=") + kConfigPath + "&delayMs=15000&times=1"));
    rig.UseMachine(machine);
    const fs::path firstReport = rig.File("first.json");
    Child first({VERIDOCK_APP_PATH, "/quiet", "/kit", "4", "/browser", "chrome", "/report", firstReport.string()},
                rig.File("first.out"));
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(WaitFor([&] { return LocalLog(machine).find("QuietRun: kit 4") != std::string::npos; }, 30000));
    const ProgramRun second =
        rig.Quiet(machine, {"/quiet", "/kit", "4", "/browser", "chrome", "/report", rig.File("second.json").string()});
    EXPECT_EQ(second.status, LowByte(1618)) << second.output << second.errors;
    const QJsonObject secondReport = ReadReport(rig.File("second.json"));
    EXPECT_EQ(secondReport.value("finalCode").toInt(), 1618);
    EXPECT_TRUE(Text(secondReport.value("runGuid")).empty());
    EXPECT_EQ(LogFiles(machine).size(), 1u) << "the second run wrote a log";
    EXPECT_EQ(rig.Hits(kConfigPath), 1) << "the second run asked for the configuration";
    // A window start meanwhile has no first window to hand over to: it says so in a box and ends.
    setenv("VERIDOCK_QUIT_WHEN_SHOWN", "1", 1);
    std::string boxOutput, boxErrors;
    const int box = RunTool({"/usr/bin/timeout", "30", VERIDOCK_APP_PATH}, &boxOutput, &boxErrors);
    unsetenv("VERIDOCK_QUIT_WHEN_SHOWN");
    EXPECT_EQ(box, LowByte(1618)) << boxOutput << boxErrors;
    EXPECT_NE(boxErrors.find("another Veridock run is in progress"), std::string::npos) << boxErrors;
    EXPECT_EQ(LogFiles(machine).size(), 1u) << "the window start wrote a log";
    const int firstStatus = first.Wait();
    EXPECT_EQ(firstStatus, 0) << ReadFile(rig.File("first.out"));
    const ProgramRun firstRun{firstStatus, ReadFile(rig.File("first.out")), ""};
    ExpectReportMatchesMachine(ReadReport(firstReport), machine, firstRun, 0);

    // The wizard holds the same lock: a second start hands over to it, a quiet run is refused.
    const fs::path guiMachine = rig.NewMachine();
    rig.UseMachine(guiMachine);
    Child window({VERIDOCK_APP_PATH}, rig.File("window.out"));
    ASSERT_TRUE(
        WaitFor([&] { return LocalLog(guiMachine).find("App: \"tavrel-installer\"") != std::string::npos; }, 30000))
        << ReadFile(rig.File("window.out"));
    {
        // The second start waits for the first one's listener if its window is not up yet.
        std::string output, errors;
        ASSERT_EQ(RunTool({"/usr/bin/timeout", "30", VERIDOCK_APP_PATH}, &output, &errors), 0)
            << "the second window start did not hand over: " << output << errors;
    }
    EXPECT_NE(LocalLog(guiMachine).find("another start of the program asked for the window"), std::string::npos);
    const ProgramRun refused = rig.Quiet(guiMachine, {"/quiet", "/kit", "4", "/browser", "chrome"});
    EXPECT_EQ(refused.status, LowByte(1618)) << refused.output << refused.errors;
    EXPECT_EQ(Installed(guiMachine), "");

    // Killed, the wizard lets go of the lock: the next run is not refused.
    window.Crash();
    const ProgramRun after = rig.Quiet(guiMachine, {"/quiet", "/kit", "4", "/browser", "chrome"});
    EXPECT_EQ(after.status, 0) << after.output << after.errors;
}
