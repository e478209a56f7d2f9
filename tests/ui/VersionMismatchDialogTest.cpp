#include "WindowClose.h"

#include "branch/VersionMismatchDialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Veridock::Branch::VersionMismatchDialog;

namespace {

QPushButton* Button(VersionMismatchDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

TEST(VersionMismatchDialog, EachButtonGivesItsAnswer)
{
    const struct
    {
        const char* button;
        const char* text;
        bool answer;
    } cases[] = {
        {"standartInstallButton", "Продолжить установку", true},
        {"noInstallButton", "Не устанавливать", false},
    };
    for (const auto& c : cases) {
        VersionMismatchDialog dialog;
        dialog.show();
        QSignalSpy spy(&dialog, &VersionMismatchDialog::answer);
        QPushButton* button = Button(dialog, c.button);
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(spy.count(), 1) << c.button;
        EXPECT_EQ(spy.at(0).at(0).toBool(), c.answer) << c.button;
        // The owner closes the dialog; that close must not add a second answer.
        EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(dialog));
        EXPECT_EQ(spy.count(), 1) << c.button;
    }
}

TEST(VersionMismatchDialog, WindowSystemCloseAnswersDoNotInstall)
{
    VersionMismatchDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy spy(&dialog, &VersionMismatchDialog::answer);
    EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(dialog));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(dialog.isVisible());
    // Shown and closed again: still one answer in the dialog's life.
    dialog.show();
    EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(dialog));
    EXPECT_EQ(spy.count(), 1);
}

TEST(VersionMismatchDialog, TitledWindowWithoutCloseButton)
{
    VersionMismatchDialog dialog;
    dialog.show();
    EXPECT_TRUE(dialog.isWindow());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Предупреждение"));
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.size(), QSize(600, 200));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Версия Vipnet CSP, которая будет установлена")));
    for (const char* name : {"noInstallButton", "standartInstallButton"}) {
        EXPECT_EQ(Button(dialog, name)->size(), QSize(175, 40)) << name;
        EXPECT_EQ(Button(dialog, name)->cursor().shape(), Qt::PointingHandCursor) << name;
    }
    // The install button sits right of the one that declines.
    EXPECT_LT(Button(dialog, "noInstallButton")->x(), Button(dialog, "standartInstallButton")->x());
}

TEST(VersionMismatchDialog, ASecondClickBeforeTheOwnerHidesItGivesNoSecondAnswer)
{
    VersionMismatchDialog dialog;
    dialog.show();
    QSignalSpy spy(&dialog, &VersionMismatchDialog::answer);
    QTest::mouseClick(Button(dialog, "standartInstallButton"), Qt::LeftButton);
    QTest::mouseClick(Button(dialog, "noInstallButton"), Qt::LeftButton);
    QTest::mouseClick(Button(dialog, "standartInstallButton"), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
}
