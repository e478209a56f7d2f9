#include "branch/CheckPCScreen.h"

#include "branch/BrowserSelectionWidget.h"
#include "branch/CheckPCScreenForm.h"
#include "branch/InstallKitWidget.h"
#include "branch/KitSelectionWidget.h"
#include "branch/MiniInstallKitWidget.h"
#include "branch/PkgStatusWidget.h"
#include "branch/SignCheckWidget.h"
#include "qdependent/CoreConnector.h"
#include "qdependent/SignCheckPage.h"
#include "qdependent/Style.h"

#include "core/Configuration.h"
#include "core/Log.h"
#include "core/Package.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Veridock::Branch {

namespace {

using Core::Status;

const char* const kConnectionRow = "Соединение с интернетом";
const std::string kSignCheckContext = "Veridock::Branch::CheckPCScreen::SignCheck";
const char* const kRootCertsRow = "Корневые сертификаты";
const char* const kInfoStyle = "background-color: #E5EEFF;border-radius: 3px;padding: 12px 16px 12px 16px;"
                               "font-size: 14px;font-weight: 400;";
const char* const kWarningStyle = "background-color: #FEF3E6;border-radius: 3px;padding: 12px 16px 12px 16px;"
                                  "font-size: 14px;font-weight: 400;";

QString ConfiguredText(int kit)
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

QLabel* MakePopup(QWidget* parent, const char* name, const char* style)
{
    auto* popup = new QLabel(parent);
    popup->setObjectName(QString::fromLatin1(name));
    popup->setStyleSheet(QString::fromLatin1(style));
    popup->setFixedWidth(550);
    // The texts carry their own line breaks; longer ones must not run out of the box.
    popup->setWordWrap(true);
    return popup;
}

} // namespace

CheckPCScreen::CheckPCScreen(QWidget* parent) : QWidget(parent), form(std::make_unique<Ui::CheckPCScreen>())
{
    form->setupUi(this);
    using QDependent::ApplyButtonStyle;
    ApplyButtonStyle(form->checkSign, QDependent::SecondaryButton);
    ApplyButtonStyle(form->openCheckPageButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->continueConfigureButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->stopConfigureButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->restartCheckingButton, QDependent::SecondaryButton);
    ApplyButtonStyle(form->finishConfigureButton, QDependent::PrimaryButton);
    ApplyButtonStyle(form->startConfigureButton, QDependent::PrimaryButton);
    ApplyButtonStyle(form->startCheckingButton, QDependent::PrimaryButton);

    browserSelection = new BrowserSelectionWidget(form->browserSelectionFrame);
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
    for (QPushButton* button :
         {form->checkSign, form->openCheckPageButton, form->continueConfigureButton, form->stopConfigureButton,
          form->restartCheckingButton, form->finishConfigureButton, form->startConfigureButton})
        button->hide();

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
    connect(form->finishConfigureButton, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    connect(form->startConfigureButton, &QPushButton::clicked, this, &CheckPCScreen::onStartConfigureButtonClicked);
    connect(form->startCheckingButton, &QPushButton::clicked, this, &CheckPCScreen::onStartCheckingButtonClicked);
    connect(this, &CheckPCScreen::HideWarningPopup, this, [this] { warningPopup->hide(); });
    FollowReadingOrder();
}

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

CheckPCScreen::~CheckPCScreen() = default;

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
}

void CheckPCScreen::ShowInfo(const QString& text)
{
    infoPopup->setText(text);
    infoPopup->show();
}

void CheckPCScreen::ShowWarning(const QString& text)
{
    warningPopup->setText(text);
    warningPopup->show();
}

void CheckPCScreen::onStartCheckingButtonClicked()
{
    form->rightFrame->show();
    StartCheck();
}

void CheckPCScreen::onStartRecheckingButtonClicked()
{
    DropCheck();
    StartCheck();
}

