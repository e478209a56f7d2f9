#pragma once

#include "core/CoreTypes.h"
#include "core/Services.h"

#include <QWidget>

#include <utility>
#include <vector>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Veridock::Branch {

// One button per installed browser the wizard supports ("browser<type>"); checking one, by a click, a
// key or an assistive technology's action, makes that browser the process-wide one. The buttons are
// one choice ("browserChoice") of radio buttons. Without a supported browser the bar stays empty and
// nothing is selected.
class BrowserSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    // browsers makes the platform's browser objects (none: no browser is found).
    explicit BrowserSelectionWidget(QWidget* parent = nullptr, Core::Services::Maker<Core::WebBrowser> browsers = {});

    // The selected browser's icon; hidden when no browser is selected.
    QLabel* CreateSelectedIconLabel() const;
    // The selected browser's name, or what the summary says when none is.
    QLabel* CreateSelectedNameLabel() const;
    // WebBrowserType::None while nothing is selected.
    Core::WebBrowserType SelectedType() const;
    // The display name of the selected browser; empty when none is selected.
    QString SelectedName() const;
    int ButtonCount() const { return static_cast<int>(buttons.size()); }

private:
    using Pair = std::pair<Core::WebBrowserType, QPushButton*>;

    QPushButton* BuildButton(Core::WebBrowserType type);
    void OnBrowserChecked(size_t index);
    // Gives the check back to the selected button, or to none.
    void RestoreChoice(size_t refused);

    const Core::Services::Maker<Core::WebBrowser> browsers;
    QVBoxLayout* widgetLayout;
    QFrame* bar;
    QHBoxLayout* barLayout;
    std::vector<Pair> buttons;
    QButtonGroup* browserChoice;
    int selected = -1;
};

} // namespace Veridock::Branch
