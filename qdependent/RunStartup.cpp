#include "qdependent/RunStartup.h"

#include "qdependent/RemoteLogSender.h"
#include "qdependent/TlsTrust.h"

#include "core/Endpoints.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/SystemInfoCollector.h"
#include "core/TextEncoding.h"

#include <QNetworkProxyFactory>

#include <filesystem>
#include <memory>

namespace Veridock::QDependent {

using Core::GlobalSettings;

namespace {

// The fingerprint waits for four runs of the WMI tool. They go on beside the rest of the start-up
// (on a thread of their own, or at the first get when no thread can be had).
std::future<std::string> StartFingerprint(const Core::Services& services)
{
    return std::async(std::launch::async | std::launch::deferred, [maker = services.systemInfo] {
        std::unique_ptr<Core::SystemInfoCollector> collector = Core::Services::Make(maker);
        return collector ? collector->Fingerprint() : std::string();
    });
}

std::string Pair(const char* key, const std::string& value)
{
    return std::string(key) + ": \"" + value + "\"";
}

std::string ApplicationInformation(const Core::Services& services)
{
    std::string record = Pair("App", "tavrel-installer") + " " + Pair("Version", "1.3.0");
    if (std::unique_ptr<Core::SystemInfoCollector> collector = Core::Services::Make(services.systemInfo)) {
        record += " " + Pair("OSName", collector->OsName());
        record += " " + Pair("Username", collector->UserName());
    }
    record += " " + Pair("AdminPrivileges", GlobalSettings::Instance().isAdmin() ? "true" : "false");
    return record;
}

// Elevated, the run downloads into a folder of its own that only administrators can write, so a
// process of the same user cannot swap what is hashed before it runs. A process that is not
// elevated starts nothing with more rights than its user has and keeps the user's folder. Without
// its folder an elevated run downloads nothing: every download then fails with its record.
void PrepareDownloadsFolder(const Core::Services& services, GlobalSettings& settings)
{
    if (settings.isAdmin()) {
        if (!services.createStagingFolder) {
            Core::LogFailure("PrepareDownloadsFolder", "no realization of the run's protected downloads folder");
            settings.downloadsFolder().clear();
            return;
        }
        settings.downloadsFolder() = services.createStagingFolder(settings.guid());
        return;
    }
    settings.downloadsFolder() = settings.dataFolder() / "Downloads";
    std::error_code ignored;
    std::filesystem::create_directory(settings.downloadsFolder(), ignored);
    Core::Log("Not elevated: downloads go to \"" + Core::PathToUtf8(settings.downloadsFolder()) + "\"",
              Core::LogLevel::Trace, false);
}

} // namespace

std::future<std::string> TakeSystemIdentity(const Core::Services& services)
{
    GlobalSettings& settings = GlobalSettings::Instance();
    Core::SetLogTimeSource(Core::Services::Make(services.systemInfo));
    std::unique_ptr<Core::SystemInfoCollector> collector = Core::Services::Make(services.systemInfo);
    if (!collector)
        return {};
    std::future<std::string> fingerprint = StartFingerprint(services);
    settings.isAdmin() = collector->IsElevated();
    settings.guid() = collector->NewGuid();
    settings.dataFolder() = collector->AppDataFolder() / "Veridock";
    std::filesystem::create_directory(settings.dataFolder());
    return fingerprint;
}

void OpenRunLog(const Core::Services& services, std::future<std::string> fingerprint)
{
    GlobalSettings& settings = GlobalSettings::Instance();
    if (fingerprint.valid())
        settings.fingerprint() = fingerprint.get();
    Core::OpenLogFile();
    Core::Log("Guid: " + settings.guid() + " Fingerprint: " + settings.fingerprint(), Core::LogLevel::Trace, false);
    // Only now, with the file open, can a bad authority file be reported; nothing has used TLS yet.
    TrustExtraCertificateAuthority();
    PrepareDownloadsFolder(services, settings);
    // Workstations often reach the outside only through a proxy: the log collector and the CSP
    // form post take the system's (WinINet on Windows, https_proxy and no_proxy elsewhere), as
    // the downloads do.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void RemoveDownloadsFolder(const Core::Services& services)
{
    GlobalSettings& settings = GlobalSettings::Instance();
    if (settings.isAdmin() && !settings.downloadsFolder().empty() && services.removeStagingFolder)
        services.removeStagingFolder(settings.downloadsFolder());
    settings.downloadsFolder().clear();
}

void StartRemoteLogging(const Core::Services& services)
{
    GlobalSettings& settings = GlobalSettings::Instance();
    settings.configurationUrl() = Core::ConfigurationUrl();
    settings.logUrl() = Core::LogCollectorUrl();
    EnableRemoteLog(true);
    Core::Log(ApplicationInformation(services), Core::LogLevel::Info, true);
}

} // namespace Veridock::QDependent
