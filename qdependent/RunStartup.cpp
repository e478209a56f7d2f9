#include "qdependent/RunStartup.h"

#include "qdependent/RemoteLogSender.h"
#include "qdependent/TlsTrust.h"

#include "core/Endpoints.h"
#include "core/Factories.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/SystemInfoCollector.h"

#include <QNetworkProxyFactory>

#include <filesystem>
#include <memory>

namespace Veridock::QDependent {

using Core::GlobalSettings;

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

std::string Pair(const char* key, const std::string& value)
{
    return std::string(key) + ": \"" + value + "\"";
}

std::string ApplicationInformation()
{
    std::string record = Pair("App", "tavrel-installer") + " " + Pair("Version", "1.3.0");
    if (std::unique_ptr<Core::SystemInfoCollector> collector = Core::CreateSystemInfoCollector()) {
        record += " " + Pair("OSName", collector->OsName());
        record += " " + Pair("Username", collector->UserName());
    }
    record += " " + Pair("AdminPrivileges", GlobalSettings::Instance().isAdmin() ? "true" : "false");
    return record;
}

} // namespace

std::future<std::string> TakeSystemIdentity()
{
    GlobalSettings& settings = GlobalSettings::Instance();
    std::unique_ptr<Core::SystemInfoCollector> collector = Core::CreateSystemInfoCollector();
    if (!collector)
        return {};
    std::future<std::string> fingerprint = StartFingerprint();
    settings.isAdmin() = collector->IsElevated();
    settings.guid() = collector->NewGuid();
    settings.dataFolder() = collector->AppDataFolder() / "Veridock";
    std::filesystem::create_directory(settings.dataFolder());
    settings.downloadsFolder() = settings.dataFolder() / "Downloads";
    std::filesystem::create_directory(settings.downloadsFolder());
    return fingerprint;
}

void OpenRunLog(std::future<std::string> fingerprint)
{
    GlobalSettings& settings = GlobalSettings::Instance();
    if (fingerprint.valid())
        settings.fingerprint() = fingerprint.get();
    Core::OpenLogFile();
    Core::Log("Guid: " + settings.guid() + " Fingerprint: " + settings.fingerprint(), Core::LogLevel::Trace, false);
    // Only now, with the file open, can a bad authority file be reported; nothing has used TLS yet.
    TrustExtraCertificateAuthority();
    // Workstations often reach the outside only through a proxy: the log collector and the CSP
    // form post take the system's (WinINet on Windows, https_proxy and no_proxy elsewhere), as
    // the downloads do.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void StartRemoteLogging()
{
    GlobalSettings& settings = GlobalSettings::Instance();
    settings.configurationUrl() = Core::ConfigurationUrl();
    settings.logUrl() = Core::LogCollectorUrl();
    EnableRemoteLog(true);
    Core::Log(ApplicationInformation(), Core::LogLevel::Info, true);
}

} // namespace Veridock::QDependent
