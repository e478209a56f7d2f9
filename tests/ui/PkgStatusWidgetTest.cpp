#include "branch/PkgStatusWidget.h"

#include <QFrame>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using Veridock::Branch::PkgStatusWidget;
using Veridock::Branch::RowState;

namespace {

const QString kName = QStringLiteral("КриптоПро CSP");

enum class Icon
{
    Waiting,
    Failed,
    Success,
    Animation,
};

struct RowView
{
    QLabel* icon;
    QLabel* text;
    QPushButton* update;
};

RowView ViewOf(PkgStatusWidget& widget, const QString& name)
{
    auto* frame = widget.findChild<QFrame*>(name, Qt::FindDirectChildrenOnly);
    if (!frame)
        return {nullptr, nullptr, nullptr};
    return {frame->findChild<QLabel*>(QStringLiteral("iconLabel")),
            frame->findChild<QLabel*>(QStringLiteral("textLabel")),
            frame->findChild<QPushButton*>(QStringLiteral("updateButton"))};
}

QImage Picture(const char* path)
{
    return QPixmap(QString::fromLatin1(path)).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage();
}

bool Shows(const RowView& row, Icon icon)
{
    if (icon == Icon::Animation)
        return row.icon->movie() && row.icon->movie()->state() == QMovie::Running &&
               row.icon->movie()->scaledSize() == QSize(24, 24);
    if (row.icon->movie() || row.icon->pixmap(Qt::ReturnByValue).isNull())
        return false;
    const char* path = icon == Icon::Waiting  ? ":/branch/icons/waiting.png"
                       : icon == Icon::Failed ? ":/branch/icons/failed.png"
                                              : ":/branch/icons/success.png";
    return row.icon->pixmap(Qt::ReturnByValue).toImage() == Picture(path);
}

} // namespace

