// The wizard page's table of situations, events and next situations: every situation the page can
// reach has a control that leads on or back, and every move of the table is taken by the real page
// (clicks on real widgets, reports of a real run over scripted packages).
#include "ScreenHarness.h"
#include "ScreenScenarios.h"

#include "branch/CheckPCScreen.h"
#include "branch/CheckPCScreenStates.h"
#include "branch/MainWindow.h"
#include "branch/StepProgressWidget.h"

#include "qdependent/RemoteLogSender.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Veridock;
using Branch::PageControl;
using Branch::PageEvent;
using Branch::PageState;
using Branch::PageTransition;
namespace PageTable = Branch::PageTable;
using Veridock::Test::ScreenHarness;
using Veridock::Test::WaitFor;

namespace {

using Path = std::vector<PageEvent>;

// The shortest way of events from the first situation to each one the table reaches. The walk on
// the real page goes through the set-up of a missing package where it can (avoid: every package
// present), so that a stop or "Изменить" meets a package in progress.
std::map<PageState, Path> ShortestPaths(std::optional<PageEvent> avoid = std::nullopt)
{
    std::map<PageState, Path> paths{{PageState::KitSelection, {}}};
    std::deque<PageState> queue{PageState::KitSelection};
    while (!queue.empty()) {
        const PageState from = queue.front();
        queue.pop_front();
        for (const PageTransition& t : PageTable::Transitions()) {
            if (t.from != from || paths.count(t.to) || t.event == avoid)
                continue;
            Path path = paths[from];
            path.push_back(t.event);
            paths[t.to] = path;
            queue.push_back(t.to);
        }
    }
    return paths;
}

bool IsClick(PageEvent event)
{
    return event <= PageEvent::FinishClicked;
}

std::string Describe(const Path& path)
{
    std::string text;
    for (PageEvent event : path)
        text += std::string(text.empty() ? "" : ", ") + PageTable::NameOf(event);
    return text.empty() ? "(start)" : text;
}

bool Contains(const Path& path, PageEvent event)
{
    return std::find(path.begin(), path.end(), event) != path.end();
}

bool LeadsOnOrBack(PageState state, PageControl control)
{
    const std::optional<PageState> next = PageTable::Next(state, PageTable::EventOf(control));
    return next && *next != state;
}

} // namespace

// Over the table alone: each situation reached has a way on or back, shows no control that does
// nothing, and a click of the table belongs to a control its situation shows.
TEST(PageStates, EveryReachableSituationHasAWayOnOrBack)
{
    const std::map<PageState, Path> paths = ShortestPaths();
    for (PageState state = PageState::KitSelection; state <= PageState::Closed;
         state = static_cast<PageState>(static_cast<int>(state) + 1))
        EXPECT_TRUE(paths.count(state)) << PageTable::NameOf(state) << " is never reached";
    for (const auto& [state, path] : paths) {
        SCOPED_TRACE(PageTable::NameOf(state));
        const std::vector<PageControl>& controls = PageTable::ControlsOf(state);
        if (state == PageState::Closed) {
            EXPECT_TRUE(controls.empty());
            continue;
        }
        EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [&](PageControl c) {
            return LeadsOnOrBack(state, c);
        })) << "a dead end";
        for (PageControl control : controls)
            EXPECT_TRUE(PageTable::Next(state, PageTable::EventOf(control)))
                << PageTable::ObjectNameOf(control) << " is shown but does nothing";
    }
    for (const PageTransition& t : PageTable::Transitions()) {
        if (!IsClick(t.event))
            continue;
        const std::vector<PageControl>& controls = PageTable::ControlsOf(t.from);
        EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                [&](PageControl c) { return PageTable::EventOf(c) == t.event; }))
            << PageTable::NameOf(t.from) << " takes " << PageTable::NameOf(t.event) << " but shows no such control";
    }
}

