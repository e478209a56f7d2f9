#pragma once

#include "core/Digest.h"

#include <memory>

namespace Veridock::Platform {

// SHA-256 and ECDSA P-256 from the system: CNG on Windows (only calls that Windows 7 has), OpenSSL
// elsewhere.
std::unique_ptr<Core::Sha256> CreateSha256();
std::unique_ptr<Core::SignatureVerifier> CreateSignatureVerifier();

} // namespace Veridock::Platform
