// One kit set up through the real application: its window, the devserver's demo configuration,
// a fresh emulated machine and the fixture installers. The kit comes from VERIDOCK_E2E_KIT, one
// process per kit, because a process holds one application object. Further switches:
//   VERIDOCK_E2E_PROXY=up|down    every channel through a tinyproxy / the proxy the system names absent
//   VERIDOCK_E2E_PRESENT=1        every package of the kit (1 or 4) on the machine before the start
//   VERIDOCK_E2E_SERVER_DOWN=1    the configuration server answers 503 at the first check
//   VERIDOCK_E2E_FORM=closed      the user closes the CryptoPro form instead of filling it, then
//                                 runs the check again and fills it
//   VERIDOCK_E2E_FORM=abandoned   with the form open the user runs the check again, then fills it
//   VERIDOCK_E2E_FORM=quit        with the form open the user closes the window and answers "Да"
//   VERIDOCK_E2E_WINDOWS=M.m.b    the machine's Windows version (ViPNet outside its tested range)
//   VERIDOCK_E2E_SERVER=nginx     the configuration, the files and the log collector on
//                                 Debian's nginx with deploy/nginx's site; the CSP vendor's service
//                                 stays on the devserver, which nginx does not stand in for
//   VERIDOCK_E2E_QUIET=1          the unattended run (veridock /quiet) in place of the window
//   VERIDOCK_E2E_STATE_OUT=FILE   the machine's state after the set-up (MachineState), for a run
//                                 of another kind to be compared with
#include "CollectorOrder.h"
#include "MachineState.h"
#include "NginxServer.h"
#include "TestMachine.h"
#include "Tinyproxy.h"
#include "WizardDriver.h"
#include "app/Composition.h"

#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <netdb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Veridock;
using namespace Veridock::WizardDriver;
using Test::BuildDir;
using Test::MachineTool;
using Test::RunTool;
using Test::SourceDir;
namespace fs = std::filesystem;

