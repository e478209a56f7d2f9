// The wizard page driven by clicks over a connector whose packages the test scripts, with the
// configuration from the devserver.
#include "LayoutCheck.h"
#include "ScreenHarness.h"
#include "ScreenScenarios.h"

#include "branch/CheckPCScreen.h"
#include "branch/MainWindow.h"
#include "branch/PkgStatusWidget.h"
#include "branch/StepProgressWidget.h"

#include "qdependent/RemoteLogSender.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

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
        for (const auto& [name, text] : c.rows)
            EXPECT_EQ(RowText(window, QString::fromUtf8(name)).toStdString(), text) << name;
        // Whatever the state, nothing is cut off, every control has a name, and tab goes in reading order.
        EXPECT_EQ(Veridock::Test::ClippedTexts(&window).join("\n").toStdString(), "");
        EXPECT_EQ(Veridock::Test::UnnamedControls(&window).join("\n").toStdString(), "");
        EXPECT_EQ(Veridock::Test::TabOrderJumps(&window).join("\n").toStdString(), "");
    }
}
