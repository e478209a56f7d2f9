#pragma once

#include "core/Services.h"
#include "crypto/Manager.h"
#include "crypto/Services.h"

namespace Veridock::Test {

// The platform's realizations, composed as the program composes them, for tests of the layers
// below the window (packages excepted: App::PlatformServices has them).
Core::Services CoreServices();
Crypto::Services CryptoServices();
// The certificate manager over the platform's realizations.
inline Crypto::Manager CertificateManager()
{
    return Crypto::Manager(CoreServices(), CryptoServices());
}

} // namespace Veridock::Test
