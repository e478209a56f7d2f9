#pragma once

#include "core/Configuration.h"
#include "core/ConfigurationTrust.h"
#include "core/RunOutcome.h"
#include "core/TaskWorker.h"
#include "core/UserQuestions.h"
#include "qdependent/Json.h"
#include "qdependent/MetaTypes.h"
#include "qdependent/Services.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Veridock::QDependent {

// The one object through which the user interface starts work in the core. Every operation only
// posts tasks to the worker and returns; results come back as signals on the connector's thread.
//
// Each check or set-up run is tagged: DownloadCfg, CheckPackages and InstallAndConfigure begin a
// new run, AbandonRun ends the current one. Reports of a run that is no longer current are dropped
// before they are emitted, and its tasks that have not started yet do nothing, so a status list
// that replaced another never sees the old run's rows or completion signals.
//
// A set-up run ends with exactly one of PkgsConfigured (after the root certificates, judged by
// Core::RunOutcome) or RunDeclined (the user turned down a question of a package: the run's later
// tasks are dropped and nothing more installs).
class CoreConnector : public QObject, public std::enable_shared_from_this<CoreConnector>
{
    Q_OBJECT

public:
    // The worker defaults to the shared worker of GlobalSettings. Downloads, packages and certificates
    // go through the platform's services; the run's questions go to questions (the window's dialogs
    // or an unattended run's answers). A configuration must be signed by one of configKeys (PEM), the
    // keys built into the product unless a test brings its own. The object lives in the calling
    // thread; when its last owner lets go elsewhere (a task on the worker), it is deleted there.
    static std::shared_ptr<CoreConnector> Create(Core::TaskWorker* worker, Services services,
                                                 std::shared_ptr<Core::UserQuestions> questions,
                                                 std::vector<std::string> configKeys = Core::BuiltInConfigKeys());
    ~CoreConnector() override;

    void DownloadCfg();
    std::shared_ptr<Core::Configuration> GetCfg() const;
    // The kit whose packages the next check or set-up works on.
    void SetKit(int kitCode);
    int Kit() const;
    void CheckPackages();
    // Sets up the kit's packages (configuring those already there), then the root certificates.
    void InstallAndConfigure();
    void InstallRootCerts();
    void FindCerts();
    // Holds the worker after the task in progress, or lets it go on.
    void Pause(bool pause);
    bool IsPaused() const;
    // Drops the queued tasks and answers an open question "no"; the task in progress completes
    // and still reports, then Drained follows (a paused worker is released for that).
    void Stop();
    // Leaves the current run for good: its open question is answered "no", its queued tasks are
    // dropped, nothing more of it is reported, and a paused worker is released so that the next
    // run can start. The task in progress (an installer) still runs to its end.
    void AbandonRun();
    // The outcome of the current set-up run so far; read on the connector's thread.
    Core::RunOutcome Outcome() const;
    // What the connector was composed with, for the window it serves.
    const Services& PlatformServices() const { return services; }
    Core::UserQuestions& Questions() const { return *questions; }

signals:
    void CfgDownloaded();
    void PkgStatusUpdated(QString name, Veridock::QDependent::MetaTypes::CoreStatus status, int percentages);
    void PkgsChecked(bool success);
    void PkgsConfigured(bool success);
    void RootCertsInstalled(bool success);
    void CertsFound(Veridock::QDependent::MetaTypes::Certs certs);
    // The user turned down the question of the package named: the run ends here.
    void RunDeclined(QString name);
    // After Stop: the task that was running has ended and nothing of the run is left to run.
    void Drained();

private:
    using Run = std::uint64_t;
    class Tasks;

    CoreConnector(Core::TaskWorker* worker, Services services, std::shared_ptr<Core::UserQuestions> questions,
                  std::vector<std::string> configKeys);

    // Starts a new run (releasing a pause) and returns its tag; resetRun also sets runSucceeded.
    Run BeginRun(bool resetRun);
    Run CurrentRun() const;
    bool IsCurrent(Run run) const;
    // Emits on the connector's thread, and only while the run is still current.
    void Report(Run run, std::function<void(CoreConnector&)> emitter);
    void PostPackageTasks(Run run, bool setUp);

    Core::TaskWorker* worker;
    const Services services;
    const std::shared_ptr<Core::UserQuestions> questions;
    const std::vector<std::string> configKeys;
    mutable std::mutex stateMutex; // guards the five members below
    std::shared_ptr<Core::Configuration> configuration;
    bool runSucceeded = true; // of a check run
    Core::RunOutcome outcome; // of a set-up run
    Run run = 0;
    int kit = 0;
    bool paused = false; // the connector's thread only
};

} // namespace Veridock::QDependent