namespace {

int g_argc = 1;
char g_name[] = "veridock";
char* g_argv[] = {g_name, nullptr};

const char* const kCsp = "КриптоПро CSP";
const char* const kCades = "КриптоПро ЭЦП Browser plug-in";
const char* const kVipnet = "ViPNet CSP";
const char* const kRutokenDrivers = "Драйверы Рутокен";
const char* const kRutokenPlugin = "Рутокен Плагин";
const char* const kJacarta = "Единый Клиент JaCarta";
const char* const kJcWeb = "JC-WebClient";
const char* const kToolbox = "Tavrel ToolBox";

// Names of the devserver that only the proxy resolves: what reaches the server under them has
// passed the proxy. The configuration server and the downloads go by the first, the log collector
// by the second.
const char* const kServerName = "veridock-devhost";
const char* const kCollectorName = "veridock-logs";

struct Kit
{
    std::vector<const char*> programs; // Uninstall entries the machine holds afterwards
    const char* provider;              // in the finished text
};

const std::map<int, Kit>& Kits()
{
    static const std::map<int, Kit> kits = {
        {0, {{kCsp, kCades, kToolbox}, "Крипто ПРО CSP"}},
        {1, {{kCsp, kCades, kRutokenDrivers, kToolbox}, "Крипто ПРО CSP"}},
        {2, {{kCsp, kCades, kJacarta, kToolbox}, "Крипто ПРО CSP"}},
        {3, {{kRutokenDrivers, kRutokenPlugin, kToolbox}, "Рутокен"}},
        {4, {{kRutokenPlugin, kToolbox}, "Рутокен"}},
        {5, {{kJacarta, kJcWeb, kToolbox}, "Jacarta"}},
        {6, {{kJcWeb, kToolbox}, "Jacarta"}},
        {7, {{kVipnet, kCades, kToolbox}, "Vipnet CSP"}},
        {8, {{kVipnet, kCades, kRutokenDrivers, kToolbox}, "Vipnet CSP"}},
        {9, {{kVipnet, kCades, kJacarta, kToolbox}, "Vipnet CSP"}},
    };
    return kits;
}

bool Has(const std::vector<const char*>& list, const char* item)
{
    for (const char* entry : list)
        if (std::string(entry) == item)
            return true;
    return false;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string Tool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{MachineTool().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output, errors;
    RunTool(argv, &output, &errors);
    return output + errors;
}

// The run's local log: the one file in the data folder's Logs.
std::string LocalLog(const fs::path& machine)
{
    std::string text;
    for (const auto& file : fs::recursive_directory_iterator(machine))
        if (file.path().parent_path().filename() == "Logs")
            text += ReadFile(file.path());
    return text;
}

// Every start of a fixture installer leaves "NAME ARGUMENTS" here.
std::vector<std::string> Launches(const fs::path& machine)
{
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(machine / "launched.log"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> RowTexts(QWidget* window)
{
    std::vector<std::string> texts;
    for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("textLabel")))
        if (label->isVisible())
            texts.push_back(label->text().toStdString());
    return texts;
}

int Hits(const Test::DevServerProcess& server, const std::string& path)
{
    auto hits = server.Client()->Get(("/devserver/hits?path=" + path).c_str());
    return hits ? std::atoi(hits->body.c_str()) : -1;
}

int VendorPosts(const Test::DevServerProcess& server)
{
    return Hits(server, "/vendor/csp");
}

void Replace(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Acts on a top-level window of that name once it shows; counts the acts that succeeded.
void WhenShown(const QString& name, const std::function<bool(QWidget*)>& act, int* done)
{
    QTimer::singleShot(100, [name, act, done] {
        QWidget* window = TopLevel(name);
        if (!window)
            return WhenShown(name, act, done);
        if (act(window) && done)
            ++*done;
    });
}

// The collector must hold the run's records in the order of the local file, none missing from its
// first one on, each under the run's GUID and fingerprint. Records go out in the background, so the
// last may arrive a little after the page shows the end.
void ExpectCollectorHasTheRunInOrder(const std::function<std::vector<std::string>()>& collectorLines,
                                     const fs::path& machine)
{
    std::vector<std::string> local = Test::LocalRecords(LocalLog(machine));
    std::string runGuid, runFingerprint;
    for (const std::string& record : local) {
        const size_t at = record.find("] Guid: ");
        const size_t fingerprint = record.find(" Fingerprint: ");
        if (at != std::string::npos && fingerprint != std::string::npos && runGuid.empty()) {
            runGuid = record.substr(at + 8, fingerprint - at - 8);
            runFingerprint = record.substr(fingerprint + 14);
        }
    }
    ASSERT_FALSE(runGuid.empty()) << "no identity record in the local log";
    std::vector<std::string> collected;
    std::string disagreement = "nothing read";
    std::string strangers;
    WaitFor(
        [&] {
            // Read afresh each time: a record may be written while the file is read.
            local = Test::LocalRecords(LocalLog(machine));
            collected.clear();
            strangers.clear();
            for (const std::string& line : collectorLines()) {
                std::string guid, fingerprint;
                collected.push_back(Test::AsLocalRecord(line, &guid, &fingerprint));
                if (guid != runGuid || fingerprint != runFingerprint)
                    strangers += line + "\n";
            }
            disagreement = Test::CollectorDisagreement(local, collected);
            return disagreement.empty();
        },
        20000);
    EXPECT_EQ(disagreement, "");
    EXPECT_EQ(strangers, "") << "records without the run's GUID " << runGuid << " and fingerprint " << runFingerprint;
    // Posting starts with the window, and its first record names the application: nothing before
    // it can be missing.
    ASSERT_FALSE(collected.empty());
    EXPECT_NE(collected.front().find("[INFO] App: \"tavrel-installer\" Version: "), std::string::npos)
        << collected.front();
}

// The kit's programs and nothing of another kit, the CSP's parameter and the plug-in's sites where
// the kit has them, and the configuration's root certificate in the machine's store.
void ExpectTheKitOnTheMachine(const Kit& expected)
{
    const std::string installed = Tool({"installed"});
    for (const char* program : expected.programs)
        EXPECT_NE(installed.find(program), std::string::npos) << program << " missing from:\n" << installed;
    for (const auto& entry : Kits()) {
        for (const char* program : entry.second.programs) {
            if (!Has(expected.programs, program)) {
                EXPECT_EQ(installed.find(program), std::string::npos) << program << " does not belong to the kit";
            }
        }
    }
    const std::string parameter =
        Tool({"reg", "query",
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Crypto Pro\\Cryptography\\CurrentVersion\\Parameters", "/v",
              "CertStoreParamsSupported"});
    if (Has(expected.programs, kCsp))
        EXPECT_NE(parameter.find("0x1"), std::string::npos) << parameter;
    else
        EXPECT_EQ(parameter.find("CertStoreParamsSupported"), std::string::npos) << parameter;
    const std::string sites =
        Tool({"reg", "query", "HKEY_CURRENT_USER\\SOFTWARE\\Crypto Pro\\CAdESplugin", "/v", "TrustedSites"});
    if (Has(expected.programs, kCades)) {
        EXPECT_NE(sites.find("https://*.veridock.example"), std::string::npos) << sites;
        EXPECT_NE(sites.find("https://sign.veridock.example"), std::string::npos) << sites;
    } else {
        EXPECT_EQ(sites.find("veridock.example"), std::string::npos) << sites;
    }
    const std::string roots = Tool({"certs", "ROOT", "--local-machine"});
    EXPECT_NE(roots.find("Veridock Demo CA"), std::string::npos) << roots;
}

// The collector file holds the run's lines in the order of the local log, each from the loopback
// address; the devserver got none of the lines and served none of the files.
void ExpectNginxHeldTheRun(const Test::NginxServer& nginx, const Test::DevServerProcess& server,
                           const fs::path& machine)
{
    ExpectCollectorHasTheRunInOrder(
        [&nginx] {
            std::vector<std::string> bodies;
            for (const Veridock::Test::NginxServer::Record& record : nginx.Records())
                bodies.push_back(record.parsed ? record.body : "(not a record) " + record.text);
            return bodies;
        },
        machine);
    const std::vector<Veridock::Test::NginxServer::Record> records = nginx.Records();
    for (const Veridock::Test::NginxServer::Record& record : records)
        EXPECT_EQ(record.client, "127.0.0.1") << record.text;
    std::cout << "nginx's collector file: " << records.size() << " records, in the order of the local log's "
              << Test::LocalRecords(LocalLog(machine)).size() << std::endl;
    EXPECT_TRUE(server.LogLines().empty()) << "lines went to the devserver";
    // Everything but the vendor's service came from nginx: the configuration, the installers and
    // the root certificate.
    EXPECT_EQ(Hits(server, "/api/resources/download/tavrel-installer-config"), 0);
    EXPECT_EQ(Hits(server, "/files/toolbox-setup.exe"), 0);
    const std::string access = nginx.AccessLog();
    for (const char* request :
         {"GET /api/resources/download/tavrel-installer-config HTTP/1.1\" 200",
          "GET /files/toolbox-setup.exe HTTP/1.1\" 200", "GET /files/roots/veridock-demo-root.cer HTTP/1.1\" 200"})
        EXPECT_NE(access.find(request), std::string::npos) << request << " not in\n" << access;
}

} // namespace

TEST(EndToEnd, KitFromACleanMachineToFinished)
{
    const std::string kitText = Environment("VERIDOCK_E2E_KIT");
    ASSERT_FALSE(kitText.empty()) << "VERIDOCK_E2E_KIT names the kit";
    const int kit = std::atoi(kitText.c_str());
    ASSERT_EQ(Kits().count(kit), 1u);
    const Kit& expected = Kits().at(kit);
    SCOPED_TRACE("kit " + kitText);
    const std::string proxyMode = Environment("VERIDOCK_E2E_PROXY");
    const bool allPresent = !Environment("VERIDOCK_E2E_PRESENT").empty();
    const bool serverDown = !Environment("VERIDOCK_E2E_SERVER_DOWN").empty();
    const std::string formMode = Environment("VERIDOCK_E2E_FORM");
    const bool formClosed = formMode == "closed";
    const bool formAbandoned = formMode == "abandoned";
    const bool quitWithForm = formMode == "quit";
    const std::string windows = Environment("VERIDOCK_E2E_WINDOWS");
    const bool onNginx = Environment("VERIDOCK_E2E_SERVER") == "nginx";
    const bool quiet = !Environment("VERIDOCK_E2E_QUIET").empty();
    const bool withCsp = Has(expected.programs, kCsp);
    const bool withVipnet = Has(expected.programs, kVipnet);
    ASSERT_TRUE(formMode.empty() || withCsp) << "only a CryptoPro kit shows the form";

    // What the server hands out: the fixture installers, the CSP distribution, a root certificate.
    Veridock::Test::TempDir files;
    const fs::path fixtures = BuildDir() / "tests/fixtures/packages";
    fs::create_directories(files.path() / "vendor");
    fs::create_directories(files.path() / "roots");
    for (const char* name : {"cryptopro-csp.msi", "cadesplugin.msi", "rutoken-drivers.msi", "rutoken-plugin.msi",
                             "jacarta-client.msi", "jc-webclient.msi", "vipnet-csp-setup.exe", "toolbox-setup.exe"})
        fs::copy_file(fixtures / name, files.path() / name);
    fs::copy_file(fixtures / "cryptopro-csp.msi", files.path() / "vendor/csp.msi");
    ASSERT_EQ(RunTool({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
                       "/CN=Veridock Demo CA", "-keyout", (files.path() / "root.key").string(), "-outform", "DER",
                       "-out", (files.path() / "roots/veridock-demo-root.cer").string()}),
              0);
    std::vector<std::string> serverArguments{"--config",
                                             (SourceDir() / "tests/fixtures/config/demo-config.json").string(),
                                             "--files", files.path().string()};
    if (proxyMode == "up")
        serverArguments.insert(serverArguments.end(), {"--host", kServerName, "--host", kCollectorName});
    Veridock::Test::DevServerProcess server(serverArguments);
    setenv("VERIDOCK_CA_FILE", server.caFile().c_str(), 1);
    setenv("VERIDOCK_CONFIG_HOST", server.hostPort().c_str(), 1);
    setenv("VERIDOCK_LOG_HOST", server.hostPort().c_str(), 1);
    // On nginx: the configuration's addresses are nginx's, the CSP vendor's the devserver's; the
    // client trusts both servers' authorities.
    std::unique_ptr<Veridock::Test::TempDir> nginxFolder;
    std::unique_ptr<Veridock::Test::NginxServer> nginx;
    if (onNginx) {
        ASSERT_TRUE(proxyMode.empty() && !serverDown) << "the proxy and fault set-ups are the devserver's";
        nginxFolder = std::make_unique<Veridock::Test::TempDir>();
        const fs::path configFolder = nginxFolder->path() / "config";
        const fs::path configFile = configFolder / "tavrel-installer-config.json";
        fs::create_directories(configFolder);
        nginx =
            std::make_unique<Veridock::Test::NginxServer>(nginxFolder->path() / "nginx", configFolder, files.path());
        ASSERT_TRUE(nginx->Running()) << nginx->ErrorLog();
        std::string config = ReadFile(SourceDir() / "tests/fixtures/config/demo-config.json");
        Replace(config, "@BASE_URL@/vendor/", server.baseUrl() + "/vendor/");
        Replace(config, "@BASE_URL@", nginx->baseUrl());
        std::ofstream(configFile, std::ios::binary) << config;
        const fs::path authorities = nginxFolder->path() / "authorities.pem";
        std::ofstream(authorities) << ReadFile(nginx->caFile()) << ReadFile(server.caFile());
        setenv("VERIDOCK_CA_FILE", authorities.c_str(), 1);
        setenv("VERIDOCK_CONFIG_HOST", nginx->hostPort().c_str(), 1);
        setenv("VERIDOCK_LOG_HOST", nginx->hostPort().c_str(), 1);
    }
    std::unique_ptr<Veridock::Test::Tinyproxy> proxy;
    std::string serverPort = server.hostPort().substr(server.hostPort().rfind(':'));
    if (!proxyMode.empty()) {
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        int port = 0;
        if (proxyMode == "up") {
            // The names are the proxy's alone, so nothing can reach the server under them but
            // through the proxy; Qt would also send nothing for a loopback address to a proxy.
            addrinfo* found = nullptr;
            ASSERT_NE(getaddrinfo(kServerName, nullptr, nullptr, &found), 0) << kServerName << " resolves here";
            proxy = std::make_unique<Veridock::Test::Tinyproxy>(files.path(), std::string(kServerName) + "=127.0.0.1," +
                                                                                  kCollectorName + "=127.0.0.1");
            ASSERT_TRUE(proxy->Running()) << "tinyproxy did not start";
            port = proxy->port();
            setenv("VERIDOCK_CONFIG_HOST", (kServerName + serverPort).c_str(), 1);
            setenv("VERIDOCK_LOG_HOST", (kCollectorName + serverPort).c_str(), 1);
        } else {
            port = Veridock::Test::FreeLoopbackPort();
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(port);
        setenv("https_proxy", url.c_str(), 1);
        setenv("HTTPS_PROXY", url.c_str(), 1);
    }

    Veridock::Test::TempDir machine;
    setenv("VERIDOCK_MACHINE", machine.path().c_str(), 1);
    std::vector<std::string> init{MachineTool().string(), "init",      "--browser",
                                  "Google Chrome",        "--browser", "Microsoft Edge",
                                  "--default-browser",    "ChromeHTML"};
    if (!windows.empty())
        init.insert(init.end(), {"--windows", windows});
    ASSERT_EQ(RunTool(init), 0);

    if (allPresent) {
        ASSERT_TRUE(kit == 1 || kit == 4);
        const std::vector<const char*> installers =
            kit == 1 ? std::vector<const char*>{"cryptopro-csp.msi", "cadesplugin.msi", "rutoken-drivers.msi"}
                     : std::vector<const char*>{"rutoken-plugin.msi"};
        for (const char* installer : installers)
            ASSERT_EQ(RunTool({MachineTool().string(), "install", (fixtures / installer).string()}), 0) << installer;
        ASSERT_EQ(RunTool({"/bin/sh", (fixtures / "toolbox-setup.exe").string(), "/child=0"}), 0);
        ASSERT_TRUE(WaitFor([] { return Tool({"installed"}).find(kToolbox) != std::string::npos; }, 20000));
        // Nothing of the run may have been written yet.
        ASSERT_EQ(Tool({"certs", "ROOT", "--local-machine"}).find("Veridock Demo CA"), std::string::npos);
    }

    if (quiet) {
        ASSERT_TRUE(nginx && !withCsp)
            << "the unattended run is taken against nginx, with a kit that needs no user file";
        // As a deployment tool starts it: a process of its own without a window, its answer in the
        // exit code (of which Linux passes the low byte) and in the report.
        const fs::path report = files.path() / "report.json";
        std::string output, errors;
        EXPECT_EQ(RunTool({(BuildDir() / "app/veridock").string(), "/quiet", "/kit", kitText, "/browser", "chrome",
                           "/report", report.string()},
                          &output, &errors),
                  0)
            << output << errors;
        ExpectTheKitOnTheMachine(expected);
        const std::string reportText = ReadFile(report);
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(reportText)).object();
        EXPECT_EQ(answer.value("finalCode").toInt(-1), 0) << reportText;
        EXPECT_EQ(answer.value("configurationSource").toString().toStdString(),
                  nginx->baseUrl() + "/api/resources/download/tavrel-installer-config");
        EXPECT_EQ(answer.value("packages").toArray().size(), static_cast<int>(expected.programs.size())) << reportText;
        for (const QJsonValue& package : answer.value("packages").toArray())
            EXPECT_TRUE(package.toObject().value("foundAfter").toBool()) << reportText;
        const std::string runGuid = answer.value("runGuid").toString().toStdString();
        EXPECT_FALSE(runGuid.empty()) << reportText;
        EXPECT_NE(LocalLog(machine.path()).find("] Guid: " + runGuid), std::string::npos) << "another run's log";
        ExpectNginxHeldTheRun(*nginx, server, machine.path());
        return;
    }

    const QDependent::Services services = App::PlatformServices();
    QDependent::Application application(g_argc, g_argv, services, App::WindowMaker(services));
    ASSERT_EQ(application.Init(), 0);
    QWidget* window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 5000));

