// Windows Installer packages through the real Installing: real .msi files built with wixl, served
// by the local devserver, installed into an emulated machine; then detected and configured.
#include "TestMachine.h"

#include "platform/Package.h"

#include "core/GlobalSettings.h"
#include "qdependent/CryptoProDownloader.h"
#include "support/DevServerProcess.h"
#include "support/LogFile.h"
#include "support/NoQuestions.h"
#include "support/PackageServices.h"
#include "support/Sha256Hex.h"

#include <gtest/gtest.h>

#include <msi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Veridock::Core::Status;
using Veridock::Platform::Package;
using Veridock::Test::LogCapture;
using Veridock::Test::RunTool;
using Veridock::Test::TestMachine;

const char* const PluginName = "КриптоПро ЭЦП Browser plug-in";

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

class PackageInstallingTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        files = new Veridock::Test::TempDir;
        const fs::path built = Veridock::Test::BuildDir() / "tests/fixtures/packages";
        for (const char* name : {"cadesplugin.msi", "cadesplugin-other.msi", "reboot.msi", "failing.msi"})
            fs::copy_file(built / name, files->path() / name);
        // Bad input: a package cut short, and a text file named like a package.
        std::string whole;
        {
            std::ifstream stream(built / "cadesplugin.msi", std::ios::binary);
            whole.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        }
        std::ofstream(files->path() / "truncated.msi", std::ios::binary) << whole.substr(0, whole.size() / 2);
        std::ofstream(files->path() / "text.msi") << "This is not an installer package.\n";
        // A damaged package on which the library that reads packages crashes.
        fs::copy_file(Veridock::Test::SourceDir() / "tests/fuzz/corpus/msi_package/libmsi-open-crash.msi",
                      files->path() / "reader-crash.msi");
        server = new Veridock::Test::DevServerProcess({"--files", files->path().string()});
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete files;
    }
    void SetUp() override
    {
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        downloads = machine.DriveC() / "Users/ivan/AppData/Roaming/Veridock/Downloads";
        fs::create_directories(downloads);
        Veridock::Core::GlobalSettings::Instance().downloadsFolder() = downloads;
        log.NewLines();
    }

    Package Make(const char* tag, const char* name, const char* installer, const char* flags = "")
    {
        Package package(Veridock::Test::PackageServices());
        package.setPackageTag(tag);
        package.setDisplayName(name);
        package.setVersion("1.0");
        package.setDirectUrl(server->baseUrl() + "/files/" + installer);
        package.setInstallerName(installer);
        package.setInstallerFlags(flags);
        return package;
    }

    // The whole registry and every file of drive_c but the downloads folder, as one text.
    std::string MachineState() const
    {
        std::string state;
        for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
            std::string text;
            EXPECT_EQ(RunTool({Veridock::Test::MachineTool().string(), "reg", "export", root}, &text), 0);
            state += text;
        }
        for (const auto& entry : fs::recursive_directory_iterator(machine.DriveC())) {
            if (entry.path().string().rfind(downloads.string(), 0) != 0)
                state += entry.path().string() + "\n";
        }
        return state;
    }

    // Lines written since the last call, as "LEVEL text".
    std::vector<std::string> Records()
    {
        std::vector<std::string> records;
        for (const std::string& line : log.NewLines())
            records.push_back(Veridock::Test::RecordLevel(line) + " " + Veridock::Test::RecordText(line));
        return records;
    }
    std::vector<std::string> Errors() { return ErrorsOf(Records()); }
    static std::vector<std::string> ErrorsOf(const std::vector<std::string>& records)
    {
        std::vector<std::string> errors;
        for (const std::string& record : records) {
            if (record.rfind("ERROR ", 0) == 0)
                errors.push_back(record.substr(6));
        }
        return errors;
    }

    static Veridock::Test::TempDir* files;
    static Veridock::Test::DevServerProcess* server;
    TestMachine machine;
    LogCapture log;
    Veridock::Test::NoQuestions questions;
    fs::path downloads;
};
Veridock::Test::TempDir* PackageInstallingTest::files = nullptr;
Veridock::Test::DevServerProcess* PackageInstallingTest::server = nullptr;

