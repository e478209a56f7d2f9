#include "branch/MiniInstallKitWidget.h"

#include "qdependent/Style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Veridock::Branch {

namespace {

const char* const kCardStyle =
    "QFrame#mainFrame_ {background-color: #FFFFFF;border: 1px solid;border-color: #DDE2E8;border-radius: 2px;}";
const char* const kRowLabelStyle = "font-family: Ubuntu;font-size: 12px;font-weight: 400;";

QFrame* MakeRow(QWidget* parent, const char* name, QHBoxLayout*& layout)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QString::fromLatin1(name));
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

MiniInstallKitWidget::MiniInstallKitWidget(QWidget* parent)
    : QWidget(parent), outerLayout(new QVBoxLayout(this)), card(new QFrame(this)), cardLayout(new QVBoxLayout(card))
{
    setObjectName(QStringLiteral("miniInstallKit"));
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->setSpacing(9);
    outerLayout->setAlignment(Qt::AlignRight | Qt::AlignTop);

    card->setObjectName(QStringLiteral("mainFrame_"));
    card->setStyleSheet(QString::fromLatin1(kCardStyle));
    card->setFixedWidth(218);
    QDependent::ApplyShadow(card);
    cardLayout->setContentsMargins(20, 10, 10, 10);
    cardLayout->setSpacing(9);
    cardLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    outerLayout->addWidget(card);

    providerRow = MakeRow(card, "providerRow", providerLayout);
    providerLayout->setAlignment(Qt::AlignLeft);
    tokenDriversRow = MakeRow(card, "tokenDriversRow", tokenDriversLayout);
    tokenDriversLayout->setSpacing(6);
    browserRow = MakeRow(card, "browserRow", browserLayout);
    browserLayout->setSpacing(6);
    browserLayout->setAlignment(Qt::AlignLeft);
    QHBoxLayout* buttonLayout = nullptr;
    buttonRow = MakeRow(card, "buttonRow", buttonLayout);
    buttonRow->setFixedWidth(188);
    buttonLayout->setContentsMargins(0, 0, 5, 0);
    buttonLayout->setAlignment(Qt::AlignRight);
    changeButton = new QPushButton(QStringLiteral("Изменить"), buttonRow);
    changeButton->setObjectName(QStringLiteral("changeKitButton"));
    changeButton->setFixedSize(80, 30);
    QDependent::ApplyButtonStyle(changeButton, QDependent::SecondaryButton);
    buttonLayout->addWidget(changeButton);

    cardLayout->addWidget(providerRow);
    cardLayout->addWidget(tokenDriversRow);
    cardLayout->addWidget(browserRow);
    cardLayout->addWidget(buttonRow, 0, Qt::AlignRight);

    connect(changeButton, &QPushButton::clicked, this, &MiniInstallKitWidget::ChangeKitButtonClicked);
}

void MiniInstallKitWidget::SetProvider(QWidget* widget)
{
    if (widget)
        providerLayout->addWidget(widget);
}

namespace {

void AddIconAndLabel(QHBoxLayout* layout, QWidget* icon, QWidget* label)
{
    if (icon)
        layout->addWidget(icon);
    if (label) {
        label->setStyleSheet(QString::fromLatin1(kRowLabelStyle));
        layout->addWidget(label);
    }
}

} // namespace

void MiniInstallKitWidget::SetTokenDrivers(QWidget* icon, QWidget* label)
{
    AddIconAndLabel(tokenDriversLayout, icon, label);
}

void MiniInstallKitWidget::SetBrowser(QWidget* icon, QWidget* label)
{
    AddIconAndLabel(browserLayout, icon, label);
    tokenDriversRow->setVisible(tokenDriversLayout->count() > 0);
}

} // namespace Veridock::Branch
