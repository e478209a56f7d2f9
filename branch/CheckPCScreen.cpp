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

#include "core/KitCatalog.h"
#include "core/Log.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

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
    const Core::KitRow* row = Core::KitCatalog::Find(kit);
    if (!row)
        return QString();
    return QStringLiteral("Компьютер настроен для работы с ") +
           QString::fromUtf8(Core::KitCatalog::ProviderOf(row->provider).title) +
           QStringLiteral(".\nВы можете завершить настройку ПК.");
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

    redirectTimer = new QTimer(this);
    redirectTimer->setObjectName(QStringLiteral("redirectTimer"));
    redirectTimer->setSingleShot(true);
    // The page promises seven seconds; a coarse timer may fire up to 5% early.
    redirectTimer->setTimerType(Qt::PreciseTimer);
    redirectTimer->setInterval(RedirectDelay);
    connect(redirectTimer, &QTimer::timeout, this, [this] { Handle(PageEvent::RedirectDue); });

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
    ShowView(state);
    FollowReadingOrder();
}

CheckPCScreen::~CheckPCScreen() = default;

// The form's buttons exist before the selections and the summary that stand above them, so the
// tab order is laid down again as the page reads: kits, browsers, rows, summary, bottom row. A
// member of a choice that is not its Tab stop now may become it later: it takes its place too.
void CheckPCScreen::FollowReadingOrder()
{
    QList<QWidget*> order;
    for (QWidget* part :
         std::initializer_list<QWidget*>{kitSelection, browserSelection, statusList, summary, signCheck}) {
        if (!part)
            continue;
        for (QWidget* w = part->nextInFocusChain(); w != part && part->isAncestorOf(w); w = w->nextInFocusChain())
            if (w->focusPolicy() != Qt::NoFocus)
                order << w;
    }
    order << form->checkSign << form->openCheckPageButton << form->continueConfigureButton << form->stopConfigureButton
          << form->restartCheckingButton << form->finishConfigureButton << form->startConfigureButton
          << form->startCheckingButton;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void CheckPCScreen::Handle(PageEvent event, const PageReport& report)
{
    const std::optional<PageState> next = PageTable::Next(state, event);
    if (!next || !connector) {
        Core::Log(std::string(kContext) + ": " + PageTable::NameOf(event) + " dropped in " + PageTable::NameOf(state) +
                      (connector ? "" : " (no connector)"),
                  Core::LogLevel::Debug, true);
        return;
    }
    (this->*ActionOf(event, *next))(report);
    // A report that only changes what the page shows leaves the situation, its focus included, as it is.
    if (*next == state)
        return;
    Core::Log(std::string(kContext) + ": " + PageTable::NameOf(state) + " + " + PageTable::NameOf(event) + " -> " +
                  PageTable::NameOf(*next),
              Core::LogLevel::Debug, true);
    const PageState from = state;
    state = *next;
    ShowView(from);
}

CheckPCScreen::Action CheckPCScreen::ActionOf(PageEvent event, PageState to)
{
    using E = PageEvent;
    switch (event) {
    case E::StartCheckClicked:
        return &CheckPCScreen::StartCheck;
    case E::RestartClicked:
        return &CheckPCScreen::RestartCheck;
    case E::ChangeKitClicked:
        // During a set-up the package in progress ends first; Drained then brings the kit selection back.
        return to == PageState::ChangePending ? &CheckPCScreen::AwaitRunningPackage
                                              : &CheckPCScreen::ReturnToKitSelection;
    case E::Drained:
        return &CheckPCScreen::ReturnToKitSelection;
    case E::StartSetUpClicked:
    case E::AllPresent:
        return &CheckPCScreen::StartSetUp;
    case E::StopClicked:
        return &CheckPCScreen::StopSetUp;
    case E::ResumeClicked:
        return &CheckPCScreen::ResumeSetUp;
    case E::CheckSignClicked:
        return &CheckPCScreen::StartSignCheck;
    case E::OpenCheckPageClicked:
        return &CheckPCScreen::OpenCheckPageNow;
    case E::RedirectDue:
        return &CheckPCScreen::OpenCheckPage;
    case E::FinishClicked:
        return &CheckPCScreen::Finish;
    case E::ConfigurationReceived:
        return &CheckPCScreen::ShowPackages;
    case E::ConfigurationMissing:
        return &CheckPCScreen::ShowNoConfiguration;
    case E::SomeMissing:
        return &CheckPCScreen::ShowReady;
    case E::SetUpSucceeded:
    case E::SetUpFailed:
        return &CheckPCScreen::ShowOutcome;
    case E::Declined:
        return &CheckPCScreen::ShowDeclined;
    case E::PackageReported:
        return &CheckPCScreen::ShowPackageStatus;
    case E::RootCertsReported:
        return &CheckPCScreen::ShowRootCerts;
    case E::CertsFound:
        return &CheckPCScreen::ShowCerts;
    }
    return &CheckPCScreen::Finish;
}

void CheckPCScreen::ShowView(PageState from)
{
    if (const std::optional<PageView> view = PageTable::ViewOf(state)) {
        for (PageFrame frame :
             {PageFrame::Description, PageFrame::KitChoice, PageFrame::BrowserChoice, PageFrame::Column,
              PageFrame::Summary, PageFrame::StatusList, PageFrame::Messages, PageFrame::Certificates})
            findChild<QWidget*>(QString::fromLatin1(PageTable::ObjectNameOf(frame)))
                ->setVisible(PageTable::Shows(*view, frame));
        form->headerTitleLabel->setText(TitleOf(view->title));
        WalkSteps(PageTable::ViewOf(from).value_or(*view).step, view->step);
        if (view->info == PopupRule::Hidden)
            infoPopup->hide();
        if (view->warning == PopupRule::Hidden)
            warningPopup->hide();
    }
    ShowControls();
}

// The indicator counts steps; a way back starts it again from the first one.
void CheckPCScreen::WalkSteps(PageStep from, PageStep to)
{
    if (to < from) {
        emit FirstStepProgressBar();
        from = PageStep::Checking;
    }
    while (from < to) {
        from = static_cast<PageStep>(static_cast<int>(from) + 1);
        if (from == PageStep::SignCheck)
            emit ThirdStepProgressBar();
        emit NextStepProgressBar();
    }
}

QString CheckPCScreen::TitleOf(PageTitle title) const
{
    switch (title) {
    case PageTitle::SetUp:
        return QStringLiteral("Шаг 2/2: Настройка ПК");
    case PageTitle::SignCheck:
        return QStringLiteral("Шаг 3/3: Проверка ЭП");
    case PageTitle::Check:
        break;
    }
    return checkTitle;
}

void CheckPCScreen::ShowControls()
{
    const std::vector<PageControl>& shown = PageTable::ControlsOf(state);
    for (PageControl control : {PageControl::StartChecking, PageControl::Restart, PageControl::StartSetUp,
                                PageControl::Stop, PageControl::Resume, PageControl::CheckSign,
                                PageControl::OpenCheckPage, PageControl::Finish, PageControl::ChangeKit}) {
        QPushButton* button = ButtonOf(control);
        if (!button)
            continue; // the summary and its "Изменить" are made for each check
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
    for (PageControl control : PageTable::ControlsOf(state))
        if (control != PageControl::ChangeKit && control != PageControl::Finish)
            return ButtonOf(control);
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
    Handle(PageEvent::StartCheckClicked);
}

void CheckPCScreen::onStartRecheckingButtonClicked()
{
    Handle(PageEvent::RestartClicked);
}

void CheckPCScreen::onStartConfigureButtonClicked()
{
    Handle(PageEvent::StartSetUpClicked);
}

void CheckPCScreen::onStopConfigureButtonClicked()
{
    Handle(PageEvent::StopClicked);
}

void CheckPCScreen::onContinueConfigureButtonClicked()
{
    Handle(PageEvent::ResumeClicked);
}

void CheckPCScreen::onChangeKitButtonClicked()
{
    Handle(PageEvent::ChangeKitClicked);
}

void CheckPCScreen::onFinishButtonClicked()
{
    Handle(PageEvent::FinishClicked);
}

void CheckPCScreen::StartCheck(const PageReport&)
{
    statusList = new PkgStatusWidget(form->pkgStatusFrame);
    statusList->setObjectName(QStringLiteral("pkgStatusList"));
    statusList->AddRow(QString::fromUtf8(PageTexts::kConnectionRow));
    form->pkgStatusWidgetLayout->addWidget(statusList);
    statusList->show();
    names.clear();
    BuildSummary();
    statusList->SetRowState(QString::fromUtf8(PageTexts::kConnectionRow), RowState::Checking, 0);
    connector->DownloadCfg();
}

// The run on screen is left for good: its later reports would belong to rows that are gone, and
// a question it has open is answered "no".
void CheckPCScreen::RestartCheck(const PageReport& report)
{
    connector->AbandonRun();
    delete statusList;
    delete summary;
    StartCheck(report);
}

void CheckPCScreen::BuildSummary()
{
    summary = new MiniInstallKitWidget(form->miniInstallKitFrame);
    form->miniInstallKitFrameLayout->addWidget(summary);
    InstallKitWidget* cell = kitSelection->SelectedCell();
    summary->SetProvider(cell->CreateTitleLabel());
    if (Core::KitCatalog::HasTokenDrivers(kitSelection->SelectedKit())) {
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

void CheckPCScreen::StartSetUp(const PageReport&)
{
    ShowInfo(PageTexts::SettingUp());
    StartConfigure();
}

// Also where the check found everything: it still has to be configured and the roots put in the store.
void CheckPCScreen::StartConfigure()
{
    progress.BeginSetUp();
    for (const QString& name : names)
        statusList->SetRowState(name, RowState::Waiting, 0);
    const QString rootCerts = QString::fromUtf8(PageTexts::kRootCertsRow);
    statusList->AddRow(rootCerts);
    statusList->SetRowState(rootCerts, RowState::Waiting, 0);
    FollowReadingOrder();
    // The packages first, then the root certificates; the run's end waits for both.
    connector->InstallAndConfigure();
}

void CheckPCScreen::StopSetUp(const PageReport&)
{
    ShowWarning(QStringLiteral("Настройка ПК будет остановлена после выполнения текущей операции"));
    connector->Pause(true);
}

void CheckPCScreen::ResumeSetUp(const PageReport&)
{
    connector->Pause(false);
}

void CheckPCScreen::AwaitRunningPackage(const PageReport&)
{
    ShowWarning(QStringLiteral("После завершения текущей операции вы сможете выбрать новый\nкриптопровайдер"));
    connector->Stop();
}

void CheckPCScreen::Finish(const PageReport&)
{
    QCoreApplication::quit();
}

void CheckPCScreen::ReturnToKitSelection(const PageReport&)
{
    connector->AbandonRun();
    // The summary holds the button whose click may have brought us here.
    statusList->deleteLater();
    statusList = nullptr;
    summary->deleteLater();
    summary = nullptr;
}

} // namespace Veridock::Branch
