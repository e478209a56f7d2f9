#include "branch/InstallKitWidget.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace Veridock::Branch {

namespace {

const char* const kOptionsRowStyle =
    "QFrame#optionsFrame_ {background-color: #FAFBFC;border-style: solid;border-width: 1px;border-color: #DDE2E8;"
    "border-top: none;border-top-left-radius: 0px;border-top-right-radius: 0px;border-bottom-left-radius: 3px;"
    "border-bottom-right-radius: 3px;}";
const char* const kHeaderStyle =
    "QPushButton {background: #FFFFFF;border-style: solid;border-width: 1px;border-top-right-radius: 3px;"
    "border-top-left-radius: 3px;border-bottom-right-radius: 0px;border-bottom-left-radius: 0px;"
    "border-color: #DDE2E8;}";
const char* const kSelectedHeaderStyle =
    "QPushButton {background: #FFFFFF;border-style: solid;border-width: 1px;border-top-right-radius: 3px;"
    "border-top-left-radius: 3px;border-bottom-right-radius: 0px;border-bottom-left-radius: 0px;"
    "border-color: #0A7CFF;}";
const char* const kTitleStyle = "font-family: Ubuntu;font-size: 14px;font-weight: 500;color: #072D57;";
const char* const kExpandButtonStyle = "QPushButton {border-width: 0px;background: #FFFFFF;}";
const char* const kExpandDown = ":/branch/icons/expand-down.png";
const char* const kExpandUp = ":/branch/icons/expand-up.png";
const char* const kAboutIcon = ":/branch/icons/about.png";
const char* const kOptionStyle =
    "QPushButton {background: #FAFBFC;border-style: solid;border-width: 1px;border-radius: 0px;border-color: #DDE2E8;}";
const char* const kSelectedOptionStyle =
    "QPushButton {background: #FAFBFC;border-style: solid;border-width: 2px;border-radius: 3px;border-color: #0A7CFF;}";
const char* const kDeselectedOptionStyle =
    "QPushButton {border-right: 1px solid #DDE2E8;border-left: none;border-top: none;border-bottom: none;}";
const char* const kBadgeStyle =
    "font-family: Ubuntu;font-size: 12px;font-weight: 400;color: #E64343;background: #FEEDED;border-radius: 3px;";
const char* const kOptionTitleStyle = "font-family: Ubuntu;font-size: 12px;font-weight: 500;";
// Keyboard focus must stay visible on buttons whose style sheets draw their own borders.
// Dark and dotted: the keyboard's place must not look like the blue frame of the chosen tile.
const char* const kFocusStyle = "QPushButton:focus {outline: none;border: 2px dotted #020F1A;}";

QString Style(const char* style)
{
    return QString::fromLatin1(style);
}

} // namespace

InstallKitWidget::InstallKitWidget(const QString& title, QWidget* parent)
    : QWidget(parent), cellLayout(new QVBoxLayout(this)), optionsRow(new QFrame(this)),
      optionsLayout(new QHBoxLayout(optionsRow)), header(new QPushButton(this)), titleLabel(new QLabel(title, header)),
      expandButton(new QPushButton(header))
{
    setObjectName(QStringLiteral("installKit_") + title);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->setSpacing(0);

    header->setObjectName(QStringLiteral("header_"));
    header->setFixedSize(516, 40);
    header->setCursor(QCursor(Qt::PointingHandCursor));
    header->setStyleSheet(Style(kHeaderStyle) + Style(kFocusStyle));
    header->setAccessibleName(title);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 10, 16, 10);
    headerLayout->setSpacing(0);
    titleLabel->setObjectName(QStringLiteral("titleLabel_"));
    titleLabel->setStyleSheet(Style(kTitleStyle));
    headerLayout->addWidget(titleLabel);
    expandButton->setObjectName(QStringLiteral("expandButton_"));
    expandButton->setFixedSize(13, 13);
    expandButton->setStyleSheet(Style(kExpandButtonStyle));
    expandButton->setIconSize(QSize(13, 13));
    // The header already takes the keyboard; one stop per cell is enough.
    expandButton->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(expandButton);
    SetExpandIcon();
    expandButton->hide();
    cellLayout->addWidget(header);

    optionsRow->setObjectName(QStringLiteral("optionsFrame_"));
    optionsRow->setFixedSize(516, 90);
    optionsRow->setStyleSheet(Style(kOptionsRowStyle));
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(0);
    optionsLayout->setAlignment(Qt::AlignTop);
    cellLayout->addWidget(optionsRow, 0, Qt::AlignLeft | Qt::AlignTop);
    optionsRow->hide();

    connect(header, &QPushButton::clicked, this, &InstallKitWidget::onExpandButtonClicked);
    connect(expandButton, &QPushButton::clicked, this, &InstallKitWidget::onExpandButtonClicked);
}

