#pragma once
// Bytes that compress badly and differ by seed, for transfers whose content must arrive whole.

#include <cstddef>
#include <random>
#include <string>

namespace Veridock::Test {

inline std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

} // namespace Veridock::Test
