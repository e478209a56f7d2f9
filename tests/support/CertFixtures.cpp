// GOST keys come from the GOST engine: its provider of this version has no key management.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "support/CertFixtures.h"
#include "machine/OpenSslLibrary.h"

#include <openssl/engine.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>

namespace Veridock::Test {

namespace {

EVP_PKEY* NewKey(const std::string& type)
{
    if (type == "RSA")
        return EVP_PKEY_Q_keygen(WinShim::OpenSslLibrary(), nullptr, "RSA", static_cast<size_t>(2048));
    if (type == "EC")
        return EVP_PKEY_Q_keygen(WinShim::OpenSslLibrary(), nullptr, "EC", "P-256");
    static ENGINE* engine = [] {
        ENGINE* found = ENGINE_by_id("gost");
        if (found && (!ENGINE_init(found) || !ENGINE_set_default(found, ENGINE_METHOD_ALL))) {
            ENGINE_free(found);
            found = nullptr;
        }
        return found;
    }();
    if (!engine)
        return nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(NID_id_GostR3410_2012_256, engine);
    EVP_PKEY* key = nullptr;
    if (context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_CTX_ctrl_str(context, "paramset", "A") > 0)
        EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    return key;
}

std::string Pem(int (*write)(BIO*, void*), void* object)
{
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio, object);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(bio);
    return text;
}

// Replaces the serial content of a DER certificate with bytes of the same length.
void PatchSerial(std::vector<unsigned char>& der, const std::vector<unsigned char>& wanted,
                 const std::vector<unsigned char>& written)
{
    std::vector<unsigned char> pattern{0x02, static_cast<unsigned char>(written.size())};
    pattern.insert(pattern.end(), written.begin(), written.end());
    auto it = std::search(der.begin(), der.end(), pattern.begin(), pattern.end());
    if (it != der.end())
        std::copy(wanted.begin(), wanted.end(), it + 2);
}

} // namespace

bool MakeCert(const CertSpec& spec, MadeCert& out, std::string& reason)
{
    EVP_PKEY* key = NewKey(spec.keyType);
    if (!key) {
        reason = "OpenSSL cannot make a " + spec.keyType + " key here";
        return false;
    }
    // OpenSSL writes only canonical serials: sign one of the same length and patch the bytes in.
    std::vector<unsigned char> canonical = spec.serial;
    if (!canonical.empty())
        canonical[0] = static_cast<unsigned char>((canonical[0] & 0x7F) | (canonical.size() > 1 ? 0x01 : 0x00));
    if (canonical.size() == 1 && canonical[0] == 0)
        canonical[0] = 1;
    X509* x = X509_new_ex(WinShim::OpenSslLibrary(), nullptr);
    X509_set_version(x, 2);
    BIGNUM* number = BN_bin2bn(canonical.data(), static_cast<int>(canonical.size()), nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x));
    BN_free(number);
    X509_NAME* name = X509_NAME_new();
    for (const auto& [field, value] : spec.subject)
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    X509_set_subject_name(x, name);
    X509_set_issuer_name(x, name);
    X509_NAME_free(name);
    ASN1_TIME_set_string_X509(X509_getm_notBefore(x), spec.notBefore.c_str());
    ASN1_TIME_set_string_X509(X509_getm_notAfter(x), spec.notAfter.c_str());
    X509_set_pubkey(x, key);
    const bool gost = spec.keyType == "GOST2012_256";
    EVP_MD* fetched = gost ? nullptr : EVP_MD_fetch(WinShim::OpenSslLibrary(), "SHA256", nullptr);
    const EVP_MD* md = gost ? EVP_get_digestbynid(NID_id_GostR3411_2012_256) : fetched;
    const bool signedOk = md && X509_sign(x, key, md) > 0;
    EVP_MD_free(fetched);
    if (!signedOk) {
        reason = "OpenSSL cannot sign with a " + spec.keyType + " key here";
        X509_free(x);
        EVP_PKEY_free(key);
        return false;
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509(x, &der);
    out.der.assign(der, der + length);
    OPENSSL_free(der);
    if (canonical != spec.serial)
        PatchSerial(out.der, spec.serial, canonical);
    out.certPem = "-----BEGIN CERTIFICATE-----\n";
    std::vector<unsigned char> base64(4 * ((out.der.size() + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(base64.data(), out.der.data(), static_cast<int>(out.der.size()));
    const std::string text(reinterpret_cast<char*>(base64.data()), static_cast<size_t>(written));
    for (size_t i = 0; i < text.size(); i += 64)
        out.certPem += text.substr(i, 64) + "\n";
    out.certPem += "-----END CERTIFICATE-----\n";
    out.keyPem = Pem([](BIO* bio, void* k) { return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(k), nullptr,
                                                                              nullptr, 0, nullptr, nullptr); },
                     key);
    X509_free(x);
    EVP_PKEY_free(key);
    return true;
}

std::string ProtectedKeyPem(const MadeCert& cert, const std::string& pin)
{
    BIO* in = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey_ex(in, nullptr, nullptr, nullptr, WinShim::OpenSslLibrary(), nullptr);
    BIO_free(in);
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(out, key, EVP_aes_256_cbc(), pin.c_str(), static_cast<int>(pin.size()), nullptr,
                                  nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(out);
    EVP_PKEY_free(key);
    return text;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

void WriteFile(const std::filesystem::path& file, const std::vector<unsigned char>& bytes)
{
    WriteFile(file, std::string(bytes.begin(), bytes.end()));
}

} // namespace Veridock::Test
