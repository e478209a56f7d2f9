#pragma once

#include "core/Services.h"

namespace Veridock::Crypto {

class Cert;
class SystemManager;

// The platform's certificate records and stores; composed at the top like Core::Services.
struct Services
{
    Core::Services::Maker<Cert> cert;
    Core::Services::Maker<SystemManager> systemManager;
};

} // namespace Veridock::Crypto
