// SM4 (GB/T 32907-2016) encryption. The S-box and the linear transforms are
// merged into byte-indexed tables (T for the rounds, T' for the key
// schedule), all computed at compile time from the standard's S-box.
#include "crypto/Sm4.h"

#include <array>

namespace {

constexpr std::uint8_t kSbox[256] = {
    0xD6, 0x90, 0xE9, 0xFE, 0xCC, 0xE1, 0x3D, 0xB7, 0x16, 0xB6, 0x14, 0xC2, 0x28, 0xFB, 0x2C, 0x05,
    0x2B, 0x67, 0x9A, 0x76, 0x2A, 0xBE, 0x04, 0xC3, 0xAA, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9C, 0x42, 0x50, 0xF4, 0x91, 0xEF, 0x98, 0x7A, 0x33, 0x54, 0x0B, 0x43, 0xED, 0xCF, 0xAC, 0x62,
    0xE4, 0xB3, 0x1C, 0xA9, 0xC9, 0x08, 0xE8, 0x95, 0x80, 0xDF, 0x94, 0xFA, 0x75, 0x8F, 0x3F, 0xA6,
    0x47, 0x07, 0xA7, 0xFC, 0xF3, 0x73, 0x17, 0xBA, 0x83, 0x59, 0x3C, 0x19, 0xE6, 0x85, 0x4F, 0xA8,
    0x68, 0x6B, 0x81, 0xB2, 0x71, 0x64, 0xDA, 0x8B, 0xF8, 0xEB, 0x0F, 0x4B, 0x70, 0x56, 0x9D, 0x35,
    0x1E, 0x24, 0x0E, 0x5E, 0x63, 0x58, 0xD1, 0xA2, 0x25, 0x22, 0x7C, 0x3B, 0x01, 0x21, 0x78, 0x87,
    0xD4, 0x00, 0x46, 0x57, 0x9F, 0xD3, 0x27, 0x52, 0x4C, 0x36, 0x02, 0xE7, 0xA0, 0xC4, 0xC8, 0x9E,
    0xEA, 0xBF, 0x8A, 0xD2, 0x40, 0xC7, 0x38, 0xB5, 0xA3, 0xF7, 0xF2, 0xCE, 0xF9, 0x61, 0x15, 0xA1,
    0xE0, 0xAE, 0x5D, 0xA4, 0x9B, 0x34, 0x1A, 0x55, 0xAD, 0x93, 0x32, 0x30, 0xF5, 0x8C, 0xB1, 0xE3,
    0x1D, 0xF6, 0xE2, 0x2E, 0x82, 0x66, 0xCA, 0x60, 0xC0, 0x29, 0x23, 0xAB, 0x0D, 0x53, 0x4E, 0x6F,
    0xD5, 0xDB, 0x37, 0x45, 0xDE, 0xFD, 0x8E, 0x2F, 0x03, 0xFF, 0x6A, 0x72, 0x6D, 0x6C, 0x5B, 0x51,
    0x8D, 0x1B, 0xAF, 0x92, 0xBB, 0xDD, 0xBC, 0x7F, 0x11, 0xD9, 0x5C, 0x41, 0x1F, 0x10, 0x5A, 0xD8,
    0x0A, 0xC1, 0x31, 0x88, 0xA5, 0xCD, 0x7B, 0xBD, 0x2D, 0x74, 0xD0, 0x12, 0xB8, 0xE5, 0xB4, 0xB0,
    0x89, 0x69, 0x97, 0x4A, 0x0C, 0x96, 0x77, 0x7E, 0x65, 0xB9, 0xF1, 0x09, 0xC5, 0x6E, 0xC6, 0x84,
    0x18, 0xF0, 0x7D, 0xEC, 0x3A, 0xDC, 0x4D, 0x20, 0x79, 0xEE, 0x5F, 0x3E, 0xD7, 0xCB, 0x39, 0x48,
};

// XORed into the four key words before the first key-schedule round.
constexpr std::uint32_t kFK[4] = {0xA3B1BAC6, 0x56AA3350, 0x677D9197, 0xB27022DC};

constexpr std::uint32_t Rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// CK_i: byte j is (4i + j) * 7 mod 256.
constexpr auto BuildCK()
{
    std::array<std::uint32_t, 32> ck{};
    for (int i = 0; i < 32; ++i) {
        // Bytes enter from the low end, so j = 0 ends up most significant, and the cast does the
        // mod 256: i = 1 gives 28, 35, 42, 49, which is 0x1C232A31; i = 31 starts with 124 * 7 =
        // 868, reduced to 0x64.
        for (int j = 0; j < 4; ++j)
            ck[i] = (ck[i] << 8) | static_cast<std::uint8_t>((4 * i + j) * 7);
    }
    return ck;
}

constexpr auto kCK = BuildCK();
static_assert(kCK[0] == 0x00070E15 && kCK[1] == 0x1C232A31 && kCK[31] == 0x646B7279);

constexpr std::uint32_t L(std::uint32_t b)
{
    // Rotation and XOR both distribute over XOR, so L of a word equals the XOR of L applied to its
    // four bytes in place. The split into byte tables rests on this, for LPrime too.
    return b ^ Rotl(b, 2) ^ Rotl(b, 10) ^ Rotl(b, 18) ^ Rotl(b, 24);
}

constexpr std::uint32_t LPrime(std::uint32_t b)
{
    return b ^ Rotl(b, 13) ^ Rotl(b, 23);
}

// Table k maps input byte k (k = 0: most significant) to the linear
// transform of its S-box output in that byte position.
template <class Linear>
constexpr auto BuildTables(Linear linear)
{
    std::array<std::array<std::uint32_t, 256>, 4> table{};
    for (int k = 0; k < 4; ++k) {
        // For k = 1 and x = 0 the S-box gives 0xD6, shifted by 16, so the entry is
        // linear(0x00D60000).
        for (int x = 0; x < 256; ++x)
            table[k][x] = linear(std::uint32_t{kSbox[x]} << (24 - 8 * k));
    }
    return table;
}

constexpr auto kRoundTable = BuildTables([](std::uint32_t b) { return L(b); });
constexpr auto kKeyTable = BuildTables([](std::uint32_t b) { return LPrime(b); });

constexpr bool SboxIsPermutation()
{
    bool seen[256] = {};
    for (std::uint8_t value : kSbox) {
        // With 256 entries, no repeated value means each byte value occurs exactly once; a
        // mistyped entry that repeats another stops the build.
        if (seen[value])
            return false;
        seen[value] = true;
    }
    return true;
}
static_assert(SboxIsPermutation());

// One lookup per byte does the S-box and the linear transform together. The table index must
// follow the byte order of BuildTables: table 0 takes the top byte.
template <class Tables>
inline std::uint32_t Transform(const Tables& table, std::uint32_t x)
{
    return table[0][x >> 24] ^ table[1][(x >> 16) & 0xFF] ^ table[2][(x >> 8) & 0xFF] ^
           table[3][x & 0xFF];
}

} // namespace

