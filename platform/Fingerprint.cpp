#include "platform/Fingerprint.h"

#ifdef _WIN32
// Windows has SHA-256 in CNG; no third-party library ships with the product there.
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <cstdint>
#include <cstring>

namespace Veridock::Platform {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr unsigned int sha256Size = 32;

bool Sha256(const std::string& data, unsigned char (&digest)[sha256Size])
{
#ifdef _WIN32
    // The hash-object sequence of Windows 7; the one-call BCryptHash arrived only with Windows 10.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool hashed = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    if (hashed) {
        hashed = BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                               static_cast<ULONG>(data.size()), 0)) &&
                 BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sha256Size, 0));
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return hashed;
#else
    unsigned int length = 0;
    return EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) == 1 && length == sha256Size;
#endif
}

} // namespace

std::string WmicColumnValue(const std::string& output, const std::string& header)
{
    std::string value;
    std::string token;
    bool headerSeen = false;
    auto finish = [&] {
        if (token.empty())
            return;
        if (headerSeen)
            value += token;
        else if (token == header)
            headerSeen = true;
        token.clear();
    };
    for (char c : output) {
        if (IsBlank(c))
            finish();
        else
            token += c;
    }
    finish();
    return value;
}

std::string FingerprintOf(const std::string& identifiers)
{
    if (identifiers.empty())
        return "none";
    unsigned char digest[sha256Size];
    const unsigned int length = sha256Size;
    if (!Sha256(identifiers, digest))
        return "none";
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    // The first sixteen hex characters, four at a time, read as little-endian 32-bit integers.
    std::string digits;
    for (size_t group = 0; group < 4; ++group) {
        uint32_t bits = 0;
        for (size_t k = 0; k < 4; ++k)
            bits |= static_cast<uint32_t>(static_cast<unsigned char>(text[group * 4 + k])) << (8 * k);
        int32_t number = 0;
        std::memcpy(&number, &bits, sizeof number);
        digits += std::to_string(number);
    }
    return digits;
}

} // namespace Veridock::Platform
