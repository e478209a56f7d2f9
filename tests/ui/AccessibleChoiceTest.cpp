// The kit tiles and the browser buttons chosen the way a screen reader chooses them: through their
// accessible actions, not by clicks. The check that follows must run the chosen kit.
#include "BrowserMachine.h"
#include "ScreenHarness.h"

#include "branch/BrowserSelectionWidget.h"
#include "branch/KitSelectionWidget.h"
#include "branch/MainWindow.h"

#include "core/GlobalSettings.h"
#include "qdependent/RemoteLogSender.h"

#include "WizardDriver.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace Veridock;
using Veridock::Test::WaitFor;

namespace {

struct RemoteLogOff
{
    ~RemoteLogOff() { QDependent::EnableRemoteLog(false); }
};

// Runs the widget's accessible action, as an assistive technology does; false when it has none.
bool DoAction(QWidget* widget, const QString& action)
{
    QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    QAccessibleActionInterface* actions = face ? face->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

bool Toggle(QWidget* window, const QString& name)
{
    return DoAction(window->findChild<QPushButton*>(name), QAccessibleActionInterface::toggleAction());
}

// One group of choices as assistive technology and the eye see it: which members are radio
// buttons, which are checked, which carry the blue frame of the chosen one.
struct Group
{
    int members = 0;
    int radios = 0;
    std::set<std::string> checked;
    std::set<std::string> framed;
};

Group GroupOf(QWidget* window, const char* prefix)
{
    Group group;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->objectName().startsWith(QLatin1String(prefix)))
            continue;
        ++group.members;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        if (face && face->role() == QAccessible::RadioButton)
            ++group.radios;
        const std::string name = button->objectName().toStdString();
        if (face && face->state().checked)
            group.checked.insert(name);
        if (button->styleSheet().contains(QStringLiteral("#0A7CFF")))
            group.framed.insert(name);
    }
    return group;
}

} // namespace

