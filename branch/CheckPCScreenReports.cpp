// The wizard page: what the run's reports do to it. Each report is an event of the page's table;
// one the current situation does not take (a late report of a run the user left) changes nothing.
// Each slot hands its report to Handle; the action below it is what the report does where it is taken.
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
    // Without a package for the kit, a check of nothing would end nowhere: that is no configuration too.
    const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg();
    const bool usable = configuration && !configuration->PackagesOfKit(kitSelection->SelectedKit()).empty();
    Handle(usable ? PageEvent::ConfigurationReceived : PageEvent::ConfigurationMissing);
}

void CheckPCScreen::ShowPackages(const PageReport&)
{
    runKit = kitSelection->SelectedKit();
    statusList->SetRowState(QString::fromUtf8(PageTexts::kConnectionRow), RowState::Found, 0);
    std::vector<Core::RunProgress::Package> entries;
    for (const std::shared_ptr<Core::Package>& package : connector->GetCfg()->PackagesOfKit(runKit)) {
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

void CheckPCScreen::ShowNoConfiguration(const PageReport&)
{
    // The connection is there when only the kit's packages are missing.
    const bool connected = connector->GetCfg() != nullptr;
    statusList->SetRowState(QString::fromUtf8(PageTexts::kConnectionRow),
                            connected ? RowState::Found : RowState::NotFound, 0);
    ShowWarning(connected ? PageTexts::EmptyKit() : PageTexts::NoConnection());
}

void CheckPCScreen::onPkgStatusUpdated(QString name, QDependent::MetaTypes::CoreStatus status, int percentages)
{
    PageReport report;
    report.name = name;
    report.status = status;
    report.percent = percentages;
    Handle(PageEvent::PackageReported, report);
}

void CheckPCScreen::ShowPackageStatus(const PageReport& report)
{
    if (const Core::RunProgress::Package* package = progress.Apply(report.name.toStdString(), report.status,
                                                                    report.percent)) {
        statusList->SetRowState(report.name, RowStateOf(package->state), package->percent);
        // The warning about an earlier step goes once the package has its last word.
        using State = Core::RunProgress::State;
        if (package->state == State::Installed || package->state == State::InstallFailed ||
            package->state == State::ConfigureFailed)
            emit HideWarningPopup();
    }
    // A held message ("Изменить" waits for the running package) outlives the package's end.
    if (PageTable::ViewOf(state)->warning == PopupRule::Held)
        warningPopup->show();
}

void CheckPCScreen::onPkgsChecked(bool success)
{
    Handle(success ? PageEvent::AllPresent : PageEvent::SomeMissing);
}

void CheckPCScreen::ShowReady(const PageReport&)
{
    ShowInfo(QStringLiteral("Компьютер готов к настройке рабочего места"));
}

void CheckPCScreen::OnRootCertsInstalled(bool success)
{
    PageReport report;
    report.success = success;
    Handle(PageEvent::RootCertsReported, report);
}

void CheckPCScreen::ShowRootCerts(const PageReport& report)
{
    statusList->SetRowState(QString::fromUtf8(PageTexts::kRootCertsRow),
                            report.success ? RowState::Installed : RowState::InstallFailed, 0);
}

void CheckPCScreen::onPkgsConfigured(bool success)
{
    PageReport report;
    report.success = success;
    Handle(success ? PageEvent::SetUpSucceeded : PageEvent::SetUpFailed, report);
}

void CheckPCScreen::ShowOutcome(const PageReport& report)
{
    QString text = report.success ? PageTexts::Configured(runKit) : QStringLiteral("Не удалось настроить компьютер");
    if (!connector->Outcome().restartNeeded().empty())
        text += PageTexts::RestartNeeded();
    ShowInfo(text);
    connector->Pause(false);
}

void CheckPCScreen::OnRunDeclined(QString name)
{
    PageReport report;
    report.name = name;
    Handle(PageEvent::Declined, report);
}

void CheckPCScreen::ShowDeclined(const PageReport& report)
{
    if (const Core::RunProgress::Package* package = progress.Decline(report.name.toStdString()))
        statusList->SetRowState(report.name, RowStateOf(package->state), 0);
    // Nothing after the declined package ran: the rows still waiting say so by staying grey.
    ShowInfo(PageTexts::Declined(report.name));
    connector->Pause(false);
}

void CheckPCScreen::OnDrained()
{
    Handle(PageEvent::Drained);
}

} // namespace Veridock::Branch