TEST_F(PackageInstallingTest, InstalledPackageIsDetectedByItsUninstallEntry)
{
    const struct
    {
        const char* tag;
        const char* name;
        const char* installer;
        const char* found; // the found record's name and version
    } cases[] = {
        {"CryptoProCadesPlugin", PluginName, "cadesplugin.msi", "КриптоПро ЭЦП Browser plug-in 2.0.14"},
        // 3010: installed, and no restart is asked for.
        {"None", "Reboot Fixture", "reboot.msi", "Reboot Fixture 1.0.0"},
    };
    for (const auto& c : cases) {
        Package package = Make(c.tag, c.name, c.installer);
        EXPECT_EQ(package.Detection(), Status::NotFound) << c.installer;
        Records();
        ASSERT_EQ(package.Installing({}, questions).status, Status::Success) << c.installer;
        EXPECT_TRUE(package.installerDownloaded());
        const std::vector<std::string> records = Records();
        EXPECT_EQ(records.front(), std::string("TRACE Installing: ") + c.name + " 1.0\": start");
        EXPECT_EQ(records.back(), std::string("TRACE Installing: ") + c.name + " 1.0\": successful");
        for (const std::string& record : records)
            EXPECT_NE(record.rfind("ERROR", 0), 0u) << record;

        EXPECT_EQ(package.Detection(), Status::Success) << c.installer;
        EXPECT_EQ(Records().front(), std::string("TRACE Detection: found \"") + c.found + "\"");
    }
    EXPECT_TRUE(fs::exists(machine.DriveC() / "Program Files (x86)/Crypto Pro/CAdES Browser Plug-in/npcades.dll"));
}

// The programs that the real packages put in place start when the package is found.
TEST_F(PackageInstallingTest, FoundPackagesStartTheirInstalledPrograms)
{
    const fs::path built = Veridock::Test::BuildDir() / "tests/fixtures/packages";
    for (const char* msi : {"jacarta-client.msi", "rutoken-drivers.msi"})
        ASSERT_EQ(RunTool({Veridock::Test::MachineTool().string(), "install", (built / msi).string()}), 0) << msi;
    Package jacarta = Make("JacartaClient", "Единый Клиент JaCarta", "jacarta-client.msi");
    jacarta.setStartIfExists(true);
    Package rutoken = Make("RutokenDrivers", "Драйверы Рутокен", "rutoken-drivers.msi");
    rutoken.setExistingCheckPath(L"Aktiv Co\\Rutoken Drivers");
    rutoken.setStartIfExists(true);
    EXPECT_EQ(jacarta.Detection(), Status::Success);
    EXPECT_EQ(rutoken.Detection(), Status::Success);

    // Started elevated and not waited for: they leave their marks a moment later.
    const fs::path launched = machine.folder() / "launched.log";
    auto lines = [&] {
        std::ifstream stream(launched);
        std::vector<std::string> all;
        for (std::string line; std::getline(stream, line);)
            all.push_back(line);
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> expected{"JaCartaUC.exe ", "rtcontrol_panel.exe "};
    for (int i = 0; i < 200 && lines() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lines(), expected);
}

TEST_F(PackageInstallingTest, FlagsCarryInstallerProperties)
{
    Package plugin = Make("CryptoProCadesPlugin", PluginName, "cadesplugin.msi", "INSTALLDIR=C:\\Custom\\Plug-in");
    MsiSetInternalUI(INSTALLUILEVEL_FULL, nullptr);
    ASSERT_EQ(plugin.Installing({}, questions).status, Status::Success);
    EXPECT_TRUE(fs::exists(machine.DriveC() / "Custom/Plug-in/npcades.dll"));
    // The installation ran without any interface and leaves the default level behind.
    EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, nullptr), INSTALLUILEVEL_DEFAULT);
}

TEST_F(PackageInstallingTest, OtherVersionInstalledIsFoundAndThenConfigured)
{
    std::string output;
    ASSERT_EQ(RunTool({Veridock::Test::MachineTool().string(), "install", (files->path() / "cadesplugin.msi").string()},
                      &output),
              0)
        << output;
    Records();
    Package plugin = Make("CryptoProCadesPlugin", PluginName, "cadesplugin-other.msi");
    plugin.setExtraParams({{"trustedSites", "https://sign.example"}});
    EXPECT_EQ(plugin.Installing({}, questions).status, Status::Found);
    const std::vector<std::string> records = Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2],
              "ERROR Installing: MsiInstallProductW: Another version of this product is already installed. "
              "Installation of this version cannot continue. To configure or remove the existing version of this "
              "product, use Add/Remove Programs on the Control Panel.");
    EXPECT_EQ(records.back(), std::string("TRACE Installing: ") + PluginName + " 1.0\": unsuccessful");

    EXPECT_EQ(plugin.Configuring(), Status::Success);
    EXPECT_EQ(Records().back(), std::string("TRACE Configuring: ") + PluginName + " 1.0\": successful");
}

// "Another version is installed" is good enough for the CSP and its plug-in; any other package
// needs what is there to meet its minimum version.
TEST_F(PackageInstallingTest, OtherVersionInstalledCountsOnlyAtTheMinimum)
{
    std::string output;
    ASSERT_EQ(RunTool({Veridock::Test::MachineTool().string(), "install", (files->path() / "cadesplugin.msi").string()},
                      &output),
              0)
        << output;
    struct Case
    {
        const char* tag;
        const char* minimum;
        Status expected;
    };
    for (const Case& c :
         {Case{"CryptoProCadesPlugin", "9.0", Status::Found}, Case{"RutokenPlugin", "9.0", Status::InstallFailed},
          Case{"RutokenPlugin", "", Status::Found}}) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.minimum);
        Package package = Make(c.tag, PluginName, "cadesplugin-other.msi");
        package.setMinimumRequiredVersion(c.minimum);
        EXPECT_EQ(package.Installing({}, questions).status, c.expected);
    }
}

