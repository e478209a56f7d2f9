#include "qdependent/Style.h"

#include <QGraphicsDropShadowEffect>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Veridock::QDependent;

TEST(ApplyButtonStyle, KnownKindsStyleTheButtonAndPointTheCursor)
{
    const struct
    {
        int kind;
        const char* styleSheet;
    } cases[] = {
        {0, "QPushButton {font-size: 13px;font-weight: 500;color: #FFFFFF;background-color: #0A7CFF;border-radius: "
            "2px;}QPushButton:hover {background-color: #2289FF;}QPushButton:disabled {background-color: grey;}"},
        {1, "QPushButton {font-size: 12px;font-weight: 500;color: #0A7CFF;background: transparent;}QPushButton:hover "
            "{border-radius: 3px;background-color: #E5EEFF;}"},
        {2, "QPushButton {}"},
    };
    for (const auto& c : cases) {
        QPushButton button;
        ApplyButtonStyle(&button, c.kind);
        // The prescribed look, then for the branded kinds a focus frame the keyboard user can see.
        EXPECT_TRUE(button.styleSheet().startsWith(QString::fromLatin1(c.styleSheet))) << c.kind;
        EXPECT_EQ(button.styleSheet().contains(QStringLiteral("QPushButton:focus {")), c.kind != 2) << c.kind;
        EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor) << c.kind;
    }
}

TEST(ApplyButtonStyle, OtherKindsAndMissingButtonsChangeNothing)
{
    for (int kind : {-1, 3, 42}) {
        QPushButton button;
        button.setStyleSheet(QStringLiteral("QPushButton {color: red;}"));
        ApplyButtonStyle(&button, kind);
        EXPECT_EQ(button.styleSheet(), QStringLiteral("QPushButton {color: red;}")) << kind;
        EXPECT_FALSE(button.testAttribute(Qt::WA_SetCursor)) << kind;
    }
    ApplyButtonStyle(nullptr, 0);
}

TEST(ApplyShadow, AttachesTheBrandedDropShadow)
{
    QWidget widget;
    ApplyShadow(&widget);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(widget.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 8);
    EXPECT_EQ(shadow->offset(), QPointF(0, 4));
    EXPECT_EQ(shadow->color(), QColor(0x07, 0x2D, 0x57, 20));
    ApplyShadow(nullptr);
}

TEST(FitButtonText, ShrinksOnlyATextThatDoesNotFit)
{
    using Veridock::QDependent::FitButtonText;
    QPushButton narrow(QStringLiteral("Продолжить установку"));
    ApplyButtonStyle(&narrow, 0);
    narrow.setFixedSize(90, 40);
    FitButtonText(&narrow);
    narrow.ensurePolished();
    EXPECT_LT(narrow.font().pixelSize(), 13);
    EXPECT_TRUE(narrow.styleSheet().startsWith(QStringLiteral("QPushButton {font-size: 13px;")));

    QPushButton wide(QStringLiteral("Да"));
    ApplyButtonStyle(&wide, 0);
    wide.setFixedSize(175, 40);
    const QString before = wide.styleSheet();
    FitButtonText(&wide);
    EXPECT_EQ(wide.styleSheet(), before);
    FitButtonText(nullptr);
}
