#pragma once

#include "core/CoreTypes.h"
#include "crypto/Cert.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace Veridock::Crypto {

// Orders and de-duplicates providers by their type alone.
struct ProviderTypeLess
{
    bool operator()(const std::pair<std::string, uint32_t>& a, const std::pair<std::string, uint32_t>& b) const
    {
        return a.second < b.second;
    }
};
using Providers = std::set<std::pair<std::string, uint32_t>, ProviderTypeLess>;

// One operating-system certificate store and one crypto-provider handle. Failures of the
// system inside EnumReaders, OpenStore, OpenSmartCardStore and AddCert are thrown as
// std::system_error named after the failing call.
class SystemManager
{
public:
    virtual ~SystemManager() = default;
    virtual Providers EnumProviders() = 0;
    virtual std::set<std::string> EnumReaders() = 0;
    virtual Core::ErrorCode OpenStore(Core::StoreType type) = 0;
    virtual Core::ErrorCode OpenSmartCardStore(const std::string& reader) = 0;
    virtual void CloseStore() = 0;
    virtual Certs EnumCerts() = 0;
    virtual bool AddCert(const Cert& cert) = 0;
};

} // namespace Veridock::Crypto
