#include "platform/Digest.h"

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace Veridock::Platform {

namespace {

class OpenSslSha256 final : public Core::Sha256
{
public:
    OpenSslSha256()
        : context_(EVP_MD_CTX_new())
    {
        ok_ = context_ && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1;
    }
    ~OpenSslSha256() override { EVP_MD_CTX_free(context_); }
    OpenSslSha256(const OpenSslSha256&) = delete;
    OpenSslSha256& operator=(const OpenSslSha256&) = delete;

    bool Update(const void* data, std::size_t size) override
    {
        ok_ = ok_ && EVP_DigestUpdate(context_, data, size) == 1;
        return ok_;
    }
    bool Finish(Core::Sha256Digest& digest) override
    {
        unsigned int length = 0;
        ok_ = ok_ && EVP_DigestFinal_ex(context_, digest.data(), &length) == 1 && length == digest.size();
        const bool result = ok_;
        ok_ = false; // a context is finished once
        return result;
    }

private:
    EVP_MD_CTX* context_;
    bool ok_ = false;
};

EVP_PKEY* P256Key(const Core::P256PublicKey& key)
{
    unsigned char point[65] = {0x04};
    std::copy(key.begin(), key.end(), point + 1);
    EVP_PKEY* pkey = nullptr;
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    if (builder && context &&
        OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1 &&
        OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr && EVP_PKEY_fromdata_init(context) == 1) {
        // fromdata checks that the point lies on the curve.
        if (EVP_PKEY_fromdata(context, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1)
            pkey = nullptr;
    }
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    return pkey;
}

class OpenSslVerifier final : public Core::SignatureVerifier
{
public:
    bool VerifyP256(const Core::P256PublicKey& key, const Core::Sha256Digest& digest,
                    const Core::P256Signature& signature) override
    {
        EVP_PKEY* pkey = P256Key(key);
        ECDSA_SIG* sig = ECDSA_SIG_new();
        BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
        BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
        unsigned char* der = nullptr;
        int derLength = -1;
        if (sig && r && s && ECDSA_SIG_set0(sig, r, s) == 1) {
            r = s = nullptr; // owned by sig now
            derLength = i2d_ECDSA_SIG(sig, &der);
        }
        bool valid = false;
        EVP_PKEY_CTX* context = pkey ? EVP_PKEY_CTX_new(pkey, nullptr) : nullptr;
        if (context && derLength > 0 && EVP_PKEY_verify_init(context) == 1 &&
            EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1)
            valid = EVP_PKEY_verify(context, der, static_cast<size_t>(derLength), digest.data(), digest.size()) == 1;
        EVP_PKEY_CTX_free(context);
        OPENSSL_free(der);
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(sig);
        EVP_PKEY_free(pkey);
        return valid;
    }
};

} // namespace

std::unique_ptr<Core::Sha256> CreateSha256()
{
    return std::make_unique<OpenSslSha256>();
}

std::unique_ptr<Core::SignatureVerifier> CreateSignatureVerifier()
{
    return std::make_unique<OpenSslVerifier>();
}

} // namespace Veridock::Platform
