#pragma once

#include "crypto/SystemManager.h"

#include <cstdint>

namespace Veridock::Platform {

// One CryptoAPI certificate store and one provider handle, with the smart-card service for the
// readers. The handles are kept as their plain representations so that this header stays free
// of the Windows declarations.
class SystemManager : public Crypto::SystemManager
{
public:
    ~SystemManager() override;
    Crypto::Providers EnumProviders() override;
    std::set<std::string> EnumReaders() override;
    Core::ErrorCode OpenStore(Core::StoreType type) override;
    Core::ErrorCode OpenSmartCardStore(const std::string& reader) override;
    void CloseStore() override;
    Crypto::Certs EnumCerts() override;
    bool AddCert(const Crypto::Cert& cert) override;

private:
    std::uintptr_t provider_ = 0; // HCRYPTPROV
    void* store_ = nullptr;       // HCERTSTORE
};

} // namespace Veridock::Platform
