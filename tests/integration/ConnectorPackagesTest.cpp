// The core connector over the platform's packages: a configuration from the devserver, real .msi
// installers downloaded over TLS and installed by the Windows Installer stand-in on an emulated
// machine, then found again by a second check.
#include "TestMachine.h"

#include "app/Composition.h"
#include "core/GlobalSettings.h"
#include "core/TaskWorker.h"
#include "qdependent/CoreConnector.h"
#include "support/DevServerProcess.h"
#include "support/NoQuestions.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Veridock::Core::Status;
using Veridock::QDependent::CoreConnector;

const char* const ConfigPath = "/api/resources/download/tavrel-installer-config";
const int RutokenWithDrivers = 3;

std::string Row(const std::string& name, Status status, int p = 0)
{
    return "status " + name + " " + std::to_string(static_cast<int>(status)) + " " + std::to_string(p);
}

class ConnectorPackagesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path fixtures = Veridock::Test::BuildDir() / "tests/fixtures/packages";
        fs::create_directories(files.path() / "files");
        for (const char* name : {"rutoken-drivers.msi", "failing.msi"})
            fs::copy_file(fixtures / name, files.path() / "files" / name);
        // The drivers are required; the plug-in is optional and its installer fails.
        std::ofstream(files.path() / "config.json") << R"({"installationPackages": [
            {"packageTag": "RutokenDrivers", "displayName": "Драйверы Рутокен", "displayNameEn": "Rutoken Drivers", "guiName": "Драйверы Рутокен",
             "minimumRequiredVersion": "4.0", "mandatoryDelivery": true,
             "directUrl": "@BASE_URL@/files/rutoken-drivers.msi", "installerName": "rutoken-drivers.msi"},
            {"packageTag": "RutokenPlugin", "displayName": "Rutoken Plugin", "guiName": "Рутокен Плагин",
             "mandatoryDelivery": false,
             "directUrl": "@BASE_URL@/files/failing.msi", "installerName": "failing.msi"}],
            "machineRootCertsToAdd": []})";
        server = std::make_unique<Veridock::Test::DevServerProcess>(std::vector<std::string>{
            "--config", (files.path() / "config.json").string(), "--files", (files.path() / "files").string()});
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        auto& settings = Veridock::Core::GlobalSettings::Instance();
        settings.configurationUrl() = server->baseUrl() + ConfigPath;
        // The installers are handed to Windows, which reaches the machine's files only.
        settings.downloadsFolder() = machine.DriveC() / "Users/ivan/AppData/Roaming/Veridock/Downloads";
        fs::create_directories(settings.downloadsFolder());

        worker.Start();
        connector = CoreConnector::Create(&worker, Veridock::App::PlatformServices(),
                                          std::make_shared<Veridock::Test::NoQuestions>());
        QObject::connect(connector.get(), &CoreConnector::CfgDownloaded, [this] { events.push_back("cfg"); });
        QObject::connect(connector.get(), &CoreConnector::PkgStatusUpdated,
                         [this](const QString& name, Status status, int p) {
                             // Download progress depends on the transfer's pieces: one entry per download.
                             if (status == Status::Downloading) {
                                 const std::string row = Row(name.toStdString(), status);
                                 if (events.empty() || events.back() != row)
                                     events.push_back(row);
                                 return;
                             }
                             events.push_back(Row(name.toStdString(), status, p));
                         });
        QObject::connect(connector.get(), &CoreConnector::PkgsChecked,
                         [this](bool ok) { events.push_back("checked " + std::to_string(ok)); });
        QObject::connect(connector.get(), &CoreConnector::PkgsConfigured,
                         [this](bool ok) { events.push_back("configured " + std::to_string(ok)); });
    }

    bool WaitFor(const std::string& event)
    {
        for (int i = 0; i < 1200; ++i) {
            if (std::find(events.begin(), events.end(), event) != events.end())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    Veridock::Test::TestMachine machine;
    Veridock::Test::TempDir files;
    std::unique_ptr<Veridock::Test::DevServerProcess> server;
    Veridock::Core::TaskWorker worker;
    std::shared_ptr<CoreConnector> connector;
    std::vector<std::string> events;
};

TEST_F(ConnectorPackagesTest, CheckSetUpAndCheckAgain)
{
    connector->DownloadCfg();
    ASSERT_TRUE(WaitFor("cfg"));
    ASSERT_TRUE(connector->GetCfg());
    connector->SetKit(RutokenWithDrivers);

    events.clear();
    connector->CheckPackages();
    ASSERT_TRUE(WaitFor("checked 0")) << testing::PrintToString(events);
    EXPECT_EQ(events, (std::vector<std::string>{Row("Драйверы Рутокен", Status::NotFound),
                                                Row("Рутокен Плагин", Status::NotFound), "checked 0"}));

    events.clear();
    connector->InstallAndConfigure();
    ASSERT_TRUE(WaitFor("configured 1")) << testing::PrintToString(events);
    EXPECT_EQ(events, (std::vector<std::string>{Row("Драйверы Рутокен", Status::Downloading),
                                                Row("Драйверы Рутокен", Status::Success),
                                                Row("Рутокен Плагин", Status::Downloading),
                                                Row("Рутокен Плагин", Status::InstallFailed), "configured 1"}));
    EXPECT_TRUE(fs::exists(machine.DriveC() / "Program Files/Aktiv Co/Rutoken Drivers/rtDrivers.exe"));

    events.clear();
    connector->CheckPackages();
    ASSERT_TRUE(WaitFor("checked 0")) << testing::PrintToString(events);
    EXPECT_EQ(events, (std::vector<std::string>{Row("Драйверы Рутокен", Status::Found),
                                                Row("Рутокен Плагин", Status::NotFound), "checked 0"}));
}

} // namespace
