#include "qdependent/CoreConnector.h"

#include "core/ConfigurationTrust.h"
#include "core/DirectDownloader.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/Package.h"
#include "core/PackageProcedures.h"
#include "crypto/Manager.h"
#include "qdependent/Json.h"

#include <QMetaObject>
#include <QThread>

#include <string>
#include <utility>
#include <vector>

namespace Veridock::QDependent {

namespace {

const char* const Context = "Veridock::QDependent::CoreConnector";

void LogSkipped(const char* task)
{
    Core::Log(std::string(Context) + ": " + task + " of an abandoned run skipped", Core::LogLevel::Debug, true);
}

} // namespace

// The tasks run on the worker. Each holds the connector weakly and locks it when it starts, so a
// connector that is gone turns every task still queued into nothing.
class CoreConnector::Tasks
{
public:
    using Weak = std::weak_ptr<CoreConnector>;
    using PackagePtr = std::shared_ptr<Core::Package>;

    // The connector when it is still there and the run still current; a stale task does nothing.
    static std::shared_ptr<CoreConnector> Enter(const Weak& weak, Run run, const char* task)
    {
        std::shared_ptr<CoreConnector> connector = weak.lock();
        if (connector && !connector->IsCurrent(run)) {
            LogSkipped(task);
            return {};
        }
        return connector;
    }

    // The same for a set-up task, which also does nothing once the user declined a question of the
    // run: a task posted after the decline cleared the queue (the run's tasks are still being posted
    // when the first one runs) must not install anything either.
    static std::shared_ptr<CoreConnector> EnterSetUp(const Weak& weak, Run run, const char* task)
    {
        std::shared_ptr<CoreConnector> connector = Enter(weak, run, task);
        if (connector && connector->Outcome().verdict() == Core::RunOutcome::Verdict::Declined) {
            Core::Log(std::string(Context) + ": " + task + " of a declined run skipped", Core::LogLevel::Debug, true);
            return {};
        }
        return connector;
    }

    static Core::StatusCallback StatusOf(CoreConnector& connector, Run run)
    {
        // Called only inside a task that holds the connector.
        return [&connector, run](const std::string& name, Core::Status status, int percentages) {
            connector.Report(run, [name = QString::fromStdString(name), status, percentages](CoreConnector& c) {
                emit c.PkgStatusUpdated(name, status, percentages);
            });
        };
    }

    static void Configuration(const Weak& weak, Run run)
    {
        Core::Services services;
        {
            // Not held through the download: a connector let go meanwhile goes at once.
            const std::shared_ptr<CoreConnector> connector = Enter(weak, run, "configuration task");
            if (!connector)
                return;
            services = connector->services.core;
        }
        const std::string url = Core::GlobalSettings::Instance().configurationUrl();
        const std::wstring path = Core::DirectDownloader::DownloadFile(services, url, "config.json", {});
        std::shared_ptr<CoreConnector> connector = Enter(weak, run, "configuration task");
        if (!connector)
            return;
        // An unreadable, unsigned or malformed file leaves no configuration at all rather than an old
        // one that no longer matches what the server says; so does a download that failed, or the
        // screen would report a connection it does not have. The bytes that were checked are the
        // bytes parsed: the downloads folder is the user's.
        std::shared_ptr<Core::Configuration> parsed;
        if (!path.empty()) {
            std::string bytes;
            if (Core::ConfigurationTrust(services, connector->configKeys).Accept(url, path, bytes))
                parsed = Json::CreateCfgFromBytes(bytes, path, services.package);
        }
        {
            std::lock_guard<std::mutex> lock(connector->stateMutex);
            connector->configuration = std::move(parsed);
        }
        connector->Report(run, [](CoreConnector& c) { emit c.CfgDownloaded(); });
    }

