#include "support/PlatformServices.h"

#include "platform/Services.h"

namespace Veridock::Test {

Core::Services CoreServices()
{
    return Platform::CoreServices();
}

Crypto::Services CryptoServices()
{
    return Platform::CryptoServices();
}

} // namespace Veridock::Test