TEST_F(PackageInstallingTest, FailedOrBadPackagesLeaveTheMachineUntouched)
{
    const struct
    {
        const char* installer;
        const char* message; // of LogSystemError
    } cases[] = {
        {"failing.msi", "Fatal error during installation."},
        {"truncated.msi", "This installation package could not be opened. Contact the application vendor to verify "
                          "that this is a valid Windows Installer package."},
        {"text.msi", "This installation package could not be opened. Contact the application vendor to verify that "
                     "this is a valid Windows Installer package."},
        {"reader-crash.msi", "This installation package could not be opened. Contact the application vendor to "
                             "verify that this is a valid Windows Installer package."},
    };
    for (const auto& c : cases) {
        const std::string before = MachineState();
        Package package = Make("JC-WebClient", "Broken", c.installer);
        EXPECT_EQ(package.Installing({}, questions).status, Status::InstallFailed) << c.installer;
        const std::vector<std::string> records = Records();
        EXPECT_EQ(ErrorsOf(records),
                  std::vector<std::string>{std::string("Installing: MsiInstallProductW: ") + c.message})
            << c.installer;
        ASSERT_FALSE(records.empty()) << c.installer;
        EXPECT_EQ(records.back(), "TRACE Installing: Broken 1.0\": unsuccessful") << c.installer;
        EXPECT_EQ(MachineState(), before) << c.installer;
    }
}

// The configuration pins an installer's hash: a file that differs is never handed to Windows.
TEST_F(PackageInstallingTest, PinnedInstallerThatDiffersNeverRuns)
{
    const std::string plugin = Veridock::Test::Sha256HexOfFile(files->path() / "cadesplugin.msi");
    const std::string other = Veridock::Test::Sha256HexOfFile(files->path() / "cadesplugin-other.msi");
    const std::string pinRecord = "Veridock::Core::MatchesSha256Pin: package \"Pinned 1.0\": refused: ";
    const struct
    {
        const char* name;
        std::string pin;
        std::string error; // empty: installs
    } cases[] = {
        {"another package's hash", other, pinRecord + "sha256 mismatch: expected " + other + ", actual " + plugin},
        {"a pin that is no hash", "abc", pinRecord + "the configuration's sha256 \"abc\" is not 64 hex digits"},
        {"its own hash, upper case", Upper(plugin), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = MachineState();
        Package package = Make("CryptoProCadesPlugin", "Pinned", "cadesplugin.msi");
        package.setInstallerSha256(c.pin);
        Records();
        if (c.error.empty()) {
            EXPECT_EQ(package.Installing({}, questions).status, Status::Success);
            EXPECT_NE(MachineState(), before);
            continue;
        }
        EXPECT_EQ(package.Installing({}, questions).status, Status::DownloadFailed);
        EXPECT_FALSE(package.installerDownloaded());
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(MachineState(), before);
        EXPECT_FALSE(fs::exists(downloads / "cadesplugin.msi")) << "the refused file is left behind";
    }
}

TEST_F(PackageInstallingTest, DownloadFailures)
{
    // No such file on the server.
    Package missing = Make("RutokenDrivers", "Драйверы Рутокен", "missing.msi");
    EXPECT_EQ(missing.Installing({}, questions).status, Status::DownloadFailed);
    EXPECT_FALSE(missing.installerDownloaded());
    EXPECT_EQ(Records().back(), "TRACE Installing: Драйверы Рутокен 1.0\": unsuccessful");
}

// The CSP comes through its vendor's downloader; without one the step fails without a record.
TEST_F(PackageInstallingTest, CspWithoutADownloaderFailsTheDownload)
{
    Veridock::Platform::PackageServices services = Veridock::Test::PackageServices();
    services.cspDownloader = nullptr;
    Package csp(services);
    csp.setPackageTag("CryptoProCSP");
    csp.setDisplayName("КриптоПро CSP");
    csp.setVersion("1.0");
    csp.setInstallerName("csp-setup.msi");
    csp.setExtraParams(
        {{"httpMethod", "POST"}, {"httpUrl", server->baseUrl() + "/vendor/csp"}, {"productName", "csp"}});
    EXPECT_EQ(csp.Installing({}, questions).status, Status::DownloadFailed);
    const std::vector<std::string> expected{"TRACE Installing: КриптоПро CSP 1.0\": start",
                                            "TRACE Installing: КриптоПро CSP 1.0\": unsuccessful"};
    EXPECT_EQ(Records(), expected);
}

} // namespace
