#include "Gost94.h"

#include <algorithm>
#include <cstring>

namespace Veridock::Tools {

namespace {

// The CryptoPro parameter set's S-boxes, from the one for the highest half-byte to the lowest.
constexpr unsigned char kSBoxes[8][16] = {
    {0x1, 0x3, 0xA, 0x9, 0x5, 0xB, 0x4, 0xF, 0x8, 0x6, 0x7, 0xE, 0xD, 0x0, 0x2, 0xC},
    {0xD, 0xE, 0x4, 0x1, 0x7, 0x0, 0x5, 0xA, 0x3, 0xC, 0x8, 0xF, 0x6, 0x2, 0x9, 0xB},
    {0x7, 0x6, 0x2, 0x4, 0xD, 0x9, 0xF, 0x0, 0xA, 0x1, 0x5, 0xB, 0x8, 0xE, 0xC, 0x3},
    {0x7, 0x6, 0x4, 0xB, 0x9, 0xC, 0x2, 0xA, 0x1, 0x8, 0x0, 0xE, 0xF, 0xD, 0x3, 0x5},
    {0x4, 0xA, 0x7, 0xC, 0x0, 0xF, 0x2, 0x8, 0xE, 0x1, 0x6, 0x5, 0xD, 0xB, 0x9, 0x3},
    {0x7, 0xF, 0xC, 0xE, 0x9, 0x4, 0x1, 0x0, 0x3, 0xB, 0x5, 0x2, 0x6, 0xA, 0x8, 0xD},
    {0x5, 0xF, 0x4, 0x0, 0x2, 0xD, 0xB, 0x9, 0x1, 0x7, 0x6, 0x3, 0xC, 0xE, 0xA, 0x8},
    {0xA, 0x4, 0x5, 0x6, 0x8, 0x1, 0x3, 0x7, 0xD, 0xC, 0xE, 0x0, 0x9, 0x2, 0xB, 0xF},
};

// The constant of the third key, as 64-bit words from the lowest.
constexpr uint64_t kC3[4] = {0xff00ff00ff00ff00ULL, 0x00ff00ff00ff00ffULL, 0xff0000ff00ffff00ULL,
                             0xff00ffff000000ffULL};

struct RoundTables
{
    // One table per byte of the round's sum: its two S-boxes, then the rotation by 11.
    uint32_t byte[4][256];
};

constexpr RoundTables MakeRoundTables()
{
    RoundTables tables{};
    for (int j = 0; j < 4; ++j) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t low = kSBoxes[7 - 2 * j][b & 15];
            const uint32_t high = kSBoxes[6 - 2 * j][b >> 4];
            const uint32_t value = ((high << 4) | low) << (8 * j);
            tables.byte[j][b] = (value << 11) | (value >> 21);
        }
    }
    return tables;
}

constexpr RoundTables kRound = MakeRoundTables();

inline uint32_t Round(uint32_t x)
{
    return kRound.byte[0][x & 255] ^ kRound.byte[1][(x >> 8) & 255] ^ kRound.byte[2][(x >> 16) & 255] ^
           kRound.byte[3][x >> 24];
}

// GOST 28147-89 encryption of the four 64-bit blocks of a step (lowest half first), each under its
// own 8-word key. The four are independent, so they run side by side: one block's rounds form a
// chain of dependent table look-ups that leaves the processor waiting.
inline void Encrypt4(const uint32_t (*k)[8], const uint64_t* in, uint64_t* out)
{
    uint32_t n1[4], n2[4];
    for (int b = 0; b < 4; ++b) {
        n1[b] = static_cast<uint32_t>(in[b]);
        n2[b] = static_cast<uint32_t>(in[b] >> 32);
    }
#pragma GCC unroll 32
    for (int round = 0; round < 32; round += 2) {
        // Key words 0..7 three times, then 7..0.
        const int first = round < 24 ? round % 8 : 31 - round;
        const int second = round < 24 ? first + 1 : first - 1;
#pragma GCC unroll 4
        for (int b = 0; b < 4; ++b)
            n2[b] ^= Round(n1[b] + k[b][first]);
#pragma GCC unroll 4
        for (int b = 0; b < 4; ++b)
            n1[b] ^= Round(n2[b] + k[b][second]);
    }
    for (int b = 0; b < 4; ++b)
        out[b] = (static_cast<uint64_t>(n1[b]) << 32) | n2[b];
}

// The key transform P: key word k takes byte k of each 64-bit word of w.
inline void KeyOf(const uint64_t* w, uint32_t* key)
{
    for (int k = 0; k < 8; ++k) {
        const int shift = 8 * k;
        key[k] = static_cast<uint32_t>((w[0] >> shift) & 255) | static_cast<uint32_t>((w[1] >> shift) & 255) << 8 |
                 static_cast<uint32_t>((w[2] >> shift) & 255) << 16 |
                 static_cast<uint32_t>((w[3] >> shift) & 255) << 24;
    }
}

