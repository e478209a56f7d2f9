#include "core/ConfigurationTrust.h"

#include "core/DirectDownloader.h"
#include "core/Log.h"
#include "core/TextEncoding.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace Veridock::Core {

namespace {

const char* const Context = "Veridock::Core::ConfigurationTrust";

// SubjectPublicKeyInfo of id-ecPublicKey on prime256v1, up to and including the uncompressed-point
// tag; the 64 bytes of X and Y follow.
const std::uint8_t SpkiP256Prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

bool DecodeBase64(const std::string& text, std::string& bytes)
{
    unsigned int buffer = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        else
            return false;
        if (padding)
            return false;
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return true;
}

// One INTEGER of the signature at der[at], as 32 big-endian bytes into out.
bool ReadInteger(const std::string& der, std::size_t& at, std::uint8_t* out)
{
    if (at + 2 > der.size() || static_cast<std::uint8_t>(der[at]) != 0x02)
        return false;
    const std::size_t length = static_cast<std::uint8_t>(der[at + 1]);
    at += 2;
    if (length == 0 || length > 33 || at + length > der.size())
        return false;
    const auto* value = reinterpret_cast<const std::uint8_t*>(der.data() + at);
    if (value[0] & 0x80)
        return false; // negative
    if (length > 1 && value[0] == 0 && !(value[1] & 0x80))
        return false; // not minimal
    std::size_t skip = value[0] == 0 && length > 1 ? 1 : 0;
    const std::size_t size = length - skip;
    if (size > 32)
        return false;
    std::memset(out, 0, 32);
    std::memcpy(out + 32 - size, value + skip, size);
    at += length;
    return true;
}

bool ReadWhole(const std::wstring& path, std::string& bytes)
{
    std::ifstream stream(WideToPath(path), std::ios::binary);
    if (!stream.is_open())
        return false;
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

void Refuse(const std::string& url, const std::string& reason)
{
    Log(std::string(Context) + ": configuration " + url + " refused: " + reason, LogLevel::Error, true);
}

} // namespace

bool ParseP256PublicKeyPem(const std::string& pem, P256PublicKey& key)
{
    const std::string begin = "-----BEGIN PUBLIC KEY-----";
    const std::string end = "-----END PUBLIC KEY-----";
    const std::size_t first = pem.find(begin);
    const std::size_t last = first == std::string::npos ? first : pem.find(end, first + begin.size());
    if (last == std::string::npos)
        return false;
    std::string der;
    if (!DecodeBase64(pem.substr(first + begin.size(), last - first - begin.size()), der))
        return false;
    if (der.size() != sizeof SpkiP256Prefix + key.size() ||
        std::memcmp(der.data(), SpkiP256Prefix, sizeof SpkiP256Prefix) != 0)
        return false;
    std::memcpy(key.data(), der.data() + sizeof SpkiP256Prefix, key.size());
    return true;
}

bool ParseP256SignatureDer(const std::string& der, P256Signature& signature)
{
    if (der.size() < 8 || static_cast<std::uint8_t>(der[0]) != 0x30)
        return false;
    const std::size_t length = static_cast<std::uint8_t>(der[1]);
    if (length + 2 != der.size())
        return false;
    std::size_t at = 2;
    return ReadInteger(der, at, signature.data()) && ReadInteger(der, at, signature.data() + 32) && at == der.size();
}

ConfigurationTrust::ConfigurationTrust(Services services, std::vector<std::string> keyPems)
    : services_(std::move(services)), keyPems_(std::move(keyPems))
{
}

bool ConfigurationTrust::Accept(const std::string& url, const std::wstring& path, std::string& bytes) const
{
    if (!ReadWhole(path, bytes)) {
        Refuse(url, "cannot read \"" + PathToUtf8(WideToPath(path)) + "\"");
        return false;
    }
    if (keyPems_.empty()) {
        Log(std::string(Context) + ": configuration " + url +
                " is unsigned: this build has no publisher key, so it is used unchecked",
            LogLevel::Warn, true);
        return true;
    }
    const std::string signatureUrl = url + ".sig";
    const std::wstring signaturePath = DirectDownloader::DownloadFile(services_, signatureUrl, "config.json.sig", {});
    std::string signature;
    if (signaturePath.empty() || !ReadWhole(signaturePath, signature)) {
        Refuse(url, "no signature could be fetched from " + signatureUrl);
        return false;
    }
    return Verify(url, bytes, signature);
}

bool ConfigurationTrust::Verify(const std::string& url, const std::string& bytes, const std::string& signature) const
{
    P256Signature parsed{};
    if (!ParseP256SignatureDer(signature, parsed)) {
        Refuse(url, "the signature is not a DER-encoded ECDSA P-256 signature (" + std::to_string(signature.size()) +
                        " bytes)");
        return false;
    }
    std::unique_ptr<Sha256> hash = Services::Make(services_.sha256);
    std::unique_ptr<SignatureVerifier> verifier = Services::Make(services_.signatureVerifier);
    Sha256Digest digest{};
    if (!hash || !verifier || !hash->Update(bytes.data(), bytes.size()) || !hash->Finish(digest)) {
        Refuse(url, "the system's SHA-256 or ECDSA provider is not available");
        return false;
    }
    for (std::size_t i = 0; i < keyPems_.size(); ++i) {
        P256PublicKey key{};
        if (!ParseP256PublicKeyPem(keyPems_[i], key)) {
            Log(std::string(Context) + ": built-in key " + std::to_string(i + 1) + " is not an ECDSA P-256 public key",
                LogLevel::Error, true);
            continue;
        }
        if (verifier->VerifyP256(key, digest, parsed)) {
            Log(std::string(Context) + ": configuration " + url + " signed by built-in key " + std::to_string(i + 1),
                LogLevel::Info, true);
            return true;
        }
    }
    Refuse(url, "the signature does not verify under any built-in key (SHA-256 of the configuration " +
                    DigestHex(digest) + ")");
    return false;
}

} // namespace Veridock::Core
