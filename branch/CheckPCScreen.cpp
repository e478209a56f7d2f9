#include "branch/CheckPCScreen.h"

#include "branch/BrowserSelectionWidget.h"
#include "branch/CheckPCScreenForm.h"
#include "branch/CheckPCScreenTexts.h"
#include "branch/InstallKitWidget.h"
#include "branch/KitSelectionWidget.h"
#include "branch/MiniInstallKitWidget.h"
#include "branch/PkgStatusWidget.h"
#include "branch/SignCheckWidget.h"
#include "qdependent/CoreConnector.h"
#include "qdependent/Style.h"

#include "core/Log.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Veridock::Branch {

namespace {

const char* const kContext = "Veridock::Branch::CheckPCScreen";
const char* const kInfoStyle = "background-color: #E5EEFF;border-radius: 3px;padding: 12px 16px 12px 16px;"
                               "font-size: 14px;font-weight: 400;";
const char* const kWarningStyle = "background-color: #FEF3E6;border-radius: 3px;padding: 12px 16px 12px 16px;"
                                  "font-size: 14px;font-weight: 400;";

QLabel* MakePopup(QWidget* parent, const char* name, const char* style)
{
    auto* popup = new QLabel(parent);
    popup->setObjectName(QString::fromLatin1(name));
    popup->setStyleSheet(QString::fromLatin1(style));
    // As wide as the page's body (523 px); the texts wrap inside the padding.
    popup->setFixedWidth(523);
    // The texts carry their own line breaks; longer ones must not run out of the box.
    popup->setWordWrap(true);
    return popup;
}

} // namespace

namespace PageTexts {

QString Configured(int kit)
{
    const char* provider = nullptr;
    switch (kit) {
    case 0:
    case 1:
    case 2:
        provider = "Крипто ПРО CSP";
        break;
    case 7:
    case 8:
    case 9:
        provider = "Vipnet CSP";
        break;
    case 5:
    case 6:
        provider = "Jacarta";
        break;
    case 3:
    case 4:
        provider = "Рутокен";
        break;
    default:
        return QString();
    }
    return QStringLiteral("Компьютер настроен для работы с ") + QString::fromUtf8(provider) +
           QStringLiteral(".\nВы можете завершить настройку ПК.");
}

bool HasTokenDrivers(int kit)
{
    return kit != 0 && kit != 4 && kit != 6 && kit != 7;
}

} // namespace PageTexts

CheckPCScreen::CheckPCScreen(QWidget* parent, Core::Services::Maker<Core::WebBrowser> browsers)
    : QWidget(parent), form(std::make_unique<Ui::CheckPCScreen>())
{
    form->setupUi(this);
    checkTitle = form->headerTitleLabel->text();
    using QDependent::ApplyButtonStyle;
    ApplyButtonStyle(form->checkSign, QDependent::SecondaryButton);
    ApplyButtonStyle(form->openCheckPageButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->continueConfigureButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->stopConfigureButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->restartCheckingButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->finishConfigureButton, QDependent::PrimaryButton);
    ApplyButtonStyle(form->startConfigureButton, QDependent::PrimaryButton);
    ApplyButtonStyle(form->startCheckingButton, QDependent::PrimaryButton);
    // Enter presses the focused button, as Space does.
    for (QPushButton* button : {form->checkSign, form->openCheckPageButton, form->continueConfigureButton,
                                form->stopConfigureButton, form->restartCheckingButton, form->finishConfigureButton,
                                form->startConfigureButton, form->startCheckingButton})
        button->setAutoDefault(true);

    browserSelection = new BrowserSelectionWidget(form->browserSelectionFrame, std::move(browsers));
    form->browserSelectionFrameLayout->addWidget(browserSelection);
    kitSelection = new KitSelectionWidget(form->installKitSelectionFrame);
    form->installKitSelectionFrameLayout->addWidget(kitSelection);
    QDependent::ApplyShadow(form->installKitSelectionFrame);

    infoPopup = MakePopup(form->messagePopupFrame, "infoPopup", kInfoStyle);
    warningPopup = MakePopup(form->messagePopupFrame, "warningPopup", kWarningStyle);
    form->messagePopupFrameLayout->addWidget(infoPopup);
    form->messagePopupFrameLayout->addWidget(warningPopup);
    infoPopup->hide();
    warningPopup->hide();

    form->rightFrame->hide();
    form->pkgStatusFrame->hide();
    form->messagePopupFrame->hide();

    redirectTimer = new QTimer(this);
    redirectTimer->setObjectName(QStringLiteral("redirectTimer"));
    redirectTimer->setSingleShot(true);
    // The page promises seven seconds; a coarse timer may fire up to 5% early.
    redirectTimer->setTimerType(Qt::PreciseTimer);
    redirectTimer->setInterval(RedirectDelay);
    connect(redirectTimer, &QTimer::timeout, this, &CheckPCScreen::OpenCheckPage);

    connect(form->checkSign, &QPushButton::clicked, this, &CheckPCScreen::onCheckSignButtonClicked);
    connect(form->openCheckPageButton, &QPushButton::clicked, this, &CheckPCScreen::onOpenCheckPageButtonClicked);
    connect(form->continueConfigureButton, &QPushButton::clicked, this,
            &CheckPCScreen::onContinueConfigureButtonClicked);
    connect(form->stopConfigureButton, &QPushButton::clicked, this, &CheckPCScreen::onStopConfigureButtonClicked);
    connect(form->restartCheckingButton, &QPushButton::clicked, this, &CheckPCScreen::onStartRecheckingButtonClicked);
    connect(form->finishConfigureButton, &QPushButton::clicked, this, &CheckPCScreen::onFinishButtonClicked);
    connect(form->startConfigureButton, &QPushButton::clicked, this, &CheckPCScreen::onStartConfigureButtonClicked);
    connect(form->startCheckingButton, &QPushButton::clicked, this, &CheckPCScreen::onStartCheckingButtonClicked);
    connect(this, &CheckPCScreen::HideWarningPopup, this, [this] { warningPopup->hide(); });
    ShowControls();
    FollowReadingOrder();
}

