// Executable installers through the real Installing: downloaded from the local devserver, run as
// real child processes on an emulated machine, and the version question answered in the real
// dialog on the user-interface thread while the installation waits on a worker thread.
#include "TestMachine.h"

#include "platform/Package.h"

#include "branch/VersionMismatchDialog.h"
#include "branch/WindowQuestions.h"
#include "core/GlobalSettings.h"
#include "support/DevServerProcess.h"
#include "support/LogFile.h"
#include "support/PackageServices.h"
#include "ui/WindowClose.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

namespace {

namespace fs = std::filesystem;
using Veridock::Branch::VersionMismatchDialog;
using Veridock::Core::Status;
using Veridock::Platform::Package;
using Veridock::Test::LogCapture;
using Veridock::Test::TestMachine;

// Runs the Qt event loop until done() holds or about 20 s have passed.
template <typename Done> bool SpinUntil(Done done)
{
    for (int i = 0; i < 400 && !done(); ++i)
        QTest::qWait(50);
    return done();
}

VersionMismatchDialog* ShownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<VersionMismatchDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

std::string Read(const fs::path& file)
{
    std::ifstream stream(file);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

fs::path FixturePackages()
{
    return Veridock::Test::BuildDir() / "tests/fixtures/packages";
}

class PackageExecutableTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        files = new Veridock::Test::TempDir;
        for (const char* name : {"vipnet-csp-setup.exe", "toolbox-setup.exe"})
            fs::copy_file(FixturePackages() / name, files->path() / name);
        // Not a program at all: a text file named like one.
        std::ofstream(files->path() / "text-setup.exe") << "just text\n";
        server = new Veridock::Test::DevServerProcess({"--files", files->path().string()});
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete files;
    }
    void SetUp() override { UseMachine(TestMachine::DefaultFacts()); }

    void UseMachine(const WinShim::MachineFacts& facts)
    {
        machine.reset(); // one current machine at a time
        machine = std::make_unique<TestMachine>(facts);
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        const fs::path roaming = machine->DriveC() / "Users" / WinShim::ProfileName(facts.user) / "AppData/Roaming";
        downloads = roaming / "Veridock/Downloads";
        fs::create_directories(downloads);
        Veridock::Core::GlobalSettings::Instance().downloadsFolder() = downloads;
        log.NewLines();
    }

    // What the fixture installers and programs left in the machine's launched.log.
    std::string Launched() const { return Read(machine->folder() / "launched.log"); }

    Package Make(const std::string& tag, const std::string& name, const std::string& installer,
                 const std::string& flags, const std::string& maximumOs = "")
    {
        Package package(Veridock::Test::PackageServices());
        package.setPackageTag(tag);
        package.setDisplayName(name);
        package.setVersion("4.4");
        package.setDirectUrl(server->baseUrl() + "/files/" + installer);
        package.setInstallerName(installer);
        package.setInstallerFlags(flags);
        package.setMaximumRequiredVersionOS(maximumOs);
        return package;
    }
    Package Vipnet(const std::string& flags = "/S /child=4", const std::string& maximumOs = "")
    {
        return Make("VipnetCSP", "ViPNet CSP", "vipnet-csp-setup.exe", flags, maximumOs);
    }

    // Lines written since the last call, as "LEVEL text".
    std::vector<std::string> Records()
    {
        std::vector<std::string> records;
        for (const std::string& line : log.NewLines())
            records.push_back(Veridock::Test::RecordLevel(line) + " " + Veridock::Test::RecordText(line));
        return records;
    }
    static bool Logged(const std::vector<std::string>& records, const std::string& record)
    {
        return std::find(records.begin(), records.end(), record) != records.end();
    }

    // The window's answers: the version dialog on the user-interface thread.
    Veridock::Branch::WindowQuestions questions;
    static Veridock::Test::TempDir* files;
    static Veridock::Test::DevServerProcess* server;
    LogCapture log;
    std::unique_ptr<TestMachine> machine;
    fs::path downloads;
};
Veridock::Test::TempDir* PackageExecutableTest::files = nullptr;
Veridock::Test::DevServerProcess* PackageExecutableTest::server = nullptr;