    ASSERT_TRUE(ChooseKit(window, kit));
    if (serverDown) {
        auto fault = server.Client()->Put(
            "/devserver/faults?path=/api/resources/download/tavrel-installer-config&status=503", "", "text/plain");
        ASSERT_TRUE(fault && fault->status / 100 == 2);
    }
    ASSERT_TRUE(Click(window, QStringLiteral("startCheckingButton")));
    if (serverDown) {
        auto* warning = Find<QLabel>(window, QStringLiteral("warningPopup"));
        ASSERT_TRUE(WaitFor([&] { return warning && warning->isVisible(); }, 60000)) << "no warning shown";
        EXPECT_FALSE(Shows(window, "startConfigureButton"));
        bool rowSaysNotFound = false;
        for (const std::string& text : RowTexts(window))
            rowSaysNotFound = rowSaysNotFound || text.rfind("Не нашли", 0) == 0;
        EXPECT_TRUE(rowSaysNotFound);
        auto back = server.Client()->Delete("/devserver/faults");
        ASSERT_TRUE(back);
        ASSERT_TRUE(Click(window, QStringLiteral("restartCheckingButton")));
    }
    int formsAnswered = 0;
    auto* info = Find<QLabel>(window, QStringLiteral("infoPopup"));
    ASSERT_NE(info, nullptr);
    if (allPresent) {
        // Nothing to install, but the set-up still runs: the provider's parameter, the plug-in's
        // sites and the root certificates are written before the page calls the computer set up.
        ASSERT_TRUE(WaitFor([&] { return Shows(window, "finishConfigureButton"); }, 60000)) << "not finished";
        EXPECT_FALSE(Shows(window, "startConfigureButton"));
        EXPECT_TRUE(Holds(RowTexts(window), "Установили Корневые сертификаты"));
    }
    if (proxyMode == "down") {
        // The configuration cannot come: the page says so, and the failed transfer is on record.
        auto* warning = Find<QLabel>(window, QStringLiteral("warningPopup"));
        ASSERT_TRUE(WaitFor([&] { return warning && warning->isVisible(); }, 60000)) << "no warning shown";
        EXPECT_FALSE(Shows(window, "startConfigureButton"));
        EXPECT_TRUE(Shows(window, "restartCheckingButton"));
        const std::string logText = LocalLog(machine.path());
        EXPECT_NE(logText.find("Veridock::Platform::DirectDownloader::Download"), std::string::npos) << logText;
        EXPECT_NE(logText.find("URLDownloadToFileW: "), std::string::npos) << logText;
        QDependent::EnableRemoteLog(false);
        return;
    }
    if (!allPresent)
        ASSERT_TRUE(WaitFor([&] { return Shows(window, "startConfigureButton"); }, 60000))
            << "the check did not offer the set-up";

