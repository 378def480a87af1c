// DES on precomputed tables: byte-wise selection tables for IP, IP^-1, PC-1
// and PC-2, and S-boxes merged with the permutation P (SP tables). Every
// table is computed at compile time from the standard's tables.
#include "crypto/DesCore.h"

#include "crypto/DesTables.h"

#include <array>

namespace {

using namespace des_tables;

// Entry [c][v] holds the output bits that input chunk c contributes when it
// has the value v. sourceBit(o) is the input bit feeding output bit o
// (input bit 0 = most significant bit of chunk 0); destBit(o) is the place
// of output bit o in the result (0 = least significant).
template <int Chunks, int ChunkBits, int Outputs, class Source, class Dest>
constexpr auto BuildSelection(Source sourceBit, Dest destBit)
{
    std::array<std::array<std::uint64_t, (1 << ChunkBits)>, Chunks> table{};
    for (int o = 0; o < Outputs; ++o) {
        const int source = sourceBit(o);
        const int chunk = source / ChunkBits;
        const int shift = ChunkBits - 1 - source % ChunkBits;
        for (int v = 0; v < (1 << ChunkBits); ++v) {
            if ((v >> shift) & 1)
                table[chunk][v] |= std::uint64_t{1} << destBit(o);
        }
    }
    return table;
}

// Working-form bit q (0 = most significant) holds bit (q + 1) mod 32 of its
// half, because each half is kept rotated left by one.
constexpr int WorkingToHalfIndex(int q)
{
    return (q / 32) * 32 + (q % 32 + 1) % 32;
}

constexpr int HalfToWorkingIndex(int p)
{
    return (p / 32) * 32 + (p % 32 + 31) % 32;
}

constexpr auto kIpTable = BuildSelection<8, 8, 64>(
    [](int q) { return kIP[WorkingToHalfIndex(q)] - 1; },
    [](int q) { return 63 - q; });

constexpr auto kFpTable = BuildSelection<8, 8, 64>(
    [](int o) { return HalfToWorkingIndex(kFP[o] - 1); },
    [](int o) { return 63 - o; });

// PC-1 gives C in bits 32..59 and D in bits 0..27, bit 1 of each highest.
constexpr auto kPc1Table = BuildSelection<8, 8, 56>(
    [](int o) { return kPC1[o] - 1; },
    [](int o) { return o < 28 ? 32 + 27 - o : 27 - (o - 28); });

// Place of round-key bit o (0..47) in the 64-bit round key word.
constexpr int RoundKeyBit(int o)
{
    const int box = o / 6;                      // 0 = S1
    const int bit = 5 - o % 6;                  // first bit of a group is its MSB
    if (box % 2 == 1)                           // S2, S4, S6, S8: low word
        return (7 - box) / 2 * 8 + bit;
    return 32 + (6 - box) / 2 * 8 + bit;        // S1, S3, S5, S7: high word
}

// PC-2 takes round-key bits 1..24 from C and 25..48 from D; each register
// is looked up as four 7-bit chunks.
constexpr auto kPc2CTable = BuildSelection<4, 7, 24>(
    [](int o) { return kPC2[o] - 1; },
    [](int o) { return RoundKeyBit(o); });

constexpr auto kPc2DTable = BuildSelection<4, 7, 24>(
    [](int o) { return kPC2[24 + o] - 29; },
    [](int o) { return RoundKeyBit(24 + o); });

constexpr std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// S-box s followed by P, rotated left by one like the working halves.
constexpr auto BuildSpTable()
{
    std::array<std::array<std::uint32_t, 64>, 8> table{};
    for (int s = 0; s < 8; ++s) {
        for (int x = 0; x < 64; ++x) {
            const int row = ((x >> 4) & 2) | (x & 1);
            const int column = (x >> 1) & 15;
            const std::uint32_t sOut = std::uint32_t{kS[s][row * 16 + column]} << (28 - 4 * s);
            std::uint32_t permuted = 0;
            for (int j = 0; j < 32; ++j) {
                if ((sOut >> (32 - kP[j])) & 1)
                    permuted |= std::uint32_t{1} << (31 - j);
            }
            table[s][x] = RotateLeft(permuted, 1);
        }
    }
    return table;
}

constexpr auto kSpTable = BuildSpTable();

// The rounds read S-box i's six inputs as one byte-aligned field of R
// rotated left by one (even boxes) or right by three (odd boxes); that holds
// because E feeds box i from bits 4i-4 .. 4i+1 of R, wrapping round.
constexpr bool ExpansionIsRegular()
{
    for (int i = 0; i < 48; ++i) {
        if (kE[i] != (4 * (i / 6) + i % 6 + 31) % 32 + 1)
            return false;
    }
    return true;
}
static_assert(ExpansionIsRegular());

constexpr bool FinalIsInverseOfInitial()
{
    for (int i = 0; i < 64; ++i) {
        if (kFP[kIP[i] - 1] != i + 1)
            return false;
    }
    return true;
}
static_assert(FinalIsInverseOfInitial());

inline std::uint32_t Feistel(std::uint32_t r, std::uint64_t key)
{
    const std::uint32_t even = r ^ static_cast<std::uint32_t>(key);
    const std::uint32_t odd = ((r >> 4) | (r << 28)) ^ static_cast<std::uint32_t>(key >> 32);
    return kSpTable[7][even & 63] ^ kSpTable[5][(even >> 8) & 63] ^
           kSpTable[3][(even >> 16) & 63] ^ kSpTable[1][(even >> 24) & 63] ^
           kSpTable[6][odd & 63] ^ kSpTable[4][(odd >> 8) & 63] ^
           kSpTable[2][(odd >> 16) & 63] ^ kSpTable[0][(odd >> 24) & 63];
}

inline std::uint32_t Rotate28(std::uint32_t x, int n)
{
    return ((x << n) | (x >> (28 - n))) & 0x0FFFFFFF;
}

inline std::uint64_t Swap(std::uint32_t left, std::uint32_t right)
{
    return (std::uint64_t{right} << 32) | left;
}

} // namespace

