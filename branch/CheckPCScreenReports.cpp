// The wizard page: what the run's reports do to it. Each report is an event of the page's table;
// one the current situation does not take (a late report of a run the user left) changes nothing.
#include "branch/CheckPCScreen.h"

#include "branch/CheckPCScreenForm.h"
#include "branch/CheckPCScreenTexts.h"
#include "branch/KitSelectionWidget.h"
#include "branch/PkgStatusWidget.h"
#include "qdependent/CoreConnector.h"

#include "core/Configuration.h"
#include "core/Package.h"
#include "core/RunOutcome.h"

#include <QLabel>

namespace Veridock::Branch {

using Core::Status;

void CheckPCScreen::onCfgDownloaded()
{
    if (!connector || !statusList)
        return;
    const QString connection = QString::fromUtf8(PageTexts::kConnectionRow);
    const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg();
    if (!configuration) {
        if (!Takes(PageEvent::ConfigurationMissing))
            return;
        statusList->SetRowState(connection, RowState::NotFound, 0);
        ShowWarning(PageTexts::NoConnection());
        Go(PageEvent::ConfigurationMissing);
        return;
    }
    runKit = kitSelection->SelectedKit();
    const Core::Configuration::Packages packages = configuration->PackagesOfKit(runKit);
    if (packages.empty()) {
        // The connection is there, but a check of nothing would end nowhere.
        if (!Takes(PageEvent::ConfigurationMissing))
            return;
        statusList->SetRowState(connection, RowState::Found, 0);
        ShowWarning(PageTexts::EmptyKit());
        Go(PageEvent::ConfigurationMissing);
        return;
    }
    if (!Takes(PageEvent::ConfigurationReceived))
        return;
    warningPopup->hide();
    statusList->SetRowState(connection, RowState::Found, 0);
    for (const std::shared_ptr<Core::Package>& package : packages) {
        const QString name = QString::fromStdString(package->guiName());
        statusList->AddRow(name);
        names.insert(name);
    }
    FollowReadingOrder();
    Go(PageEvent::ConfigurationReceived);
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
    // "Изменить" waits for the running package: its stop message must stay until Drained.
    if (state == PageState::ChangePending)
        warningPopup->show();
}

void CheckPCScreen::onPkgsChecked(bool success)
{
    if (!statusList)
        return;
    if (success) {
        if (!Takes(PageEvent::AllPresent))
            return;
        // Everything is there, but it still has to be configured and the roots put in the store.
        ShowInfo(PageTexts::SettingUp());
        emit NextStepProgressBar();
        StartConfigure();
        Go(PageEvent::AllPresent);
        return;
    }
    if (!Takes(PageEvent::SomeMissing))
        return;
    ShowInfo(QStringLiteral("Компьютер готов к настройке рабочего места"));
    Go(PageEvent::SomeMissing);
}

void CheckPCScreen::OnRootCertsInstalled(bool success)
{
    if (!statusList)
        return;
    statusList->SetRowState(QString::fromUtf8(PageTexts::kRootCertsRow),
                            success ? RowState::Installed : RowState::InstallFailed, 0);
}

void CheckPCScreen::onPkgsConfigured(bool success)
{
    if (!statusList || !Takes(success ? PageEvent::SetUpSucceeded : PageEvent::SetUpFailed))
        return;
    QString text = success ? PageTexts::Configured(runKit) : QStringLiteral("Не удалось настроить компьютер");
    if (connector && !connector->Outcome().restartNeeded().empty())
        text += PageTexts::RestartNeeded();
    warningPopup->hide();
    ShowInfo(text);
    if (connector)
        connector->Pause(false);
    emit NextStepProgressBar();
    Go(success ? PageEvent::SetUpSucceeded : PageEvent::SetUpFailed);
}

void CheckPCScreen::OnRunDeclined(QString name)
{
    if (!statusList || !Takes(PageEvent::Declined))
        return;
    statusList->SetRowState(name, RowState::Declined, 0);
    // Nothing after the declined package ran: the rows still waiting say so by staying grey.
    warningPopup->hide();
    ShowInfo(PageTexts::Declined(name));
    if (connector)
        connector->Pause(false);
    Go(PageEvent::Declined);
}

void CheckPCScreen::OnDrained()
{
    if (!Takes(PageEvent::Drained))
        return;
    ReturnToKitSelection();
    Go(PageEvent::Drained);
}

} // namespace Veridock::Branch