    const auto fillTheForm = [&formsAnswered] {
        WhenShown(
            QStringLiteral("CryptoProForm"),
            [](QWidget* form) {
                return FillCryptoProForm(form, {QStringLiteral("Иванов Иван"), QStringLiteral("ООО Ромашка"),
                                                QStringLiteral("ivan@example.org")});
            },
            &formsAnswered);
    };
    if (allPresent) {
        // Nothing to ask.
    } else if (withCsp && formClosed) {
        // Closed by the system menu or the keyboard: the window gets a close event.
        WhenShown(
            QStringLiteral("CryptoProForm"), [](QWidget* form) { return form->close(); }, &formsAnswered);
    } else if (withCsp && formAbandoned) {
        // The user runs the check again with the form still open.
        WhenShown(
            QStringLiteral("CryptoProForm"),
            [window](QWidget*) { return Click(window, QStringLiteral("restartCheckingButton")); }, &formsAnswered);
    } else if (withCsp && quitWithForm) {
        // The user closes the window with the form still open, and answers "Да".
        WhenShown(
            QStringLiteral("CryptoProForm"),
            [window](QWidget*) {
                WhenShown(
                    QStringLiteral("closeQuestion"),
                    [](QWidget* box) { return Click(box, QStringLiteral("yesButton")); }, nullptr);
                return window->close() || true;
            },
            &formsAnswered);
    } else if (withCsp) {
        fillTheForm();
    }
    int dialogsAnswered = 0;
    std::string dialogText;
    if (withVipnet) {
        WhenShown(
            QStringLiteral("VersionMismatchDialog"),
            [&dialogText](QWidget* dialog) {
                if (auto* label = Find<QLabel>(dialog, QStringLiteral("label")))
                    dialogText = label->text().toStdString();
                return Click(dialog, QStringLiteral("standartInstallButton"));
            },
            &dialogsAnswered);
    }
    if (!allPresent)
        ASSERT_TRUE(Click(window, QStringLiteral("startConfigureButton")));