CheckPCScreen::~CheckPCScreen() = default;

// The form's buttons exist before the selections and the summary that stand above them, so the
// tab order is laid down again as the page reads: kits, browsers, rows, summary, bottom row.
void CheckPCScreen::FollowReadingOrder()
{
    QList<QWidget*> order;
    for (QWidget* part :
         std::initializer_list<QWidget*>{kitSelection, browserSelection, statusList, summary, signCheck}) {
        if (!part)
            continue;
        for (QWidget* w = part->nextInFocusChain(); w != part && part->isAncestorOf(w); w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                order << w;
    }
    order << form->checkSign << form->openCheckPageButton << form->continueConfigureButton << form->stopConfigureButton
          << form->restartCheckingButton << form->finishConfigureButton << form->startConfigureButton
          << form->startCheckingButton;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

bool CheckPCScreen::Takes(PageEvent event) const
{
    return PageTable::Next(state, event).has_value();
}

void CheckPCScreen::Go(PageEvent event)
{
    const std::optional<PageState> next = PageTable::Next(state, event);
    if (!next) {
        Core::Log(std::string(kContext) + ": " + PageTable::NameOf(event) + " dropped in " + PageTable::NameOf(state),
                  Core::LogLevel::Debug, true);
        return;
    }
    Core::Log(std::string(kContext) + ": " + PageTable::NameOf(state) + " + " + PageTable::NameOf(event) + " -> " +
                  PageTable::NameOf(*next),
              Core::LogLevel::Debug, true);
    state = *next;
    ShowControls();
}

void CheckPCScreen::ShowControls()
{
    const std::vector<PageControl>& shown = PageTable::ControlsOf(state);
    for (PageControl control : {PageControl::StartChecking, PageControl::Restart, PageControl::StartSetUp,
                                PageControl::Stop, PageControl::Resume, PageControl::CheckSign,
                                PageControl::OpenCheckPage, PageControl::Finish, PageControl::ChangeKit}) {
        QPushButton* button = ButtonOf(control);
        if (!button)
            continue; // the summary and its "Изменить" exist only during a check
        const bool visible = std::find(shown.begin(), shown.end(), control) != shown.end();
        button->setVisible(visible);
        button->setEnabled(visible);
    }
    // Keyboard and screen-reader users land where the page goes on, not on a control that ends
    // or discards; while nothing can be pressed, the title tells where they are.
    if (QWidget* main = MainControl())
        main->setFocus(Qt::OtherFocusReason);
    else if (isVisible())
        form->headerTitleLabel->setFocus(Qt::OtherFocusReason);
}

QPushButton* CheckPCScreen::ButtonOf(PageControl control) const
{
    const QString name = QString::fromLatin1(PageTable::ObjectNameOf(control));
    // A summary on its way out may still be a child; only the current one counts.
    if (control == PageControl::ChangeKit)
        return summary ? summary->findChild<QPushButton*>(name) : nullptr;
    return findChild<QPushButton*>(name);
}

QWidget* CheckPCScreen::MainControl() const
{
    for (PageControl control : PageTable::ControlsOf(state)) {
        if (control == PageControl::ChangeKit || control == PageControl::Finish)
            continue;
        QPushButton* button = ButtonOf(control);
        if (button && button->isVisibleTo(const_cast<CheckPCScreen*>(this)))
            return button;
    }
    return nullptr;
}

void CheckPCScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* main = qobject_cast<QPushButton*>(MainControl())) {
            main->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void CheckPCScreen::SetConnector(const std::shared_ptr<QDependent::CoreConnector>& newConnector)
{
    if (newConnector == connector)
        return;
    if (connector)
        disconnect(connector.get(), nullptr, this, nullptr);
    connector = newConnector;
    if (!connector)
        return;
    using QDependent::CoreConnector;
    connect(connector.get(), &CoreConnector::CfgDownloaded, this, &CheckPCScreen::onCfgDownloaded);
    connect(connector.get(), &CoreConnector::PkgStatusUpdated, this, &CheckPCScreen::onPkgStatusUpdated);
    connect(connector.get(), &CoreConnector::PkgsChecked, this, &CheckPCScreen::onPkgsChecked);
    connect(connector.get(), &CoreConnector::PkgsConfigured, this, &CheckPCScreen::onPkgsConfigured);
    connect(connector.get(), &CoreConnector::RootCertsInstalled, this, &CheckPCScreen::OnRootCertsInstalled);
    connect(connector.get(), &CoreConnector::CertsFound, this, &CheckPCScreen::onCertsFound);
    connect(connector.get(), &CoreConnector::RunDeclined, this, &CheckPCScreen::OnRunDeclined);
    connect(connector.get(), &CoreConnector::Drained, this, &CheckPCScreen::OnDrained);
}

namespace {

// A status or completion message is announced, not only drawn: a screen reader hears it wherever
// the user's focus is.
void ShowAndAnnounce(QLabel* popup, const QString& text)
{
    popup->setText(text);
    popup->setAccessibleName(text);
    popup->show();
    QAccessibleEvent alert(popup, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace

void CheckPCScreen::ShowInfo(const QString& text)
{
    ShowAndAnnounce(infoPopup, text);
}

void CheckPCScreen::ShowWarning(const QString& text)
{
    ShowAndAnnounce(warningPopup, text);
}

void CheckPCScreen::onStartCheckingButtonClicked()
{
    if (!Takes(PageEvent::StartCheckClicked))
        return;
    form->rightFrame->show();
    StartCheck();
    Go(PageEvent::StartCheckClicked);
}

void CheckPCScreen::onStartRecheckingButtonClicked()
{
    if (!Takes(PageEvent::RestartClicked))
        return;
    DropCheck();
    StartCheck();
    Go(PageEvent::RestartClicked);
}

// The run on screen is left for good: its later reports would belong to rows that are gone, and
// a question it has open is answered "no".
void CheckPCScreen::DropCheck()
{
    if (connector)
        connector->AbandonRun();
    infoPopup->hide();
    warningPopup->hide();
    DropSignCheck();
    delete statusList;
    statusList = nullptr;
    delete summary;
    summary = nullptr;
}

void CheckPCScreen::StartCheck()
{
    statusList = new PkgStatusWidget(form->pkgStatusFrame);
    statusList->setObjectName(QStringLiteral("pkgStatusList"));
    statusList->AddRow(QString::fromUtf8(PageTexts::kConnectionRow));
    form->pkgStatusWidgetLayout->addWidget(statusList);
    statusList->show();
    form->headerDescriptionLabel->hide();
    form->installKitSelectionFrame->hide();
    form->browserSelectionFrame->hide();
    form->miniInstallKitFrame->show();
    form->pkgStatusFrame->show();
    form->messagePopupFrame->show();
    // A new check is the first step again, whatever an earlier run had reached.
    form->headerTitleLabel->setText(checkTitle);
    emit FirstStepProgressBar();
    names.clear();
    BuildSummary();
    statusList->SetRowState(QString::fromUtf8(PageTexts::kConnectionRow), RowState::Checking, 0);
    if (connector)
        connector->DownloadCfg();
}

void CheckPCScreen::BuildSummary()
{
    summary = new MiniInstallKitWidget(form->miniInstallKitFrame);
    form->miniInstallKitFrameLayout->addWidget(summary);
    InstallKitWidget* cell = kitSelection->SelectedCell();
    summary->SetProvider(cell->CreateTitleLabel());
    if (PageTexts::HasTokenDrivers(kitSelection->SelectedKit())) {
        auto* driversLabel = new QLabel(cell->SelectedOptionText());
        driversLabel->setObjectName(QStringLiteral("tokenDriversLabel"));
        summary->SetTokenDrivers(cell->CreateSelectedOptionIcon(), driversLabel);
    }
    summary->SetBrowser(browserSelection->CreateSelectedIconLabel(), browserSelection->CreateSelectedNameLabel());
    connect(summary, &MiniInstallKitWidget::ChangeKitButtonClicked, this, &CheckPCScreen::onChangeKitButtonClicked);
    // Shown now, not when the layout gets round to it: its "Изменить" is a control of the
    // situation the click leads to, and focus may go to it.
    summary->show();
    FollowReadingOrder();
}

void CheckPCScreen::onStartConfigureButtonClicked()
{
    if (!Takes(PageEvent::StartSetUpClicked))
        return;
    ShowInfo(PageTexts::SettingUp());
    emit NextStepProgressBar();
    StartConfigure();
    Go(PageEvent::StartSetUpClicked);
}

void CheckPCScreen::StartConfigure()
{
    if (!statusList)
        return;
    form->headerTitleLabel->setText(QStringLiteral("Шаг 2/2: Настройка ПК"));
    progress.BeginSetUp();
    for (const QString& name : names)
        statusList->SetRowState(name, RowState::Waiting, 0);
    const QString rootCerts = QString::fromUtf8(PageTexts::kRootCertsRow);
    statusList->AddRow(rootCerts);
    statusList->SetRowState(rootCerts, RowState::Waiting, 0);
    FollowReadingOrder();
    // The packages first, then the root certificates; the run's end waits for both.
    if (connector)
        connector->InstallAndConfigure();
}

void CheckPCScreen::onStopConfigureButtonClicked()
{
    if (!Takes(PageEvent::StopClicked))
        return;
    ShowWarning(QStringLiteral("Настройка ПК будет остановлена после выполнения текущей операции"));
    if (connector)
        connector->Pause(true);
    Go(PageEvent::StopClicked);
}

void CheckPCScreen::onContinueConfigureButtonClicked()
{
    if (!Takes(PageEvent::ResumeClicked))
        return;
    if (connector)
        connector->Pause(false);
    Go(PageEvent::ResumeClicked);
}

void CheckPCScreen::onChangeKitButtonClicked()
{
    if (!Takes(PageEvent::ChangeKitClicked))
        return;
    if (state == PageState::SettingUp || state == PageState::SetUpStopped) {
        // The package in progress ends first; Drained then brings the kit selection back.
        ShowWarning(QStringLiteral("После завершения текущей операции вы сможете выбрать новый\nкриптопровайдер"));
        Go(PageEvent::ChangeKitClicked);
        if (connector)
            connector->Stop();
        return;
    }
    ReturnToKitSelection();
    Go(PageEvent::ChangeKitClicked);
}

void CheckPCScreen::onFinishButtonClicked()
{
    if (!Takes(PageEvent::FinishClicked))
        return;
    Go(PageEvent::FinishClicked);
    QCoreApplication::quit();
}

void CheckPCScreen::ReturnToKitSelection()
{
    emit FirstStepProgressBar();
    form->headerTitleLabel->setText(checkTitle);
    form->headerDescriptionLabel->show();
    form->installKitSelectionFrame->show();
    form->browserSelectionFrame->show();
    form->pkgStatusFrame->hide();
    infoPopup->hide();
    warningPopup->hide();
    form->messagePopupFrame->hide();
    form->rightFrame->hide();
    DropSignCheck();
    if (connector)
        connector->AbandonRun();
    // The summary holds the button whose click may have brought us here.
    if (statusList)
        statusList->deleteLater();
    statusList = nullptr;
    if (summary)
        summary->deleteLater();
    summary = nullptr;
}

} // namespace Veridock::Branch
