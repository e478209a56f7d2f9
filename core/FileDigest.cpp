#include "core/FileDigest.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

#include <fstream>
#include <functional>
#include <vector>

namespace Veridock::Core {

bool FileSha256(const Sha256Maker& sha256, const std::wstring& path, Sha256Digest& digest)
{
    std::unique_ptr<Sha256> hash = sha256 ? sha256() : nullptr;
    std::ifstream stream(WideToPath(path), std::ios::binary);
    if (!hash || !stream.is_open())
        return false;
    std::vector<char> buffer(1 << 16);
    while (stream) {
        stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (stream.gcount() > 0 && !hash->Update(buffer.data(), static_cast<std::size_t>(stream.gcount())))
            return false;
    }
    return !stream.bad() && hash->Finish(digest);
}

namespace {

const char* const Context = "Veridock::Core::MatchesSha256Pin";

// hashed computes the actual digest, or says why there is none.
bool MatchesPin(const std::string& expected, const std::string& what,
                const std::function<bool(Sha256Digest&, std::string&)>& hashed)
{
    if (expected.empty())
        return true;
    const std::string prefix = std::string(Context) + ": " + what + ": ";
    Sha256Digest pinned{};
    if (!ParseDigestHex(expected, pinned)) {
        Log(prefix + "refused: the configuration's sha256 \"" + expected + "\" is not 64 hex digits", LogLevel::Error,
            true);
        return false;
    }
    Sha256Digest actual{};
    std::string reason;
    if (!hashed(actual, reason)) {
        Log(prefix + "refused: " + reason + ", expected sha256 " + DigestHex(pinned), LogLevel::Error, true);
        return false;
    }
    if (actual != pinned) {
        Log(prefix + "refused: sha256 mismatch: expected " + DigestHex(pinned) + ", actual " + DigestHex(actual),
            LogLevel::Error, true);
        return false;
    }
    Log(prefix + "sha256 " + DigestHex(actual) + " matches", LogLevel::Debug, true);
    return true;
}

} // namespace

bool MatchesSha256Pin(const Sha256Maker& sha256, const std::wstring& path, const std::string& expected,
                      const std::string& what)
{
    return MatchesPin(expected, what, [&](Sha256Digest& digest, std::string& reason) {
        reason = "cannot hash \"" + PathToUtf8(WideToPath(path)) + "\"";
        return FileSha256(sha256, path, digest);
    });
}

bool MatchesSha256Pin(const Sha256Maker& sha256, const void* data, std::size_t size, const std::string& expected,
                      const std::string& what)
{
    return MatchesPin(expected, what, [&](Sha256Digest& digest, std::string& reason) {
        reason = "the system's SHA-256 provider failed";
        std::unique_ptr<Sha256> hash = sha256 ? sha256() : nullptr;
        return hash && hash->Update(data, size) && hash->Finish(digest);
    });
}

} // namespace Veridock::Core
