// The one place that names the platform's realizations that need Qt: they post work to the
// user-interface thread (the version mismatch dialog, the CSP user form).
#include "core/Factories.h"
#include "core/Package.h"
#include "platform/CryptoProDownloader.h"
#include "platform/Package.h"

namespace Veridock::Core {

std::unique_ptr<Package> CreatePackage()
{
    return std::make_unique<Platform::Package>();
}

} // namespace Veridock::Core

namespace Veridock::QDependent {

std::unique_ptr<CryptoProDownloader> CreateCryptoProDownloader()
{
    return std::make_unique<Platform::CryptoProDownloader>();
}

} // namespace Veridock::QDependent