// A: the 64-bit words move down by one and the top one becomes the sum of the two lowest.
inline void ShiftA(uint64_t* y)
{
    const uint64_t top = y[0] ^ y[1];
    y[0] = y[1];
    y[1] = y[2];
    y[2] = y[3];
    y[3] = top;
}

// The word shuffle psi to the power n, as for each 16-bit output word the set of input words it
// sums: psi moves every word down by one and puts the sum of words 0, 1, 2, 3, 12 and 15 on top.
using PsiMap = std::array<uint16_t, 16>;

constexpr PsiMap PsiPower(int n)
{
    PsiMap map{};
    for (int i = 0; i < 16; ++i)
        map[i] = static_cast<uint16_t>(1u << i);
    for (int step = 0; step < n; ++step) {
        const uint16_t top = map[0] ^ map[1] ^ map[2] ^ map[3] ^ map[12] ^ map[15];
        for (int i = 0; i < 15; ++i)
            map[i] = map[i + 1];
        map[15] = top;
    }
    return map;
}

// The step ends with psi^61(H xor psi(M xor psi^12(S))), which is linear: the sum of
// psi^61(H), psi^62(M) and psi^74(S).
constexpr PsiMap kPsiH = PsiPower(61);
constexpr PsiMap kPsiM = PsiPower(62);
constexpr PsiMap kPsiS = PsiPower(74);

inline void AddMapped(const PsiMap& map, const uint16_t* in, uint16_t* out)
{
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        uint16_t value = 0;
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            if (map[i] & (1u << j))
                value ^= in[j];
        }
        out[i] ^= value;
    }
}

inline void Words16(const uint64_t* from, uint16_t* to)
{
    for (int i = 0; i < 16; ++i)
        to[i] = static_cast<uint16_t>(from[i / 4] >> (16 * (i % 4)));
}

inline uint64_t Load64(const unsigned char* p)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// One step of the compression function: h := f(h, m), both as 64-bit words from the lowest.
void Step(uint64_t* h, const uint64_t* m)
{
    uint64_t u[4] = {h[0], h[1], h[2], h[3]};
    uint64_t v[4] = {m[0], m[1], m[2], m[3]};
    uint64_t s[4];
    uint32_t keys[4][8];
    for (int j = 0; j < 4; ++j) {
        if (j > 0) {
            ShiftA(u);
            if (j == 2) {
                for (int i = 0; i < 4; ++i)
                    u[i] ^= kC3[i];
            }
            ShiftA(v);
            ShiftA(v);
        }
        const uint64_t w[4] = {u[0] ^ v[0], u[1] ^ v[1], u[2] ^ v[2], u[3] ^ v[3]};
        KeyOf(w, keys[j]);
    }
    Encrypt4(keys, h, s);
    uint16_t hw[16], mw[16], sw[16], out[16] = {};
    Words16(h, hw);
    Words16(m, mw);
    Words16(s, sw);
    AddMapped(kPsiH, hw, out);
    AddMapped(kPsiM, mw, out);
    AddMapped(kPsiS, sw, out);
    for (int i = 0; i < 4; ++i) {
        h[i] = static_cast<uint64_t>(out[4 * i]) | static_cast<uint64_t>(out[4 * i + 1]) << 16 |
               static_cast<uint64_t>(out[4 * i + 2]) << 32 | static_cast<uint64_t>(out[4 * i + 3]) << 48;
    }
}

} // namespace

Gost94::Gost94() = default;

void Gost94::Block(const unsigned char* block)
{
    uint64_t m[4];
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        m[i] = Load64(block + 8 * i);
        const uint64_t before = sum[i];
        const uint64_t added = before + m[i];
        sum[i] = added + carry;
        carry = (added < before) || (sum[i] < added) ? 1 : 0;
    }
    Step(hash.data(), m);
}

void Gost94::Write(const unsigned char* data, size_t size)
{
    bytes += size;
    if (pendingSize > 0) {
        const size_t take = std::min(size, pending.size() - pendingSize);
        std::memcpy(pending.data() + pendingSize, data, take);
        pendingSize += take;
        data += take;
        size -= take;
        if (pendingSize < pending.size())
            return;
        Block(pending.data());
        pendingSize = 0;
    }
    for (; size >= 32; data += 32, size -= 32)
        Block(data);
    std::memcpy(pending.data(), data, size);
    pendingSize = size;
}

std::array<unsigned char, Gost94::kDigestSize> Gost94::Finish()
{
    if (pendingSize > 0) {
        std::memset(pending.data() + pendingSize, 0, pending.size() - pendingSize);
        Block(pending.data());
        pendingSize = 0;
    }
    const uint64_t length[4] = {bytes << 3, bytes >> 61, 0, 0};
    Step(hash.data(), length);
    Step(hash.data(), sum.data());
    std::array<unsigned char, kDigestSize> digest{};
    for (size_t i = 0; i < kDigestSize; ++i)
        digest[i] = static_cast<unsigned char>(hash[i / 8] >> (8 * (i % 8)));
    return digest;
}

} // namespace Veridock::Tools
