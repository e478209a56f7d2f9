#include "branch/BrowserSelectionWidget.h"

#include "branch/ChoiceTabStop.h"
#include "qdependent/Style.h"

#include "core/BrowserCatalog.h"
#include "core/GlobalSettings.h"
#include "core/WebBrowser.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace Veridock::Branch {

namespace {

using Core::WebBrowserType;

const char* const kBarStyle = ".QFrame {background-color: #FAFBFC;border-radius: 3px;border-style: solid;"
                              "border-width: 1px;border-color: #DDE2E8;}";
const char* const kButtonStyle =
    "QPushButton {border-left: none;border-right: 1px solid #DDE2E8;border-bottom: none;border-top: none;"
    "background: #FAFBFC;}QLabel {font-family: 'Dorvane Group UI';font-style: normal;font-weight: 400;"
    "font-size: 14px;color: #22242B;}";
const char* const kSelectedButtonStyle =
    "QPushButton {border: 2px solid #0A7CFF;border-radius: 3px;background: #FAFBFC;}QLabel {font-family: "
    "'Dorvane Group UI';font-style: normal;font-weight: 400;font-size: 14px;color: #0062FF;}";
// Keyboard focus must stay visible on buttons whose style sheets draw their own borders.
// Dark and dotted: the keyboard's place must not look like the blue frame of the chosen browser.
const char* const kFocusStyle = "QPushButton:focus {border: 2px dotted #020F1A;}";
const char* const kNameStyle = "font-family: Ubuntu;font-size: 12px;font-weight: 400;color: #072D57";

// The browser's row when the wizard offers it, nothing otherwise.
const Core::BrowserRow* LookOf(WebBrowserType type)
{
    const Core::BrowserRow* row = Core::BrowserCatalog::Find(type);
    return row && Core::BrowserCatalog::Offered(*row) ? row : nullptr;
}

QPixmap IconOf(const Core::BrowserRow& look)
{
    return QPixmap(QString::fromLatin1(look.icon)).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString Styled(const char* style)
{
    return QString::fromLatin1(style) + QString::fromLatin1(kFocusStyle);
}

} // namespace

BrowserSelectionWidget::BrowserSelectionWidget(QWidget* parent, Core::Services::Maker<Core::WebBrowser> browsers)
    : QWidget(parent), browsers(std::move(browsers)), widgetLayout(new QVBoxLayout(this)), bar(new QFrame(this)),
      barLayout(new QHBoxLayout(bar)), browserChoice(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("browserSelection"));
    widgetLayout->setContentsMargins(0, 0, 0, 0);
    widgetLayout->setSpacing(0);
    widgetLayout->setAlignment(Qt::AlignTop);
    bar->setObjectName(QStringLiteral("browserBar"));
    bar->setFixedSize(516, 72);
    bar->setStyleSheet(QString::fromLatin1(kBarStyle));
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->setAlignment(Qt::AlignLeft);
    widgetLayout->addWidget(bar);
    QDependent::ApplyShadow(this);
    browserChoice->setObjectName(QStringLiteral("browserChoice"));
    browserChoice->setExclusive(true);

    std::unique_ptr<Core::WebBrowser> platform = Core::Services::Make(this->browsers);
    if (platform) {
        for (WebBrowserType type : platform->Installed()) {
            if (LookOf(type))
                buttons.emplace_back(type, BuildButton(type));
        }
    }
    if (buttons.empty()) {
        // An empty bar would look like a fault; the check goes on without a browser.
        auto* none = new QLabel(QStringLiteral("Поддерживаемый браузер не найден"), bar);
        none->setObjectName(QStringLiteral("noBrowserLabel"));
        none->setStyleSheet(QString::fromLatin1(kNameStyle));
        barLayout->addWidget(none, 0, Qt::AlignCenter);
        return;
    }
    // Only start-up has filled the process-wide browser at this point, and it filled it with the
    // system's default browser, so that browser's type is the one to preselect.
    if (const std::shared_ptr<Core::WebBrowser>& current = Core::GlobalSettings::Instance().defaultBrowser()) {
        const WebBrowserType type = current->Default();
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i].first == type) {
                selected = static_cast<int>(i);
                buttons[i].second->setStyleSheet(Styled(kSelectedButtonStyle));
                buttons[i].second->setChecked(true);
                break;
            }
        }
    }
    if (selected >= 0)
        MakeTabStop(browserChoice, buttons[static_cast<size_t>(selected)].second);
    for (size_t i = 0; i < buttons.size(); ++i) {
        barLayout->addWidget(buttons[i].second, 0, Qt::AlignLeft);
        // The choice follows the checked state, whoever changed it: a click, a key or an assistive
        // technology's toggle action, which emits no click.
        connect(buttons[i].second, &QAbstractButton::toggled, this, [this, i](bool checked) {
            if (checked)
                OnBrowserChecked(i);
        });
    }
}

