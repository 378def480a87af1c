// SM4 behaviour the callers rely on: in-place use, a fresh key schedule on
// every call, big-endian word packing.
#include "tests/crypto/VectorFile.h"

#include "crypto/Sm4.h"

#include <gtest/gtest.h>

namespace {

// In this example the key is also the plaintext, so kAnnexOut is the key encrypted under itself.
const Bytes kAnnexKey = Hex("0123456789ABCDEFFEDCBA9876543210");
const char* const kAnnexOut = "681EDF34D206965E86B3E94F536E4246";

TEST(Sm4, InPlaceEqualsSeparateOutput)
{
    Bytes separate(16);
    SM4EncryptBlock(kAnnexKey.data(), kAnnexKey.data(), separate.data());
    Bytes block = kAnnexKey;
    SM4EncryptBlock(kAnnexKey.data(), block.data(), block.data());
    EXPECT_EQ(ToHex(block), ToHex(separate));
    EXPECT_EQ(ToHex(block), kAnnexOut);
}

TEST(Sm4, NoRoundKeySurvivesIntoTheNextCall)
{
    const Bytes zero(16, 0);
    Bytes out(16);
    // The first round only shows the second key following the first; the second round adds the way
    // back, so leftovers in either direction would change an output.
    for (int round = 0; round < 2; ++round) {
        SM4EncryptBlock(zero.data(), zero.data(), out.data());
        EXPECT_EQ(ToHex(out), "9F1F7BFF6F5511384D9430531E538FD3");
        SM4EncryptBlock(kAnnexKey.data(), kAnnexKey.data(), out.data());
        EXPECT_EQ(ToHex(out), kAnnexOut);
    }
}

TEST(Sm4, KeyScheduleGivesTheAnnexRoundKeys)
{
    std::uint32_t words[4];
    SM4LoadWords(kAnnexKey.data(), words);
    const Sm4RoundKeys roundKeys = SM4ExpandKey(words);
    // Each SM4 round key is computed from earlier ones, so a right last key also vouches for those
    // between.
    EXPECT_EQ(roundKeys[0], 0xF12186F9u);
    EXPECT_EQ(roundKeys[31], 0x9124A012u);
}

TEST(Sm4, WordsAreBigEndian)
{
    std::uint32_t words[4];
    SM4LoadWords(kAnnexKey.data(), words);
    // Bytes 01 23 45 67 must give this number on any host; a plain little-endian load would give
    // 0x67452301.
    EXPECT_EQ(words[0], 0x01234567u);
    EXPECT_EQ(words[3], 0x76543210u);
    Bytes back(16);
    SM4StoreWords(words, back.data());
    EXPECT_EQ(back, kAnnexKey);
}

} // namespace
