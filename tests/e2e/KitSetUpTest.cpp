// One kit set up through the real application: its window, the devserver's demo configuration,
// a fresh emulated machine and the fixture installers. The kit comes from VERIDOCK_E2E_KIT, one
// process per kit, because a process holds one application object.
#include "TestMachine.h"
#include "WizardDriver.h"

#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A loopback port nobody listens on at the moment of asking.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

bool Accepts(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// tinyproxy on loopback in the foreground, its log in the folder; stopped by its pid.
class Tinyproxy
{
public:
    explicit Tinyproxy(const fs::path& folder) : port_(FreePort()), log_(folder / "tinyproxy.log")
    {
        const fs::path config = folder / "tinyproxy.conf";
        std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                              << "LogLevel Connect\nLogFile \"" << log_.string() << "\"\nAllow 127.0.0.1\n";
        const std::string program = "/usr/bin/tinyproxy";
        const std::string configText = config.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-d"), const_cast<char*>("-c"),
                        const_cast<char*>(configText.c_str()), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
        for (int i = 0; i < 100 && pid_ > 0 && !Accepts(port_); ++i)
            usleep(50000);
    }
    ~Tinyproxy()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0 && Accepts(port_); }
    int port() const { return port_; }
    std::string Log() const { return ReadFile(log_); }

private:
    pid_t pid_ = -1;
    int port_;
    fs::path log_;
};

std::string Tool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{MachineTool().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output, errors;
    RunTool(argv, &output, &errors);
    return output + errors;
}

} // namespace