TEST_F(PackageExecutableTest, WaitsForTheInstallerAndItsChild)
{
    const struct
    {
        const char* tag;
        const char* name;
        const char* installer;
    } cases[] = {
        {"VipnetCSP", "ViPNet CSP", "vipnet-csp-setup.exe"},
        {"TavrelToolBox", "Tavrel ToolBox", "toolbox-setup.exe"},
    };
    for (const auto& c : cases) {
        SetUp();
        Package package = Make(c.tag, c.name, c.installer, "/S /child=4");
        EXPECT_EQ(package.Detection(), Status::NotFound) << c.name;
        Records();

        ASSERT_EQ(package.Installing({}, questions).status, Status::Success) << c.name;
        // The installer ended at once; its child registered the product and ended 4 s later,
        // before Installing returned.
        const std::string installer = c.installer;
        EXPECT_EQ(Launched(), installer + " /S /child=4\n" + installer + " child done\n") << c.name;
        EXPECT_TRUE(package.installerDownloaded());
        EXPECT_FALSE(package.detectionDone());
        const std::string logName = std::string(c.name) + " 4.4";
        const std::vector<std::string> records = Records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front(), "TRACE Installing: " + logName + "\": start");
        EXPECT_TRUE(Logged(records, "TRACE IsSupportedOSVersion: supported OS. Success.\""));
        EXPECT_TRUE(Logged(records, "TRACE Installing: " + logName + ": Install exe: Create process successfull"));
        EXPECT_EQ(records.back(), "TRACE Installing: " + logName + "\": successful");
        EXPECT_EQ(package.Detection(), Status::Success) << c.name;
    }
}

TEST_F(PackageExecutableTest, FailingExitCodeStillCountsAsRunAndDetectionTellsTheTruth)
{
    Package vipnet = Vipnet("/S /fail");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vipnet.Installing({}, questions).status, Status::Success);
    // The first look at the process table comes 3 s after the start.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(Launched(), "vipnet-csp-setup.exe /S /fail\n");
    EXPECT_EQ(vipnet.Detection(), Status::NotFound);
}