    static void Check(const Weak& weak, Run run, const PackagePtr& package, bool last)
    {
        std::shared_ptr<CoreConnector> connector = Enter(weak, run, "check task");
        if (!connector)
            return;
        if (!connector->GetCfg()) {
            connector->Report(run, [](CoreConnector& c) { emit c.PkgsChecked(false); });
            return;
        }
        const bool present = Core::CheckingPackage(*package, StatusOf(*connector, run));
        bool succeeded = false;
        {
            std::lock_guard<std::mutex> lock(connector->stateMutex);
            if (connector->run != run)
                return;
            connector->runSucceeded = present && connector->runSucceeded;
            succeeded = connector->runSucceeded;
        }
        if (last)
            connector->Report(run, [succeeded](CoreConnector& c) { emit c.PkgsChecked(succeeded); });
    }

    static void InstallAndConfigure(const Weak& weak, Run run, const PackagePtr& package)
    {
        std::shared_ptr<CoreConnector> connector = EnterSetUp(weak, run, "install-and-configure task");
        if (!connector)
            return;
        Core::Status last = Core::Status::Found;
        const Core::StatusCallback report = StatusOf(*connector, run);
        const Core::PackageSetUp setUp = Core::InstallingAndConfiguringPackages(
            *package,
            [&](const std::string& name, Core::Status status, int p) {
                last = status;
                report(name, status, p);
            },
            *connector->questions);
        const bool declined = setUp.install && setUp.install->declined;
        // An executable installer's exit code says nothing; only a fresh look at the system does.
        const bool recheck = !declined && package->installerDownloaded() && !package->detectionDone();
        {
            std::lock_guard<std::mutex> lock(connector->stateMutex);
            if (connector->run != run)
                return;
            if (setUp.install)
                connector->outcome.NoteInstall(package->guiName(), *setUp.install);
            if (declined) {
                // Under the lock: a run begun after this check posts its tasks after the clearing.
                connector->worker->ClearPending();
            } else if (!recheck) {
                connector->outcome.NotePackage(package->guiName(), package->mandatoryDelivery(), setUp.succeeded);
            }
        }
        if (declined) {
            Core::Log(std::string(Context) + ": \"" + package->LogName() +
                          "\": the user declined its question; the rest of the run is dropped",
                      Core::LogLevel::Info, true);
            connector->Report(run, [name = QString::fromStdString(package->guiName())](CoreConnector& c) {
                emit c.RunDeclined(name);
            });
            return;
        }
        if (recheck)
            connector->worker->Post([weak, run, package, last] { Recheck(weak, run, package, last); }, true);
    }

    // The row keeps what the installer said when it failed: "not found" would hide why.
    static void Recheck(const Weak& weak, Run run, const PackagePtr& package, Core::Status installed)
    {
        std::shared_ptr<CoreConnector> connector = Enter(weak, run, "re-check task");
        if (!connector)
            return;
        const bool installFailed =
            installed == Core::Status::InstallFailed || installed == Core::Status::DownloadFailed;
        const Core::StatusCallback report = StatusOf(*connector, run);
        const bool present = Core::CheckingPackage(*package, [&](const std::string& name, Core::Status status, int p) {
            if (!(installFailed && status == Core::Status::NotFound))
                report(name, status, p);
        });
        std::lock_guard<std::mutex> lock(connector->stateMutex);
        if (connector->run == run)
            connector->outcome.NotePackage(package->guiName(), package->mandatoryDelivery(),
                                           present && installed != Core::Status::ConfigureFailed);
    }

    static bool InstallRootCertsOf(CoreConnector& connector, Run run)
    {
        const std::shared_ptr<Core::Configuration> configuration = connector.GetCfg();
        const bool installed =
            configuration && configuration->InstallRootCerts(
                                 Crypto::Manager(connector.services.core, connector.services.crypto).RootCertAdder());
        connector.Report(run, [installed](CoreConnector& c) { emit c.RootCertsInstalled(installed); });
        return installed;
    }

