#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Veridock::Core {

using Sha256Digest = std::array<std::uint8_t, 32>;
// A P-256 public point as its two 32-byte big-endian coordinates, X then Y.
using P256PublicKey = std::array<std::uint8_t, 64>;
// An ECDSA P-256 signature as r then s, 32 big-endian bytes each.
using P256Signature = std::array<std::uint8_t, 64>;

// SHA-256 of a stream of bytes, from the system's provider (CNG on Windows, OpenSSL elsewhere).
class Sha256
{
public:
    virtual ~Sha256() = default;
    // False when the provider fails; the digest is then unusable.
    virtual bool Update(const void* data, std::size_t size) = 0;
    virtual bool Finish(Sha256Digest& digest) = 0;
};

// ECDSA P-256 verification by the system's provider.
class SignatureVerifier
{
public:
    virtual ~SignatureVerifier() = default;
    // True only when the provider accepts the key and the signature over the digest; any failure
    // of the provider counts as a bad signature.
    virtual bool VerifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature) = 0;
};

// Makes the system's SHA-256, or nothing where the platform has none.
using Sha256Maker = std::function<std::unique_ptr<Sha256>()>;

// HMAC-SHA-256 (RFC 2104) over the system's SHA-256; false when the provider fails.
bool HmacSha256(const Sha256Maker& sha256, const std::string& key, const std::string& message, Sha256Digest& mac);

// Lower-case hex of the digest, as records and configurations write it.
std::string DigestHex(const Sha256Digest& digest);
// A 64-digit hex text (either case) as a digest; false for anything else.
bool ParseDigestHex(const std::string& text, Sha256Digest& digest);

} // namespace Veridock::Core
