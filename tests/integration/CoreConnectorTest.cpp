// The core connector over scripted packages: its own TaskWorker thread, the configuration from the
// TLS devserver, the signals received through the event loop as the screen receives them.
#include "qdependent/CoreConnector.h"
#include "core/GlobalSettings.h"
#include "core/TaskWorker.h"

#include "app/Composition.h"
#include "support/DevServerProcess.h"
#include "support/LogCapture.h"
#include "support/NoQuestions.h"
#include "support/ScriptedPackage.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

using namespace Veridock;
using namespace std::chrono_literals;
using Core::Status;
using QDependent::CoreConnector;
using Veridock::Test::PackageScript;

namespace {

// The program's services with the book's scripted packages in place of the platform's.
QDependent::Services Scripted(const std::shared_ptr<Veridock::Test::ScriptBook>& book)
{
    QDependent::Services services = App::PlatformServices();
    services.core.package = [book] { return std::make_unique<Veridock::Test::ScriptedPackage>(book); };
    return services;
}

const char* const ConfigPath = "/api/resources/download/tavrel-installer-config";
// Outside 0..9: the whole package list, in configuration order.
const int AllPackages = 99;

struct Pkg
{
    std::string name;
    bool mandatory = false;
};

// A task that tells when it has started and then waits to be let go.
struct Gate
{
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
    std::function<void()> Hook()
    {
        return [this] {
            started.set_value();
            released.wait_for(30s);
        };
    }
    bool WaitStarted() { return started.get_future().wait_for(30s) == std::future_status::ready; }
    void Open() { release.set_value(); }
};

class CoreConnectorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        capture = new Veridock::Test::LogCapture;
        files = new Veridock::Test::TempDir;
        Core::GlobalSettings::Instance().downloadsFolder() = files->path() / "Downloads";
        std::filesystem::create_directories(files->path() / "Downloads");
        server = new Veridock::Test::DevServerProcess({"--config", ConfigFile().string()});
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        Core::GlobalSettings::Instance().configurationUrl() = server->baseUrl() + ConfigPath;
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete files;
        delete capture;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->Client()->Delete("/devserver/faults"));
        worker.Start();
        connector = CoreConnector::Create(&worker, Scripted(book), std::make_shared<Veridock::Test::NoQuestions>());
        // One journal of everything the screen would receive, in arrival order.
        auto* c = connector.get();
        QObject::connect(c, &CoreConnector::CfgDownloaded, [this] { events.push_back("cfg"); });
        QObject::connect(c, &CoreConnector::PkgStatusUpdated, [this](const QString& name, Status status, int p) {
            events.push_back("status " + name.toStdString() + " " + std::to_string(static_cast<int>(status)) + " " +
                             std::to_string(p));
        });
        QObject::connect(c, &CoreConnector::PkgsChecked,
                         [this](bool ok) { events.push_back("checked " + std::to_string(ok)); });
        QObject::connect(c, &CoreConnector::PkgsConfigured,
                         [this](bool ok) { events.push_back("configured " + std::to_string(ok)); });
        QObject::connect(c, &CoreConnector::RootCertsInstalled,
                         [this](bool ok) { events.push_back("rootcerts " + std::to_string(ok)); });
        QObject::connect(c, &CoreConnector::Drained, [this] { events.push_back("drained"); });
    }

    static std::filesystem::path ConfigFile() { return files->path() / "config.json"; }

    static void WriteConfig(const std::string& text) { std::ofstream(ConfigFile(), std::ios::binary) << text; }

    static std::string ConfigOf(const std::vector<Pkg>& packages)
    {
        std::string text = "{\"installationPackages\": [";
        for (size_t i = 0; i < packages.size(); ++i) {
            text += i ? "," : "";
            text += "{\"packageTag\": \"TavrelToolBox\", \"displayName\": \"" + packages[i].name +
                    "\", \"guiName\": \"" + packages[i].name +
                    "\", \"mandatoryDelivery\": " + (packages[i].mandatory ? "true" : "false") + "}";
        }
        return text + "], \"machineRootCertsToAdd\": []}";
    }

    // Downloads a configuration holding these packages and selects all of them as the kit.
    void LoadKit(const std::vector<Pkg>& packages)
    {
        WriteConfig(ConfigOf(packages));
        events.clear();
        connector->DownloadCfg();
        ASSERT_TRUE(WaitFor("cfg"));
        ASSERT_TRUE(connector->GetCfg());
        ASSERT_EQ(connector->GetCfg()->packages().size(), packages.size());
        connector->SetKit(AllPackages);
        events.clear();
    }

    bool WaitFor(const std::string& event)
    {
        for (int i = 0; i < 300; ++i) {
            if (std::find(events.begin(), events.end(), event) != events.end())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Every task posted so far has run; their reports are still on their way.
    void WaitIdle()
    {
        std::promise<void> done;
        worker.Post([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
    }

    // Every task posted so far has run and the screen has received all it will get.
    void Settle()
    {
        WaitIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    static std::string Row(const std::string& name, Core::Status status, int p = 0)
    {
        return "status " + name + " " + std::to_string(static_cast<int>(status)) + " " + std::to_string(p);
    }

    size_t Count(const std::string& prefix)
    {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }

    static Veridock::Test::LogCapture* capture;
    static Veridock::Test::TempDir* files;
    static Veridock::Test::DevServerProcess* server;

    std::shared_ptr<Veridock::Test::ScriptBook> book = std::make_shared<Veridock::Test::ScriptBook>();
    Core::TaskWorker worker; // declared before the connector: it outlives the tasks' references
    std::shared_ptr<CoreConnector> connector;
    std::vector<std::string> events;
};

Veridock::Test::LogCapture* CoreConnectorTest::capture = nullptr;
Veridock::Test::TempDir* CoreConnectorTest::files = nullptr;
Veridock::Test::DevServerProcess* CoreConnectorTest::server = nullptr;

PackageScript Present(Core::Status configuring = Status::Success)
{
    PackageScript script;
    script.detection = {Status::Success};
    script.configuring = configuring;
    return script;
}

TEST_F(CoreConnectorTest, SignalsInTheirOrderWithRegisteredArgumentTypes)
{
    const QMetaObject& meta = CoreConnector::staticMetaObject;
    EXPECT_STREQ(meta.className(), "Veridock::QDependent::CoreConnector");
    std::vector<std::string> signatures;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        signatures.push_back(method.methodSignature().toStdString());
        for (int j = 0; j < method.parameterCount(); ++j)
            EXPECT_NE(method.parameterType(j), QMetaType::UnknownType) << signatures.back();
    }
    EXPECT_EQ(signatures, (std::vector<std::string>{
                              "CfgDownloaded()",
                              "PkgStatusUpdated(QString,Veridock::QDependent::MetaTypes::CoreStatus,int)",
                              "PkgsChecked(bool)",
                              "PkgsConfigured(bool)",
                              "RootCertsInstalled(bool)",
                              "CertsFound(Veridock::QDependent::MetaTypes::Certs)",
                              "RunDeclined(QString)",
                              "Drained()",
                          }));

    // The certificate search answers across the threads with its list.
    QSignalSpy found(connector.get(), &CoreConnector::CertsFound);
    connector->FindCerts();
    ASSERT_TRUE(found.wait(30000));
    EXPECT_TRUE(found.at(0).at(0).canConvert<QDependent::MetaTypes::Certs>());
}

TEST_F(CoreConnectorTest, WithoutAWorkerOfItsOwnTheSharedOneRunsTheTasks)
{
    Core::TaskWorker* shared = Core::GlobalSettings::Instance().worker();
    shared->Start();
    const std::shared_ptr<CoreConnector> onShared =
        CoreConnector::Create(nullptr, App::PlatformServices(), std::make_shared<Veridock::Test::NoQuestions>());
    QSignalSpy done(onShared.get(), &CoreConnector::RootCertsInstalled);
    // Held by the shared worker's pause, so it is that worker that runs it.
    shared->Pause(true);
    onShared->InstallRootCerts();
    QTest::qWait(200);
    EXPECT_EQ(done.count(), 0);
    shared->Pause(false);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_FALSE(done.at(0).at(0).toBool()) << "no configuration yet";
    shared->Stop();
}

TEST_F(CoreConnectorTest, CheckReportsEveryPackageAndCombinesTheRun)
{
    LoadKit({{"A"}, {"B"}, {"C"}});
    book->Set("A", Present());
    book->Set("C", Present());
    connector->CheckPackages();
    ASSERT_TRUE(WaitFor("checked 0"));
    Settle();
    // B is missing, and C that comes after it is still examined.
    EXPECT_EQ(events, (std::vector<std::string>{Row("A", Status::Found), Row("B", Status::NotFound),
                                                Row("C", Status::Found), "checked 0"}));

    book->Set("B", Present());
    connector->CheckPackages();
    ASSERT_TRUE(WaitFor("checked 1"));
    const std::vector<std::string> stages = capture->Records("TRACE");
    EXPECT_NE(std::find(stages.begin(), stages.end(), "CheckingPackage: unsuccessful"), stages.end());
    EXPECT_NE(std::find(stages.begin(), stages.end(), "CheckingPackage: successful"), stages.end());
}

TEST_F(CoreConnectorTest, PauseHoldsTheNextTaskUntilReleased)
{
    LoadKit({{"A"}, {"B"}, {"C"}});
    Gate gate;
    PackageScript a;
    a.onDetection = gate.Hook();
    book->Set("A", a);
    connector->CheckPackages();
    ASSERT_TRUE(gate.WaitStarted());
    connector->Pause(true);
    gate.Open();
    ASSERT_TRUE(WaitFor(Row("A", Status::NotFound)));
    QTest::qWait(300);
    EXPECT_EQ(book->Calls(), std::vector<std::string>{"Detection A"});
    connector->Pause(false);
    ASSERT_TRUE(WaitFor("checked 0"));
    EXPECT_EQ(book->Calls(), (std::vector<std::string>{"Detection A", "Detection B", "Detection C"}));
}

TEST_F(CoreConnectorTest, StopDuringTheThirdOfFiveChecks)
{
    LoadKit({{"A"}, {"B"}, {"C"}, {"D"}, {"E"}});
    Gate gate;
    PackageScript c;
    c.onDetection = gate.Hook();
    book->Set("C", c);
    connector->CheckPackages();
    ASSERT_TRUE(gate.WaitStarted());
    connector->Stop();
    gate.Open();
    Settle();
    EXPECT_EQ(book->Calls(), (std::vector<std::string>{"Detection A", "Detection B", "Detection C"}));
    // The third completes and still reports; the run never ends, and the drained worker says so.
    EXPECT_EQ(events.back(), "drained");
    EXPECT_EQ(events[events.size() - 2], Row("C", Status::NotFound));
    EXPECT_EQ(Count("checked"), 0u);
}

TEST_F(CoreConnectorTest, MissingPackageWhoseInstallerFails)
{
    struct Case
    {
        bool mandatory;
        std::string end;
    };
    for (const Case& t : {Case{false, "configured 1"}, Case{true, "configured 0"}}) {
        SCOPED_TRACE(t.mandatory);
        LoadKit({{"A"}, {"B", t.mandatory}});
        book->Set("A", Present());
        PackageScript b;
        b.progress = {10, 55, 100};
        b.installing = Status::InstallFailed;
        book->Set("B", b);
        connector->InstallAndConfigure();
        ASSERT_TRUE(WaitFor(t.end));
        Settle();
        EXPECT_EQ(events,
                  (std::vector<std::string>{Row("A", Status::Found), Row("B", Status::Downloading, 10),
                                            Row("B", Status::Downloading, 55), Row("B", Status::Downloading, 100),
                                            Row("B", Status::InstallFailed), "rootcerts 1", t.end}));
    }
}

TEST_F(CoreConnectorTest, InstalledOrAlreadyThereIsConfigured)
{
    // The installer service's "another version is installed" counts as installed.
    for (const Status installed : {Status::Success, Status::Found}) {
        LoadKit({{"A", true}});
        PackageScript a;
        a.installing = installed;
        book->Set("A", a);
        connector->InstallAndConfigure();
        ASSERT_TRUE(WaitFor("configured 1"));
        Settle();
        EXPECT_EQ(events, (std::vector<std::string>{Row("A", installed), "rootcerts 1", "configured 1"}));
        EXPECT_EQ(book->Calls().back(), "Configuring A");
    }
}

// Its row says so either way; only a mandatory package fails the run.
TEST_F(CoreConnectorTest, PresentPackageThatCannotBeConfiguredFailsAMandatoryRun)
{
    for (const bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory);
        LoadKit({{"A", mandatory}, {"B"}});
        book->Set("A", Present(Status::ConfigureFailed));
        book->Set("B", Present());
        connector->InstallAndConfigure();
        const std::string end = mandatory ? "configured 0" : "configured 1";
        ASSERT_TRUE(WaitFor(end));
        Settle();
        EXPECT_EQ(events, (std::vector<std::string>{Row("A", Status::ConfigureFailed), Row("B", Status::Found),
                                                    "rootcerts 1", end}));
    }
    const std::vector<std::string> stages = capture->Records("TRACE");
    EXPECT_NE(std::find(stages.begin(), stages.end(), "InstallingAndConfiguringPackages: unsuccessful"), stages.end());
}

TEST_F(CoreConnectorTest, InstalledPackageThatCannotBeConfiguredFallsBackToMandatoryDelivery)
{
    for (const bool mandatory : {false, true}) {
        LoadKit({{"A", mandatory}});
        PackageScript a;
        a.installing = Status::Success;
        a.configuring = Status::ConfigureFailed;
        book->Set("A", a);
        connector->InstallAndConfigure();
        const std::string end = mandatory ? "configured 0" : "configured 1";
        ASSERT_TRUE(WaitFor(end));
        Settle();
        EXPECT_EQ(events, (std::vector<std::string>{Row("A", Status::Success), Row("A", Status::ConfigureFailed),
                                                    "rootcerts 1", end}));
    }
}

// An old configuration kept after a failed download would make the page report a connection it
// does not have.
TEST_F(CoreConnectorTest, FailedOrUnreadableDownloadLeavesNoConfiguration)
{
    auto client = server->Client();
    ASSERT_TRUE(client->Put((std::string("/devserver/faults?path=") + ConfigPath + "&status=500&times=1").c_str(), "",
                            "text/plain"));
    connector->DownloadCfg();
    ASSERT_TRUE(WaitFor("cfg"));
    EXPECT_FALSE(connector->GetCfg()) << "a first failed download leaves nothing";

    LoadKit({{"A"}});
    const std::shared_ptr<Core::Configuration> first = connector->GetCfg();
    events.clear();
    ASSERT_TRUE(client->Put((std::string("/devserver/faults?path=") + ConfigPath + "&status=503&times=1").c_str(), "",
                            "text/plain"));
    connector->DownloadCfg();
    ASSERT_TRUE(WaitFor("cfg"));
    EXPECT_FALSE(connector->GetCfg()) << "the configuration of the download before was kept";
    LoadKit({{"A"}});
    EXPECT_NE(connector->GetCfg(), first);

    events.clear();
    WriteConfig("{\"installationPackages\": [");
    connector->DownloadCfg();
    ASSERT_TRUE(WaitFor("cfg"));
    EXPECT_FALSE(connector->GetCfg());
}

TEST_F(CoreConnectorTest, WithoutConfigurationTheRunEndsFailed)
{
    connector->CheckPackages();
    ASSERT_TRUE(WaitFor("checked 0"));
    connector->InstallAndConfigure();
    ASSERT_TRUE(WaitFor("configured 0"));
    connector->InstallRootCerts();
    ASSERT_TRUE(WaitFor("rootcerts 0"));
    EXPECT_TRUE(book->Calls().empty());
}

// A check of nothing still ends (finding nothing), or the page would wait for ever; a set-up of
// nothing still puts the root certificates in.
TEST_F(CoreConnectorTest, EmptyKitStillEndsItsRuns)
{
    LoadKit({});
    connector->CheckPackages();
    ASSERT_TRUE(WaitFor("checked 0"));
    connector->InstallAndConfigure();
    ASSERT_TRUE(WaitFor("configured 1"));
    Settle();
    EXPECT_EQ(events, (std::vector<std::string>{"checked 0", "rootcerts 1", "configured 1"}));
    EXPECT_TRUE(book->Calls().empty());
}

TEST_F(CoreConnectorTest, RecheckAfterAnExecutableInstallerComesFirst)
{
    PackageScript exe;
    exe.detection = {Status::NotFound, Status::Success};
    exe.installing = Status::Success;
    exe.executable = true;

    // Before the next queued package.
    LoadKit({{"E"}, {"F"}});
    book->Set("E", exe);
    book->Set("F", Present());
    connector->InstallAndConfigure();
    ASSERT_TRUE(WaitFor("configured 1"));
    EXPECT_EQ(book->Calls(), (std::vector<std::string>{"Detection E", "Installing E", "Configuring E", "Detection E",
                                                       "Detection F", "Configuring F"}));

    // The last package's too: before the root certificates and the run's end, which count it.
    LoadKit({{"G"}, {"X", true}});
    book->Set("G", Present());
    book->Set("X", exe);
    connector->InstallAndConfigure();
    ASSERT_TRUE(WaitFor("configured 1"));
    Settle();
    EXPECT_EQ(events, (std::vector<std::string>{Row("G", Status::Found), Row("X", Status::Success),
                                                Row("X", Status::Found), "rootcerts 1", "configured 1"}));
}

// A mandatory package the re-check does not find fails the run wherever it stands in the kit; an
// optional one only shows on its row. A failed installer's row keeps its failure.
TEST_F(CoreConnectorTest, RecheckThatFindsNothingFailsOnlyAMandatoryRun)
{
    struct Case
    {
        bool mandatory;
        bool last;
        Status installed;
    };
    for (const Case& t : {Case{true, false, Status::Success}, Case{true, true, Status::Success},
                          Case{false, true, Status::Success}, Case{true, true, Status::InstallFailed}}) {
        SCOPED_TRACE(std::to_string(t.mandatory) + std::to_string(t.last) + std::to_string(int(t.installed)));
        PackageScript exe;
        exe.installing = t.installed;
        exe.executable = true;
        if (t.last)
            LoadKit({{"F"}, {"E", t.mandatory}});
        else
            LoadKit({{"E", t.mandatory}, {"F"}});
        book->Set("E", exe);
        book->Set("F", Present());
        connector->InstallAndConfigure();
        const std::string end = t.mandatory ? "configured 0" : "configured 1";
        ASSERT_TRUE(WaitFor(end));
        Settle();
        std::vector<std::string> expected{Row("E", t.installed)};
        if (t.installed == Status::Success)
            expected.push_back(Row("E", Status::NotFound));
        if (t.last)
            expected.insert(expected.begin(), Row("F", Status::Found));
        else
            expected.push_back(Row("F", Status::Found));
        expected.insert(expected.end(), {"rootcerts 1", end});
        EXPECT_EQ(events, expected);
    }
}

TEST_F(CoreConnectorTest, ConnectorReleasedWhileTasksWaitLeavesThemNothingToDo)
{
    LoadKit({{"A"}, {"B"}});
    Gate blocker;
    worker.Post(blocker.Hook());
    ASSERT_TRUE(blocker.WaitStarted());
    connector->CheckPackages();
    connector->InstallRootCerts();
    QSignalSpy destroyed(connector.get(), &QObject::destroyed);
    connector.reset();
    EXPECT_EQ(destroyed.count(), 1);
    blocker.Open();
    Settle();
    EXPECT_TRUE(book->Calls().empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(CoreConnectorTest, ConnectorReleasedDuringATaskDiesOnItsOwnThread)
{
    LoadKit({{"A"}, {"B"}});
    Gate gate;
    PackageScript a;
    a.onDetection = gate.Hook();
    book->Set("A", a);
    connector->CheckPackages();
    ASSERT_TRUE(gate.WaitStarted());
    QSignalSpy destroyed(connector.get(), &QObject::destroyed);
    connector.reset(); // the running task now holds the last reference
    EXPECT_EQ(destroyed.count(), 0);
    gate.Open();
    WaitIdle();
    ASSERT_TRUE(destroyed.wait(10000) || destroyed.count() == 1);
    Settle();
    EXPECT_EQ(book->Calls(), std::vector<std::string>{"Detection A"});
    // The running task's report was on its way before the connector was let go; nothing after it.
    EXPECT_EQ(events, std::vector<std::string>{Row("A", Status::NotFound)});
}

TEST_F(CoreConnectorTest, RestartedCheckHearsNothingOfTheOldRun)
{
    LoadKit({{"A"}, {"B"}});
    Gate gate;
    PackageScript a;
    a.onDetection = gate.Hook();
    book->Set("A", a);
    connector->CheckPackages();
    ASSERT_TRUE(gate.WaitStarted());
    book->Set("A", Present());
    connector->CheckPackages(); // the check restarted without waiting for the old one
    gate.Open();
    ASSERT_TRUE(WaitFor("checked 0"));
    Settle();
    // The old run's A completed but said nothing; its B never ran.
    EXPECT_EQ(book->Calls(), (std::vector<std::string>{"Detection A", "Detection A", "Detection B"}));
    EXPECT_EQ(events, (std::vector<std::string>{Row("A", Status::Found), Row("B", Status::NotFound), "checked 0"}));
}

TEST_F(CoreConnectorTest, AbandonedRunDropsReportsAlreadyOnTheirWay)
{
    LoadKit({{"A"}, {"B"}});
    Gate gate;
    PackageScript b;
    b.onDetection = gate.Hook();
    book->Set("B", b);
    connector->InstallAndConfigure();
    connector->InstallRootCerts();
    ASSERT_TRUE(gate.WaitStarted());
    // A's reports are queued for this thread but not yet delivered when the screen leaves the run.
    connector->AbandonRun();
    gate.Open();
    Settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(book->Calls(), (std::vector<std::string>{"Detection A", "Installing A", "Detection B", "Installing B"}));
}

TEST_F(CoreConnectorTest, LeavingAPausedSetUpReleasesTheWorker)
{
    for (const bool abandon : {true, false}) {
        SCOPED_TRACE(abandon);
        LoadKit({{"A"}, {"B"}});
        Gate gate;
        PackageScript a;
        a.onDetection = gate.Hook();
        book->Set("A", a);
        connector->InstallAndConfigure();
        ASSERT_TRUE(gate.WaitStarted());
        connector->Pause(true);
        gate.Open();
        ASSERT_TRUE(WaitFor(Row("A", Status::InstallFailed)));
        if (abandon)
            connector->AbandonRun();
        book->Set("A", Present());
        // A new check goes through the configuration download first, as the screen does it.
        connector->DownloadCfg();
        ASSERT_TRUE(WaitFor("cfg"));
        connector->CheckPackages();
        ASSERT_TRUE(WaitFor("checked 0"));
        Settle();
        EXPECT_EQ(Count("configured"), 0u);
        EXPECT_EQ(events.back(), "checked 0");
    }
}

// The run ends there: nothing after the CSP installs, no root certificates, no "configured"; the
// worker stays, so the next check runs to its end.
TEST_F(CoreConnectorTest, FormClosedWithoutDataEndsTheRunNotTheWorker)
{
    LoadKit({{"CSP", true}, {"B"}});
    PackageScript csp;
    // What the CSP download does when the user closes the form without data.
    csp.declines = true;
    csp.installing = Status::DownloadFailed;
    book->Set("CSP", csp);
    QSignalSpy declined(connector.get(), &CoreConnector::RunDeclined);
    connector->InstallAndConfigure();
    ASSERT_TRUE(declined.wait(30000));
    EXPECT_EQ(declined.at(0).at(0).toString(), QStringLiteral("CSP"));
    Settle();
    QTest::qWait(300);
    EXPECT_EQ(book->Calls(), (std::vector<std::string>{"Detection CSP", "Installing CSP"}));
    EXPECT_EQ(events, std::vector<std::string>{Row("CSP", Status::DownloadFailed)});
    EXPECT_EQ(connector->Outcome().verdict(), Core::RunOutcome::Verdict::Declined);

    events.clear();
    book->Set("CSP", Present());
    connector->CheckPackages();
    ASSERT_TRUE(WaitFor("checked 0"));
    EXPECT_EQ(events, (std::vector<std::string>{Row("CSP", Status::Found), Row("B", Status::NotFound), "checked 0"}));
}

// An installer that asks for a restart leaves the run successful and the outcome naming it.
TEST_F(CoreConnectorTest, RestartRequestIsKeptForTheEnd)
{
    LoadKit({{"A", true}, {"B"}});
    PackageScript a;
    a.asksRestart = true;
    a.installing = Status::Success;
    book->Set("A", a);
    book->Set("B", Present());
    connector->InstallAndConfigure();
    ASSERT_TRUE(WaitFor("configured 1"));
    EXPECT_EQ(connector->Outcome().restartNeeded(), std::vector<std::string>{"A"});
}

// After Stop the package in progress ends, nothing queued runs, and Drained says so, even from a
// paused worker.
TEST_F(CoreConnectorTest, StopThenDrained)
{
    LoadKit({{"A"}, {"B"}});
    Gate gate;
    PackageScript a;
    a.onInstalling = gate.Hook();
    book->Set("A", a);
    connector->InstallAndConfigure();
    ASSERT_TRUE(gate.WaitStarted());
    connector->Pause(true);
    connector->Stop();
    EXPECT_FALSE(connector->IsPaused());
    gate.Open();
    ASSERT_TRUE(WaitFor("drained"));
    Settle();
    EXPECT_EQ(events, (std::vector<std::string>{Row("A", Status::InstallFailed), "drained"}));
    EXPECT_EQ(book->Calls(), (std::vector<std::string>{"Detection A", "Installing A"}));
}

} // namespace
