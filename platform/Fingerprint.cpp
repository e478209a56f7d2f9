#include "platform/Fingerprint.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>

namespace Veridock::Platform {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(identifiers.data(), identifiers.size(), digest, &length, EVP_sha256(), nullptr) != 1)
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
