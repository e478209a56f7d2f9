#include "Certificates.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace Veridock::DevServer {

namespace {

KeyPtr NewKey()
{
    KeyPtr key(EVP_RSA_gen(2048));
    if (!key)
        throw std::runtime_error("EVP_RSA_gen failed");
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("X509V3_EXT_conf_nid failed");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509Ptr NewCertificate(EVP_PKEY* subjectKey, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                       const std::vector<std::string>& extraHostNames = {}, const std::string& extraAddress = {})
{
    X509Ptr certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_set_pubkey(certificate.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Veridock devserver"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    if (!issuer) {
        AddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        std::string names = "IP:127.0.0.1,DNS:localhost";
        for (const std::string& host : extraHostNames)
            names += ",DNS:" + host;
        if (!extraAddress.empty() && extraAddress != "127.0.0.1")
            names += ",IP:" + extraAddress;
        AddExtension(certificate.get(), signer, NID_subject_alt_name, names.c_str());
        AddExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    if (X509_sign(certificate.get(), issuerKey, EVP_sha256()) == 0)
        throw std::runtime_error("X509_sign failed");
    return certificate;
}

} // namespace

ServerIdentity MakeServerIdentity(const std::vector<std::string>& extraHostNames, const std::string& listenAddress)
{
    KeyPtr caKey = NewKey();
    X509Ptr ca = NewCertificate(caKey.get(), "Veridock devserver CA", 1, nullptr, caKey.get());
    KeyPtr serverKey = NewKey();
    X509Ptr server =
        NewCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), extraHostNames, listenAddress);
    return ServerIdentity{std::move(ca), std::move(server), std::move(serverKey)};
}

ServerIdentity LoadServerIdentity(const std::string& certFile, const std::string& keyFile, const std::string& caFile)
{
    auto readCertificate = [](const std::string& path) {
        FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            throw std::runtime_error("cannot open " + path);
        X509Ptr certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
        std::fclose(file);
        if (!certificate)
            throw std::runtime_error("no PEM certificate in " + path);
        return certificate;
    };
    ServerIdentity identity;
    identity.certificate = readCertificate(certFile);
    identity.caCertificate = readCertificate(caFile.empty() ? certFile : caFile);
    FILE* file = std::fopen(keyFile.c_str(), "r");
    if (!file)
        throw std::runtime_error("cannot open " + keyFile);
    identity.key.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (!identity.key)
        throw std::runtime_error("no PEM private key in " + keyFile);
    return identity;
}

bool WritePem(const X509* certificate, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const bool written = PEM_write_X509(file, const_cast<X509*>(certificate)) == 1;
    return std::fclose(file) == 0 && written;
}

} // namespace Veridock::DevServer
