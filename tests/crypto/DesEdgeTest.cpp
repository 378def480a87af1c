// Behaviour of the DES layer beyond plain known answers.
#include "tests/crypto/VectorFile.h"

#include "crypto/Des.h"

#include <gtest/gtest.h>

namespace {

// Two different halves of eight bytes, K1 and K2, so a mix-up of the halves changes the results.
const Bytes kKey16 = Hex("0123456789ABCDEFFEDCBA9876543210");
// The plaintext that belongs to the ciphertext 3FA40E8A984D4815 used below under the key
// 0123456789ABCDEF.
const Bytes kBlock = Hex("4E6F772069732074");

// The cipher works in place, so the block is taken by value and the shared constants stay
// unchanged.
Bytes Encrypt3(const Bytes& key, Bytes block)
{
    TripleDesCryptBlock(1, block.data(), key.data());
    return block;
}

TEST(Des, ParityBitsTakeNoPart)
{
    const Bytes key = Hex("0123456789ABCDEF");
    Bytes flipped = key;
    // The lowest bit of each key byte is its parity bit and does not enter the key schedule: 01
    // becomes 00 and 23 becomes 22, yet the result must be the same.
    for (auto& byte : flipped)
        byte ^= 0x01;
    for (int mode : {DES_ENCRYPT, DES_DECRYPT}) {
        Bytes a = kBlock, b = kBlock;
        DesCryptBlock(a.data(), mode, key.data());
        DesCryptBlock(b.data(), mode, flipped.data());
        EXPECT_EQ(ToHex(a), ToHex(b)) << "mode " << mode;
    }
}

TEST(Des, AnyModeOtherThanEncryptDecrypts)
{
    const Bytes key = Hex("0123456789ABCDEF");
    // Mode 3 decrypts here, whereas flag 3 of the triple DES function encrypts. The two parameters
    // follow different rules and cannot be exchanged.
    for (int mode : {0, 2, 3, -1}) {
        Bytes block = Hex("3FA40E8A984D4815");
        DesCryptBlock(block.data(), mode, key.data());
        EXPECT_EQ(ToHex(block), ToHex(kBlock)) << "mode " << mode;
    }
}

// Triple DES encrypts with K1, decrypts with K2 and encrypts with K1. With equal halves the first
// two steps cancel and one single DES remains; decryption mirrors this.
TEST(TripleDes, EqualHalvesGiveSingleDes)
{
    const Bytes key8 = Hex("133457799BBCDFF1");
    Bytes key16 = key8;
    key16.insert(key16.end(), key8.begin(), key8.end());
    for (int flag : {1, 2}) {
        Bytes single = kBlock, triple = kBlock;
        DesCryptBlock(single.data(), flag == 1 ? DES_ENCRYPT : DES_DECRYPT, key8.data());
        EXPECT_EQ(TripleDesCryptBlock(flag, triple.data(), key16.data()), 0);
        EXPECT_EQ(ToHex(triple), ToHex(single)) << "flag " << flag;
    }
}

TEST(TripleDes, OnlyBitZeroOfTheFlagCounts)
{
    const Bytes encrypted = Encrypt3(kKey16, kBlock);
    Bytes block = kBlock;
    // 3 is binary 11, so bit zero is set and it encrypts. 4 is binary 100, so the second call
    // decrypts what the first left in the block.
    TripleDesCryptBlock(3, block.data(), kKey16.data());
    EXPECT_EQ(ToHex(block), ToHex(encrypted));
    TripleDesCryptBlock(4, block.data(), kKey16.data());
    EXPECT_EQ(ToHex(block), ToHex(kBlock));
}

TEST(TripleDesCbc, LengthsNotWholeBlocksChangeNothing)
{
    struct Case {
        unsigned length;
        unsigned char result;
    };
    // Length 0 succeeds and does nothing. The others are refused as a whole: 33 is four blocks and
    // one byte, and not even the four blocks may be processed.
    const Case cases[] = {{0, 0}, {7, 0xFF}, {33, 0xFF}, {1, 0xFF}};
    for (const Case& c : cases) {
        for (int flag : {1, 2}) {
            // The buffer is longer than the largest length tried, so a write beyond it would show
            // too.
            Bytes data(40, 0x5A);
            Bytes chain = Hex("1122334455667788");
            EXPECT_EQ(TripleDesCbc(flag, chain.data(), kKey16.data(), c.length, data.data()), c.result)
                << "length " << c.length;
            EXPECT_EQ(data, Bytes(40, 0x5A));
            EXPECT_EQ(ToHex(chain), "1122334455667788");
        }
    }
}

TEST(TripleDesCbc, ConsecutiveCallsContinueOneChain)
{
    Bytes whole(48);
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<unsigned char>(i * 13);
    Bytes split = whole;

    Bytes chainWhole(8, 0), chainSplit(8, 0);
    // The chain buffer is updated in place and carries the last cipher block into the next call.
    // Hence 16 and 32 bytes give the same as 48 at once.
    TripleDesCbc(1, chainWhole.data(), kKey16.data(), 48, whole.data());
    TripleDesCbc(1, chainSplit.data(), kKey16.data(), 16, split.data());
    TripleDesCbc(1, chainSplit.data(), kKey16.data(), 32, split.data() + 16);
    EXPECT_EQ(ToHex(split), ToHex(whole));
    EXPECT_EQ(ToHex(chainSplit), ToHex(chainWhole));

    // Decryption starts again from the zero chain and is cut at 24, elsewhere than the encryption,
    // since the cuts leave no trace in the data.
    Bytes chain(8, 0);
    TripleDesCbc(2, chain.data(), kKey16.data(), 24, split.data());
    TripleDesCbc(2, chain.data(), kKey16.data(), 24, split.data() + 24);
    for (std::size_t i = 0; i < split.size(); ++i)
        EXPECT_EQ(split[i], static_cast<unsigned char>(i * 13)) << "byte " << i;
}

TEST(RetailMac, EmptyInputIsOutputTransformOfZero)
{
    const Bytes k1(kKey16.begin(), kKey16.begin() + 8);
    const Bytes k2(kKey16.begin() + 8, kKey16.end());
    Bytes expected(8, 0);
    // With no block to chain, the MAC state is still zero, and just the final decryption with K2
    // and encryption with K1 are applied.
    DesCryptBlock(expected.data(), DES_DECRYPT, k2.data());
    DesCryptBlock(expected.data(), DES_ENCRYPT, k1.data());

    unsigned char mac[8];
    const unsigned char unused = 0;
    DesRetailMac(0, &unused, kKey16.data(), mac);
    EXPECT_EQ(ToHex(mac), ToHex(expected));
}

TEST(RetailMac, OneBlockIsTripleDesOfIt)
{
    unsigned char mac[8];
    // The chain starts at zero, so the block is encrypted with K1, and the final steps with K2 and
    // K1 complete triple DES.
    DesRetailMac(8, kBlock.data(), kKey16.data(), mac);
    EXPECT_EQ(ToHex(mac), ToHex(Encrypt3(kKey16, kBlock)));
}

// Unpadded input never comes from the protocol code; when it does, the
// trailing bytes are covered as if completed with zero bytes.
TEST(RetailMac, TrailingPartialBlockIsZeroFilled)
{
    const Bytes data = Hex("0102030405060708090A0B");
    Bytes padded = data;
    // Eleven bytes are filled with five zeros to 16. It follows that a MAC over unpadded data
    // cannot tell the two inputs apart.
    padded.resize(16, 0);
    unsigned char partial[8], whole[8];
    DesRetailMac(data.size(), data.data(), kKey16.data(), partial);
    DesRetailMac(padded.size(), padded.data(), kKey16.data(), whole);
    EXPECT_EQ(ToHex(partial), ToHex(whole));
}

// A key whose schedules were expanded once gives, call after call, what
// the same bytes give when expanded on every call.
TEST(TripleDesKey, ReusedKeyMatchesTheBytesOnEveryCall)
{
    // One const key object serves CBC in both directions and the MAC.
    const CTripleDesKey key(kKey16.data());
    Bytes data(64);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 29 + 7);
    // The second round would differ if a call had altered the stored schedules.
    for (int round = 0; round < 2; ++round) {
        for (int flag : {1, 2}) {
            Bytes ours = data, expected = data;
            Bytes chain = Hex("0011223344556677"), expectedChain = chain;
            EXPECT_EQ(TripleDesCbc(flag, chain.data(), key, 48, ours.data()), 0);
            TripleDesCbc(flag, expectedChain.data(), kKey16.data(), 48, expected.data());
            // Only 48 of the 64 bytes are processed, but the whole buffers are compared, so the
            // untouched tail must agree as well.
            EXPECT_EQ(ToHex(ours), ToHex(expected)) << "flag " << flag << ", round " << round;
            EXPECT_EQ(ToHex(chain), ToHex(expectedChain)) << "flag " << flag << ", round " << round;
        }
        // The lengths cover no input, one block, a partial block and several blocks.
        for (unsigned length : {0u, 8u, 11u, 64u}) {
            unsigned char ours[8], expected[8];
            DesRetailMac(length, data.data(), key, ours);
            DesRetailMac(length, data.data(), kKey16.data(), expected);
            EXPECT_EQ(ToHex(ours), ToHex(expected)) << "length " << length << ", round " << round;
        }
    }
}

} // namespace