    if (quitWithForm) {
        // "Да" ends the run: the form goes, nothing more installs, and the application's loop ends
        // on its own (the window was its last), after which main returns and the worker stops.
        bool timedOut = false;
        QTimer::singleShot(90000, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(99);
        });
        const int exitCode = QCoreApplication::exec();
        EXPECT_FALSE(timedOut) << "the application did not end after \"Да\"";
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(formsAnswered, 1);
        const QWidget* form = TopLevel(QStringLiteral("CryptoProForm"));
        EXPECT_TRUE(!form || !form->isVisible()) << "the form outlived the run";
        // Long enough for the next package's download and installer to have shown themselves.
        QTest::qWait(3000);
        EXPECT_EQ(VendorPosts(server), 0);
        const std::string installed = Tool({"installed"});
        for (const char* program : expected.programs)
            EXPECT_EQ(installed.find(program), std::string::npos) << program << " was installed:\n" << installed;
        EXPECT_EQ(Tool({"certs", "ROOT", "--local-machine"}).find("Veridock Demo CA"), std::string::npos);
        EXPECT_TRUE(Launches(machine.path()).empty());
        QDependent::EnableRemoteLog(false);
        return;
    }

    if (formAbandoned) {
        // The form of the run the user left is answered "no" and closed; nothing is posted for it,
        // and the new check runs to its end.
        ASSERT_TRUE(WaitFor([&] { return formsAnswered == 1; }, 30000)) << "the form never showed";
        ASSERT_TRUE(WaitFor([&] { return Shows(window, "startConfigureButton"); }, 60000))
            << "the new check did not offer the set-up";
        const QWidget* form = TopLevel(QStringLiteral("CryptoProForm"));
        EXPECT_TRUE(!form || !form->isVisible()) << "the abandoned run's form is still open";
        EXPECT_EQ(VendorPosts(server), 0);
        EXPECT_EQ(Tool({"installed"}).find(kCsp), std::string::npos);
        fillTheForm();
        ASSERT_TRUE(Click(window, QStringLiteral("startConfigureButton")));
    }

    if (formClosed) {
        // No data, no post, and nothing after the CSP runs: its row says the user gave no data,
        // every other row stays waiting, and the page offers a new check and the kit selection.
        const std::string failedRow = std::string("Не удалось загрузить ") + kCsp + ": вы не ввели данные о себе";
        ASSERT_TRUE(WaitFor([&] { return Holds(RowTexts(window), failedRow); }, 30000)) << "the CSP row did not fail";
        EXPECT_EQ(formsAnswered, 1);
        // Long enough for the next package's download and installer to have shown themselves.
        QTest::qWait(3000);
        EXPECT_EQ(VendorPosts(server), 0);
        EXPECT_EQ(TopLevel(QStringLiteral("CryptoProForm")), nullptr);
        for (const std::string& text : RowTexts(window)) {
            EXPECT_TRUE(text == failedRow || text == kCades || text == kToolbox || text == "Корневые сертификаты" ||
                        text == kRutokenDrivers || text == kJacarta || text == "Нашли Соединение с интернетом")
                << "a row moved on: " << text;
        }
        EXPECT_EQ(info->text().toStdString(),
                  std::string("Настройка ПК прервана: без данных о себе программа не может загрузить\n") + kCsp +
                      ". Запустите проверку заново или выберите другой криптопровайдер");
        EXPECT_FALSE(Shows(window, "stopConfigureButton"));
        EXPECT_FALSE(Shows(window, "finishConfigureButton"));
        EXPECT_TRUE(Shows(window, "restartCheckingButton"));
        EXPECT_TRUE(Shows(window, "changeKitButton"));
        const std::string installed = Tool({"installed"});
        for (const char* program : expected.programs)
            EXPECT_EQ(installed.find(program), std::string::npos) << program << " was installed:\n" << installed;
        EXPECT_EQ(Tool({"certs", "ROOT", "--local-machine"}).find("Veridock Demo CA"), std::string::npos);
        EXPECT_TRUE(Launches(machine.path()).empty());
        const std::string logText = LocalLog(machine.path());
        EXPECT_EQ(Occurrences(logText, "Installing: "), Occurrences(logText, std::string("Installing: ") + kCsp))
            << "a later package's installation started:\n"
            << logText;
        EXPECT_EQ(logText.find("InstallRootCerts"), std::string::npos) << logText;

        // The check runs again, this time the user fills the form, and the kit is set up.
        fillTheForm();
        ASSERT_TRUE(Click(window, QStringLiteral("restartCheckingButton")));
        ASSERT_TRUE(WaitFor([&] { return Shows(window, "startConfigureButton"); }, 60000))
            << "the new check did not offer the set-up";
        ASSERT_TRUE(Click(window, QStringLiteral("startConfigureButton")));
    }

    ASSERT_TRUE(WaitFor([&] { return Shows(window, "finishConfigureButton"); }, 150000)) << "the set-up did not finish";
    const int formsShown = !withCsp || allPresent ? 0 : (formClosed || formAbandoned ? 2 : 1);
    EXPECT_EQ(formsAnswered, formsShown);
    EXPECT_EQ(VendorPosts(server), formsShown ? 1 : 0) << "one post for the CSP's distribution";
    EXPECT_EQ(info->text().toStdString(), "Компьютер настроен для работы с " + std::string(expected.provider) +
                                              ".\nВы можете завершить настройку ПК.");

    if (withVipnet) {
        // Outside the tested Windows versions the user is asked, and "yes" starts the installer
        // without its flags, so it shows its own interface; inside them it runs silently.
        const bool outside = !windows.empty();
        const std::vector<std::string> launches = Launches(machine.path());
        EXPECT_EQ(dialogsAnswered, outside ? 1 : 0);
        EXPECT_EQ(Holds(launches, "vipnet-csp-setup.exe "), outside);
        EXPECT_EQ(Holds(launches, "vipnet-csp-setup.exe /child=1"), !outside);
        EXPECT_EQ(LocalLog(machine.path()).find(": Installing with full UI") != std::string::npos, outside);
        if (outside) {
            EXPECT_EQ(dialogText.rfind("Версия Vipnet CSP, которая будет установлена, не проверялась", 0), 0u)
                << dialogText;
        }
    }

    // "Finished" waits for the root certificates: they are in the store when it shows.
    ExpectTheKitOnTheMachine(expected);

    const std::string stateOut = Environment("VERIDOCK_E2E_STATE_OUT");
    if (!stateOut.empty())
        std::ofstream(stateOut, std::ios::binary) << Veridock::Test::MachineState(machine.path());

    if (nginx)
        ExpectNginxHeldTheRun(*nginx, server, machine.path());
    else
        ExpectCollectorHasTheRunInOrder([&server] { return server.LogLines(); }, machine.path());
    if (proxy) {
        // Each channel tunnels through the proxy under its own name: the configuration, the root
        // certificate and the three installers of kit 1, and the CSP form post, to the server; the
        // log lines to the collector.
        const std::string log = proxy->Log();
        EXPECT_GE(Occurrences(log, std::string("CONNECT ") + kServerName + serverPort), 6u) << log;
        EXPECT_GE(Occurrences(log, std::string("CONNECT ") + kCollectorName + serverPort), 1u) << log;
    }
    QDependent::EnableRemoteLog(false);
}
