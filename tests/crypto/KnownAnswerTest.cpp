// Known answers from the standards (and OpenSSL), one generic test per kind
// of algorithm, driven by the files in tests/data.
#include "tests/crypto/VectorFile.h"

#include "crypto/Des.h"
#include "crypto/Sha1.h"
#include "crypto/Sm4.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A block cipher as the tests drive it: in place, one block.
struct BlockCipher {
    // Also names the test instance by the part before the first dot, which must be unique in the
    // table and hold only letters, digits or underscores.
    const char* file;
    std::size_t keySize;
    std::size_t blockSize;
    std::function<void(const Bytes& key, unsigned char* block)> encrypt;
    std::function<void(const Bytes& key, unsigned char* block)> decrypt;   // may be empty
};

// TripleDesCryptBlock takes 1 to encrypt and 2 to decrypt. SM4EncryptBlock has separate input and
// output, so the block is passed as both; its nullptr leaves decrypt empty, which skips the
// decryption check.
const BlockCipher kBlockCiphers[] = {
    {"des.vec", 8, 8,
     [](const Bytes& key, unsigned char* block) { DesCryptBlock(block, DES_ENCRYPT, key.data()); },
     [](const Bytes& key, unsigned char* block) { DesCryptBlock(block, DES_DECRYPT, key.data()); }},
    {"tdes.vec", 16, 8,
     [](const Bytes& key, unsigned char* block) { TripleDesCryptBlock(1, block, key.data()); },
     [](const Bytes& key, unsigned char* block) { TripleDesCryptBlock(2, block, key.data()); }},
    {"sm4.vec", 16, 16,
     [](const Bytes& key, unsigned char* block) { SM4EncryptBlock(key.data(), block, block); },
     nullptr},
};

class BlockCipherVectors : public testing::TestWithParam<BlockCipher> {};

TEST_P(BlockCipherVectors, MatchKnownAnswers)
{
    const BlockCipher& cipher = GetParam();
    for (const VectorRecord& record : LoadVectors(cipher.file)) {
        SCOPED_TRACE(std::string(cipher.file) + " line " + std::to_string(record.line));
        const Bytes key = record.Hex("Key");
        const Bytes plain = record.Hex("In");
        const Bytes expected = record.Hex("Out");
        // The ciphers get bare pointers without a length, so a missing or short field must stop
        // here. ASSERT leaves the whole test: the records after a bad one are not run.
        ASSERT_EQ(key.size(), cipher.keySize);
        ASSERT_EQ(plain.size(), cipher.blockSize);
        const long iterations = record.Number("Iterations", 1);

        Bytes block = plain;
        // Each pass encrypts the result of the one before: with Iterations 3, Out is E(E(E(In))).
        for (long i = 0; i < iterations; ++i)
            cipher.encrypt(key, block.data());
        EXPECT_EQ(ToHex(block), ToHex(expected));

        // One decryption undoes one pass, so after several it would give the block before the
        // last, not the plaintext.
        if (cipher.decrypt && iterations == 1) {
            cipher.decrypt(key, block.data());
            EXPECT_EQ(ToHex(block), ToHex(plain));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Crypto, BlockCipherVectors, testing::ValuesIn(kBlockCiphers),
                         [](const testing::TestParamInfo<BlockCipher>& info) {
                             const std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(TripleDesCbcVectors, EncryptAndDecryptCarryTheChain)
{
    for (const VectorRecord& record : LoadVectors("tdes-cbc.vec")) {
        SCOPED_TRACE("tdes-cbc.vec line " + std::to_string(record.line));
        const Bytes key = record.Hex("Key");
        const Bytes plain = record.Hex("In");
        const Bytes cipher = record.Hex("Out");
        const Bytes lastCipher(cipher.end() - 8, cipher.end());

        Bytes chain = record.Hex("IV");
        Bytes data = plain;
        EXPECT_EQ(TripleDesCbc(1, chain.data(), key.data(), data.size(), data.data()), 0);
        EXPECT_EQ(ToHex(data), ToHex(cipher));
        EXPECT_EQ(ToHex(chain), ToHex(lastCipher));

        // Encryption left the last ciphertext block in chain; without the IV again the first block
        // would decrypt wrongly. The input is our own ciphertext, still in data.
        chain = record.Hex("IV");
        EXPECT_EQ(TripleDesCbc(2, chain.data(), key.data(), data.size(), data.data()), 0);
        EXPECT_EQ(ToHex(data), ToHex(plain));
        EXPECT_EQ(ToHex(chain), ToHex(lastCipher));
    }
}

TEST(RetailMacVectors, MatchKnownAnswers)
{
    for (const VectorRecord& record : LoadVectors("retail-mac.vec")) {
        SCOPED_TRACE("retail-mac.vec line " + std::to_string(record.line));
        const Bytes key = record.Hex("Key");
        const Bytes data = record.Hex("In");
        unsigned char mac[8];
        DesRetailMac(data.size(), data.data(), key.data(), mac);
        // Compared as text, without passing through Hex, so Out must be written in upper case
        // without blanks.
        EXPECT_EQ(ToHex(mac), record.Text("Out"));
    }
}

// A Text field wins over In, even with an empty value. Text abc with Repeat 3 gives the 9 bytes
// abcabcabc.
Bytes Sha1Message(const VectorRecord& record)
{
    const std::string text = record.Text("Text");
    const Bytes unit = record.Has("Text") ? Bytes(text.begin(), text.end()) : record.Hex("In");
    const long repeat = record.Number("Repeat", 1);
    Bytes message;
    message.reserve(unit.size() * repeat);
    for (long i = repeat; i > 0; --i)
        message.insert(message.end(), unit.begin(), unit.end());
    return message;
}

// piece must be above zero or the loop would not advance. 150 bytes in pieces of 64 go in as 64,
// 64 and 22; an empty message goes from Sha1Init straight to Sha1Final.
std::string Sha1InPieces(const Bytes& message, std::size_t piece)
{
    Sha1Context context;
    Sha1Init(&context);
    for (std::size_t at = 0; at < message.size(); at += piece) {
        const std::size_t length = std::min(piece, message.size() - at);
        EXPECT_EQ(Sha1Update(&context, message.data() + at, static_cast<std::uint32_t>(length)), 1);
    }
    unsigned char digest[20];
    EXPECT_EQ(Sha1Final(&context, digest), 1);
    return ToHex(digest);
}

TEST(Sha1Vectors, OneShotAndPiecewiseMatchKnownAnswers)
{
    // SHA-1 works on 64-byte blocks and its padding needs at least 9 bytes, so 55 pending bytes
    // still fit one block and 56 need another. Pieces of 3 and 7 straddle block edges; 127 and
    // 1000 exceed a block in one call.
    const std::size_t pieces[] = {1, 3, 7, 55, 56, 63, 64, 65, 127, 1000};
    for (const VectorRecord& record : LoadVectors("sha1.vec")) {
        SCOPED_TRACE("sha1.vec line " + std::to_string(record.line));
        const Bytes message = Sha1Message(record);
        const std::string expected = record.Text("Out");
        unsigned char digest[20];
        // Sha1Digest reports success as 0, while Sha1Update and Sha1Final return 1.
        EXPECT_EQ(Sha1Digest(message.data(), digest, static_cast<std::uint32_t>(message.size())), 0);
        EXPECT_EQ(ToHex(digest), expected);
        if (message.size() > 100000)
            continue;   // the long message is fed in pieces by the split-size test
        for (std::size_t piece : pieces)
            EXPECT_EQ(Sha1InPieces(message, piece), expected) << "pieces of " << piece;
    }
}

} // namespace