namespace {

struct RemoteLogOff
{
    ~RemoteLogOff() { QDependent::EnableRemoteLog(false); }
};

// One window over kit 1 (CSP, plug-in, token drivers), set up so that the reports on the path are
// the ones the run will give: the gates hold the run at each situation until the path asks for
// the next report.
class Walk
{
public:
    explicit Walk(const Path& path) : harness(!Contains(path, PageEvent::ConfigurationMissing))
    {
        const bool allPresent = Contains(path, PageEvent::AllPresent);
        harness.Add("CryptoProCSP", "КриптоПро CSP", true);
        harness.Add("CryptoProCadesPlugin", "КриптоПро ЭЦП Browser plug-in", true);
        auto drivers = harness.Add("RutokenDrivers", "Драйверы Рутокен", allPresent);
        drivers->mandatory = true;
        drivers->declines = Contains(path, PageEvent::Declined);
        if (Contains(path, PageEvent::SetUpFailed))
            drivers->installResult = Core::Status::InstallFailed;
        // The configuration's download waits behind a task that holds the worker until the path
        // asks for the configuration.
        connection.Close();
        harness.worker.Post([this] { connection.Pass(); });
        WaitFor([this] { return connection.Waiting() == 1; });
        harness.detection.Close();
        harness.install.Close();
        // With a package missing the set-up waits at its installation; with none, at the first
        // package's configuration.
        if (allPresent)
            harness.configure.Close();
        window = std::make_unique<Branch::MainWindow>(harness.connector);
        window->Init();
        window->show();
        window->activateWindow();
        QTest::qWaitForWindowActive(window.get());
        screen = window->findChild<Branch::CheckPCScreen*>();
        screen->SetRedirectDelayForTests(std::chrono::minutes(10));
    }

    ~Walk() { connection.Open(); }

    QPushButton* Button(PageControl control) const
    {
        const QString name = QString::fromLatin1(PageTable::ObjectNameOf(control));
        for (QPushButton* button : window->findChildren<QPushButton*>(name))
            if (button->isVisible())
                return button;
        return nullptr;
    }

    // The controls shown and enabled, each by the table's name.
    std::set<std::string> Shown() const
    {
        std::set<std::string> shown;
        for (PageControl control : {PageControl::StartChecking, PageControl::Restart, PageControl::ChangeKit,
                                    PageControl::StartSetUp, PageControl::Stop, PageControl::Resume,
                                    PageControl::CheckSign, PageControl::OpenCheckPage, PageControl::Finish}) {
            QPushButton* button = Button(control);
            if (button && button->isEnabled())
                shown.insert(PageTable::ObjectNameOf(control));
        }
        return shown;
    }

