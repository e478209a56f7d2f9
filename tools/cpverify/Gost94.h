#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Veridock::Tools {

// GOST R 34.11-94 with the CryptoPro parameter set. libgcrypt's version runs its block cipher and
// its word shuffle a step at a time; here the S-boxes and the rotation are folded into four
// 256-entry tables, the four encryptions of a step run side by side and its three shuffles are one
// linear map: large distributions verify about twice as fast.
class Gost94
{
public:
    static constexpr size_t kDigestSize = 32;

    Gost94();
    void Write(const unsigned char* data, size_t size);
    // The digest bytes in the order the hash tools print them; ends the hash.
    std::array<unsigned char, kDigestSize> Finish();

private:
    void Block(const unsigned char* block);

    // 256-bit values as 64-bit words from the lowest.
    std::array<uint64_t, 4> hash{};
    std::array<uint64_t, 4> sum{};
    uint64_t bytes = 0;
    std::array<unsigned char, 32> pending{};
    size_t pendingSize = 0;
};

} // namespace Veridock::Tools