void DesExpandKey(const unsigned char* key, DesKeySchedule& schedule)
{
    std::uint64_t cd = 0;
    for (int j = 0; j < 8; ++j)
        cd |= kPc1Table[j][key[j]];
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 32);
    std::uint32_t d = static_cast<std::uint32_t>(cd);
    for (int i = 0; i < 16; ++i) {
        c = Rotate28(c, kShifts[i]);
        d = Rotate28(d, kShifts[i]);
        schedule.round[i] = kPc2CTable[0][c >> 21] | kPc2CTable[1][(c >> 14) & 127] |
                            kPc2CTable[2][(c >> 7) & 127] | kPc2CTable[3][c & 127] |
                            kPc2DTable[0][d >> 21] | kPc2DTable[1][(d >> 14) & 127] |
                            kPc2DTable[2][(d >> 7) & 127] | kPc2DTable[3][d & 127];
    }
}

std::uint64_t DesInitialPermutation(const unsigned char* block)
{
    std::uint64_t halves = 0;
    for (int j = 0; j < 8; ++j)
        halves |= kIpTable[j][block[j]];
    return halves;
}

void DesFinalPermutation(std::uint64_t halves, unsigned char* block)
{
    std::uint64_t out = 0;
    for (int j = 0; j < 8; ++j)
        out |= kFpTable[j][(halves >> (56 - 8 * j)) & 0xFF];
    for (int j = 0; j < 8; ++j)
        block[j] = static_cast<unsigned char>(out >> (56 - 8 * j));
}

std::uint64_t DesEncryptRounds(std::uint64_t halves, const DesKeySchedule& schedule)
{
    std::uint32_t left = static_cast<std::uint32_t>(halves >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(halves);
    for (int i = 0; i < 16; i += 2) {
        left ^= Feistel(right, schedule.round[i]);
        right ^= Feistel(left, schedule.round[i + 1]);
    }
    return Swap(left, right);
}

std::uint64_t DesDecryptRounds(std::uint64_t halves, const DesKeySchedule& schedule)
{
    std::uint32_t left = static_cast<std::uint32_t>(halves >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(halves);
    for (int i = 15; i > 0; i -= 2) {
        left ^= Feistel(right, schedule.round[i]);
        right ^= Feistel(left, schedule.round[i - 1]);
    }
    return Swap(left, right);
}
