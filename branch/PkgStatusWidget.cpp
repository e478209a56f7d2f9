#include "branch/PkgStatusWidget.h"

#include "qdependent/Style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace Veridock::Branch {

namespace {

const char* const kWaitingPicture = ":/branch/icons/waiting.png";
const char* const kFailedPicture = ":/branch/icons/failed.png";
const char* const kSuccessPicture = ":/branch/icons/success.png";
const char* const kLoaderAnimation = ":/branch/gifs/loader.gif";

const char* const kTextStyle =
    "QLabel {font-weight: 400;font-size: 14px;color: #072D57;}QLabel:disabled {color: #9FA3A7;}";

// An animation replaced by another picture would keep ticking for the life of the row.
void DropAnimation(QLabel* icon)
{
    if (QMovie* movie = icon->movie()) {
        icon->setMovie(nullptr);
        movie->stop();
        movie->deleteLater();
    }
}

} // namespace

PkgStatusWidget::PkgStatusWidget(QWidget* parent) : QWidget(parent), rowsLayout(new QVBoxLayout(this))
{
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(10);
    rowsLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

PkgStatusWidget::Row PkgStatusWidget::BuildRow(const QString& name)
{
    Row row;
    row.name = name;
    row.frame = new QFrame(this);
    row.frame->setObjectName(name);
    auto* rowLayout = new QHBoxLayout(row.frame);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(5);
    rowLayout->setAlignment(Qt::AlignLeft);

    row.icon = new QLabel(row.frame);
    row.icon->setObjectName(QStringLiteral("iconLabel"));
    row.icon->setFixedSize(24, 24);
    row.text = new QLabel(name, row.frame);
    row.text->setObjectName(QStringLiteral("textLabel"));
    row.text->setFixedWidth(260);
    row.text->setWordWrap(true);
    row.text->setStyleSheet(QString::fromLatin1(kTextStyle));
    row.updateButton = new QPushButton(QStringLiteral("Обновить"), row.frame);
    row.updateButton->setObjectName(QStringLiteral("updateButton"));
    row.updateButton->setAccessibleName(QStringLiteral("Обновить ") + name);
    QDependent::ApplyButtonStyle(row.updateButton, QDependent::SecondaryButton);
    row.updateButton->hide();
    connect(row.updateButton, &QPushButton::clicked, this, [this, name] { emit UpdateClicked(name); });

    rowLayout->addWidget(row.icon, 0, Qt::AlignLeft);
    rowLayout->addWidget(row.text, 0, Qt::AlignLeft);
    rowLayout->addWidget(row.updateButton, 0, Qt::AlignLeft);
    return row;
}

void PkgStatusWidget::AddRow(const QString& name)
{
    if (rows.contains(name))
        return;
    Row row = BuildRow(name);
    rowsLayout->addWidget(row.frame, 0, Qt::AlignLeft | Qt::AlignTop);
    rows.insert(name, row);
    SetRowState(name, RowState::Waiting, 0);
}

void PkgStatusWidget::ShowPicture(Row& row, const char* path)
{
    DropAnimation(row.icon);
    const QPixmap picture(QString::fromLatin1(path));
    row.icon->setPixmap(picture.scaled(row.icon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PkgStatusWidget::StartAnimation(Row& row)
{
    DropAnimation(row.icon);
    auto* movie = new QMovie(QString::fromLatin1(kLoaderAnimation), QByteArray(), row.icon);
    movie->setScaledSize(row.icon->size());
    row.icon->setMovie(movie);
    movie->start();
}

// A wrapped text would otherwise get the height of one line (or of the update button beside it),
// and a screen reader hears the state the icon shows as part of the row's name.
void PkgStatusWidget::SetText(Row& row, const QString& text, const QString& stateName)
{
    row.text->setText(text);
    row.text->ensurePolished();
    row.text->setMinimumHeight(row.text->heightForWidth(row.text->width()));
    row.icon->setAccessibleName(stateName);
    row.frame->setAccessibleName(text);
    row.frame->setAccessibleDescription(stateName);
}

void PkgStatusWidget::SetRowState(const QString& name, RowState state, int percentage)
{
    const auto found = rows.find(name);
    if (found == rows.end())
        return;
    Row& row = found.value();
    row.text->setEnabled(true);
    row.updateButton->hide();

    switch (state) {
    case RowState::Waiting:
        ShowPicture(row, kWaitingPicture);
        SetText(row, name, QStringLiteral("Ожидание"));
        row.text->setEnabled(false);
        // The stored state stays: waiting is only a look.
        return;
    case RowState::Checking:
        StartAnimation(row);
        SetText(row, QStringLiteral("Проверка ") + name, QStringLiteral("Выполняется"));
        break;
    case RowState::NotFound:
        ShowPicture(row, kFailedPicture);
        SetText(row, QStringLiteral("Не нашли ") + name, QStringLiteral("Ошибка"));
        break;
    case RowState::UpdateRequired:
        ShowPicture(row, kFailedPicture);
        SetText(row, QStringLiteral("Пожалуйста обновите ") + name, QStringLiteral("Ошибка"));
        row.updateButton->show();
        break;
    case RowState::Found:
        ShowPicture(row, kSuccessPicture);
        SetText(row, QStringLiteral("Нашли ") + name, QStringLiteral("Готово"));
        break;
    case RowState::Installing:
        StartAnimation(row);
        SetText(row, QStringLiteral("Установка ") + name, QStringLiteral("Выполняется"));
        break;
    case RowState::Downloading:
        // Progress reports come often; restarting the animation on each would make it stutter.
        if (row.state != RowState::Downloading || !row.icon->movie())
            StartAnimation(row);
        SetText(row,
                QStringLiteral("Загрузка ") + name + QStringLiteral("\n(загрузка ") + QString::number(percentage) +
                    QStringLiteral("%)"),
                QStringLiteral("Выполняется"));
        break;
    case RowState::DownloadFailed:
        ShowPicture(row, kFailedPicture);
        SetText(row, QStringLiteral("Не удалось загрузить ") + name, QStringLiteral("Ошибка"));
        break;
    case RowState::InstallFailed:
        ShowPicture(row, kFailedPicture);
        SetText(row, QStringLiteral("Не удалось установить ") + name, QStringLiteral("Ошибка"));
        break;
    case RowState::Installed:
        ShowPicture(row, kSuccessPicture);
        SetText(row, QStringLiteral("Установили ") + name, QStringLiteral("Готово"));
        break;
    case RowState::ConfigureFailed:
        ShowPicture(row, kFailedPicture);
        SetText(row, QStringLiteral("Не удалось настроить ") + name, QStringLiteral("Ошибка"));
        break;
    case RowState::Declined:
        ShowPicture(row, kFailedPicture);
        SetText(row, QStringLiteral("Не удалось загрузить ") + name + QStringLiteral(": вы не ввели данные о себе"),
                QStringLiteral("Ошибка"));
        break;
    case RowState::Failed:
        ShowPicture(row, kFailedPicture);
        SetText(row, name, QStringLiteral("Ошибка"));
        break;
    case RowState::Succeeded:
        ShowPicture(row, kSuccessPicture);
        SetText(row, name, QStringLiteral("Готово"));
        break;
    default:
        return;
    }
    row.state = state;
}

} // namespace Veridock::Branch
