// The window over a connector whose set-up the test holds at a gate; closes come from the window system.
#include "ScreenHarness.h"
#include "ScreenScenarios.h"
#include "WindowClose.h"

#include "branch/MainWindow.h"
#include "qdependent/RemoteLogSender.h"

#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Veridock;
using Veridock::Test::ScreenHarness;
using Veridock::Test::WaitFor;

namespace {

struct Window
{
    explicit Window(ScreenHarness& harness) : window(harness.connector)
    {
        EXPECT_TRUE(window.Init());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Window() { QDependent::EnableRemoteLog(false); }

    Branch::MainWindow window;
};

// Answers the close question with the button of the given text once it shows, and keeps its text.
// While the question is open, whileAsked runs first.
void AnswerTheQuestion(const QString& button, QString* question, std::function<void()> whileAsked = {})
{
    QTimer::singleShot(50, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return AnswerTheQuestion(button, question, whileAsked);
        *question = box->windowTitle() + QStringLiteral("|") + box->text();
        if (whileAsked)
            whileAsked();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button)
                QTest::mouseClick(b, Qt::LeftButton);
    });
}

} // namespace

TEST(MainWindow, OpensAt800By610WithItsTitleAndNavigationBar)
{
    ScreenHarness harness;
    Window w(harness);
    EXPECT_EQ(w.window.size(), QSize(800, 610));
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("Веридок"));
    EXPECT_EQ(w.window.findChild<QFrame*>("navigationBarFrame")->width(), 200);
    EXPECT_NE(w.window.findChild<QWidget*>("CheckPCScreen"), nullptr);
}

TEST(MainWindow, ClosingDuringACheckClosesAtOnce)
{
    ScreenHarness harness;
    Veridock::Test::AddKitOnePackages(harness, false);
    Window w(harness);
    harness.detection.Close();
    QTest::mouseClick(w.window.findChild<QPushButton*>("startCheckingButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return harness.detection.Waiting() == 1; }));
    EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(w.window));
    EXPECT_FALSE(w.window.isVisible());
}

// "Нет" keeps the window and the set-up goes on; "Да" closes it and ends the run: the package in
// progress finishes and nothing queued installs after it. The worker holds no new task while the
// question is open.
TEST(MainWindow, ClosingDuringASetUpAsks)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Да" : "Нет");
        ScreenHarness harness;
        harness.Add("CryptoProCSP", "КриптоПро CSP", false);
        auto queued = harness.Add("TavrelToolBox", "Таврель", false);
        Window w(harness);
        const Veridock::Test::PageDriver page{&w.window, harness};
        ASSERT_TRUE(page.Click("startCheckingButton"));
        ASSERT_TRUE(WaitFor([&] { return page.Shows("startConfigureButton"); }));
        harness.install.Close();
        ASSERT_TRUE(page.Click("startConfigureButton"));
        ASSERT_TRUE(WaitFor([&] { return harness.install.Waiting() == 1; }));

        QString question;
        int installsWhileAsked = -1;
        AnswerTheQuestion(QString::fromUtf8(yes ? "Да" : "Нет"), &question, [&] {
            // The running task completes, the next one waits for the answer.
            harness.install.Open();
            QTest::qWait(300);
            installsWhileAsked = queued->installs;
        });
        EXPECT_EQ(Veridock::Test::CloseFromWindowSystem(w.window), yes);
        EXPECT_EQ(question,
                  QString::fromUtf8("tavrel-installer|Вы действительно хотите закрыть Веридок?\nПри нажатии кнопки "
                                    "\"Да\" установка программного обеспечения будет прекращена, а приложение будет "
                                    "закрыто. Уже установленные программы удалены не будут.\nПри нажатии кнопки "
                                    "\"Нет\" установка продолжится."));
        EXPECT_EQ(w.window.isVisible(), !yes);
        EXPECT_EQ(installsWhileAsked, 0);
        if (yes) {
            QTest::qWait(500);
            EXPECT_EQ(queued->installs, 0) << "the run went on installing after \"Да\"";
        } else {
            // After the question the worker goes on with the queued package.
            EXPECT_TRUE(WaitFor([&] { return queued->installs == 1; }));
            EXPECT_TRUE(WaitFor([&] { return page.Shows("finishConfigureButton"); }));
        }
    }
}

// "Нет" gives back the pause the user had: a set-up stopped before the question stays stopped.
TEST(MainWindow, NoKeepsAStoppedSetUpStopped)
{
    ScreenHarness harness;
    harness.Add("CryptoProCSP", "КриптоПро CSP", false);
    auto queued = harness.Add("TavrelToolBox", "Таврель", false);
    Window w(harness);
    const Veridock::Test::PageDriver page{&w.window, harness};
    ASSERT_TRUE(page.Click("startCheckingButton"));
    ASSERT_TRUE(WaitFor([&] { return page.Shows("startConfigureButton"); }));
    harness.install.Close();
    ASSERT_TRUE(page.Click("startConfigureButton"));
    ASSERT_TRUE(WaitFor([&] { return harness.install.Waiting() == 1; }));
    ASSERT_TRUE(page.Click("stopConfigureButton"));
    QString question;
    AnswerTheQuestion(QString::fromUtf8("Нет"), &question, [] {});
    EXPECT_FALSE(Veridock::Test::CloseFromWindowSystem(w.window));
    EXPECT_FALSE(question.isEmpty());
    harness.install.Open();
    QTest::qWait(500);
    EXPECT_EQ(queued->installs, 0) << "the stopped set-up went on after \"Нет\"";
    EXPECT_TRUE(page.Shows("continueConfigureButton"));
    ASSERT_TRUE(page.Click("continueConfigureButton"));
    EXPECT_TRUE(WaitFor([&] { return queued->installs == 1; }));
}