// A screen-reader user moves the choice to another tile and another browser: exactly one member of
// each group is checked and framed, and the check runs that kit (its packages are the rows, the
// connector is set to it) for that browser.
TEST(AccessibleChoice, TheToggledTileAndBrowserAreTheOnesChecked)
{
    const struct
    {
        const char* name;
        const char* clickedFirst; // a tile chosen by the mouse before, or nullptr
        const char* header;       // the provider opened through its accessible press action, or nullptr
        int kit;
        std::vector<const char*> browsers; // toggled in this order; the last one is the choice
        const char* browser;
        std::vector<const char*> rows;
        std::vector<const char*> absent;
    } cases[] = {
        {"within the provider: the JaCarta tile clicked, then the Rutoken tile toggled",
         "option2",
         nullptr,
         1,
         {"browser4"},
         "Microsoft Edge",
         {"КриптоПро CSP", "Драйверы Рутокен"},
         {"Единый Клиент Jacarta", "JC-WebClient"}},
        {"another provider opened and its tile toggled; the browser toggled away and back",
         nullptr,
         "jacartaCell",
         5,
         {"browser4", "browser1"},
         "Google Chrome",
         {"Единый Клиент Jacarta", "JC-WebClient"},
         {"КриптоПро CSP", "Драйверы Рутокен"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Veridock::Test::BrowserMachine machine(
            {"--browser", "Google Chrome", "--browser", "Microsoft Edge", "--default-browser", "ChromeHTML"});
        ASSERT_TRUE(machine.ok);
        Veridock::Test::ScreenHarness harness;
        harness.Add("CryptoProCSP", "КриптоПро CSP", false);
        harness.Add("RutokenDrivers", "Драйверы Рутокен", false);
        harness.Add("JacartaClient", "Единый Клиент Jacarta", false);
        harness.Add("JC-WebClient", "JC-WebClient", false);
        Branch::MainWindow window(harness.connector);
        ASSERT_TRUE(window.Init());
        window.show();
        const RemoteLogOff logOff;
        const std::shared_ptr<Core::WebBrowser> startUpBrowser = Core::GlobalSettings::Instance().defaultBrowser();
        ASSERT_TRUE(startUpBrowser);

        if (c.clickedFirst) {
            ASSERT_TRUE(WizardDriver::ChooseKit(&window, QString::fromLatin1(c.clickedFirst).mid(6).toInt()));
        }
        if (c.header) {
            auto* header = window.findChild<QWidget*>(c.header)->findChild<QPushButton*>("header_");
            ASSERT_TRUE(DoAction(header, QAccessibleActionInterface::pressAction()));
        }
        const QString tile = QStringLiteral("option%1").arg(c.kit);
        ASSERT_TRUE(WaitFor([&] { return window.findChild<QPushButton*>(tile)->isVisible(); }, 3000));
        ASSERT_TRUE(Toggle(&window, tile));
        for (const char* browser : c.browsers)
            ASSERT_TRUE(Toggle(&window, QString::fromLatin1(browser)));

        const Group tiles = GroupOf(&window, "option");
        EXPECT_EQ(tiles.members, 10);
        EXPECT_EQ(tiles.radios, tiles.members) << "kit tiles are one choice among radio buttons";
        EXPECT_EQ(tiles.checked, std::set<std::string>{tile.toStdString()});
        EXPECT_EQ(tiles.framed, std::set<std::string>{tile.toStdString()});
        const Group browsers = GroupOf(&window, "browser");
        EXPECT_EQ(browsers.members, 2);
        EXPECT_EQ(browsers.radios, browsers.members) << "browsers are one choice among radio buttons";
        EXPECT_EQ(browsers.checked, std::set<std::string>{c.browsers.back()});
        EXPECT_EQ(browsers.framed, std::set<std::string>{c.browsers.back()});
        EXPECT_EQ(window.findChild<Branch::BrowserSelectionWidget*>()->SelectedName().toStdString(), c.browser);
        EXPECT_EQ(window.findChild<Branch::KitSelectionWidget*>()->SelectedKit(), c.kit);

        ASSERT_TRUE(WizardDriver::Click(&window, QStringLiteral("startCheckingButton")));
        ASSERT_TRUE(WaitFor([&] { return WizardDriver::Shows(&window, QStringLiteral("startConfigureButton")); }));
        EXPECT_EQ(harness.connector->Kit(), c.kit) << "the connector runs the chosen kit";
        for (const char* row : c.rows)
            EXPECT_FALSE(WizardDriver::RowText(&window, QString::fromUtf8(row)).isEmpty()) << row;
        for (const char* row : c.absent)
            EXPECT_TRUE(WizardDriver::RowText(&window, QString::fromUtf8(row)).isEmpty()) << row;
        auto* browserName = window.findChild<QLabel*>("browserNameLabel");
        ASSERT_NE(browserName, nullptr);
        EXPECT_EQ(browserName->text().toStdString(), c.browser);
        EXPECT_NE(Core::GlobalSettings::Instance().defaultBrowser(), startUpBrowser)
            << "the toggled browser is the one the process holds";
    }
}

namespace {

QWidget* TabUntil(QWidget* window, const std::function<bool(QWidget*)>& wanted)
{
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && wanted(focus))
            return focus;
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return nullptr;
}

bool IsTile(QWidget* widget)
{
    return widget->objectName().startsWith(QLatin1String("option"));
}

} // namespace

// The keyboard's way through a choice of radio buttons: Tab stops once, on the checked tile; the
// arrow keys move the choice; a provider opened by its header puts Tab's stop on its checked tile.
TEST(AccessibleChoice, KeysMoveTheChoiceAndTabFindsIt)
{
    Veridock::Test::ScreenHarness harness;
    Branch::MainWindow window(harness.connector);
    ASSERT_TRUE(window.Init());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const RemoteLogOff logOff;
    auto* kits = window.findChild<Branch::KitSelectionWidget*>();

    QWidget* tile = TabUntil(&window, IsTile);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->objectName().toStdString(), "option1") << "Tab stops on the checked tile";
    QTest::keyClick(tile, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "option2");
    EXPECT_EQ(kits->SelectedKit(), 2) << "the arrow moved the choice";
    EXPECT_EQ(GroupOf(&window, "option").checked, std::set<std::string>{"option2"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(IsTile(QApplication::focusWidget())) << "one stop for the whole choice";

    QWidget* vipnet = TabUntil(&window, [](QWidget* w) {
        return w->objectName() == QLatin1String("header_") && w->parentWidget()->objectName() == "vipnetCell";
    });
    ASSERT_NE(vipnet, nullptr);
    QTest::keyClick(vipnet, Qt::Key_Space);
    EXPECT_EQ(kits->SelectedKit(), 8);
    QTest::keyClick(vipnet, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "option8")
        << "Tab reaches the checked tile of the provider just opened";
}
