#pragma once

#include "crypto/Cert.h"

namespace Veridock::Platform {

// A certificate record over a CryptoAPI certificate context.
class Cert : public Crypto::Cert
{
public:
    ~Cert() override;
    void AttachContext(Crypto::CertContextHandle context) override;
    void LoadEncoded(const std::vector<unsigned char>& encoded) override;
    void ReleaseContext() override;
};

} // namespace Veridock::Platform