TEST(PkgStatusWidget, EachStateShowsItsIconTextAndButton)
{
    const struct
    {
        RowState state;
        Icon icon;
        QString text;
        bool updateShown;
    } cases[] = {
        {RowState::Waiting, Icon::Waiting, kName, false},
        {RowState::Checking, Icon::Animation, "Проверка " + kName, false},
        {RowState::NotFound, Icon::Failed, "Не нашли " + kName, false},
        {RowState::UpdateRequired, Icon::Failed, "Пожалуйста обновите " + kName, true},
        {RowState::Found, Icon::Success, "Нашли " + kName, false},
        {RowState::Installing, Icon::Animation, "Установка " + kName, false},
        {RowState::Downloading, Icon::Animation, "Загрузка " + kName + "\n(загрузка 42%)", false},
        {RowState::DownloadFailed, Icon::Failed, "Не удалось загрузить " + kName, false},
        {RowState::InstallFailed, Icon::Failed, "Не удалось установить " + kName, false},
        {RowState::Installed, Icon::Success, "Установили " + kName, false},
        {RowState::ConfigureFailed, Icon::Failed, "Не удалось настроить " + kName, false},
        {RowState::Failed, Icon::Failed, kName, false},
        {RowState::Succeeded, Icon::Success, kName, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        PkgStatusWidget widget;
        widget.AddRow(kName);
        widget.show();
        // Start from a state with the update button shown, so that hiding it is checked too.
        widget.SetRowState(kName, RowState::UpdateRequired, 0);
        widget.SetRowState(kName, c.state, 42);
        const RowView row = ViewOf(widget, kName);
        ASSERT_NE(row.text, nullptr);
        EXPECT_TRUE(Shows(row, c.icon));
        EXPECT_EQ(row.text->text(), c.text);
        EXPECT_EQ(row.text->isEnabled(), c.state != RowState::Waiting);
        EXPECT_EQ(row.update->isVisible(), c.updateShown);
    }
}

TEST(PkgStatusWidget, RepeatedDownloadReportsKeepOneRunningAnimation)
{
    PkgStatusWidget widget;
    widget.AddRow(kName);
    widget.SetRowState(kName, RowState::Downloading, 1);
    const RowView row = ViewOf(widget, kName);
    QMovie* const movie = row.icon->movie();
    ASSERT_NE(movie, nullptr);
    widget.SetRowState(kName, RowState::Downloading, 17);
    widget.SetRowState(kName, RowState::Downloading, 42);
    EXPECT_EQ(row.icon->movie(), movie);
    EXPECT_EQ(row.icon->findChildren<QMovie*>().size(), 1);
    EXPECT_EQ(movie->state(), QMovie::Running);
    EXPECT_EQ(row.text->text(), "Загрузка " + kName + "\n(загрузка 42%)");
    EXPECT_EQ(row.text->text().split('\n').value(1), QStringLiteral("(загрузка 42%)"));

    // A new download after another state gets its animation back.
    widget.SetRowState(kName, RowState::Installing, 0);
    widget.SetRowState(kName, RowState::Downloading, 5);
    ASSERT_NE(row.icon->movie(), nullptr);
    EXPECT_EQ(row.icon->movie()->state(), QMovie::Running);
}

TEST(PkgStatusWidget, WaitingGreysTheTextAndALaterStateRestoresIt)
{
    PkgStatusWidget widget;
    widget.AddRow(kName);
    const RowView row = ViewOf(widget, kName);
    widget.SetRowState(kName, RowState::Found, 0);
    widget.SetRowState(kName, RowState::Waiting, 0);
    EXPECT_FALSE(row.text->isEnabled());
    EXPECT_EQ(row.text->text(), kName);
    EXPECT_TRUE(Shows(row, Icon::Waiting));
    widget.SetRowState(kName, RowState::Installed, 0);
    EXPECT_TRUE(row.text->isEnabled());
    EXPECT_EQ(row.text->text(), "Установили " + kName);
    // A value outside the table changes only the text colour back to normal.
    widget.SetRowState(kName, RowState::Waiting, 0);
    widget.SetRowState(kName, static_cast<RowState>(99), 0);
    EXPECT_TRUE(row.text->isEnabled());
    EXPECT_EQ(row.text->text(), kName);
    // The user turned the package's question down.
    widget.SetRowState(kName, RowState::Declined, 0);
    EXPECT_EQ(row.text->text(), "Не удалось загрузить " + kName + ": вы не ввели данные о себе");
    EXPECT_TRUE(Shows(row, Icon::Failed));
}

TEST(PkgStatusWidget, UnknownNamesChangeNothingAndRowsAreAddedOnce)
{
    PkgStatusWidget widget;
    widget.AddRow(kName);
    widget.AddRow(QStringLiteral("Рутокен"));
    widget.SetRowState(kName, RowState::Found, 0);
    widget.SetRowState(QStringLiteral("Нет такого"), RowState::NotFound, 0);
    widget.AddRow(kName);

    const auto frames = widget.findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(frames.size(), 2);
    auto* layout = qobject_cast<QVBoxLayout*>(widget.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget()->objectName(), kName);
    EXPECT_EQ(layout->itemAt(1)->widget()->objectName(), QStringLiteral("Рутокен"));
    const RowView row = ViewOf(widget, kName);
    EXPECT_EQ(row.text->text(), "Нашли " + kName);
    EXPECT_TRUE(Shows(row, Icon::Success));
    EXPECT_EQ(ViewOf(widget, QStringLiteral("Рутокен")).text->text(), QStringLiteral("Рутокен"));
}

TEST(PkgStatusWidget, UpdateButtonReportsItsRow)
{
    PkgStatusWidget widget;
    widget.AddRow(kName);
    widget.AddRow(QStringLiteral("Рутокен"));
    widget.show();
    widget.SetRowState(QStringLiteral("Рутокен"), RowState::UpdateRequired, 0);
    QSignalSpy spy(&widget, &PkgStatusWidget::UpdateClicked);
    const RowView row = ViewOf(widget, QStringLiteral("Рутокен"));
    EXPECT_EQ(row.update->text(), QStringLiteral("Обновить"));
    QTest::mouseClick(row.update, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("Рутокен"));
}
