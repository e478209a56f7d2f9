#include "branch/KitSelectionWidget.h"

#include "branch/ChoiceTabStop.h"
#include "branch/InstallKitWidget.h"

#include "core/KitCatalog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QVBoxLayout>

#include <optional>

namespace Veridock::Branch {

KitSelectionWidget::KitSelectionWidget(QWidget* parent)
    : QWidget(parent), cellsLayout(new QVBoxLayout(this)), kitChoice(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("kitSelection"));
    cellsLayout->setContentsMargins(0, 0, 0, 0);
    cellsLayout->setSpacing(0);
    cellsLayout->setAlignment(Qt::AlignTop);

    // One cell a provider, one tile a kit of it; the tiles share the cell's width.
    const QSize third(172, 90);
    const QSize half(258, 90);
    for (const Core::ProviderRow& provider : Core::KitCatalog::Providers()) {
        auto* cell = new InstallKitWidget(QString::fromUtf8(provider.title), this);
        cell->setObjectName(QString::fromLatin1(provider.objectName));
        const std::vector<const Core::KitRow*> kits = Core::KitCatalog::KitsOf(provider.provider);
        for (const Core::KitRow* kit : kits) {
            const Core::TokenDriversRow& drivers = Core::KitCatalog::DriversOf(kit->drivers);
            std::optional<QPixmap> card;
            if (*drivers.cardPicture)
                card = QPixmap(QString::fromLatin1(drivers.cardPicture));
            cell->AddOption(QString::fromUtf8(drivers.optionTitle), kits.size() > 2 ? third : half,
                            QString::fromUtf8(drivers.description), kit->code, card, !drivers.recommended);
        }
        cells.insert(cells.size(), cell);
        cellsLayout->addWidget(cell);
    }
    kitChoice->setObjectName(QStringLiteral("kitChoice"));
    kitChoice->setExclusive(true);
    for (InstallKitWidget* cell : cells)
        for (QAbstractButton* option : cell->OptionButtons())
            kitChoice->addButton(option);

    // The first provider is open, its first kit chosen.
    selectedCell = 0;
    cells.value(selectedCell)->Expand();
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
