// The one place that names the platform's realizations (the digests' factories are in DigestFactories.cpp).
#include "core/Factories.h"
#include "crypto/Factories.h"

#include "core/DirectDownloader.h"
#include "core/SystemInfoCollector.h"
#include "core/WebBrowser.h"
#include "crypto/Cert.h"
#include "crypto/SystemManager.h"
#include "platform/DirectDownloader.h"

#include "platform/Cert.h"
#include "platform/SystemInfoCollector.h"
#include "platform/SystemManager.h"
#include "platform/WebBrowser.h"

namespace Veridock::Core {

std::unique_ptr<SystemInfoCollector> CreateSystemInfoCollector()
{
    return std::make_unique<Platform::SystemInfoCollector>();
}

std::unique_ptr<WebBrowser> CreateWebBrowser(int)
{
    return std::make_unique<Platform::WebBrowser>();
}

std::unique_ptr<DirectDownloader> CreateDirectDownloader()
{
    return std::make_unique<Platform::DirectDownloader>();
}

} // namespace Veridock::Core

namespace Veridock::Crypto {

std::unique_ptr<Cert> CreateCert()
{
    return std::make_unique<Platform::Cert>();
}

std::unique_ptr<SystemManager> CreateSystemManager()
{
    return std::make_unique<Platform::SystemManager>();
}

} // namespace Veridock::Crypto
