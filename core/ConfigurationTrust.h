#pragma once

#include "core/Digest.h"
#include "core/Services.h"

#include <string>
#include <vector>

namespace Veridock::Core {

// The publishers' public keys built into this product (the CMake input VERIDOCK_CONFIG_KEYS), as
// PEM texts; empty in a development build.
const std::vector<std::string>& BuiltInConfigKeys();

// An ECDSA P-256 public key in the PEM form that OpenSSL writes ("BEGIN PUBLIC KEY", a
// SubjectPublicKeyInfo with an uncompressed point); false for any other key or text.
bool ParseP256PublicKeyPem(const std::string& pem, P256PublicKey& key);
// An ECDSA signature in its DER form (what OpenSSL writes): a SEQUENCE of two INTEGERs, each
// minimally encoded, positive and at most 32 bytes, with nothing after it. False for anything
// else, so a truncated or padded signature never reaches the provider.
bool ParseP256SignatureDer(const std::string& der, P256Signature& signature);

// Decides whether a downloaded configuration may be used. With keys, the configuration's detached
// signature (its address with ".sig" appended) must verify under one of them over the exact bytes;
// without keys (a development build) every configuration is used, with one WARNING record a check.
class ConfigurationTrust
{
public:
    // The signature is fetched, hashed and verified through the platform's services.
    explicit ConfigurationTrust(Services services, std::vector<std::string> keyPems = BuiltInConfigKeys());

    // Reads the configuration downloaded from url into path once and checks those bytes; they are
    // what the caller parses. False, with an ERROR record naming the reason, when the
    // configuration must not be used.
    bool Accept(const std::string& url, const std::wstring& path, std::string& bytes) const;
    // The same over a signature already at hand; Accept fetches it and calls this.
    bool Verify(const std::string& url, const std::string& bytes, const std::string& signature) const;

private:
    Services services_;
    std::vector<std::string> keyPems_;
};

} // namespace Veridock::Core
