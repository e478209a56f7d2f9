#pragma once
// SHA-256 as lower-case hex, computed with OpenSSL: the tests' own answer, independent of the
// product's hashing.

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace Veridock::Test {

template <typename Bytes>
std::string Sha256Hex(const Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return "openssl failed";
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
        text += std::string{hex[digest[i] >> 4], hex[digest[i] & 0x0F]};
    return text;
}

inline std::string Sha256HexOfFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return Sha256Hex(std::string{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()});
}

} // namespace Veridock::Test
