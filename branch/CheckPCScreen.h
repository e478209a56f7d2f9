#pragma once

#include "branch/CheckPCScreenStates.h"
#include "qdependent/MetaTypes.h"

#include "core/RunProgress.h"
#include "core/Services.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <set>

class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

namespace Veridock::QDependent {
class CoreConnector;
}

namespace Veridock::Branch {

namespace Ui {
struct CheckPCScreen;
}
class BrowserSelectionWidget;
class KitSelectionWidget;
class MiniInstallKitWidget;
class PkgStatusWidget;
class SignCheckWidget;

// What a report of the run brings with it; a click brings nothing.
struct PageReport
{
    QString name;
    QDependent::MetaTypes::CoreStatus status = QDependent::MetaTypes::CoreStatus::NotFound;
    int percent = 0;
    bool success = false;
    QDependent::MetaTypes::Certs certs;
};

// The wizard's page: kit and browser choice, the check of the computer, the set-up and the check of
// the signature. It turns the connector's reports into rows, texts and buttons. The popups are
// "infoPopup" and "warningPopup", the status list "pkgStatusList", the summary "miniInstallKit" and
// the signature check's certificates "signCheck".
//
// The page is its table (PageTable, CheckPCScreenStates.h): every click and report is an event that
// Handle looks up there. An event the current situation does not take is dropped; one it takes runs
// its action and moves the page, which then shows the new situation's view row (frames, title,
// step, pop-ups) and controls. The code is split the same way: CheckPCScreen.cpp the table's
// machinery and the clicks, CheckPCScreenReports.cpp the run's reports, CheckPCScreenSignCheck.cpp
// the third step.
class CheckPCScreen : public QWidget
{
    Q_OBJECT
public:
    // browsers makes the platform's browser objects for the browser choice (none: no browser found).
    explicit CheckPCScreen(QWidget* parent = nullptr, Core::Services::Maker<Core::WebBrowser> browsers = {});
    ~CheckPCScreen() override;

    void SetConnector(const std::shared_ptr<QDependent::CoreConnector>& connector);
    bool IsConfiguring() const { return PageTable::IsSettingUp(state); }
    PageState State() const { return state; }

    // How long the signature check waits before it opens the page in the browser.
    static constexpr std::chrono::milliseconds RedirectDelay{7000};
    std::chrono::milliseconds CurrentRedirectDelay() const;
    // For tests only: a shorter wait, so that a widget test need not sit out the user's seven seconds.
    void SetRedirectDelayForTests(std::chrono::milliseconds delay);

signals:
    void NextStepProgressBar();
    void FirstStepProgressBar();
    void HideWarningPopup();
    // The third step is taken: the indicator shows it before NextStepProgressBar walks into it.
    void ThirdStepProgressBar();

public slots:
    void onStartCheckingButtonClicked();
    void onStartRecheckingButtonClicked();
    void onStartConfigureButtonClicked();
    void onStopConfigureButtonClicked();
    void onContinueConfigureButtonClicked();
    void onCheckSignButtonClicked();
    void onChangeKitButtonClicked();
    void onCfgDownloaded();
    void onPkgStatusUpdated(QString name, Veridock::QDependent::MetaTypes::CoreStatus status, int percentages);
    void onPkgsChecked(bool success);
    void onPkgsConfigured(bool success);
    void OnRootCertsInstalled(bool success);
    void onCertsFound(Veridock::QDependent::MetaTypes::Certs certs);
    void onOpenCheckPageButtonClicked();
    void onFinishButtonClicked();
    void OnRunDeclined(QString name);
    void OnDrained();

protected:
    // Enter that no control took (on a tile, a row) presses the page's main button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Action = void (CheckPCScreen::*)(const PageReport&);

    void Handle(PageEvent event, const PageReport& report = {});
    // The work of event on its way to the situation to.
    static Action ActionOf(PageEvent event, PageState to);
    // The view row and the controls of the current situation; from: the one the page left.
    void ShowView(PageState from);
    void ShowControls();
    // Moves the step indicator by its signals.
    void WalkSteps(PageStep from, PageStep to);
    QString TitleOf(PageTitle title) const;
    // The first shown control that leads on, never one that ends or discards.
    QWidget* MainControl() const;
    QPushButton* ButtonOf(PageControl control) const;
    void FollowReadingOrder();
    void ShowInfo(const QString& text);
    void ShowWarning(const QString& text);
    void BuildSummary();
    void StartConfigure();

    // The actions of the table's events.
    void StartCheck(const PageReport&);
    void RestartCheck(const PageReport&);
    void AwaitRunningPackage(const PageReport&);
    void ReturnToKitSelection(const PageReport&);
    void StartSetUp(const PageReport&);
    void StopSetUp(const PageReport&);
    void ResumeSetUp(const PageReport&);
    void Finish(const PageReport&);
    void ShowPackages(const PageReport&);
    void ShowNoConfiguration(const PageReport&);
    void ShowReady(const PageReport&);
    void ShowOutcome(const PageReport& report);
    void ShowDeclined(const PageReport& report);
    void ShowPackageStatus(const PageReport& report);
    void ShowRootCerts(const PageReport& report);
    void StartSignCheck(const PageReport&);
    void ShowCerts(const PageReport& report);
    void OpenCheckPageNow(const PageReport&);
    void OpenCheckPage(const PageReport&);

    std::unique_ptr<Ui::CheckPCScreen> form;
    KitSelectionWidget* kitSelection;
    BrowserSelectionWidget* browserSelection;
    MiniInstallKitWidget* summary = nullptr;
    PkgStatusWidget* statusList = nullptr;
    SignCheckWidget* signCheck = nullptr;
    QTimer* redirectTimer;
    std::shared_ptr<QDependent::CoreConnector> connector;
    std::set<QString> names;
    QLabel* warningPopup;
    QLabel* infoPopup;
    PageState state = PageState::KitSelection;
    QString checkTitle; // the first step's title, for every new check
    // The kit the running check or set-up belongs to; the selection cannot change meanwhile.
    int runKit = 0;
    // What the run on screen knows of each package; the rows are drawn from it.
    Core::RunProgress progress;
};

} // namespace Veridock::Branch
