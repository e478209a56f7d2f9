#pragma once

#include "platform/CryptoProDownloader.h"
#include "platform/Package.h"
#include "support/PlatformServices.h"

namespace Veridock::Test {

// What a platform package reaches, composed as the program composes it.
inline Platform::PackageServices PackageServices()
{
    return Platform::PackageServices{CoreServices(), CryptoServices(), [] {
                                         return std::unique_ptr<QDependent::CryptoProDownloader>(
                                             std::make_unique<Platform::CryptoProDownloader>());
                                     }};
}

} // namespace Veridock::Test
