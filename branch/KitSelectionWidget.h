#pragma once

#include <QMap>
#include <QPixmap>
#include <QWidget>

class QButtonGroup;
class QVBoxLayout;

namespace Veridock::Branch {

class InstallKitWidget;

// One cell a provider of the kit catalog; exactly one is selected, and its chosen option is the kit code.
// The cells are named "cryptoProCell", "vipnetCell", "rutokenCell" and "jacartaCell". The options of
// all cells are one choice ("kitChoice"): checking one unchecks the one before, in any cell, and
// makes its cell the selected one.
class KitSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KitSelectionWidget(QWidget* parent = nullptr);

    int SelectedKit() const;
    InstallKitWidget* SelectedCell() const;

public slots:
    void onSelectCellClicked();

private:
    QMap<int, InstallKitWidget*> cells;
    int selectedCell = 0;
    QVBoxLayout* cellsLayout;
    QButtonGroup* kitChoice;
};

} // namespace Veridock::Branch
