// The wizard page driven by clicks over a connector whose packages the test scripts, with the
// configuration from the devserver.
#include "LayoutCheck.h"
#include "ScreenHarness.h"
#include "ScreenScenarios.h"

#include "branch/CheckPCScreen.h"
#include "branch/InstallKitWidget.h"
#include "branch/KitSelectionWidget.h"
#include "branch/MainWindow.h"
#include "branch/PkgStatusWidget.h"
#include "branch/StepProgressWidget.h"

#include "qdependent/RemoteLogSender.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

using namespace Veridock;
using Branch::CheckPCScreen;
using Branch::StepProgressWidget;
using Core::Status;
using Veridock::Test::ScreenHarness;
using Veridock::Test::WaitFor;

namespace {

// The start-up of each window switches the remote log on; it goes off with the window's server.
struct RemoteLogOff
{
    ~RemoteLogOff() { QDependent::EnableRemoteLog(false); }
};

QString RowText(QWidget& root, const QString& name)
{
    auto* list = root.findChild<Branch::PkgStatusWidget*>("pkgStatusList");
    QWidget* row = list ? list->findChild<QWidget*>(name) : nullptr;
    return row ? row->findChild<QLabel*>("textLabel")->text() : QString();
}

struct Page
{
    explicit Page(ScreenHarness& harness)
    {
        screen.SetConnector(harness.connector);
        QObject::connect(&screen, &CheckPCScreen::NextStepProgressBar, &steps, &StepProgressWidget::onNextStep);
        QObject::connect(&screen, &CheckPCScreen::FirstStepProgressBar, &steps, &StepProgressWidget::onFirstStep);
        screen.resize(530, 546);
        screen.show();
    }
    QPushButton* Button(const char* name) { return screen.findChild<QPushButton*>(QString::fromLatin1(name)); }
    void Click(const char* name)
    {
        QPushButton* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::set<QString> Visible()
    {
        std::set<QString> visible;
        for (const QString& name : Veridock::Test::BottomButtons())
            if (screen.findChild<QPushButton*>(name)->isVisible())
                visible.insert(name);
        return visible;
    }
    QLabel* Label(const char* name) { return screen.findChild<QLabel*>(QString::fromLatin1(name)); }
    QString Info() { return Label("infoPopup")->text(); }
    bool InfoShown() { return Label("infoPopup")->isVisible(); }
    bool WarningShown() { return Label("warningPopup")->isVisible(); }
    Branch::PkgStatusWidget* List() { return screen.findChild<Branch::PkgStatusWidget*>("pkgStatusList"); }
    // The text of the row named name, empty when the list has no such row.
    QString Row(const QString& name)
    {
        Branch::PkgStatusWidget* list = List();
        QWidget* row = list ? list->findChild<QWidget*>(name) : nullptr;
        return row ? row->findChild<QLabel*>("textLabel")->text() : QString();
    }
    int Rows() { return List() ? List()->findChildren<QLabel*>("textLabel").size() : 0; }

    CheckPCScreen screen;
    StepProgressWidget steps;
};

} // namespace

// Each situation of the page's button table, reached by clicks in the whole window, with the
// buttons, popups, step indicator and rows it must show.
TEST(CheckPCScreen, EverySituationOfTheButtonTable)
{
    for (const Veridock::Test::Scenario& c : Veridock::Test::ButtonTableScenarios()) {
        SCOPED_TRACE(c.name);
        ScreenHarness harness(c.serveConfiguration);
        Veridock::Test::AddKitOnePackages(harness, c.allPresent);
        Branch::MainWindow window(harness.connector);
        ASSERT_TRUE(window.Init());
        window.show();
        const RemoteLogOff logOff;
        const Veridock::Test::PageDriver page{&window, harness};
        ASSERT_TRUE(c.reach(page));
        // Reports posted before the worker stopped at a gate are still on their way.
        QTest::qWait(100);

        std::set<QString> visible;
        for (const QString& name : Veridock::Test::BottomButtons())
            if (page.Shows(name.toLatin1().constData()))
                visible.insert(name);
        EXPECT_EQ(visible, c.visible);
        auto* info = window.findChild<QLabel*>("infoPopup");
        auto* warning = window.findChild<QLabel*>("warningPopup");
        EXPECT_EQ(info->isVisible(), c.info != nullptr);
        if (c.info)
            EXPECT_EQ(info->text().toStdString(), c.info);
        EXPECT_EQ(warning->isVisible(), c.warning != nullptr);
        if (c.warning)
            EXPECT_EQ(warning->text().toStdString(), c.warning);
        auto* steps = window.findChild<StepProgressWidget*>();
        EXPECT_EQ(steps->StateOf(0), c.steps[0]);
        EXPECT_EQ(steps->StateOf(1), c.steps[1]);
        EXPECT_EQ(steps->StateOf(2), c.steps[2]);
        EXPECT_EQ(steps->ThirdStepShown(), c.steps[2] != 0) << "three steps once the third is taken";
        for (const auto& [name, text] : c.rows)
            EXPECT_EQ(RowText(window, QString::fromUtf8(name)).toStdString(), text) << name;
        // Whatever the state, nothing is cut off, every control has a name, and tab goes in reading order.
        EXPECT_EQ(Veridock::Test::ClippedTexts(&window).join("\n").toStdString(), "");
        EXPECT_EQ(Veridock::Test::UnnamedControls(&window).join("\n").toStdString(), "");
        EXPECT_EQ(Veridock::Test::TabOrderJumps(&window).join("\n").toStdString(), "");
    }
}

// A product with a publisher's key refuses the served configuration, which has no signature: the page
// shows what it shows without a configuration.
TEST(CheckPCScreen, AnUnsignedConfigurationShowsTheNoConfigurationRow)
{
    std::ifstream key(std::string(std::getenv("VERIDOCK_SOURCE_DIR")) + "/tests/fixtures/config-keys/publisher.pem.pub");
    const std::string pem{std::istreambuf_iterator<char>(key), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(pem.empty());
    ScreenHarness harness(true, {pem});
    Veridock::Test::AddKitOnePackages(harness, true);
    Branch::MainWindow window(harness.connector);
    ASSERT_TRUE(window.Init());
    window.show();
    const RemoteLogOff logOff;
    const Veridock::Test::PageDriver page{&window, harness};
    ASSERT_TRUE(page.Click("startCheckingButton"));
    ASSERT_TRUE(WaitFor([&] { return page.Shows("restartCheckingButton"); }));
    EXPECT_EQ(RowText(window, QString::fromUtf8("Соединение с интернетом")).toStdString(),
              "Не нашли Соединение с интернетом");
    EXPECT_EQ(window.findChild<QLabel*>("warningPopup")->text().toStdString(),
              "Установите соединение с Интернетом и запустите проверку заново");
    EXPECT_FALSE(harness.connector->GetCfg());
}

namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Clicks until the worker has nothing left for the page: the check is done when one of the buttons
// that end it shows.
bool CheckDone(Page& page)
{
    return WaitFor([&] {
        return page.Button("startConfigureButton")->isVisible() || page.Button("finishConfigureButton")->isVisible();
    });
}

Branch::KitSelectionWidget* Kits(Page& page)
{
    return page.screen.findChild<Branch::KitSelectionWidget*>("kitSelection");
}

} // namespace

// Every option of the four cells: its kit code, the summary it gives and the text of a finished set-up.
TEST(CheckPCScreen, EachOptionGivesItsKitSummaryAndFinishedText)
{
    const struct
    {
        const char* cell;
        int kit;
        const char* provider;
        const char* drivers; // nullptr: no token-driver row
        const char* finished;
    } cases[] = {
        {"cryptoProCell", 1, "Крипто ПРО CSP", "+ Драйверы Рутокен", "Крипто ПРО CSP"},
        {"cryptoProCell", 2, "Крипто ПРО CSP", "+ Единый Клиент Jacarta", "Крипто ПРО CSP"},
        {"cryptoProCell", 0, "Крипто ПРО CSP", nullptr, "Крипто ПРО CSP"},
        {"vipnetCell", 8, "Vipnet CSP", "+ Драйверы Рутокен", "Vipnet CSP"},
        {"vipnetCell", 9, "Vipnet CSP", "+ Единый Клиент Jacarta", "Vipnet CSP"},
        {"vipnetCell", 7, "Vipnet CSP", nullptr, "Vipnet CSP"},
        {"rutokenCell", 3, "Рутокен", "+ Драйверы Рутокен", "Рутокен"},
        {"rutokenCell", 4, "Рутокен", nullptr, "Рутокен"},
        {"jacartaCell", 5, "Jacarta", "+ Единый Клиент Jacarta", "Jacarta"},
        {"jacartaCell", 6, "Jacarta", nullptr, "Jacarta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kit);
        ScreenHarness harness;
        // A package of every kit, already present: the check goes straight to the finished set-up.
        harness.Add("TavrelToolBox", "Таврель", true);
        Page page(harness);
        auto* cell = page.screen.findChild<QWidget*>(c.cell);
        ASSERT_NE(cell, nullptr);
        if (std::string(c.cell) != "cryptoProCell")
            QTest::mouseClick(cell->findChild<QPushButton*>("header_"), Qt::LeftButton);
        QTest::mouseClick(cell->findChild<QPushButton*>(QStringLiteral("option%1").arg(c.kit)), Qt::LeftButton);
        EXPECT_EQ(Kits(page)->SelectedKit(), c.kit);

        QSignalSpy next(&page.screen, &CheckPCScreen::NextStepProgressBar);
        page.Click("startCheckingButton");
        ASSERT_TRUE(CheckDone(page));
        auto* summary = page.screen.findChild<QWidget*>("miniInstallKit");
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->findChild<QLabel*>("providerLabel")->text(), Utf8(c.provider));
        EXPECT_EQ(summary->findChild<QWidget*>("tokenDriversRow")->isVisible(), c.drivers != nullptr);
        if (c.drivers)
            EXPECT_EQ(summary->findChild<QLabel*>("tokenDriversLabel")->text(), Utf8(c.drivers));
        EXPECT_EQ(summary->findChild<QLabel*>("browserNameLabel")->text(), Utf8("Браузер не найден"));
        // Every package already present: finished at once, the indicator advanced twice.
        EXPECT_TRUE(page.Button("finishConfigureButton")->isVisible());
        EXPECT_EQ(page.Info(), Utf8("Компьютер настроен для работы с ") + Utf8(c.finished) +
                                   Utf8(".\nВы можете завершить настройку ПК."));
        EXPECT_EQ(next.count(), 2);
        EXPECT_EQ(page.steps.StateOf(0), StepProgressWidget::Done);
        EXPECT_EQ(page.steps.StateOf(1), StepProgressWidget::Done);
    }
}

TEST(CheckPCScreen, CellsKeepTheirChoiceWhenCollapsedOrLeft)
{
    ScreenHarness harness;
    Page page(harness);
    EXPECT_EQ(Kits(page)->SelectedKit(), 1) << "CryptoPro with the Rutoken drivers at start";
    auto* cryptoPro = page.screen.findChild<Branch::InstallKitWidget*>("cryptoProCell");
    auto* vipnet = page.screen.findChild<Branch::InstallKitWidget*>("vipnetCell");
    EXPECT_TRUE(cryptoPro->IsExpanded());

    QTest::mouseClick(cryptoPro->findChild<QPushButton*>("option2"), Qt::LeftButton);
    QTest::mouseClick(cryptoPro->findChild<QPushButton*>("header_"), Qt::LeftButton);
    EXPECT_FALSE(cryptoPro->IsExpanded());
    EXPECT_FALSE(cryptoPro->findChild<QWidget*>("optionsFrame_")->isVisible());
    EXPECT_EQ(Kits(page)->SelectedKit(), 2) << "collapsing keeps the choice";

    QTest::mouseClick(vipnet->findChild<QPushButton*>("expandButton_"), Qt::LeftButton);
    EXPECT_TRUE(vipnet->IsExpanded());
    EXPECT_EQ(Kits(page)->SelectedKit(), 8) << "a cell opened for the first time takes its first option";
    EXPECT_EQ(Kits(page)->SelectedCell(), vipnet);

    QTest::mouseClick(cryptoPro->findChild<QPushButton*>("header_"), Qt::LeftButton);
    EXPECT_FALSE(vipnet->IsExpanded()) << "the other cells collapse";
    EXPECT_EQ(Kits(page)->SelectedKit(), 2) << "going back restores the option chosen there";
    EXPECT_EQ(cryptoPro->findChild<QLabel*>("infoLabel")->toolTip(),
              Utf8("При работе с защищёнными носителями Рутокен\nрекомендуется установить драйверы Рутокен"));
}

// The status mapping, two packages of one name, and the warning the end of an operation hides.
TEST(CheckPCScreen, StatusReportsMapToRows)
{
    ScreenHarness harness;
    harness.Add("CryptoProCSP", "КриптоПро CSP", false);
    harness.Add("TavrelToolBox", "КриптоПро CSP", false);
    Page page(harness);
    page.Click("startCheckingButton");
    ASSERT_TRUE(CheckDone(page));
    EXPECT_EQ(page.Rows(), 2) << "two packages with one name share a row beside the connection row";

    const QString name = Utf8("КриптоПро CSP");
    const struct
    {
        Status status;
        int percent;
        const char* text; // nullptr: unchanged
        bool hidesWarning;
    } cases[] = {
        {Status::Success, 0, "Установили КриптоПро CSP", true},
        {Status::DownloadFailed, 0, "Не удалось загрузить КриптоПро CSP", false},
        {Status::InstallFailed, 0, "Не удалось установить КриптоПро CSP", true},
        {Status::Installing, 0, "Установка КриптоПро CSP", false},
        {Status::ConfigureFailed, 0, "Не удалось настроить КриптоПро CSP", true},
        {Status::Downloading, 42, "Загрузка КриптоПро CSP\n(загрузка 42%)", false},
        {Status::Downloading, 100, "Установка КриптоПро CSP", false},
        {Status::Downloading, 130, "Установка КриптоПро CSP", false},
        {Status::NotFound, 0, "Не нашли КриптоПро CSP", false},
        {Status::Found, 0, "Нашли КриптоПро CSP", false},
        {static_cast<Status>(99), 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status) * 1000 + c.percent);
        const QString before = page.Row(name);
        page.Label("warningPopup")->show();
        page.screen.onPkgStatusUpdated(name, c.status, c.percent);
        EXPECT_EQ(page.Row(name), c.text ? Utf8(c.text) : before);
        EXPECT_EQ(page.WarningShown(), !c.hidesWarning);
    }
    // A name without a row changes nothing.
    page.screen.onPkgStatusUpdated(Utf8("Нет такого"), Status::Found, 0);
    EXPECT_EQ(page.Rows(), 2);
}