void InstallKitWidget::AddOption(const QString& title, const QSize& size, const QString& description, int kitCode,
                                 const std::optional<QPixmap>& cardPicture, bool notRecommended)
{
    Option option;
    option.kitCode = kitCode;
    option.button = new QPushButton(optionsRow);
    option.button->setObjectName(QStringLiteral("option%1").arg(kitCode));
    option.button->setFixedSize(size);
    option.button->setCursor(QCursor(Qt::PointingHandCursor));
    option.button->setStyleSheet(Style(kOptionStyle) + Style(kFocusStyle));
    option.button->setAccessibleName(title + (notRecommended ? QStringLiteral(", не рекомендуем") : QString()));
    option.button->setAccessibleDescription(description);
    // A screen reader hears a choice among tiles ("1 of 3, selected"): a checkable, auto-exclusive
    // button is exposed as a radio button, and its toggle action checks it as a click does.
    option.button->setCheckable(true);
    option.button->setAutoExclusive(true);
    option.buttonLayout = new QVBoxLayout(option.button);
    option.buttonLayout->setContentsMargins(0, 10, 10, 0);
    option.buttonLayout->setSpacing(0);

    auto* info = new QLabel(option.button);
    info->setObjectName(QStringLiteral("infoLabel"));
    info->setPixmap(
        QPixmap(QString::fromLatin1(kAboutIcon)).scaled(18, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    info->setToolTip(description);
    info->setAccessibleName(QStringLiteral("Подробнее: ") + title);
    info->setAccessibleDescription(description);
    option.buttonLayout->addWidget(info, 0, Qt::AlignRight);
    option.button->installEventFilter(this);

    option.innerFrame = new QFrame(option.button);
    option.innerFrame->setObjectName(QStringLiteral("innerFrame"));
    option.innerLayout = new QVBoxLayout(option.innerFrame);
    option.innerLayout->setContentsMargins(0, 0, 0, 16);
    option.innerLayout->setSpacing(10);
    if (cardPicture) {
        option.cardPicture = *cardPicture;
        option.cardLabel = new QLabel(option.innerFrame);
        option.cardLabel->setObjectName(QStringLiteral("cardLabel"));
        option.cardLabel->setFixedSize(35, 18);
        option.cardLabel->setPixmap(cardPicture->scaled(35, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        option.cardLabel->setScaledContents(true);
        option.innerLayout->addWidget(option.cardLabel, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    if (notRecommended) {
        option.badgeLabel = new QLabel(QStringLiteral("Не рекомендуем"), option.innerFrame);
        option.badgeLabel->setObjectName(QStringLiteral("badgeLabel"));
        option.badgeLabel->setFixedSize(105, 20);
        option.badgeLabel->setAlignment(Qt::AlignCenter);
        option.badgeLabel->setStyleSheet(Style(kBadgeStyle));
        option.innerLayout->addWidget(option.badgeLabel, 1, Qt::AlignHCenter | Qt::AlignBottom);
    }
    option.titleLabel = new QLabel(title, option.innerFrame);
    option.titleLabel->setObjectName(QStringLiteral("optionTitleLabel"));
    option.titleLabel->setStyleSheet(Style(kOptionTitleStyle));
    option.innerLayout->addWidget(option.titleLabel, 0, Qt::AlignHCenter);
    option.buttonLayout->addWidget(option.innerFrame, 0, Qt::AlignTop);

    optionsLayout->addWidget(option.button);
    option.button->setVisible(expanded);
    expandButton->show();

    const int index = static_cast<int>(options.size());
    // The choice follows the checked state, whoever changed it: a click, a key or an assistive
    // technology's toggle action, which emits no click.
    connect(option.button, &QAbstractButton::toggled, this, [this, index](bool checked) {
        if (checked)
            OnOptionChecked(index);
    });
    options.push_back(option);
}

void InstallKitWidget::SetExpandIcon()
{
    expandButton->setIcon(QIcon(QString::fromLatin1(expanded ? kExpandUp : kExpandDown)));
    expandButton->setAccessibleName(expanded ? QStringLiteral("Свернуть ") + titleLabel->text()
                                             : QStringLiteral("Развернуть ") + titleLabel->text());
    // The header is what the keyboard reaches: it says whether its options are shown.
    header->setAccessibleDescription(expanded ? QStringLiteral("развёрнуто") : QStringLiteral("свёрнуто"));
}

void InstallKitWidget::Expand()
{
    ShowOptions();
    if (options.empty())
        return;
    if (selected < 0)
        selected = 0;
    options[static_cast<size_t>(selected)].button->setStyleSheet(Style(kSelectedOptionStyle) + Style(kFocusStyle));
    // Checking the cell's option takes the check from the option of any other cell.
    options[static_cast<size_t>(selected)].button->setChecked(true);
}

void InstallKitWidget::ShowOptions()
{
    header->setStyleSheet(Style(kSelectedHeaderStyle) + Style(kFocusStyle));
    expanded = true;
    SetExpandIcon();
    if (options.empty())
        return;
    optionsRow->show();
    for (const Option& option : options)
        option.button->show();
}

void InstallKitWidget::Collapse()
{
    expanded = false;
    SetExpandIcon();
    optionsRow->hide();
    // Hidden themselves, so that the arrow keys of the open cell's options do not land on them.
    for (const Option& option : options)
        option.button->hide();
}

void InstallKitWidget::Deselect()
{
    header->setStyleSheet(Style(kHeaderStyle) + Style(kFocusStyle));
    if (selected >= 0)
        options[static_cast<size_t>(selected)].button->setStyleSheet(Style(kDeselectedOptionStyle) +
                                                                     Style(kFocusStyle));
    if (expanded)
        Collapse();
}

void InstallKitWidget::onExpandButtonClicked()
{
    if (expanded)
        Collapse();
    else
        Expand();
    emit selectCellClick();
}

void InstallKitWidget::OnOptionChecked(int index)
{
    if (selected >= 0 && selected != index)
        options[static_cast<size_t>(selected)].button->setStyleSheet(Style(kDeselectedOptionStyle) +
                                                                     Style(kFocusStyle));
    selected = index;
    options[static_cast<size_t>(selected)].button->setStyleSheet(Style(kSelectedOptionStyle) + Style(kFocusStyle));
    // Checked while shut (by an assistive technology): the cell opens, as the chosen one is.
    if (!expanded)
        ShowOptions();
    emit OptionChecked();
}

bool InstallKitWidget::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        auto* info = button->findChild<QLabel*>(QStringLiteral("infoLabel"));
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (event->type() == QEvent::FocusOut)
            QToolTip::hideText();
        else if (info && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            // After the focus change has run its course: a tip hides on any focus event.
            QTimer::singleShot(0, info, [button, info] {
                if (button->hasFocus())
                    QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), info->toolTip(), info);
            });
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<QAbstractButton*> InstallKitWidget::OptionButtons() const
{
    std::vector<QAbstractButton*> buttons;
    for (const Option& option : options)
        buttons.push_back(option.button);
    return buttons;
}

int InstallKitWidget::SelectedOptionKit() const
{
    return selected < 0 ? -1 : options[static_cast<size_t>(selected)].kitCode;
}

QString InstallKitWidget::SelectedOptionText() const
{
    return selected < 0 ? QString() : options[static_cast<size_t>(selected)].titleLabel->text();
}

QLabel* InstallKitWidget::CreateTitleLabel() const
{
    auto* label = new QLabel(titleLabel->text());
    label->setObjectName(QStringLiteral("providerLabel"));
    label->setStyleSheet(Style(kTitleStyle));
    return label;
}

QLabel* InstallKitWidget::CreateSelectedOptionIcon() const
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("tokenDriversIcon"));
    label->setFixedSize(35, 18);
    if (selected >= 0)
        label->setPixmap(options[static_cast<size_t>(selected)].cardPicture.scaled(35, 18, Qt::IgnoreAspectRatio,
                                                                                   Qt::SmoothTransformation));
    return label;
}

} // namespace Veridock::Branch