// Reads exactly 16 bytes as four big-endian words, byte by byte, so the result depends on neither
// alignment nor the host's byte order.
void SM4LoadWords(const unsigned char* bytes, std::uint32_t* words)
{
    for (int k = 0; k < 4; ++k) {
        words[k] = (std::uint32_t{bytes[4 * k]} << 24) | (std::uint32_t{bytes[4 * k + 1]} << 16) |
                   (std::uint32_t{bytes[4 * k + 2]} << 8) | std::uint32_t{bytes[4 * k + 3]};
    }
}

void SM4StoreWords(const std::uint32_t* words, unsigned char* bytes)
{
    for (int k = 0; k < 4; ++k) {
        bytes[4 * k] = static_cast<unsigned char>(words[k] >> 24);
        bytes[4 * k + 1] = static_cast<unsigned char>(words[k] >> 16);
        bytes[4 * k + 2] = static_cast<unsigned char>(words[k] >> 8);
        bytes[4 * k + 3] = static_cast<unsigned char>(words[k]);
    }
}

Sm4RoundKeys SM4ExpandKey(const std::uint32_t* keyWords)
{
    // Left unset here: the eight passes of four rounds below fill all 32 entries.
    Sm4RoundKeys roundKeys;
    std::uint32_t k0 = keyWords[0] ^ kFK[0], k1 = keyWords[1] ^ kFK[1];
    std::uint32_t k2 = keyWords[2] ^ kFK[2], k3 = keyWords[3] ^ kFK[3];
    for (int i = 0; i < 32; i += 4) {
        // Each line uses the words the lines above it have just changed, so their order is fixed.
        // Updating in place replaces shifting a four-word window: after four rounds k0 to k3 are
        // back in their starting roles.
        k0 ^= Transform(kKeyTable, k1 ^ k2 ^ k3 ^ kCK[i]);
        k1 ^= Transform(kKeyTable, k2 ^ k3 ^ k0 ^ kCK[i + 1]);
        k2 ^= Transform(kKeyTable, k3 ^ k0 ^ k1 ^ kCK[i + 2]);
        k3 ^= Transform(kKeyTable, k0 ^ k1 ^ k2 ^ kCK[i + 3]);
        roundKeys[i] = k0;
        roundKeys[i + 1] = k1;
        roundKeys[i + 2] = k2;
        roundKeys[i + 3] = k3;
    }
    return roundKeys;
}

// The input is read into words before the output is written, so output may
// be the input array. The round keys live on this call's stack, so calls
// from several threads do not disturb each other.
void SM4EncryptBlock(const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    std::uint32_t keyWords[4];
    std::uint32_t x[4];
    SM4LoadWords(key, keyWords);
    SM4LoadWords(input, x);
    // The schedule is rebuilt on each call, so encrypting many blocks under one key pays for it
    // each time.
    const Sm4RoundKeys roundKeys = SM4ExpandKey(keyWords);
    // The same in-place rolling as in SM4ExpandKey, now with the round table; encryption takes the
    // round keys in rising order.
    for (int i = 0; i < 32; i += 4) {
        x[0] ^= Transform(kRoundTable, x[1] ^ x[2] ^ x[3] ^ roundKeys[i]);
        x[1] ^= Transform(kRoundTable, x[2] ^ x[3] ^ x[0] ^ roundKeys[i + 1]);
        x[2] ^= Transform(kRoundTable, x[3] ^ x[0] ^ x[1] ^ roundKeys[i + 2]);
        x[3] ^= Transform(kRoundTable, x[0] ^ x[1] ^ x[2] ^ roundKeys[i + 3]);
    }
    // The cipher outputs its last four words in reverse order, so x[3], the newest, comes first.
    const std::uint32_t reversed[4] = {x[3], x[2], x[1], x[0]};
    SM4StoreWords(reversed, output);
}
