#include "platform/Fingerprint.h"

#include "platform/Digest.h"

#include <cstdint>
#include <cstring>

namespace Veridock::Platform {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// SHA-256 from the system (CNG on Windows, so no third-party library ships with the product).
bool Sha256(const std::string& data, Core::Sha256Digest& digest)
{
    std::unique_ptr<Core::Sha256> hash = CreateSha256();
    return hash && hash->Update(data.data(), data.size()) && hash->Finish(digest);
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
    return FingerprintOf(identifiers, VERIDOCK_FINGERPRINT_SALT);
}

std::string FingerprintOf(const std::string& identifiers, const std::string& salt)
{
    if (identifiers.empty())
        return "none";
    Core::Sha256Digest digest{};
    if (salt.empty() ? !Sha256(identifiers, digest) : !Core::HmacSha256(CreateSha256, salt, identifiers, digest))
        return "none";
    const std::string text = Core::DigestHex(digest);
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
