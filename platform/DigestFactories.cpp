// The digests' factories, apart from Factories.cpp: core's pin and signature checks need them, and a
// test that brings its own factories for the rest must be able to link them alone.
#include "core/Digest.h"
#include "core/Factories.h"

#include "platform/Digest.h"

namespace Veridock::Core {

std::unique_ptr<Sha256> CreateSha256()
{
    return Platform::CreateSha256();
}

std::unique_ptr<SignatureVerifier> CreateSignatureVerifier()
{
    return Platform::CreateSignatureVerifier();
}

} // namespace Veridock::Core