    // Takes one event the way the user or the run gives it; false when the page cannot take it.
    ::testing::AssertionResult Take(PageEvent event)
    {
        const PageState from = screen->State();
        const std::optional<PageState> next = PageTable::Next(from, event);
        if (!next)
            return ::testing::AssertionFailure() << PageTable::NameOf(from) << " has no " << PageTable::NameOf(event);
        if (IsClick(event)) {
            QPushButton* button = nullptr;
            for (PageControl control : PageTable::ControlsOf(from))
                if (PageTable::EventOf(control) == event)
                    button = Button(control);
            if (!button || !button->isEnabled())
                return ::testing::AssertionFailure() << "no enabled control for " << PageTable::NameOf(event);
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (event == PageEvent::ConfigurationReceived || event == PageEvent::ConfigurationMissing) {
            connection.Open();
        } else if (event == PageEvent::AllPresent || event == PageEvent::SomeMissing) {
            harness.detection.Open();
        } else if (from == PageState::SetUpStopped &&
                   (event == PageEvent::SetUpSucceeded || event == PageEvent::SetUpFailed)) {
            // The run ends while stopped only when its last task was already under way at the
            // stop, a moment no gate of the harness can hold: the report is given as it would come.
            emit harness.connector->PkgsConfigured(event == PageEvent::SetUpSucceeded);
        } else {
            // The end of a set-up, its decline, or the drained worker after "Изменить".
            harness.install.Open();
            harness.configure.Open();
        }
        if (!WaitFor([&] { return screen->State() == *next; }))
            return ::testing::AssertionFailure()
                   << PageTable::NameOf(event) << " left the page in " << PageTable::NameOf(screen->State()) << ", not "
                   << PageTable::NameOf(*next);
        // A set-up just begun holds at its gate before anything else happens to it: a stop or a
        // change must meet the package in progress, not the packages before it.
        if (from != PageState::SettingUp && *next == PageState::SettingUp &&
            !WaitFor([&] { return harness.install.Waiting() + harness.configure.Waiting() == 1; }))
            return ::testing::AssertionFailure() << "the set-up never reached its gate";
        return ::testing::AssertionSuccess();
    }

    ScreenHarness harness;
    Veridock::Test::Gate connection;
    std::unique_ptr<Branch::MainWindow> window;
    Branch::CheckPCScreen* screen = nullptr;
    RemoteLogOff logOff;
};

std::set<std::string> NamesOf(const std::vector<PageControl>& controls)
{
    std::set<std::string> names;
    for (PageControl control : controls)
        names.insert(PageTable::ObjectNameOf(control));
    return names;
}

} // namespace

// Every move of the table on the real window: the way to its situation, each step checked, the
// controls that situation shows (no more, no fewer, all enabled), then the move itself.
TEST(PageStates, TheRealPageTakesEveryMoveOfTheTable)
{
    const std::map<PageState, Path> paths = ShortestPaths(PageEvent::AllPresent);
    for (const PageTransition& t : PageTable::Transitions()) {
        const Path& way = paths.at(t.from);
        SCOPED_TRACE(std::string(PageTable::NameOf(t.from)) + " + " + PageTable::NameOf(t.event) + " after " +
                     Describe(way));
        Path path = way;
        path.push_back(t.event);
        Walk walk(path);
        for (PageEvent event : way)
            ASSERT_TRUE(walk.Take(event));
        // Reports posted before the worker stopped at a gate are still on their way.
        QTest::qWait(50);
        ASSERT_EQ(walk.screen->State(), t.from);
        EXPECT_EQ(walk.Shown(), NamesOf(PageTable::ControlsOf(t.from)));
        EXPECT_TRUE(walk.Take(t.event));
        EXPECT_EQ(walk.Shown(), NamesOf(PageTable::ControlsOf(t.to)));
        // Focus goes where the page leads on, never to a control that ends or discards.
        const QWidget* focus = QApplication::focusWidget();
        const QString focusName = focus ? focus->objectName() : QString();
        EXPECT_NE(focusName, QStringLiteral("changeKitButton"));
        EXPECT_NE(focusName, QStringLiteral("finishConfigureButton"));
        for (PageControl control : PageTable::ControlsOf(t.to)) {
            if (control == PageControl::ChangeKit || control == PageControl::Finish)
                continue;
            EXPECT_EQ(focusName.toStdString(), PageTable::ObjectNameOf(control));
            break;
        }
    }
}

namespace {

// Walks a path on a fresh window; the page is then in the path's last situation.
std::unique_ptr<Walk> WalkTo(PageState state)
{
    const Path path = ShortestPaths(PageEvent::AllPresent).at(state);
    auto walk = std::make_unique<Walk>(path);
    for (PageEvent event : path)
        if (!walk->Take(event))
            return nullptr;
    return walk;
}

} // namespace

namespace {

// What the step indicator shows at each place of its walk: the three steps' states, and whether the
// third one is there.
struct StepLook
{
    int states[3];
    bool third;
};

StepLook LookOf(Branch::PageStep step)
{
    switch (step) {
    case Branch::PageStep::Checking:
        return {{1, 0, 0}, false};
    case Branch::PageStep::SettingUp:
        return {{2, 1, 0}, false};
    case Branch::PageStep::SetUpEnded:
        return {{2, 2, 0}, false};
    case Branch::PageStep::SignCheck:
        return {{2, 2, 1}, true};
    }
    return {{0, 0, 0}, false};
}

const char* TitleText(Branch::PageTitle title)
{
    switch (title) {
    case Branch::PageTitle::Check:
        return "Шаг 1/2: Проверка ПК";
    case Branch::PageTitle::SetUp:
        return "Шаг 2/2: Настройка ПК";
    case Branch::PageTitle::SignCheck:
        return "Шаг 3/3: Проверка ЭП";
    }
    return "";
}

} // namespace

// Each situation the real page reaches shows its view row: those frames and no other, the title, the
// place of the step indicator, and no pop-up the row hides.
TEST(PageStates, EachSituationShowsItsViewRow)
{
    for (const auto& [state, path] : ShortestPaths(PageEvent::AllPresent)) {
        const std::optional<Branch::PageView> view = PageTable::ViewOf(state);
        if (!view)
            continue; // Closed: the window goes as it stands
        SCOPED_TRACE(std::string(PageTable::NameOf(state)) + " after " + Describe(path));
        std::unique_ptr<Walk> walk = WalkTo(state);
        ASSERT_TRUE(walk);
        QTest::qWait(50);
        ASSERT_EQ(walk->screen->State(), state);
        for (Branch::PageFrame frame :
             {Branch::PageFrame::Description, Branch::PageFrame::KitChoice, Branch::PageFrame::BrowserChoice,
              Branch::PageFrame::Column, Branch::PageFrame::Summary, Branch::PageFrame::StatusList,
              Branch::PageFrame::Messages, Branch::PageFrame::Certificates}) {
            auto* widget = walk->window->findChild<QWidget*>(QString::fromLatin1(PageTable::ObjectNameOf(frame)));
            ASSERT_NE(widget, nullptr) << PageTable::ObjectNameOf(frame);
            EXPECT_EQ(widget->isVisible(), PageTable::Shows(*view, frame)) << PageTable::ObjectNameOf(frame);
        }
        EXPECT_NE(walk->window->findChild<QLabel*>("headerTitleLabel")
                      ->text()
                      .indexOf(QString::fromUtf8(TitleText(view->title))),
                  -1);
        auto* steps = walk->window->findChild<Branch::StepProgressWidget*>();
        const StepLook look = LookOf(view->step);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(steps->StateOf(i), look.states[i]) << "step " << i;
        EXPECT_EQ(steps->ThirdStepShown(), look.third);
        const std::pair<const char*, Branch::PopupRule> popups[] = {{"infoPopup", view->info},
                                                                    {"warningPopup", view->warning}};
        for (const auto& [name, rule] : popups) {
            const bool shown = walk->window->findChild<QLabel*>(name)->isVisible();
            if (rule != Branch::PopupRule::MayShow) {
                EXPECT_EQ(shown, rule == Branch::PopupRule::Held) << name;
            }
        }
    }
}

// Enter that no control takes presses the page's main button; Enter on a button presses that one.
TEST(PageKeyboard, EnterPressesTheMainButton)
{
    std::unique_ptr<Walk> walk = WalkTo(PageState::ReadyToSetUp);
    ASSERT_TRUE(walk);
    walk->screen->setFocus();
    QTest::keyClick(walk->screen, Qt::Key_Return);
    EXPECT_EQ(walk->screen->State(), PageState::SettingUp);

    walk = WalkTo(PageState::SettingUp);
    ASSERT_TRUE(walk);
    QPushButton* restart = walk->Button(PageControl::Restart);
    ASSERT_NE(restart, nullptr);
    restart->setFocus();
    QTest::keyClick(restart, Qt::Key_Enter);
    EXPECT_EQ(walk->screen->State(), PageState::Connecting);
}

// "Проверить ЭП" pressed twice, by mouse at one spot or by Space, leaves the wizard open.
TEST(PageKeyboard, DoublePressOfTheSignatureCheckNeverQuits)
{
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "Space" : "mouse");
        std::unique_ptr<Walk> walk = WalkTo(PageState::SetUpDone);
        ASSERT_TRUE(walk);
        QPushButton* checkSign = walk->Button(PageControl::CheckSign);
        ASSERT_NE(checkSign, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), checkSign) << "focus is on the way on";
        if (keyboard) {
            for (int i = 0; i < 2; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else {
            const QPoint spot = checkSign->mapTo(walk->window.get(), checkSign->rect().center());
            for (int i = 0; i < 2; ++i) {
                QWidget* under = walk->window->childAt(spot);
                ASSERT_NE(under, nullptr);
                QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(walk->window.get(), spot));
            }
        }
        EXPECT_EQ(walk->screen->State(), PageState::SignCheck);
        EXPECT_TRUE(walk->window->isVisible());
    }
}