// "Изменить" during the set-up waits for the running package, drops what is queued, and a second
// click returns at once; either way the title is the first step's again and a new check runs.
TEST(CheckPCScreen, ChangingTheKitDuringTheSetUp)
{
    for (const bool secondClick : {false, true}) {
        SCOPED_TRACE(secondClick ? "second click" : "running package reports");
        ScreenHarness harness;
        harness.Add("CryptoProCSP", "КриптоПро CSP", true);
        auto running = harness.Add("CryptoProCadesPlugin", "Плагин", false);
        auto queued = harness.Add("TavrelToolBox", "Таврель", false);
        Page page(harness);
        page.Click("startCheckingButton");
        ASSERT_TRUE(CheckDone(page));
        harness.install.Close();
        page.Click("startConfigureButton");
        ASSERT_TRUE(WaitFor([&] { return harness.install.Waiting() == 1; }));
        QTest::qWait(100);
        QSignalSpy first(&page.screen, &CheckPCScreen::FirstStepProgressBar);

        page.Click("changeKitButton");
        EXPECT_TRUE(page.WarningShown());
        EXPECT_EQ(page.Label("warningPopup")->text(),
                  Utf8("После завершения текущей операции вы сможете выбрать новый\nкриптопровайдер"));
        EXPECT_FALSE(page.Button("startCheckingButton")->isVisible()) << "the running package is awaited";
        EXPECT_TRUE(page.screen.IsConfiguring());
        if (secondClick) {
            page.Click("changeKitButton");
            EXPECT_TRUE(page.Button("startCheckingButton")->isVisible()) << "a second click returns at once";
        }
        harness.install.Open();
        ASSERT_TRUE(WaitFor([&] { return page.Button("startCheckingButton")->isVisible(); }));
        QTest::qWait(200);
        EXPECT_EQ(first.count(), 1);
        EXPECT_FALSE(page.screen.IsConfiguring());
        EXPECT_EQ(page.List(), nullptr);
        EXPECT_EQ(running->installs, 1);
        EXPECT_EQ(queued->installs, 0) << "the queued package was dropped";
        EXPECT_NE(page.Label("headerTitleLabel")->text().indexOf(Utf8("Шаг 1/2: Проверка ПК")), -1)
            << "the kit selection is the first step again";
        EXPECT_EQ(page.steps.StateOf(0), StepProgressWidget::Current);

        // The worker was neither left paused nor stopped: a new check runs to its end.
        page.Click("startCheckingButton");
        ASSERT_TRUE(CheckDone(page));
        EXPECT_EQ(page.Row(Utf8("Таврель")), Utf8("Не нашли Таврель"));
    }
}

