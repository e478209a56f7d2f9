// The one place that names the platform's realizations of the core's and the crypto layer's
// interfaces (the packages, which need Qt, are named in PackageFactory.cpp).
#include "platform/Services.h"

#include "platform/Cert.h"
#include "platform/DesktopShell.h"
#include "platform/Digest.h"
#include "platform/DirectDownloader.h"
#include "platform/HandOver.h"
#include "platform/RunLock.h"
#include "platform/StagingFolder.h"
#include "platform/SystemInfoCollector.h"
#include "platform/SystemManager.h"
#include "platform/WebBrowser.h"

namespace Veridock::Platform {

Core::Services CoreServices()
{
    Core::Services services;
    services.systemInfo = [] { return std::make_unique<SystemInfoCollector>(); };
    services.webBrowser = [] { return std::make_unique<WebBrowser>(); };
    services.downloader = [] { return std::make_unique<DirectDownloader>(); };
    services.sha256 = [] { return CreateSha256(); };
    services.signatureVerifier = [] { return CreateSignatureVerifier(); };
    services.runLock = [](Core::RunLock::State& state) { return AcquireRunLock(state); };
    services.createStagingFolder = [](const std::string& runGuid) { return CreateStagingFolder(runGuid); };
    services.removeStagingFolder = [](const std::filesystem::path& folder) { return RemoveStagingFolder(folder); };
    services.openAddressAsUser = [](const std::string& context, const std::string& address) {
        return OpenAddressAsUser(context, address);
    };
    services.allowForegroundHandOver = [] { AllowForegroundHandOver(); };
    return services;
}

Crypto::Services CryptoServices()
{
    Crypto::Services services;
    services.cert = [] { return std::make_unique<Cert>(); };
    services.systemManager = [] { return std::make_unique<SystemManager>(); };
    return services;
}

} // namespace Veridock::Platform
