#pragma once

#include "core/Digest.h"

#include <string>

namespace Veridock::Core {

// SHA-256 of the file's bytes; false when it cannot be read or the provider fails.
bool FileSha256(const Sha256Maker& sha256, const std::wstring& path, Sha256Digest& digest);

// Whether the file downloaded for what may be used under the configuration's pin: with no pin
// (empty expected) always; with one, only when the file's SHA-256 equals it. A refusal writes an
// ERROR record naming the expected and the actual hash (or why there is none).
bool MatchesSha256Pin(const Sha256Maker& sha256, const std::wstring& path, const std::string& expected,
                      const std::string& what);
// The same over bytes already in memory, for a file that is used from those bytes.
bool MatchesSha256Pin(const Sha256Maker& sha256, const void* data, std::size_t size, const std::string& expected,
                      const std::string& what);

} // namespace Veridock::Core
