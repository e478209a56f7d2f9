#include "qdependent/Application.h"

#include "qdependent/MainWindow.h"
#include "qdependent/MetaTypes.h"
#include "qdependent/QuitWhenShown.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/TlsTrust.h"

#include "resources/Resources.h"

#include "core/Endpoints.h"
#include "core/Factories.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/StagingFolder.h"
#include "core/TextEncoding.h"
#include "core/SystemInfoCollector.h"
#include "core/WebBrowser.h"

#include <QNetworkProxyFactory>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

namespace Veridock::QDependent {

using Core::GlobalSettings;

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    Resources::Init();
    GlobalSettings::Instance().worker()->Start();
}

Application::~Application()
{
    // Every way out of main passes here, also an exception from start-up or a slot. The sender's
    // uploads run Qt networking, so it has to stop while the application object still exists:
    // left to static destruction, its join waits for ever on an upload that can no longer finish.
    EnableRemoteLog(false);
    GlobalSettings::Instance().worker()->Stop();
    mainWindow.reset();
    // The run's protected folder goes with the run; one left by a run that was killed stays, never
    // reused, under the folder only administrators can write.
    GlobalSettings& settings = GlobalSettings::Instance();
    if (settings.isAdmin() && !settings.downloadsFolder().empty())
        Core::RemoveStagingFolder(settings.downloadsFolder());
}

namespace {

// The fingerprint waits for four runs of the WMI tool. They go on beside the rest of the start-up
// (on a thread of their own, or at the first get when no thread can be had).
std::future<std::string> StartFingerprint()
{
    return std::async(std::launch::async | std::launch::deferred, [] {
        std::unique_ptr<Core::SystemInfoCollector> collector = Core::CreateSystemInfoCollector();
        return collector ? collector->Fingerprint() : std::string();
    });
}

// Everything of the system's identity but the fingerprint, which comes back still pending.
std::future<std::string> TakeSystemIdentity(GlobalSettings& settings)
{
    std::unique_ptr<Core::SystemInfoCollector> collector = Core::CreateSystemInfoCollector();
    if (!collector)
        return {};
    std::future<std::string> fingerprint = StartFingerprint();
    settings.isAdmin() = collector->IsElevated();
    settings.guid() = collector->NewGuid();
    settings.dataFolder() = collector->AppDataFolder() / "Veridock";
    std::filesystem::create_directory(settings.dataFolder());
    return fingerprint;
}

// Elevated, the run downloads into a folder of its own that only administrators can write, so a
// process of the same user cannot swap what is hashed before it runs. A process that is not
// elevated starts nothing with more rights than its user has and keeps the user's folder. Without
// its folder an elevated run downloads nothing: every download then fails with its record.
void PrepareDownloadsFolder(GlobalSettings& settings)
{
    if (settings.isAdmin()) {
        settings.downloadsFolder() = Core::CreateStagingFolder(settings.guid());
        return;
    }
    settings.downloadsFolder() = settings.dataFolder() / "Downloads";
    std::error_code ignored;
    std::filesystem::create_directory(settings.downloadsFolder(), ignored);
    Core::Log("Not elevated: downloads go to \"" + Core::PathToUtf8(settings.downloadsFolder()) + "\"",
              Core::LogLevel::Trace, false);
}

// Start-up measurements end the process once the window is on screen (development builds only).
bool QuitWhenShownRequested()
{
    const char* value = Core::DevelopmentOverridesAllowed() ? std::getenv("VERIDOCK_QUIT_WHEN_SHOWN") : nullptr;
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace

int Application::Init()
{
    GlobalSettings& settings = GlobalSettings::Instance();
    std::future<std::string> fingerprint = TakeSystemIdentity(settings);

    MetaTypes::RegisterAll();
    settings.application() = this;

    // Building the window writes no record, so it can go on while the WMI tool answers; the
    // identity record, which carries the fingerprint, stays the first record of the log file.
    std::unique_ptr<MainWindow> window = CreateMainWindow();
    if (fingerprint.valid())
        settings.fingerprint() = fingerprint.get();

    Core::OpenLogFile();
    Core::Log("Guid: " + settings.guid() + " Fingerprint: " + settings.fingerprint(), Core::LogLevel::Trace, false);
    // Only now, with the file open, can a bad authority file be reported; nothing has used TLS yet.
    TrustExtraCertificateAuthority();
    PrepareDownloadsFolder(settings);
    // Workstations often reach the outside only through a proxy: the log collector and the CSP
    // form post take the system's (WinINet on Windows, https_proxy and no_proxy elsewhere), as
    // the downloads do.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    if (std::unique_ptr<Core::WebBrowser> browser =
            Core::CreateWebBrowser(static_cast<int>(Core::WebBrowserType::None))) {
        if (browser->Init(-1))
            settings.defaultBrowser() = std::move(browser);
    }

    mainWindow = std::move(window);
    if (mainWindow && mainWindow->Init()) {
        mainWindow->show();
        if (QuitWhenShownRequested())
            QuitWhenShown(mainWindow.get());
        return 0;
    }
    return 1;
}

} // namespace Veridock::QDependent
