#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace Veridock::DevServer {

struct X509Deleter
{
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyDeleter
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// The server's identity: a certificate for 127.0.0.1, localhost and any extra host names, and the
// CA that signed it.
struct ServerIdentity
{
    X509Ptr caCertificate;
    X509Ptr certificate;
    KeyPtr key;
};

// A fresh CA and a server certificate signed by it, valid from now for a few days. It names
// 127.0.0.1, localhost, the extra host names and the address the server listens on.
ServerIdentity MakeServerIdentity(const std::vector<std::string>& extraHostNames = {},
                                  const std::string& listenAddress = "127.0.0.1");
// A certificate and key taken from PEM files; the CA file, when given, is the one written out.
ServerIdentity LoadServerIdentity(const std::string& certFile, const std::string& keyFile, const std::string& caFile);

bool WritePem(const X509* certificate, const std::string& path);

} // namespace Veridock::DevServer