// The popups fit the page's body, and carry their text as their accessible name. (Their alert
// events are dropped by Qt without a platform accessibility bridge, which the offscreen platform
// lacks, so they are not seen here.)
TEST(PageKeyboard, MessagesFitTheirFrameAndNameThemselves)
{
    std::unique_ptr<Walk> walk = WalkTo(PageState::ReadyToSetUp);
    ASSERT_TRUE(walk);
    auto* info = walk->window->findChild<QLabel*>("infoPopup");
    auto* body = walk->window->findChild<QWidget*>("bodyWidgetFrame");
    ASSERT_TRUE(info && body);
    QTest::qWait(50);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->accessibleName(), QStringLiteral("Компьютер готов к настройке рабочего места"));
    const QRect inBody(info->mapTo(body, QPoint(0, 0)), info->size());
    EXPECT_TRUE(body->rect().contains(inBody)) << inBody.x() << "+" << inBody.width() << " in " << body->width();
}

namespace {

// The names of the tiles whose accessible state is checked.
std::set<std::string> CheckedTiles(QWidget* root, const char* prefix)
{
    std::set<std::string> checked;
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (!button->objectName().startsWith(QLatin1String(prefix)))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        if (face && face->state().checked)
            checked.insert(button->objectName().toStdString());
    }
    return checked;
}

} // namespace

