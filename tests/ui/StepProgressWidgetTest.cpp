#include "branch/StepProgressWidget.h"

#include <QLabel>
#include <QLayout>
#include <QPixmap>

#include <gtest/gtest.h>

using Veridock::Branch::StepProgressWidget;

namespace {

QImage Picture(const char* path, int width, int height)
{
    return QPixmap(QString::fromLatin1(path))
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .toImage();
}

// Checks what step i shows for the state: icon, title weight and the line below it.
void ExpectStepShows(StepProgressWidget& widget, int i, int state)
{
    SCOPED_TRACE("step " + std::to_string(i) + " state " + std::to_string(state));
    EXPECT_EQ(widget.StateOf(i), state);
    auto* icon = widget.findChild<QLabel*>(QStringLiteral("stepIcon%1").arg(i));
    auto* title = widget.findChild<QLabel*>(QStringLiteral("stepTitle%1").arg(i));
    auto* line = widget.findChild<QLabel*>(QStringLiteral("stepLine%1").arg(i));
    ASSERT_TRUE(icon && title && line);
    const char* iconPath = state == 0   ? ":/branch/icons/default-step.png"
                           : state == 1 ? ":/branch/icons/focus-step.png"
                                        : ":/branch/icons/success-step.png";
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), Picture(iconPath, 20, 20));
    EXPECT_EQ(title->styleSheet().contains(QStringLiteral("font-weight: 500;")), state == 1);
    EXPECT_EQ(title->styleSheet().contains(QStringLiteral("color: #1D3F66;")), state != 1);
    const char* linePath = state == 2 ? ":/branch/icons/focus-line.png" : ":/branch/icons/default-line.png";
    EXPECT_EQ(line->pixmap(Qt::ReturnByValue).toImage(), Picture(linePath, 131, 60));
}

} // namespace

TEST(StepProgressWidget, StartsOnTheFirstStep)
{
    StepProgressWidget widget;
    EXPECT_EQ(widget.findChild<QLabel*>(QStringLiteral("stepTitle0"))->text(), QStringLiteral("Проверка ПК"));
    EXPECT_EQ(widget.findChild<QLabel*>(QStringLiteral("stepTitle1"))->text(), QStringLiteral("Настройка ПК"));
    EXPECT_EQ(widget.CurrentStep(), 0);
    ExpectStepShows(widget, 0, 1);
    ExpectStepShows(widget, 1, 0);
}

TEST(StepProgressWidget, NextStepWalksToTheEndAndStaysThere)
{
    StepProgressWidget widget;
    widget.onNextStep();
    EXPECT_EQ(widget.CurrentStep(), 1);
    ExpectStepShows(widget, 0, 2);
    ExpectStepShows(widget, 1, 1);

    widget.onNextStep();
    EXPECT_EQ(widget.CurrentStep(), 1);
    ExpectStepShows(widget, 0, 2);
    ExpectStepShows(widget, 1, 2);

    widget.onNextStep();
    EXPECT_EQ(widget.CurrentStep(), 1);
    ExpectStepShows(widget, 0, 2);
    ExpectStepShows(widget, 1, 2);
}

TEST(StepProgressWidget, FirstStepResetsEverything)
{
    StepProgressWidget widget;
    widget.onNextStep();
    widget.onNextStep();
    widget.onFirstStep();
    EXPECT_EQ(widget.CurrentStep(), 0);
    ExpectStepShows(widget, 0, 1);
    ExpectStepShows(widget, 1, 0);
}

TEST(StepProgressWidget, OnlyTheLineBetweenTheStepsIsShown)
{
    StepProgressWidget widget;
    widget.show();
    EXPECT_TRUE(widget.findChild<QLabel*>(QStringLiteral("stepLine0"))->isVisible());
    EXPECT_FALSE(widget.findChild<QLabel*>(QStringLiteral("stepLine1"))->isVisible());
    EXPECT_FALSE(widget.findChild<QWidget*>(QStringLiteral("stepFrame2"))->isVisible()) << "two steps at first";
    EXPECT_FALSE(widget.findChild<QLabel*>(QStringLiteral("stepLine2"))->isVisible());
    EXPECT_EQ(widget.layout()->count(), 5);
    EXPECT_EQ(widget.layout()->itemAt(1)->widget()->objectName(), QStringLiteral("stepLine0"));
    EXPECT_EQ(widget.layout()->itemAt(3)->widget()->objectName(), QStringLiteral("stepLine1"));
}

// The third step shows only once it is taken, and then the indicator walks into it; the way back
// to the kit selection hides it again.
TEST(StepProgressWidget, ThirdStepShowsWhenTaken)
{
    StepProgressWidget widget;
    widget.show();
    widget.onNextStep();
    widget.onNextStep();
    widget.onNextStep();
    EXPECT_EQ(widget.CurrentStep(), 1) << "a hidden step is never walked into";
    ExpectStepShows(widget, 2, 0);

    widget.onThirdStep();
    EXPECT_TRUE(widget.ThirdStepShown());
    EXPECT_TRUE(widget.findChild<QWidget*>(QStringLiteral("stepFrame2"))->isVisible());
    EXPECT_TRUE(widget.findChild<QLabel*>(QStringLiteral("stepLine1"))->isVisible());
    EXPECT_EQ(widget.findChild<QLabel*>(QStringLiteral("stepTitle2"))->text(), QStringLiteral("Проверка ЭП"));
    widget.onNextStep();
    EXPECT_EQ(widget.CurrentStep(), 2);
    ExpectStepShows(widget, 0, 2);
    ExpectStepShows(widget, 1, 2);
    ExpectStepShows(widget, 2, 1);

    widget.onFirstStep();
    EXPECT_FALSE(widget.ThirdStepShown());
    EXPECT_FALSE(widget.findChild<QWidget*>(QStringLiteral("stepFrame2"))->isVisible());
    EXPECT_EQ(widget.CurrentStep(), 0);
    ExpectStepShows(widget, 2, 0);
}

// A screen reader hears each step's name with its state.
TEST(StepProgressWidget, StepsNameTheirState)
{
    StepProgressWidget widget;
    const auto name = [&widget](int i) {
        return widget.findChild<QWidget*>(QStringLiteral("stepFrame%1").arg(i))->accessibleName();
    };
    EXPECT_EQ(name(0), QStringLiteral("Проверка ПК: текущий шаг"));
    EXPECT_EQ(name(1), QStringLiteral("Настройка ПК: предстоит"));
    widget.onNextStep();
    EXPECT_EQ(name(0), QStringLiteral("Проверка ПК: выполнено"));
    EXPECT_EQ(name(1), QStringLiteral("Настройка ПК: текущий шаг"));
    widget.onFirstStep();
    EXPECT_EQ(name(1), QStringLiteral("Настройка ПК: предстоит"));
}