// The run on screen is left for good: its later reports would belong to rows that are gone.
void CheckPCScreen::DropCheck()
{
    if (connector)
        connector->AbandonRun();
    // The buttons and messages of the abandoned run go with it; restartCheckingButton stays.
    for (QPushButton* button : {form->startConfigureButton, form->finishConfigureButton, form->continueConfigureButton,
                                form->stopConfigureButton, form->checkSign})
        button->hide();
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
    statusList->AddRow(QString::fromUtf8(kConnectionRow));
    form->pkgStatusWidgetLayout->addWidget(statusList);
    form->headerDescriptionLabel->hide();
    form->installKitSelectionFrame->hide();
    form->browserSelectionFrame->hide();
    form->miniInstallKitFrame->show();
    form->pkgStatusFrame->show();
    form->messagePopupFrame->show();
    form->startCheckingButton->hide();
    BuildSummary();
    statusList->SetRowState(QString::fromUtf8(kConnectionRow), RowState::Checking, 0);
    // A new check ends whatever ran before, and a set-up left paused must not hold the new one.
    configuring = false;
    kitChangePending = false;
    if (connector)
        connector->DownloadCfg();
}

void CheckPCScreen::BuildSummary()
{
    summary = new MiniInstallKitWidget(form->miniInstallKitFrame);
    form->miniInstallKitFrameLayout->addWidget(summary);
    InstallKitWidget* cell = kitSelection->SelectedCell();
    summary->SetProvider(cell->CreateTitleLabel());
    if (HasTokenDrivers(kitSelection->SelectedKit())) {
        auto* driversLabel = new QLabel(cell->SelectedOptionText());
        driversLabel->setObjectName(QStringLiteral("tokenDriversLabel"));
        summary->SetTokenDrivers(cell->CreateSelectedOptionIcon(), driversLabel);
    }
    summary->SetBrowser(browserSelection->CreateSelectedIconLabel(), browserSelection->CreateSelectedNameLabel());
    connect(summary, &MiniInstallKitWidget::ChangeKitButtonClicked, this, &CheckPCScreen::onChangeKitButtonClicked);
    FollowReadingOrder();
}

void CheckPCScreen::onCfgDownloaded()
{
    if (!connector || !statusList)
        return;
    const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg();
    if (!configuration) {
        statusList->SetRowState(QString::fromUtf8(kConnectionRow), RowState::NotFound, 0);
        ShowWarning(QStringLiteral("Установите соединение с Интернетом и запустите проверку заново"));
        form->restartCheckingButton->show();
        return;
    }
    warningPopup->hide();
    statusList->SetRowState(QString::fromUtf8(kConnectionRow), RowState::Found, 0);
    runKit = kitSelection->SelectedKit();
    for (const std::shared_ptr<Core::Package>& package : configuration->PackagesOfKit(runKit)) {
        const QString name = QString::fromStdString(package->guiName());
        statusList->AddRow(name);
        names.insert(name);
    }
    connector->SetKit(runKit);
    connector->CheckPackages();
}

void CheckPCScreen::onPkgStatusUpdated(QString name, QDependent::MetaTypes::CoreStatus status, int percentages)
{
    if (!statusList)
        return;
    switch (status) {
    case Status::Success:
        statusList->SetRowState(name, RowState::Installed, 0);
        emit HideWarningPopup();
        break;
    case Status::DownloadFailed:
        statusList->SetRowState(name, RowState::DownloadFailed, 0);
        break;
    case Status::InstallFailed:
        statusList->SetRowState(name, RowState::InstallFailed, 0);
        emit HideWarningPopup();
        break;
    case Status::Installing:
        statusList->SetRowState(name, RowState::Installing, 0);
        break;
    case Status::ConfigureFailed:
        statusList->SetRowState(name, RowState::ConfigureFailed, 0);
        emit HideWarningPopup();
        break;
    case Status::Downloading:
        if (percentages >= 100)
            statusList->SetRowState(name, RowState::Installing, 0);
        else
            statusList->SetRowState(name, RowState::Downloading, percentages);
        break;
    case Status::NotFound:
        statusList->SetRowState(name, RowState::NotFound, 0);
        break;
    case Status::Found:
        statusList->SetRowState(name, RowState::Found, 0);
        break;
    default:
        break;
    }
    if (kitChangePending && status != Status::Installing && status != Status::Downloading)
        ReturnToKitSelection();
}

void CheckPCScreen::onPkgsChecked(bool success)
{
    if (!statusList)
        return;
    if (success) {
        onPkgsConfigured(true);
        emit NextStepProgressBar();
        return;
    }
    form->startConfigureButton->show();
    ShowInfo(QStringLiteral("Компьютер готов к настройке рабочего места"));
}

