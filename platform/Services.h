#pragma once

#include "core/Services.h"
#include "crypto/Services.h"

namespace Veridock::Platform {

// The platform's realizations, for whoever composes the program. The core's services come without
// a package factory: packages need Qt (PackageFactory.h) and are added by a composer that has it.
Core::Services CoreServices();
Crypto::Services CryptoServices();

} // namespace Veridock::Platform