TEST(EndToEnd, KitFromACleanMachineToFinished)
{
    const char* kitText = std::getenv("VERIDOCK_E2E_KIT");
    ASSERT_NE(kitText, nullptr) << "VERIDOCK_E2E_KIT names the kit";
    const int kit = std::atoi(kitText);
    ASSERT_EQ(Kits().count(kit), 1u);
    const Kit& expected = Kits().at(kit);
    SCOPED_TRACE("kit " + std::to_string(kit));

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
    Veridock::Test::DevServerProcess server({"--config",
                                             (SourceDir() / "tests/fixtures/config/demo-config.json").string(),
                                             "--files", files.path().string()});
    setenv("VERIDOCK_CA_FILE", server.caFile().c_str(), 1);
    setenv("VERIDOCK_CONFIG_HOST", server.hostPort().c_str(), 1);
    setenv("VERIDOCK_LOG_HOST", server.hostPort().c_str(), 1);
    // VERIDOCK_E2E_PROXY=up: every channel goes through a tinyproxy on loopback; down: the proxy
    // the system names is not there.
    const std::string proxyMode = std::getenv("VERIDOCK_E2E_PROXY") ? std::getenv("VERIDOCK_E2E_PROXY") : "";
    std::unique_ptr<Tinyproxy> proxy;
    if (!proxyMode.empty()) {
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        int port = 0;
        if (proxyMode == "up") {
            proxy = std::make_unique<Tinyproxy>(files.path());
            ASSERT_TRUE(proxy->Running()) << "tinyproxy did not start";
            port = proxy->port();
        } else {
            port = FreePort();
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(port);
        setenv("https_proxy", url.c_str(), 1);
        setenv("HTTPS_PROXY", url.c_str(), 1);
    }

    Veridock::Test::TempDir machine;
    setenv("VERIDOCK_MACHINE", machine.path().c_str(), 1);
    ASSERT_EQ(RunTool({MachineTool().string(), "init", "--browser", "Google Chrome", "--browser", "Microsoft Edge",
                       "--default-browser", "ChromeHTML"}),
              0);

    // VERIDOCK_E2E_PRESENT: kit 4's packages are on the machine before the wizard starts.
    const bool allPresent = std::getenv("VERIDOCK_E2E_PRESENT") != nullptr;
    if (allPresent) {
        ASSERT_EQ(kit, 4);
        ASSERT_EQ(RunTool({MachineTool().string(), "install", (fixtures / "rutoken-plugin.msi").string()}), 0);
        ASSERT_EQ(RunTool({"/bin/sh", (fixtures / "toolbox-setup.exe").string(), "/child=0"}), 0);
        ASSERT_TRUE(WaitFor([] { return Tool({"installed"}).find(kToolbox) != std::string::npos; }, 20000));
    }

    QDependent::Application application(g_argc, g_argv);
    ASSERT_EQ(application.Init(), 0);
    QWidget* window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 5000));

    ASSERT_TRUE(ChooseKit(window, kit));
    // VERIDOCK_E2E_SERVER_DOWN: the configuration server answers 503 until the test clears it.
    const bool serverDown = std::getenv("VERIDOCK_E2E_SERVER_DOWN") != nullptr;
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
        for (QLabel* label : window->findChildren<QLabel*>())
            rowSaysNotFound =
                rowSaysNotFound || (label->isVisible() && label->text().startsWith(QStringLiteral("Не нашли")));
        EXPECT_TRUE(rowSaysNotFound);
        auto back = server.Client()->Delete("/devserver/faults");
        ASSERT_TRUE(back);
        ASSERT_TRUE(Click(window, QStringLiteral("restartCheckingButton")));
    }
    if (allPresent) {
        // Nothing to set up: the page goes straight to its end.
        ASSERT_TRUE(WaitFor([&] { return Shows(window, "finishConfigureButton"); }, 60000)) << "not finished";
        EXPECT_FALSE(Shows(window, "startConfigureButton"));
        QDependent::EnableRemoteLog(false);
        return;
    }
    if (proxyMode == "down") {
        // The configuration cannot come: the page says so, and the failed transfer is on record.
        auto* warning = Find<QLabel>(window, QStringLiteral("warningPopup"));
        ASSERT_TRUE(WaitFor([&] { return warning && warning->isVisible(); }, 60000)) << "no warning shown";
        EXPECT_FALSE(Shows(window, "startConfigureButton"));
        EXPECT_TRUE(Shows(window, "restartCheckingButton"));
        std::string logText;
        for (const auto& file : fs::recursive_directory_iterator(machine.path()))
            if (file.path().parent_path().filename() == "Logs")
                logText += ReadFile(file.path());
        EXPECT_NE(logText.find("Veridock::Platform::DirectDownloader::Download"), std::string::npos) << logText;
        EXPECT_NE(logText.find("URLDownloadToFileW: "), std::string::npos) << logText;
        QDependent::EnableRemoteLog(false);
        return;
    }
    ASSERT_TRUE(WaitFor([&] { return Shows(window, "startConfigureButton"); }, 60000))
        << "the check did not offer the set-up";
    int formsFilled = 0;
    const bool withCsp = Has(expected.programs, kCsp);
    if (withCsp)
        FillCryptoProFormWhenShown(&formsFilled);
    ASSERT_TRUE(Click(window, QStringLiteral("startConfigureButton")));
    ASSERT_TRUE(WaitFor([&] { return Shows(window, "finishConfigureButton"); }, 150000)) << "the set-up did not finish";
    EXPECT_EQ(formsFilled, withCsp ? 1 : 0);
    auto* info = Find<QLabel>(window, QStringLiteral("infoPopup"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text().toStdString(), "Компьютер настроен для работы с " + std::string(expected.provider) +
                                              ".\nВы можете завершить настройку ПК.");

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
    if (withCsp)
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
    // The root-certificate task is queued after the packages' tasks, so "finished" can show just
    // before it is done.
    std::string roots;
    WaitFor(
        [&] {
            roots = Tool({"certs", "ROOT", "--local-machine"});
            return roots.find("Veridock Demo CA") != std::string::npos;
        },
        20000);
    EXPECT_NE(roots.find("Veridock Demo CA"), std::string::npos) << roots;

    // The collector receives the run's records; they are posted in the background, so they may
    // arrive a little after the page shows the end.
    std::string collected;
    WaitFor(
        [&] {
            auto logstash = server.Client()->Get("/devserver/logstash");
            collected = logstash ? logstash->body : std::string();
            return collected.find("Veridock::Core::Configuration::InstallRootCerts") != std::string::npos &&
                   collected.find("Installing") != std::string::npos;
        },
        20000);
    EXPECT_NE(collected.find("Veridock::Core::Configuration::InstallRootCerts"), std::string::npos);
    EXPECT_NE(collected.find("Installing"), std::string::npos);
    if (proxy) {
        // The downloads of kit 1 each tunnel through the proxy: the configuration, the root
        // certificate and the three installers. Qt sends nothing to a loopback address through a
        // proxy, so the collector's posts and the CSP form cannot be shown passing it here.
        const std::string log = proxy->Log();
        const std::string tunnel = "CONNECT " + server.hostPort();
        size_t tunnels = 0;
        for (size_t at = log.find(tunnel); at != std::string::npos; at = log.find(tunnel, at + 1))
            ++tunnels;
        EXPECT_GE(tunnels, 5u) << log;
    }
    QDependent::EnableRemoteLog(false);
}