    static void RootCerts(const Weak& weak, Run run)
    {
        if (std::shared_ptr<CoreConnector> connector = Enter(weak, run, "root-certificate task"))
            InstallRootCertsOf(*connector, run);
    }

    // The run's last task: the priority queue holds the re-checks, so every package has had its
    // last word before the root certificates go in and the run is judged.
    static void Finish(const Weak& weak, Run run)
    {
        std::shared_ptr<CoreConnector> connector = EnterSetUp(weak, run, "root-certificate task");
        if (!connector)
            return;
        const bool installed = InstallRootCertsOf(*connector, run);
        Core::RunOutcome outcome;
        {
            std::lock_guard<std::mutex> lock(connector->stateMutex);
            if (connector->run != run)
                return;
            connector->outcome.NoteRootCerts(installed);
            outcome = connector->outcome;
        }
        const bool succeeded = outcome.verdict() == Core::RunOutcome::Verdict::Succeeded;
        std::string failed;
        for (const std::string& name : outcome.failedMandatory())
            failed += (failed.empty() ? "; mandatory packages missing: \"" : ", \"") + name + "\"";
        Core::Log(std::string(Context) + ": set-up " + (succeeded ? "succeeded" : "failed") +
                      (installed ? "" : "; root certificates not installed") + failed,
                  succeeded ? Core::LogLevel::Trace : Core::LogLevel::Warn, true);
        connector->Report(run, [succeeded](CoreConnector& c) { emit c.PkgsConfigured(succeeded); });
    }

    static void FindCerts(const Weak& weak, Run run)
    {
        std::shared_ptr<CoreConnector> connector = Enter(weak, run, "certificate search task");
        if (!connector)
            return;
        Crypto::Certs certs =
            Crypto::Manager(connector->services.core, connector->services.crypto).EnumCertsWithPrivateKey();
        connector->Report(run, [certs = std::move(certs)](CoreConnector& c) { emit c.CertsFound(certs); });
    }
};

std::shared_ptr<CoreConnector> CoreConnector::Create(Core::TaskWorker* worker, Services services,
                                                     std::shared_ptr<Core::UserQuestions> questions,
                                                     std::vector<std::string> configKeys)
{
    // The signals cross threads, so their argument types must be known before the first emission.
    MetaTypes::RegisterCoreStatus();
    MetaTypes::RegisterCerts();
    if (!worker)
        worker = Core::GlobalSettings::Instance().worker();
    // A task holds the connector while it runs, so the last owner may let go on the worker thread;
    // a QObject must die on its own thread.
    return std::shared_ptr<CoreConnector>(
        new CoreConnector(worker, std::move(services), std::move(questions), std::move(configKeys)),
        [](CoreConnector* connector) {
            if (connector->thread() == QThread::currentThread())
                delete connector;
            else
                connector->deleteLater();
        });
}

CoreConnector::CoreConnector(Core::TaskWorker* worker, Services services,
                             std::shared_ptr<Core::UserQuestions> questions, std::vector<std::string> configKeys)
    : worker(worker), services(std::move(services)), questions(std::move(questions)), configKeys(std::move(configKeys))
{
    setObjectName("CoreConnector");
}

CoreConnector::~CoreConnector() = default;

void CoreConnector::DownloadCfg()
{
    const Run tag = BeginRun(false);
    worker->Post([weak = weak_from_this(), tag] { Tasks::Configuration(weak, tag); });
}

std::shared_ptr<Core::Configuration> CoreConnector::GetCfg() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return configuration;
}

void CoreConnector::SetKit(int kitCode)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    kit = kitCode;
}

int CoreConnector::Kit() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return kit;
}

void CoreConnector::CheckPackages()
{
    PostPackageTasks(BeginRun(true), false);
}

void CoreConnector::InstallAndConfigure()
{
    PostPackageTasks(BeginRun(true), true);
}

void CoreConnector::InstallRootCerts()
{
    worker->Post([weak = weak_from_this(), tag = CurrentRun()] { Tasks::RootCerts(weak, tag); });
}

