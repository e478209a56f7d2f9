// Only what Windows 7 has: BCryptHash and the other one-call helpers came with Windows 10.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#include "platform/Digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace Veridock::Platform {

namespace {

bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

class CngSha256 final : public Core::Sha256
{
public:
    CngSha256()
    {
        // Since Windows 7 CNG allocates the hash object itself when given none.
        ok_ = Succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
              Succeeded(BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0));
    }
    ~CngSha256() override
    {
        if (hash_)
            BCryptDestroyHash(hash_);
        if (algorithm_)
            BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    CngSha256(const CngSha256&) = delete;
    CngSha256& operator=(const CngSha256&) = delete;

    bool Update(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const UCHAR*>(data);
        while (ok_ && size > 0) {
            const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
            ok_ = Succeeded(BCryptHashData(hash_, const_cast<PUCHAR>(bytes), chunk, 0));
            bytes += chunk;
            size -= chunk;
        }
        return ok_;
    }
    bool Finish(Core::Sha256Digest& digest) override
    {
        ok_ = ok_ && Succeeded(BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0));
        const bool result = ok_;
        ok_ = false;
        return result;
    }

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    bool ok_ = false;
};

class CngVerifier final : public Core::SignatureVerifier
{
public:
    bool VerifyP256(const Core::P256PublicKey& key, const Core::Sha256Digest& digest,
                    const Core::P256Signature& signature) override
    {
        // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
        std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.size());
        BCRYPT_ECCKEY_BLOB header{};
        header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
        header.cbKey = 32;
        std::memcpy(blob.data(), &header, sizeof header);
        std::memcpy(blob.data() + sizeof header, key.data(), key.size());

        BCRYPT_ALG_HANDLE algorithm = nullptr;
        BCRYPT_KEY_HANDLE handle = nullptr;
        bool valid = false;
        if (Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) &&
            Succeeded(BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle, blob.data(),
                                          static_cast<ULONG>(blob.size()), 0))) {
            // CNG takes the signature as r then s, the form the caller hands over.
            Core::Sha256Digest hashed = digest;
            Core::P256Signature copy = signature;
            valid = BCryptVerifySignature(handle, nullptr, hashed.data(), static_cast<ULONG>(hashed.size()),
                                          copy.data(), static_cast<ULONG>(copy.size()), 0) == 0;
        }
        if (handle)
            BCryptDestroyKey(handle);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
        return valid;
    }
};

} // namespace

std::unique_ptr<Core::Sha256> CreateSha256()
{
    return std::make_unique<CngSha256>();
}

std::unique_ptr<Core::SignatureVerifier> CreateSignatureVerifier()
{
    return std::make_unique<CngVerifier>();
}

} // namespace Veridock::Platform
