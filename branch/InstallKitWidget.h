#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Veridock::Branch {

// One crypto-provider cell of the kit selection: a header with the provider's name and a row of
// token-driver options, each standing for one kit code. The header is "header_", its expand button
// "expandButton_", the row "optionsFrame_" and the option buttons "option<kit code>".
//
// The options are radio buttons: checking one, by a click, a key or an assistive technology's
// action, chooses it (OptionChecked). Alone they are one choice among themselves; the kit
// selection makes the options of all its cells one choice.
class InstallKitWidget : public QWidget
{
    Q_OBJECT
public:
    explicit InstallKitWidget(const QString& title, QWidget* parent = nullptr);

    void AddOption(const QString& title, const QSize& size, const QString& description, int kitCode,
                   const std::optional<QPixmap>& cardPicture, bool notRecommended);
    // Selects the cell: the first option when none was chosen yet, and the options row shown.
    void Expand();
    // The selection stays the cell's own, drawn as not chosen; the options row collapses.
    void Deselect();

    // In the order added.
    std::vector<QAbstractButton*> OptionButtons() const;

    // -1 while no option was ever selected.
    int SelectedOptionKit() const;
    QString SelectedOptionText() const;
    bool IsExpanded() const { return expanded; }

    QLabel* CreateTitleLabel() const;
    QLabel* CreateSelectedOptionIcon() const;

signals:
    void selectCellClick();
    // One of the cell's options was checked: the cell is the chosen one.
    void OptionChecked();

public slots:
    void onExpandButtonClicked();

protected:
    // A tile reached by the keyboard shows its "i" explanation, which the mouse gets by hovering.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Option
    {
        int kitCode = 0;
        QPushButton* button = nullptr;
        QVBoxLayout* buttonLayout = nullptr;
        QFrame* innerFrame = nullptr;
        QVBoxLayout* innerLayout = nullptr;
        QLabel* cardLabel = nullptr;
        QLabel* titleLabel = nullptr;
        QLabel* badgeLabel = nullptr;
        QPixmap cardPicture;
    };

    void ShowOptions();
    void Collapse();
    void OnOptionChecked(int index);
    void SetExpandIcon();

    QVBoxLayout* cellLayout;
    QFrame* optionsRow;
    QHBoxLayout* optionsLayout;
    QPushButton* header;
    QLabel* titleLabel;
    QPushButton* expandButton;
    std::vector<Option> options;
    bool expanded = false;
    int selected = -1;
};

} // namespace Veridock::Branch