void CoreConnector::FindCerts()
{
    worker->Post([weak = weak_from_this(), tag = CurrentRun()] { Tasks::FindCerts(weak, tag); });
}

void CoreConnector::Pause(bool pause)
{
    paused = pause;
    worker->Pause(pause);
}

bool CoreConnector::IsPaused() const
{
    return paused;
}

void CoreConnector::Stop()
{
    worker->ClearPending();
    questions->DeclineOpen();
    // Paused, the worker would hold the marker below for ever.
    Pause(false);
    worker->Post([weak = weak_from_this(), tag = CurrentRun()] {
        if (std::shared_ptr<CoreConnector> connector = Tasks::Enter(weak, tag, "drain marker"))
            connector->Report(tag, [](CoreConnector& c) { emit c.Drained(); });
    });
}

void CoreConnector::AbandonRun()
{
    // The run is left first, so that the answer "no" below reports nothing of it.
    BeginRun(false);
    worker->ClearPending();
    questions->DeclineOpen();
}

Core::RunOutcome CoreConnector::Outcome() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return outcome;
}

CoreConnector::Run CoreConnector::BeginRun(bool resetRun)
{
    Run tag = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        tag = ++run;
        if (resetRun) {
            runSucceeded = true;
            outcome.Reset();
        }
    }
    // A set-up paused and then left must not keep the next run from starting.
    Pause(false);
    return tag;
}

CoreConnector::Run CoreConnector::CurrentRun() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return run;
}

bool CoreConnector::IsCurrent(Run tag) const
{
    return CurrentRun() == tag;
}

void CoreConnector::Report(Run tag, std::function<void(CoreConnector&)> emitter)
{
    // Decided on the connector's own thread, where AbandonRun runs too: a report already on its
    // way when the run is left is dropped here instead of reaching the screen of the next run.
    QMetaObject::invokeMethod(
        this,
        [this, tag, emitter = std::move(emitter)] {
            if (IsCurrent(tag))
                emitter(*this);
        },
        Qt::QueuedConnection);
}

void CoreConnector::PostPackageTasks(Run tag, bool setUp)
{
    const std::shared_ptr<Core::Configuration> current = GetCfg();
    if (!current) {
        // Without a configuration there is no list to work on; the run still ends, with failure,
        // so that the screen does not wait for ever.
        Core::LogFailure(Context, setUp ? "InstallAndConfigure: no configuration" : "CheckPackages: no configuration");
        worker->Post([weak = weak_from_this(), tag, setUp] {
            if (std::shared_ptr<CoreConnector> connector = Tasks::Enter(weak, tag, "completion"))
                connector->Report(tag, [setUp](CoreConnector& c) {
                    if (setUp)
                        emit c.PkgsConfigured(false);
                    else
                        emit c.PkgsChecked(false);
                });
        });
        return;
    }
    const Core::Configuration::Packages packages = current->PackagesOfKit(Kit());
    if (packages.empty() && !setUp) {
        // Nothing to look at is nothing found: the screen must still hear that the check ended.
        Core::LogFailure(Context, "CheckPackages: the kit has no packages");
        worker->Post([weak = weak_from_this(), tag] {
            if (std::shared_ptr<CoreConnector> connector = Tasks::Enter(weak, tag, "completion"))
                connector->Report(tag, [](CoreConnector& c) { emit c.PkgsChecked(false); });
        });
        return;
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        const bool last = i + 1 == packages.size();
        Tasks::PackagePtr package = packages[i];
        if (setUp)
            worker->Post([weak = weak_from_this(), tag, package] { Tasks::InstallAndConfigure(weak, tag, package); });
        else
            worker->Post([weak = weak_from_this(), tag, package, last] { Tasks::Check(weak, tag, package, last); });
    }
    if (setUp)
        worker->Post([weak = weak_from_this(), tag] { Tasks::Finish(weak, tag); });
}

} // namespace Veridock::QDependent
