#pragma once
// Certificates made at test time with OpenSSL: chosen names, serial bytes, validity and key type.

#include <filesystem>
#include <string>
#include <vector>

namespace Veridock::Test {

struct CertSpec
{
    // Attributes in order, e.g. {{"CN", "Иванов"}, {"O", "ООО"}}; values are UTF-8.
    std::vector<std::pair<std::string, std::string>> subject{{"CN", "Test"}};
    // Serial number content bytes as DER carries them, most significant first. Bytes that DER
    // forbids (a redundant leading zero) are written as given.
    std::vector<unsigned char> serial{0x01};
    std::string notBefore = "20240101000000Z"; // GeneralizedTime
    std::string notAfter = "20251231235900Z";
    std::string keyType = "RSA"; // "RSA", "EC" or "GOST2012_256"
};

struct MadeCert
{
    std::vector<unsigned char> der;
    std::string certPem;
    std::string keyPem;
};

// Self-signed; false (with the reason) when OpenSSL cannot make this kind, e.g. GOST without its provider.
bool MakeCert(const CertSpec& spec, MadeCert& out, std::string& reason);
// The key in PEM encrypted with pin.
std::string ProtectedKeyPem(const MadeCert& cert, const std::string& pin);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
void WriteFile(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);

} // namespace Veridock::Test
