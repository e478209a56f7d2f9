#pragma once

#include <memory>

namespace Veridock::Crypto {

class Cert;
class SystemManager;

// A new realization of the platform, or nothing where it has none.
std::unique_ptr<Cert> CreateCert();
std::unique_ptr<SystemManager> CreateSystemManager();

} // namespace Veridock::Crypto
