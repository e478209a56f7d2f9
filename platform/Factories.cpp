// The one place that names the platform's realizations.
#include "core/Factories.h"
#include "crypto/Factories.h"

#include "core/DirectDownloader.h"
#include "core/Package.h"
#include "core/SystemInfoCollector.h"
#include "core/WebBrowser.h"
#include "crypto/Cert.h"
#include "crypto/SystemManager.h"
#include "platform/DirectDownloader.h"

#include "platform/SystemInfoCollector.h"

namespace Veridock::Core {

std::unique_ptr<SystemInfoCollector> CreateSystemInfoCollector()
{
    return std::make_unique<Platform::SystemInfoCollector>();
}

std::unique_ptr<WebBrowser> CreateWebBrowser(int)
{
    return nullptr;
}

std::unique_ptr<DirectDownloader> CreateDirectDownloader()
{
    return std::make_unique<Platform::DirectDownloader>();
}

std::unique_ptr<Package> CreatePackage()
{
    return nullptr;
}

} // namespace Veridock::Core

namespace Veridock::Crypto {

std::unique_ptr<Cert> CreateCert()
{
    return nullptr;
}

std::unique_ptr<SystemManager> CreateSystemManager()
{
    return nullptr;
}

} // namespace Veridock::Crypto
