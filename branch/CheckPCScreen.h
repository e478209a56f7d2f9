#pragma once

#include "qdependent/MetaTypes.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <set>

class QLabel;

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

// The wizard's page: kit and browser choice, the check of the computer and the set-up. It turns the
// connector's reports into rows, texts and buttons. The popups are "infoPopup" and "warningPopup",
// the status list "pkgStatusList" and the summary "miniInstallKit".
class CheckPCScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CheckPCScreen(QWidget* parent = nullptr);
    ~CheckPCScreen() override;

    void SetConnector(const std::shared_ptr<QDependent::CoreConnector>& connector);
    bool IsConfiguring() const { return configuring; }

signals:
    void NextStepProgressBar();
    void FirstStepProgressBar();
    void HideWarningPopup();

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

private:
    void StartCheck();
    void BuildSummary();
    void StartConfigure();
    void ReturnToKitSelection();
    void DropCheck();
    void ShowInfo(const QString& text);
    void ShowWarning(const QString& text);
    void FollowReadingOrder();

    std::unique_ptr<Ui::CheckPCScreen> form;
    KitSelectionWidget* kitSelection;
    BrowserSelectionWidget* browserSelection;
    MiniInstallKitWidget* summary = nullptr;
    PkgStatusWidget* statusList = nullptr;
    std::shared_ptr<QDependent::CoreConnector> connector;
    std::set<QString> names;
    QLabel* warningPopup;
    QLabel* infoPopup;
    bool configuring = false;
    bool kitChangePending = false;
    // The kit the running check or set-up belongs to; the selection cannot change meanwhile.
    int runKit = 0;
};

} // namespace Veridock::Branch
