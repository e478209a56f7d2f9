#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Veridock::Crypto {

// The platform's certificate handle (a CERT_CONTEXT on Windows), opaque above the platform layer.
using CertContextHandle = const void*;

// The system's view of one X.509 certificate.
class Cert
{
public:
    virtual ~Cert() = default;
    // Takes ownership of the handle and refills every field from it.
    virtual void AttachContext(CertContextHandle context) = 0;
    // Throws std::system_error when the bytes are not a certificate.
    virtual void LoadEncoded(const std::vector<unsigned char>& encoded) = 0;
    virtual void ReleaseContext() = 0;

    CertContextHandle Context() const { return context_; }
    bool hasPrivateKey() const { return hasPrivateKey_; }
    const std::string& name() const { return name_; }
    const std::string& issuer() const { return issuer_; }
    const std::string& serialNb() const { return serialNb_; }
    const std::string& dateValidFrom() const { return dateValidFrom_; }
    const std::string& dateValidTo() const { return dateValidTo_; }
    // Where the private key lives, as the certificate's key-provider property names it: a
    // container name, "\\.\<reader>\<container>" for a key on a smart card; empty without one.
    const std::string& keyContainer() const { return keyContainer_; }

protected:
    CertContextHandle context_ = nullptr;
    bool hasPrivateKey_ = false;
    std::string name_;
    std::string issuer_;
    std::string serialNb_;
    std::string dateValidFrom_;
    std::string dateValidTo_;
    std::string keyContainer_;
};

using Certs = std::vector<std::shared_ptr<Cert>>;

} // namespace Veridock::Crypto
