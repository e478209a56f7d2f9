#pragma once

#include "app/Composition.h"
#include "branch/WindowQuestions.h"
#include "core/Configuration.h"
#include "core/GlobalSettings.h"
#include "core/Package.h"
#include "core/RunOutcome.h"
#include "core/TaskWorker.h"
#include "qdependent/CoreConnector.h"
#include "qdependent/TlsTrust.h"

#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include "WizardDriver.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Veridock::Test {

// Holds worker tasks until the test lets them go; a closed gate never outlives the harness.
class Gate
{
public:
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.wait(lock, [this] { return open; });
        --waiting;
    }
    int Waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;
};

// A package whose answers the test writes; it may wait at a gate in detection or installation.
class ScriptedPackage final : public Core::Package
{
public:
    struct Script
    {
        bool present = false;
        // Present only for this many detections; later ones find the package missing.
        int presentFor = 1 << 30;
        std::atomic<int> detections{0};
        Core::Status installResult = Core::Status::Success;
        std::vector<int> progress;
        Gate* detectionGate = nullptr;
        Gate* installGate = nullptr;
        Gate* configureGate = nullptr;
        std::atomic<int> installs{0};
        bool mandatory = false;
        // The installation asks the user, who turns the question down (as with the CSP's form).
        bool declines = false;
        // The installer succeeds but asks for a restart (an MSI's 3010).
        bool asksRestart = false;
    };

    ScriptedPackage(const char* tag, const char* guiName, std::shared_ptr<Script> script) : script(std::move(script))
    {
        setPackageTag(tag);
        setGuiName(guiName);
        setDisplayName(guiName);
        setMandatoryDelivery(this->script->mandatory);
    }

    Core::Status Detection() override
    {
        if (script->detectionGate)
            script->detectionGate->Pass();
        const bool present = script->present && script->detections++ < script->presentFor;
        return present ? Core::Status::Success : Core::Status::NotFound;
    }
    Core::InstallResult Installing(const Core::ProgressCallback& progress, Core::UserQuestions&) override
    {
        ++script->installs;
        if (script->installGate)
            script->installGate->Pass();
        Core::InstallResult result;
        result.restartRequested = script->asksRestart;
        if (script->declines) {
            result.status = Core::Status::DownloadFailed;
            result.declined = true;
            return result;
        }
        for (int p : script->progress)
            if (progress)
                progress(p);
        result.status = script->installResult;
        return result;
    }
    Core::Status Configuring() override
    {
        if (script->configureGate)
            script->configureGate->Pass();
        return Core::Status::Success;
    }

private:
    std::shared_ptr<Script> script;
};

inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return WizardDriver::WaitFor(condition, milliseconds);
}

// A connector over its own worker, its configuration from the devserver, and the kits filled with
// scripted packages each time a configuration arrives (the served document holds none).
class ScreenHarness
{
public:
    struct Entry
    {
        const char* tag;
        const char* guiName;
        std::shared_ptr<ScriptedPackage::Script> script;
    };

    // configKeys: the publishers' keys of the product the screen is part of (none: development).
    explicit ScreenHarness(bool serveConfiguration = true, std::vector<std::string> configKeys = {})
        : server(serveConfiguration ? std::vector<std::string>{"--config", ConfigFile()} : std::vector<std::string>{})
    {
        setenv("VERIDOCK_CA_FILE", server.caFile().c_str(), 1);
        // A window's start-up reads its servers from these.
        setenv("VERIDOCK_CONFIG_HOST", server.hostPort().c_str(), 1);
        setenv("VERIDOCK_LOG_HOST", server.hostPort().c_str(), 1);
        QDependent::TrustExtraCertificateAuthority();
        Core::GlobalSettings& settings = Core::GlobalSettings::Instance();
        settings.configurationUrl() =
            "https://" + server.hostPort() + "/api/resources/download/tavrel-installer-config";
        settings.downloadsFolder() = downloads.path();
        worker.Start();
        connector = QDependent::CoreConnector::Create(
            &worker, services, std::make_shared<Branch::WindowQuestions>(services.core.openAddressAsUser),
            std::move(configKeys));
        QObject::connect(connector.get(), &QDependent::CoreConnector::CfgDownloaded, connector.get(), [this] {
            if (const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg())
                for (const Entry& entry : entries)
                    configuration->AddPackage(
                        std::make_shared<ScriptedPackage>(entry.tag, entry.guiName, entry.script));
        });
    }
    ~ScreenHarness()
    {
        detection.Open();
        install.Open();
        configure.Open();
        worker.Pause(false);
        worker.Stop();
    }

    std::shared_ptr<ScriptedPackage::Script> Add(const char* tag, const char* guiName, bool present)
    {
        auto script = std::make_shared<ScriptedPackage::Script>();
        script->present = present;
        script->detectionGate = &detection;
        script->installGate = &install;
        script->configureGate = &configure;
        entries.push_back({tag, guiName, script});
        return script;
    }

    Gate detection;
    Gate install;
    Gate configure;
    std::vector<Entry> entries;
    TempDir downloads;
    std::string configFile;
    DevServerProcess server;
    const QDependent::Services services = App::PlatformServices();
    Core::TaskWorker worker;
    std::shared_ptr<QDependent::CoreConnector> connector;

private:
    static std::string ConfigFile()
    {
        static TempDir dir;
        const std::string file = (dir / "config.json").string();
        std::ofstream(file) << "{}";
        return file;
    }
};

} // namespace Veridock::Test
