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
#include "core/RunProgress.h"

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
    std::vector<Core::RunProgress::Package> entries;
    for (const std::shared_ptr<Core::Package>& package : packages) {
        const QString name = QString::fromStdString(package->guiName());
        statusList->AddRow(name);
        names.insert(name);
        Core::RunProgress::Package entry;
        entry.name = package->guiName();
        entry.mandatory = package->mandatoryDelivery();
        entries.push_back(entry);
    }
    progress.BeginCheck(std::move(entries));
    FollowReadingOrder();
    Go(PageEvent::ConfigurationReceived);
    connector->SetKit(runKit);
    connector->CheckPackages();
}

namespace {

RowState RowStateOf(Core::RunProgress::State state)
{
    using State = Core::RunProgress::State;
    switch (state) {
    case State::Waiting:
        break;
    case State::Found:
        return RowState::Found;
    case State::NotFound:
        return RowState::NotFound;
    case State::Downloading:
        return RowState::Downloading;
    case State::Installing:
        return RowState::Installing;
    case State::Installed:
        return RowState::Installed;
    case State::DownloadFailed:
        return RowState::DownloadFailed;
    case State::InstallFailed:
        return RowState::InstallFailed;
    case State::ConfigureFailed:
        return RowState::ConfigureFailed;
    case State::Declined:
        return RowState::Declined;
    }
    return RowState::Waiting;
}

} // namespace

void CheckPCScreen::onPkgStatusUpdated(QString name, QDependent::MetaTypes::CoreStatus status, int percentages)
{
    if (!statusList)
        return;
    if (const Core::RunProgress::Package* package = progress.Apply(name.toStdString(), status, percentages)) {
        statusList->SetRowState(name, RowStateOf(package->state), package->percent);
        // The warning about an earlier step goes once the package has its last word.
        using State = Core::RunProgress::State;
        if (package->state == State::Installed || package->state == State::InstallFailed ||
            package->state == State::ConfigureFailed)
            emit HideWarningPopup();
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
    if (const Core::RunProgress::Package* package = progress.Decline(name.toStdString()))
        statusList->SetRowState(name, RowStateOf(package->state), 0);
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