TEST_F(PackageExecutableTest, OutsideTheOsRangeTheUserDecidesInTheDialog)
{
    enum class Reply
    {
        Install,
        DoNotInstall,
        CloseWindow,
    };
    const struct
    {
        Reply reply;
        Status expected;
        const char* record;
    } cases[] = {
        {Reply::Install, Status::Success, "TRACE Installing: ViPNet CSP 4.4: Installing with full UI"},
        {Reply::DoNotInstall, Status::InstallFailed, "TRACE Installing: ViPNet CSP 4.4: User chose not to install"},
        {Reply::CloseWindow, Status::InstallFailed, "TRACE Installing: ViPNet CSP 4.4: User chose not to install"},
    };
    for (const auto& c : cases) {
        SetUp();
        Package vipnet = Vipnet("/S /child=1", "10.0"); // the machine runs Windows 10.0.19045
        std::future<Status> installing =
            std::async(std::launch::async, [&] { return vipnet.Installing({}, questions).status; });

        ASSERT_TRUE(SpinUntil([] { return ShownDialog() != nullptr; }));
        VersionMismatchDialog* dialog = ShownDialog();
        EXPECT_EQ(dialog->thread(), QApplication::instance()->thread());
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->parent(), nullptr);
        // The installation waits for the answer.
        QTest::qWait(300);
        EXPECT_EQ(installing.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        QPointer<VersionMismatchDialog> watched(dialog);
        if (c.reply == Reply::CloseWindow) {
            EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(*dialog));
        } else {
            const char* button = c.reply == Reply::Install ? "standartInstallButton" : "noInstallButton";
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        }
        ASSERT_TRUE(
            SpinUntil([&] { return installing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(installing.get(), c.expected);
        // Hidden by the answer and deleted once control is back in the event loop.
        EXPECT_TRUE(SpinUntil([&] { return watched.isNull(); }));

        const std::vector<std::string> records = Records();
        EXPECT_TRUE(Logged(records, "TRACE IsSupportedOSVersion: unsupported OS: max supported version - 10.0; "
                                    "current version - 10.0.19045\""));
        EXPECT_TRUE(Logged(records, c.record));
        if (c.reply == Reply::Install) {
            // Without flags: the installer shows its own interface (and its child works 4 s).
            EXPECT_EQ(Launched(), "vipnet-csp-setup.exe \nvipnet-csp-setup.exe child done\n");
            EXPECT_EQ(records.back(), "TRACE Installing: ViPNet CSP 4.4: Installing with full UI: Create process "
                                      "successfull");
        } else {
            EXPECT_EQ(Launched(), "");
            EXPECT_EQ(records.back(), c.record);
        }
    }
}

// The application quits while the question is open: the answer is no, so the waiting worker (which
// the application's destructor waits for) goes on.
TEST_F(PackageExecutableTest, QuittingTheApplicationAnswersNo)
{
    Package vipnet = Vipnet("/S", "10.0");
    std::future<Status> installing =
        std::async(std::launch::async, [&] { return vipnet.Installing({}, questions).status; });
    ASSERT_TRUE(SpinUntil([] { return ShownDialog() != nullptr; }));
    QPointer<VersionMismatchDialog> watched(ShownDialog());
    QTimer::singleShot(0, QApplication::instance(), &QCoreApplication::quit);
    QApplication::exec();
    ASSERT_TRUE(SpinUntil([&] { return installing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(installing.get(), Status::InstallFailed);
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
    EXPECT_EQ(Launched(), "");
}

TEST_F(PackageExecutableTest, DownloadsFolderWithASpace)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.user = "first last";
    UseMachine(facts);
    // What an unquoted command line would start instead.
    const fs::path decoy = machine->DriveC() / "Users/first.exe";
    std::ofstream(decoy) << "#!/bin/sh\necho \"decoy $*\" >> '" << (machine->folder() / "launched.log").string()
                         << "'\n";
    fs::permissions(decoy, fs::perms::owner_all);

    Package vipnet = Vipnet("/S /child=1");
    EXPECT_EQ(vipnet.Installing({}, questions).status, Status::Success);
    EXPECT_EQ(Launched(), "vipnet-csp-setup.exe /S /child=1\nvipnet-csp-setup.exe child done\n");
    EXPECT_EQ(vipnet.Detection(), Status::Success);
}

TEST_F(PackageExecutableTest, InstallerThatCannotBeStarted)
{
    Package package = Make("VipnetCSP", "ViPNet CSP", "text-setup.exe", "/S");
    EXPECT_EQ(package.Installing({}, questions).status, Status::InstallFailed);
    const std::vector<std::string> records = Records();
    ASSERT_GE(records.size(), 2u);
    // Windows answers 193 (not a valid application) for such a file.
    EXPECT_EQ(records[records.size() - 2],
              "TRACE Installing: ViPNet CSP 4.4: Install exe: Could not create process, error code: 193: failed");
    EXPECT_EQ(records.back(), "TRACE Installing: ViPNet CSP 4.4\": unsuccessful");
}

TEST_F(PackageExecutableTest, EmptyInstallerNameFailsTheDownload)
{
    Package package = Make("VipnetCSP", "ViPNet CSP", "", "/S");
    EXPECT_EQ(package.Installing({}, questions).status, Status::DownloadFailed);
    EXPECT_FALSE(package.installerDownloaded());
    const std::vector<std::string> expected{
        "TRACE Installing: ViPNet CSP 4.4\": start",
        "ERROR PackageDownloading: \"ViPNet CSP 4.4\": failed: no installerName",
        "TRACE Installing: ViPNet CSP 4.4\": unsuccessful",
    };
    EXPECT_EQ(Records(), expected);
}

// Waiting on the user-interface thread would stop the loop that has to show the question.
TEST_F(PackageExecutableTest, AskingFromTheUserInterfaceThreadAnswersNo)
{
    EXPECT_EQ(questions.InstallWithFullUi(Vipnet()), Veridock::Core::UserQuestions::Answer::No);
    EXPECT_EQ(ShownDialog(), nullptr);
    EXPECT_EQ(Records(), std::vector<std::string>{"ERROR AskInstallWithFullUi: failed: called on the user-interface "
                                                  "thread"});
}

TEST_F(PackageExecutableTest, SupportedOsVersionIsBelowTheExclusiveMaximum)
{
    struct Case
    {
        unsigned major, minor, build;
        const char* maximum;
        bool supported;
    };
    const Case cases[] = {
        {10, 0, 19045, "", true},           {6, 1, 7601, "10.0", true},          {10, 0, 19045, "10.0", false},
        {10, 0, 19045, "10.0.22000", true}, {10, 0, 22621, "10.0.22000", false}, {10, 0, 22000, "10.0.22000", false},
        {10, 0, 19045, "11", true},         {6, 3, 9600, "6.3.9600.1", true},
    };
    for (const Case& c : cases) {
        WinShim::MachineFacts facts = TestMachine::DefaultFacts();
        facts.major = c.major;
        facts.minor = c.minor;
        facts.build = c.build;
        UseMachine(facts);
        Package package = Vipnet("", c.maximum);
        EXPECT_EQ(package.IsSupportedOSVersion(), c.supported) << c.build << " " << c.maximum;
        const std::string current =
            std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.build);
        const std::string expected = c.supported
                                         ? "TRACE IsSupportedOSVersion: supported OS. Success.\""
                                         : "TRACE IsSupportedOSVersion: unsupported OS: max supported version - " +
                                               std::string(c.maximum) + "; current version - " + current + "\"";
        EXPECT_EQ(Records(), std::vector<std::string>{expected});
    }
}

} // namespace
