// The 80-step SHA-1 compression function with its four constants, the
// message schedule kept as a rolling window of sixteen words.
#include "crypto/Sha1Compress.h"

namespace {

// n must be 1 to 31, since n = 0 would shift by 32, which is undefined for a 32-bit value; the
// steps pass 1, 5 and 30.
inline std::uint32_t Rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline std::uint32_t LoadBigEndian(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Takes the bit of c where b is 1 and the bit of d where b is 0: for b = 1, d ^ (c ^ d) leaves c.
inline std::uint32_t Ch(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return d ^ (b & (c ^ d)); }
inline std::uint32_t Parity(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }
inline std::uint32_t Maj(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return (b & c) | (d & (b | c)); }

// W[t] for t >= 16, computed in place in the sixteen-word window.
inline std::uint32_t NextWord(std::uint32_t w[16], int t)
{
    // Modulo 16 the offsets 13, 8, 2 and 0 stand for t-3, t-8, t-14 and t-16; t = 16 reads words
    // 13, 8, 2 and 0.
    const std::uint32_t value = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    // The slot overwritten held W[t-16], which no later step reads, so calls must come once per t
    // and in rising order.
    w[t & 15] = value;
    return value;
}

// Five steps with the variables renamed instead of moved.
#define SHA1_STEP(f, k, a, b, c, d, e, wt)            \
    do {                                              \
        e += Rotl(a, 5) + f(b, c, d) + (k) + (wt);    \
        b = Rotl(b, 30);                              \
    } while (0)

// Five renamings bring each variable back to its own role, so groups can follow one another. Each
// step evaluates word(t) once, which matters because NextWord changes the window.
#define SHA1_FIVE(f, k, t, word)                      \
    do {                                              \
        SHA1_STEP(f, k, a, b, c, d, e, word(t));      \
        SHA1_STEP(f, k, e, a, b, c, d, word(t + 1));  \
        SHA1_STEP(f, k, d, e, a, b, c, word(t + 2));  \
        SHA1_STEP(f, k, c, d, e, a, b, word(t + 3));  \
        SHA1_STEP(f, k, b, c, d, e, a, word(t + 4));  \
    } while (0)

void CompressOne(std::uint32_t state[5], const unsigned char* block)
{
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBigEndian(block + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

#define LOADED(t) w[t]
#define EXPANDED(t) NextWord(w, t)
    SHA1_FIVE(Ch, 0x5A827999, 0, LOADED);
    SHA1_FIVE(Ch, 0x5A827999, 5, LOADED);
    SHA1_FIVE(Ch, 0x5A827999, 10, LOADED);
    // This group is written out because step 15 still uses a loaded word while steps 16 to 19 use
    // expanded ones.
    SHA1_STEP(Ch, 0x5A827999, a, b, c, d, e, w[15]);
    SHA1_STEP(Ch, 0x5A827999, e, a, b, c, d, NextWord(w, 16));
    SHA1_STEP(Ch, 0x5A827999, d, e, a, b, c, NextWord(w, 17));
    SHA1_STEP(Ch, 0x5A827999, c, d, e, a, b, NextWord(w, 18));
    SHA1_STEP(Ch, 0x5A827999, b, c, d, e, a, NextWord(w, 19));
    for (int t = 20; t < 40; t += 5)
        SHA1_FIVE(Parity, 0x6ED9EBA1, t, EXPANDED);
    for (int t = 40; t < 60; t += 5)
        SHA1_FIVE(Maj, 0x8F1BBCDC, t, EXPANDED);
    for (int t = 60; t < 80; t += 5)
        SHA1_FIVE(Parity, 0xCA62C1D6, t, EXPANDED);
#undef LOADED
#undef EXPANDED

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

// Blocks are chained in order through state; a count of 0 leaves it unchanged. Padding and the
// initial state are up to the caller.
void Sha1CompressBlocks(std::uint32_t state[5], const unsigned char* blocks, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        CompressOne(state, blocks + 64 * i);
}
