// The wizard page driven by clicks over a connector whose packages the test scripts, with the
// configuration from the devserver.
#include "ScreenHarness.h"

#include "branch/CheckPCScreen.h"
#include "branch/PkgStatusWidget.h"
#include "branch/StepProgressWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

using namespace Veridock;
using Branch::CheckPCScreen;
using Branch::StepProgressWidget;
using Core::Status;
using Test::ScreenHarness;
using Test::WaitFor;

namespace {

const std::set<QString> kButtons = {"checkSign",
                                    "continueConfigureButton",
                                    "stopConfigureButton",
                                    "restartCheckingButton",
                                    "finishConfigureButton",
                                    "startConfigureButton",
                                    "startCheckingButton"};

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
        for (const QString& name : kButtons)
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

// A kit-1 configuration: two packages present, one missing.
void AddKitOne(ScreenHarness& harness, bool allPresent)
{
    harness.Add("CryptoProCSP", "КриптоПро CSP", true);
    harness.Add("CryptoProCadesPlugin", "КриптоПро ЭЦП Browser plug-in", true);
    harness.Add("RutokenDrivers", "Драйверы Рутокен", allPresent);
}

} // namespace

// Each situation of the page's button table, reached by clicks, with the buttons it must show.
TEST(CheckPCScreen, ButtonsOfEverySituation)
{
    struct Case
    {
        const char* situation;
        bool serveConfiguration;
        bool allPresent;
        std::function<void(Page&, ScreenHarness&)> reach;
        std::set<QString> visible;
    };
    const auto startCheck = [](Page& page, ScreenHarness&) { page.Click("startCheckingButton"); };
    const auto checked = [](Page& page, ScreenHarness& harness) {
        page.Click("startCheckingButton");
        ASSERT_TRUE(WaitFor([&] { return page.Button("startConfigureButton")->isVisible(); }));
    };
    const auto settingUp = [checked](Page& page, ScreenHarness& harness) {
        checked(page, harness);
        harness.install.Close();
        page.Click("startConfigureButton");
        ASSERT_TRUE(WaitFor([&] { return harness.install.Waiting() == 1; }));
    };
    const Case cases[] = {
        {"kit selection", true, false, [](Page&, ScreenHarness&) {}, {"startCheckingButton"}},
        {"check running",
         true,
         false,
         [startCheck](Page& page, ScreenHarness& harness) {
             harness.detection.Close();
             startCheck(page, harness);
             ASSERT_TRUE(WaitFor([&] { return harness.detection.Waiting() == 1; }));
         },
         {}},
        {"configuration not received",
         false,
         false,
         [startCheck](Page& page, ScreenHarness& harness) {
             startCheck(page, harness);
             ASSERT_TRUE(WaitFor([&] { return page.WarningShown(); }));
         },
         {"restartCheckingButton"}},
        {"check done, packages missing", true, false, checked, {"startConfigureButton"}},
        {"set-up running", true, false, settingUp, {"stopConfigureButton", "restartCheckingButton"}},
        {"set-up stopped",
         true,
         false,
         [settingUp](Page& page, ScreenHarness& harness) {
             settingUp(page, harness);
             page.Click("stopConfigureButton");
         },
         {"continueConfigureButton", "restartCheckingButton"}},
        {"set-up resumed",
         true,
         false,
         [settingUp](Page& page, ScreenHarness& harness) {
             settingUp(page, harness);
             page.Click("stopConfigureButton");
             page.Click("continueConfigureButton");
         },
         {"stopConfigureButton", "restartCheckingButton"}},
        {"check running, started again during a set-up",
         true,
         false,
         [settingUp](Page& page, ScreenHarness& harness) {
             settingUp(page, harness);
             harness.detection.Close();
             page.Click("restartCheckingButton");
             harness.install.Open();
             ASSERT_TRUE(WaitFor([&] { return harness.detection.Waiting() == 1; }));
         },
         {"restartCheckingButton"}},
        {"set-up finished",
         true,
         false,
         [settingUp](Page& page, ScreenHarness& harness) {
             settingUp(page, harness);
             harness.install.Open();
             ASSERT_TRUE(WaitFor([&] { return page.Button("finishConfigureButton")->isVisible(); }));
         },
         {"finishConfigureButton"}},
        {"every package present",
         true,
         true,
         [startCheck](Page& page, ScreenHarness& harness) {
             startCheck(page, harness);
             ASSERT_TRUE(WaitFor([&] { return page.Button("finishConfigureButton")->isVisible(); }));
         },
         {"finishConfigureButton"}},
        {"back to the kit selection",
         true,
         false,
         [checked](Page& page, ScreenHarness& harness) {
             checked(page, harness);
             page.Click("changeKitButton");
         },
         {"startCheckingButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        ScreenHarness harness(c.serveConfiguration);
        AddKitOne(harness, c.allPresent);
        Page page(harness);
        c.reach(page, harness);
        if (testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(page.Visible(), c.visible);
    }
}
