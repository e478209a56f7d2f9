#include "branch/KitSelectionWidget.h"

#include "branch/ChoiceTabStop.h"
#include "branch/InstallKitWidget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QVBoxLayout>

#include <optional>

namespace Veridock::Branch {

namespace {

enum CellKey
{
    CryptoProCell = 0,
    RutokenCell = 1,
    JacartaCell = 2,
    VipnetCell = 3,
};

const char* const kRutokenTitle = "+ Драйверы Рутокен";
const char* const kJacartaTitle = "+ Единый Клиент Jacarta";
const char* const kNoDriversTitle = "Без драйверов";
const char* const kRutokenDescription = "При работе с защищёнными носителями Рутокен\n"
                                        "рекомендуется установить драйверы Рутокен";
const char* const kJacartaDescription = "При работе с защищёнными носителями Jacarta\n"
                                        "рекомендуется установить Единый Клиент Jacarta";
const char* const kNoDriversDescription = "При работе с носителями других производителей установка\n"
                                          "драйверов не требуется.\n"
                                          "Драйверы Рутокен и Единый клиент Jacarta позволяют\n"
                                          "просматривать сертификаты, хранящиеся на защищенных\n"
                                          "носителях, удобно менять PIN-коды и очищать носители.\n"
                                          "Выполнять эти действия через интерфейс криптопровайдера\n"
                                          "не удобно.";

} // namespace

KitSelectionWidget::KitSelectionWidget(QWidget* parent)
    : QWidget(parent), rutokenCard(QStringLiteral(":/branch/icons/smartcard-rutoken.png")),
      jacartaCard(QStringLiteral(":/branch/icons/smartcard-jacarta.png")), cellsLayout(new QVBoxLayout(this)),
      kitChoice(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("kitSelection"));
    cellsLayout->setContentsMargins(0, 0, 0, 0);
    cellsLayout->setSpacing(0);
    cellsLayout->setAlignment(Qt::AlignTop);

    const QString rutoken = QString::fromUtf8(kRutokenTitle);
    const QString jacarta = QString::fromUtf8(kJacartaTitle);
    const QString none = QString::fromUtf8(kNoDriversTitle);
    const QString rutokenText = QString::fromUtf8(kRutokenDescription);
    const QString jacartaText = QString::fromUtf8(kJacartaDescription);
    const QString noneText = QString::fromUtf8(kNoDriversDescription);
    const QSize third(172, 90);
    const QSize half(258, 90);

    auto* cryptoPro = new InstallKitWidget(QStringLiteral("Крипто ПРО CSP"), this);
    cryptoPro->setObjectName(QStringLiteral("cryptoProCell"));
    cryptoPro->AddOption(rutoken, third, rutokenText, 1, rutokenCard, false);
    cryptoPro->AddOption(jacarta, third, jacartaText, 2, jacartaCard, false);
    cryptoPro->AddOption(none, third, noneText, 0, std::nullopt, true);

    auto* vipnet = new InstallKitWidget(QStringLiteral("Vipnet CSP"), this);
    vipnet->setObjectName(QStringLiteral("vipnetCell"));
    vipnet->AddOption(rutoken, third, rutokenText, 8, rutokenCard, false);
    vipnet->AddOption(jacarta, third, jacartaText, 9, jacartaCard, false);
    vipnet->AddOption(none, third, noneText, 7, std::nullopt, true);

    auto* rutokenCell = new InstallKitWidget(QStringLiteral("Рутокен"), this);
    rutokenCell->setObjectName(QStringLiteral("rutokenCell"));
    rutokenCell->AddOption(rutoken, half, rutokenText, 3, rutokenCard, false);
    rutokenCell->AddOption(none, half, noneText, 4, std::nullopt, true);

    auto* jacartaCell = new InstallKitWidget(QStringLiteral("Jacarta"), this);
    jacartaCell->setObjectName(QStringLiteral("jacartaCell"));
    jacartaCell->AddOption(jacarta, half, jacartaText, 5, jacartaCard, false);
    jacartaCell->AddOption(none, half, noneText, 6, std::nullopt, true);

    cells.insert(CryptoProCell, cryptoPro);
    cells.insert(RutokenCell, rutokenCell);
    cells.insert(JacartaCell, jacartaCell);
    cells.insert(VipnetCell, vipnet);
    for (InstallKitWidget* cell : {cryptoPro, vipnet, rutokenCell, jacartaCell})
        cellsLayout->addWidget(cell);
    kitChoice->setObjectName(QStringLiteral("kitChoice"));
    kitChoice->setExclusive(true);
    for (InstallKitWidget* cell : cells)
        for (QAbstractButton* option : cell->OptionButtons())
            kitChoice->addButton(option);

    cryptoPro->Expand();
    selectedCell = CryptoProCell;
    MakeTabStop(kitChoice, kitChoice->checkedButton());
    connect(kitChoice, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            [this](QAbstractButton* option, bool checked) {
                if (checked)
                    MakeTabStop(kitChoice, option);
            });
    for (InstallKitWidget* cell : cells) {
        connect(cell, &InstallKitWidget::selectCellClick, this, &KitSelectionWidget::onSelectCellClicked);
        connect(cell, &InstallKitWidget::OptionChecked, this, &KitSelectionWidget::onSelectCellClicked);
    }
}

int KitSelectionWidget::SelectedKit() const
{
    return SelectedCell()->SelectedOptionKit();
}

InstallKitWidget* KitSelectionWidget::SelectedCell() const
{
    return cells.value(selectedCell);
}

void KitSelectionWidget::onSelectCellClicked()
{
    auto* sender = qobject_cast<InstallKitWidget*>(QObject::sender());
    if (!sender)
        return;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (it.value() == sender)
            selectedCell = it.key();
        else
            it.value()->Deselect();
    }
}

} // namespace Veridock::Branch
