#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Veridock::Tools {

// The hashes the CSP vendor's tool knows, by the names its command line takes.
enum class GostAlgorithm
{
    Gr3411,          // GOST R 34.11-94 with the CryptoPro parameter set
    Gr3411_2012_256, // GOST R 34.11-2012, 256 bits
    Gr3411_2012_512, // GOST R 34.11-2012, 512 bits
};

std::optional<GostAlgorithm> GostAlgorithmFromName(std::string_view name);
// The vendor prints 34.11-94 hashes with the two hex digits of every byte swapped unless told
// otherwise, and the 2012 hashes as they are.
bool InvertsHalfBytesByDefault(GostAlgorithm algorithm);

// The digest as upper-case hex in the byte order the vendor prints; inverted swaps the two digits
// of every byte.
std::string VendorHex(const unsigned char* digest, size_t size, bool inverted);

// A hash fed piece by piece, so a file of any size takes constant memory.
class GostHasher
{
public:
    explicit GostHasher(GostAlgorithm algorithm);
    ~GostHasher();
    GostHasher(const GostHasher&) = delete;
    GostHasher& operator=(const GostHasher&) = delete;

    void Write(const void* data, size_t size);
    // The vendor's text of the digest; ends the hash.
    std::string Finish(bool inverted);

private:
    struct State;
    State* state;
    size_t digestSize;
};

std::string GostHashOfText(std::string_view data, GostAlgorithm algorithm, bool inverted);
// An empty optional when the file cannot be opened or read.
std::optional<std::string> GostHashOfFile(const std::string& path, GostAlgorithm algorithm, bool inverted);

} // namespace Veridock::Tools
