#pragma once

#include "core/Configuration.h"
#include "core/CoreTypes.h"
#include "crypto/Cert.h"
#include "crypto/Services.h"

#include <string>

namespace Veridock::Crypto {

// Everything the system does with certificate stores, smart cards and crypto providers. Each
// operation makes its own SystemManager and records and logs every stage; nothing outlives it.
class Manager
{
public:
    // Downloads and hashes go through core, certificates and stores through crypto.
    Manager(Core::Services core, Services crypto) : core(std::move(core)), services(std::move(crypto)) {}

    Core::ErrorCode AddCertToStore(const Cert& cert, Core::StoreType type);
    // Downloads the certificate at url and adds it; with a pin (SHA-256 hex of the file), a file
    // that does not match is refused before it is parsed or stored.
    Core::ErrorCode AddCertToStore(const std::string& url, Core::StoreType type, const std::string& sha256 = {});
    Certs EnumCertsOfSysUserStore();
    Certs EnumCertsOnSmartCards();
    // Certificates with a reachable private key, one per serial number (a card's record wins),
    // sorted by serial number text; each is also added to the current user's personal store.
    Certs EnumCertsWithPrivateKey();
    // The configuration's root-certificate step through this manager: each certificate downloaded,
    // checked against its pin and added to the machine's root store.
    Core::Configuration::AddRootCert RootCertAdder() const;

private:
    const Core::Services core;
    const Services services;
};

} // namespace Veridock::Crypto
