#include "core/Digest.h"

namespace Veridock::Core {

namespace {

bool Sha256Of(const Sha256Maker& sha256, const std::string& first, const std::string& second, Sha256Digest& digest)
{
    std::unique_ptr<Sha256> hash = sha256 ? sha256() : nullptr;
    return hash && hash->Update(first.data(), first.size()) && hash->Update(second.data(), second.size()) &&
           hash->Finish(digest);
}

} // namespace

bool HmacSha256(const Sha256Maker& sha256, const std::string& key, const std::string& message, Sha256Digest& mac)
{
    const std::size_t block = 64;
    std::string padded = key;
    if (padded.size() > block) {
        Sha256Digest hashed{};
        if (!Sha256Of(sha256, key, {}, hashed))
            return false;
        padded.assign(hashed.begin(), hashed.end());
    }
    padded.resize(block, '\0');
    std::string inner(block, '\0');
    std::string outer(block, '\0');
    for (std::size_t i = 0; i < block; ++i) {
        inner[i] = static_cast<char>(padded[i] ^ 0x36);
        outer[i] = static_cast<char>(padded[i] ^ 0x5c);
    }
    Sha256Digest innerDigest{};
    return Sha256Of(sha256, inner, message, innerDigest) &&
           Sha256Of(sha256, outer, std::string(innerDigest.begin(), innerDigest.end()), mac);
}

std::string DigestHex(const Sha256Digest& digest)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0x0F];
    }
    return text;
}

bool ParseDigestHex(const std::string& text, Sha256Digest& digest)
{
    if (text.size() != digest.size() * 2)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

} // namespace Veridock::Core