// The chosen kit and browser are exposed as checked, one of each, and follow the user's choice;
// a provider's header says whether its options are shown.
TEST(PageKeyboard, TilesExposeWhatIsChosen)
{
    ScreenHarness harness;
    Branch::MainWindow window(harness.connector);
    ASSERT_TRUE(window.Init());
    window.show();
    RemoteLogOff logOff;
    ASSERT_TRUE(WizardDriver::ChooseKit(&window, 4));
    EXPECT_EQ(CheckedTiles(&window, "option"), std::set<std::string>{"option4"});
    ASSERT_TRUE(WizardDriver::ChooseKit(&window, 1));
    EXPECT_EQ(CheckedTiles(&window, "option"), std::set<std::string>{"option1"});
    // A second click on the chosen tile keeps it chosen.
    QTest::mouseClick(window.findChild<QPushButton*>("option1"), Qt::LeftButton);
    EXPECT_EQ(CheckedTiles(&window, "option"), std::set<std::string>{"option1"});
    const std::set<std::string> browsers = CheckedTiles(&window, "browser");
    EXPECT_LE(browsers.size(), 1u);
    for (QPushButton* header : window.findChildren<QPushButton*>("header_")) {
        const QString state = header->accessibleDescription();
        EXPECT_TRUE(state == QStringLiteral("развёрнуто") || state == QStringLiteral("свёрнуто"))
            << state.toStdString();
    }
}

// An installer's request for a restart is told at the end, and the signature check is still offered.
TEST(PageStates, RestartRequestIsToldAtTheEnd)
{
    const Path path = ShortestPaths(PageEvent::AllPresent).at(PageState::SetUpDone);
    Walk walk(path);
    walk.harness.entries.back().script->asksRestart = true;
    for (PageEvent event : path)
        ASSERT_TRUE(walk.Take(event));
    auto* info = walk.window->findChild<QLabel*>("infoPopup");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(), QStringLiteral("Компьютер настроен для работы с Крипто ПРО CSP.\nВы можете завершить "
                                           "настройку ПК.\nЧтобы завершить установку, перезагрузите компьютер."));
    EXPECT_NE(walk.Button(PageControl::CheckSign), nullptr);
}

// Tab onto a kit tile opens its "i" explanation, as hovering does; leaving it closes it.
TEST(PageKeyboard, TabOntoATileShowsItsExplanation)
{
    ScreenHarness harness;
    Branch::MainWindow window(harness.connector);
    ASSERT_TRUE(window.Init());
    window.show();
    window.activateWindow();
    QTest::qWaitForWindowActive(&window);
    RemoteLogOff logOff;
    auto* tile = window.findChild<QPushButton*>("option1");
    ASSERT_TRUE(tile && tile->isVisible());
    auto* info = tile->findChild<QLabel*>("infoLabel");
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->toolTip().isEmpty());
    bool reached = false;
    for (int i = 0; i < 40 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        reached = QApplication::focusWidget() == tile;
    }
    ASSERT_TRUE(reached) << "Tab never reached the tile";
    QTest::qWait(50);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), info->toolTip());
    QTest::keyClick(tile, Qt::Key_Tab);
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == info->toolTip());
}
