// The one place that names the platform's realizations that need Qt: the packages and the CSP
// download they use.
#include "platform/PackageFactory.h"

#include "platform/CryptoProDownloader.h"
#include "platform/Package.h"

namespace Veridock::Platform {

Core::Services::Maker<Core::Package> PackageMaker(const Core::Services& core, const Crypto::Services& crypto)
{
    PackageServices services{
        core, crypto,
        [] { return std::unique_ptr<QDependent::CryptoProDownloader>(std::make_unique<CryptoProDownloader>()); }};
    return [services] { return std::make_unique<Package>(services); };
}

} // namespace Veridock::Platform
