// The browser buttons over emulated machines made with veridock-machine.
#include "BrowserMachine.h"

#include "branch/BrowserSelectionWidget.h"

#include "core/GlobalSettings.h"
#include "core/WebBrowser.h"

#include "support/PlatformServices.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Veridock;
using Branch::BrowserSelectionWidget;
using Core::WebBrowserType;

namespace {

using Machine = Test::BrowserMachine;

QPushButton* ButtonOf(BrowserSelectionWidget& widget, WebBrowserType type)
{
    return widget.findChild<QPushButton*>(QStringLiteral("browser%1").arg(static_cast<int>(type)));
}

} // namespace

TEST(BrowserSelection, OneButtonPerInstalledBrowserWithTheDefaultChosen)
{
    Machine machine({"--browser", "Google Chrome", "--browser", "Microsoft Edge", "--user-browser", "Yandex",
                     "--default-browser", "ChromeHTML"});
    ASSERT_TRUE(machine.ok);
    BrowserSelectionWidget widget(nullptr, Veridock::Test::CoreServices().webBrowser);
    widget.show();
    EXPECT_EQ(widget.ButtonCount(), 3);
    for (WebBrowserType type : {WebBrowserType::Yandex, WebBrowserType::Chrome, WebBrowserType::Edge})
        EXPECT_NE(ButtonOf(widget, type), nullptr) << static_cast<int>(type);
    EXPECT_EQ(ButtonOf(widget, WebBrowserType::Firefox), nullptr);
    EXPECT_EQ(widget.SelectedType(), WebBrowserType::Chrome);
    std::unique_ptr<QLabel> name(widget.CreateSelectedNameLabel());
    EXPECT_EQ(name->text(), QStringLiteral("Google Chrome"));
    EXPECT_EQ(ButtonOf(widget, WebBrowserType::Edge)->accessibleName(), QStringLiteral("Microsoft Edge"));

    // A click makes the browser the process-wide one.
    const std::shared_ptr<Core::WebBrowser> before = Core::GlobalSettings::Instance().defaultBrowser();
    QTest::mouseClick(ButtonOf(widget, WebBrowserType::Edge), Qt::LeftButton);
    EXPECT_EQ(widget.SelectedType(), WebBrowserType::Edge);
    EXPECT_NE(Core::GlobalSettings::Instance().defaultBrowser(), before);
    EXPECT_TRUE(ButtonOf(widget, WebBrowserType::Edge)->styleSheet().contains(QStringLiteral("2px solid #0A7CFF")));
    EXPECT_FALSE(ButtonOf(widget, WebBrowserType::Chrome)->styleSheet().contains(QStringLiteral("2px solid")));
    std::unique_ptr<QLabel> icon(widget.CreateSelectedIconLabel());
    EXPECT_FALSE(icon->pixmap()->isNull());
}

TEST(BrowserSelection, WithoutADefaultAmongTheButtonsNothingIsChosen)
{
    Machine machine({"--browser", "Google Chrome", "--browser", "Mozilla Firefox"});
    ASSERT_TRUE(machine.ok);
    BrowserSelectionWidget widget(nullptr, Veridock::Test::CoreServices().webBrowser);
    EXPECT_EQ(widget.ButtonCount(), 2);
    EXPECT_EQ(widget.SelectedType(), WebBrowserType::None);
    std::unique_ptr<QLabel> name(widget.CreateSelectedNameLabel());
    EXPECT_EQ(name->text(), QStringLiteral("Браузер не выбран"));
}

TEST(BrowserSelection, NoSupportedBrowserLeavesTheBarWithItsNotice)
{
    Machine machine({});
    ASSERT_TRUE(machine.ok);
    BrowserSelectionWidget widget(nullptr, Veridock::Test::CoreServices().webBrowser);
    widget.show();
    EXPECT_EQ(widget.ButtonCount(), 0);
    EXPECT_TRUE(widget.findChild<QLabel*>("noBrowserLabel")->isVisible());
    std::unique_ptr<QLabel> name(widget.CreateSelectedNameLabel());
    EXPECT_EQ(name->text(), QStringLiteral("Браузер не найден"));
    std::unique_ptr<QLabel> icon(widget.CreateSelectedIconLabel());
    EXPECT_TRUE(icon->isHidden());
}