// A check abandoned while its last package is examined reports after the next check has begun:
// its rows, completion and step signals never reach the page. Also run under the address sanitizer.
TEST(CheckPCScreen, ReportsOfAnAbandonedCheckChangeNothing)
{
    ScreenHarness harness;
    harness.Add("CryptoProCSP", "КриптоПро CSP", true)->detectionGate = nullptr;
    // The last package: found by the abandoned check, missing for the next one.
    harness.Add("CryptoProCadesPlugin", "Плагин", true)->presentFor = 1;
    Page page(harness);
    harness.detection.Close();
    page.Click("startCheckingButton");
    ASSERT_TRUE(WaitFor([&] { return harness.detection.Waiting() == 1; }));
    // Not configuring: "Изменить" returns at once and the list is deleted under the waiting check.
    page.Click("changeKitButton");
    ASSERT_TRUE(page.Button("startCheckingButton")->isVisible());
    QTest::qWait(50);

    QSignalSpy next(&page.screen, &CheckPCScreen::NextStepProgressBar);
    page.Click("startCheckingButton");
    harness.detection.Open();
    ASSERT_TRUE(CheckDone(page));
    QTest::qWait(200);
    EXPECT_EQ(next.count(), 0) << "the old check's every-package-present end never arrives";
    EXPECT_TRUE(page.Button("startConfigureButton")->isVisible());
    EXPECT_FALSE(page.Button("finishConfigureButton")->isVisible());
    EXPECT_EQ(page.Row(Utf8("Плагин")), Utf8("Не нашли Плагин"));
    EXPECT_EQ(page.Info(), Utf8("Компьютер готов к настройке рабочего места"));
}
