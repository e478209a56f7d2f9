#pragma once

#include "core/Services.h"
#include "crypto/Services.h"

namespace Veridock::QDependent {

// The platform's realizations the program is composed of: built by app/main.cpp (or a test rig) and
// handed down to the connector, the certificate manager and the start-up.
struct Services
{
    Core::Services core;
    Crypto::Services crypto;
};

} // namespace Veridock::QDependent