void CheckPCScreen::onStartConfigureButtonClicked()
{
    ShowInfo(QStringLiteral("Выполняется настройка ПК...\nПожалуйста, не закрывайте окно программы до завершения "
                            "настройки,\nт.к. это может привести к ошибкам в работе компьютера"));
    emit NextStepProgressBar();
    StartConfigure();
}

void CheckPCScreen::StartConfigure()
{
    if (!statusList)
        return;
    form->headerTitleLabel->setText(QStringLiteral("Шаг 2/2: Настройка ПК"));
    form->startConfigureButton->hide();
    form->restartCheckingButton->hide();
    form->stopConfigureButton->show();
    configuring = true;
    for (const QString& name : names)
        statusList->SetRowState(name, RowState::Waiting, 0);
    if (connector)
        connector->InstallAndConfigure();
    const QString rootCerts = QString::fromUtf8(kRootCertsRow);
    statusList->AddRow(rootCerts);
    statusList->SetRowState(rootCerts, RowState::Waiting, 0);
    names.insert(rootCerts);
    if (connector)
        connector->InstallRootCerts();
    form->restartCheckingButton->show();
}

void CheckPCScreen::onStopConfigureButtonClicked()
{
    form->stopConfigureButton->hide();
    form->continueConfigureButton->show();
    ShowWarning(QStringLiteral("Настройка ПК будет остановлена после выполнения текущей операции"));
    if (connector)
        connector->Pause(true);
}

void CheckPCScreen::onContinueConfigureButtonClicked()
{
    form->stopConfigureButton->show();
    form->continueConfigureButton->hide();
    if (connector)
        connector->Pause(false);
}

void CheckPCScreen::OnRootCertsInstalled(bool success)
{
    if (!statusList)
        return;
    statusList->SetRowState(QString::fromUtf8(kRootCertsRow), success ? RowState::Installed : RowState::InstallFailed,
                            0);
}

void CheckPCScreen::onPkgsConfigured(bool success)
{
    if (!statusList)
        return;
    if (success) {
        const QString text = ConfiguredText(runKit);
        if (!text.isEmpty())
            infoPopup->setText(text);
        // A working set-up is worth proving with a signature before the user leaves.
        form->checkSign->show();
    } else {
        infoPopup->setText(QStringLiteral("Не удалось настроить компьютер"));
        form->checkSign->hide();
    }
    infoPopup->show();
    form->continueConfigureButton->hide();
    form->restartCheckingButton->hide();
    form->stopConfigureButton->hide();
    form->finishConfigureButton->show();
    if (connector)
        connector->Pause(false);
    configuring = false;
    emit NextStepProgressBar();
}

void CheckPCScreen::onChangeKitButtonClicked()
{
    if (configuring && !kitChangePending) {
        ShowWarning(QStringLiteral("После завершения текущей операции вы сможете выбрать новый\nкриптопровайдер"));
        if (connector)
            connector->Stop();
        kitChangePending = true;
        return;
    }
    ReturnToKitSelection();
}

void CheckPCScreen::ReturnToKitSelection()
{
    configuring = false;
    kitChangePending = false;
    emit FirstStepProgressBar();
    form->headerDescriptionLabel->show();
    form->installKitSelectionFrame->show();
    form->browserSelectionFrame->show();
    form->startCheckingButton->show();
    form->pkgStatusFrame->hide();
    infoPopup->hide();
    form->messagePopupFrame->hide();
    form->rightFrame->hide();
    for (QPushButton* button : {form->startConfigureButton, form->finishConfigureButton, form->restartCheckingButton,
                                form->checkSign, form->continueConfigureButton, form->stopConfigureButton})
        button->hide();
    DropSignCheck();
    // The summary holds the button whose click may have brought us here.
    if (connector)
        connector->AbandonRun();
    if (statusList)
        statusList->deleteLater();
    statusList = nullptr;
    if (summary)
        summary->deleteLater();
    summary = nullptr;
}