QPushButton* BrowserSelectionWidget::BuildButton(WebBrowserType type)
{
    const Core::BrowserRow& look = *LookOf(type);
    auto* button = new QPushButton(bar);
    button->setObjectName(QStringLiteral("browser%1").arg(static_cast<int>(type)));
    button->setFixedSize(103, 70);
    button->setStyleSheet(Styled(kButtonStyle));
    button->setAccessibleName(QString::fromUtf8(look.text));
    // The chosen browser is exposed as checked, not only drawn with a frame, and the buttons as a
    // choice of radio buttons.
    button->setCheckable(true);
    button->setAutoExclusive(true);
    browserChoice->addButton(button);
    auto* buttonLayout = new QVBoxLayout(button);
    buttonLayout->setContentsMargins(1, 12, 1, 1);
    buttonLayout->setSpacing(12);
    auto* icon = new QLabel(button);
    icon->setObjectName(QStringLiteral("browserIcon"));
    icon->setFixedSize(24, 24);
    icon->setPixmap(IconOf(look));
    icon->setStyleSheet(QString());
    auto* name = new QLabel(QString::fromUtf8(look.text), button);
    name->setObjectName(QStringLiteral("browserName"));
    name->setStyleSheet(QString::fromLatin1(kNameStyle));
    buttonLayout->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    buttonLayout->addWidget(name, 0, Qt::AlignHCenter | Qt::AlignTop);
    return button;
}

void BrowserSelectionWidget::OnBrowserChecked(size_t index)
{
    std::unique_ptr<Core::WebBrowser> browser = Core::Services::Make(browsers);
    if (!browser || !browser->Init(static_cast<int>(buttons[index].first))) {
        RestoreChoice(index);
        return;
    }
    Core::GlobalSettings::Instance().defaultBrowser() = std::move(browser);
    if (selected >= 0)
        buttons[static_cast<size_t>(selected)].second->setStyleSheet(Styled(kButtonStyle));
    selected = static_cast<int>(index);
    buttons[index].second->setStyleSheet(Styled(kSelectedButtonStyle));
    MakeTabStop(browserChoice, buttons[index].second);
}

// A browser that cannot be used is not chosen: the choice shown stays the old one.
void BrowserSelectionWidget::RestoreChoice(size_t refused)
{
    if (selected >= 0) {
        // Checked back without asking the platform again.
        QAbstractButton* previous = buttons[static_cast<size_t>(selected)].second;
        const QSignalBlocker quiet(previous);
        previous->setChecked(true);
        MakeTabStop(browserChoice, previous);
        return;
    }
    // Nothing was chosen before; an exclusive choice keeps its checked button unless told otherwise.
    browserChoice->setExclusive(false);
    buttons[refused].second->setChecked(false);
    browserChoice->setExclusive(true);
}

WebBrowserType BrowserSelectionWidget::SelectedType() const
{
    return selected < 0 ? WebBrowserType::None : buttons[static_cast<size_t>(selected)].first;
}

QString BrowserSelectionWidget::SelectedName() const
{
    const Core::BrowserRow* look = LookOf(SelectedType());
    return look ? QString::fromUtf8(look->text) : QString();
}

QLabel* BrowserSelectionWidget::CreateSelectedIconLabel() const
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("browserIconLabel"));
    label->setFixedSize(24, 24);
    if (const Core::BrowserRow* look = LookOf(SelectedType()))
        label->setPixmap(IconOf(*look));
    else
        label->hide();
    return label;
}

QLabel* BrowserSelectionWidget::CreateSelectedNameLabel() const
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("browserNameLabel"));
    if (const Core::BrowserRow* look = LookOf(SelectedType()))
        label->setText(QString::fromUtf8(look->text));
    else if (buttons.empty())
        label->setText(QStringLiteral("Браузер не найден"));
    else
        label->setText(QStringLiteral("Браузер не выбран"));
    return label;
}

} // namespace Veridock::Branch