void CheckPCScreen::onCheckSignButtonClicked()
{
    Core::LogStage(kSignCheckContext, Core::StageStart, true);
    if (connector)
        connector->FindCerts();
    form->miniInstallKitFrame->hide();
    form->pkgStatusFrame->hide();
    form->checkSign->hide();
    infoPopup->hide();
    warningPopup->hide();
    emit ThirdStepProgressBar();
    emit NextStepProgressBar();
    form->headerDescriptionLabel->setText(
        QStringLiteral("Для проверки корректности установки сертификата ЭП и выполнения\nтестового подписания "
                       "документа вы будете перенаправлены на страницу\nв браузере через 7 секунд"));
    form->headerDescriptionLabel->show();
    form->headerTitleLabel->setText(QStringLiteral("Шаг 3/3: Проверка ЭП"));

    delete signCheck;
    signCheck = new SignCheckWidget(form->bodyWidgetFrame);
    form->bodyWidgetFrameLayout->insertWidget(form->bodyWidgetFrameLayout->indexOf(form->messagePopupFrame), signCheck);
    // The user may leave from here, or open the page at once instead of waiting.
    form->finishConfigureButton->show();
    form->openCheckPageButton->show();
    FollowReadingOrder();
    Core::Log(kSignCheckContext + ": the page opens in " + std::to_string(redirectTimer->interval() / 1000) + " s",
              Core::LogLevel::Trace, true);
    redirectTimer->start();
}

void CheckPCScreen::onCertsFound(QDependent::MetaTypes::Certs certs)
{
    // A search of a step the user has left finds nothing to show.
    if (!signCheck)
        return;
    std::string found;
    for (const auto& cert : certs)
        if (cert)
            found += (found.empty() ? ": \"" : ", \"") + cert->name() + "\" (" + cert->keyContainer() + ")";
    Core::Log(kSignCheckContext + ": " + std::to_string(certs.size()) + " certs with a private key" + found,
              certs.empty() ? Core::LogLevel::Warn : Core::LogLevel::Trace, true);
    signCheck->ShowCerts(certs);
    FollowReadingOrder();
}

void CheckPCScreen::onOpenCheckPageButtonClicked()
{
    redirectTimer->stop();
    OpenCheckPage();
}

void CheckPCScreen::OpenCheckPage()
{
    if (!signCheck)
        return;
    const std::shared_ptr<Core::Configuration> configuration = connector ? connector->GetCfg() : nullptr;
    const std::string url = configuration ? configuration->browserCheckSignUrl() : std::string();
    using QDependent::SignCheckPage::Result;
    const Result result = QDependent::SignCheckPage::Open(url);
    const QString address = QString::fromStdString(url);
    switch (result) {
    case Result::Opened: {
        warningPopup->hide();
        const QString browser = browserSelection->SelectedName();
        ShowInfo((browser.isEmpty() ? QStringLiteral("Страница проверки ЭП открыта в браузере.")
                                    : QStringLiteral("Страница проверки ЭП открыта в браузере %1.").arg(browser)) +
                 QStringLiteral("\nЕсли она не появилась, нажмите «Открыть страницу проверки»."));
        Core::LogStage(kSignCheckContext, Core::StageSuccessful, true);
        return;
    }
    case Result::NoAddress:
        ShowWarning(QStringLiteral("Не удалось открыть страницу проверки ЭП: сервер настроек не сообщил её адрес."));
        break;
    case Result::BadAddress:
        ShowWarning(QStringLiteral("Не удалось открыть страницу проверки ЭП: её адрес в настройках неверен."));
        break;
    case Result::NoBrowser:
        ShowWarning(QStringLiteral("Браузер не выбран. Откройте страницу проверки ЭП в браузере вручную:\n") + address);
        break;
    case Result::BrowserFailed:
        ShowWarning(QStringLiteral("Не удалось запустить браузер. Откройте страницу проверки ЭП вручную:\n") + address);
        break;
    }
    infoPopup->hide();
    Core::LogStage(kSignCheckContext, Core::StageUnsuccessful, true);
}

void CheckPCScreen::DropSignCheck()
{
    redirectTimer->stop();
    form->openCheckPageButton->hide();
    if (signCheck)
        signCheck->deleteLater();
    signCheck = nullptr;
}

std::chrono::milliseconds CheckPCScreen::CurrentRedirectDelay() const
{
    return std::chrono::milliseconds(redirectTimer->interval());
}

void CheckPCScreen::SetRedirectDelayForTests(std::chrono::milliseconds delay)
{
    redirectTimer->setInterval(delay);
}

} // namespace Veridock::Branch
