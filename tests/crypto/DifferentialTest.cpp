// Our ciphers against OpenSSL's (the EVP oracle of the test support) over
// pseudo-random keys and data (fixed seed, so a failure repeats).
#include "tests/crypto/VectorFile.h"

#include "crypto/Des.h"
#include "crypto/Sha1.h"
#include "crypto/Sm4.h"
#include "tests/support/OpenSslOracle.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// GoogleTest builds a new fixture for each test, so each one starts from the same seed and its
// data does not depend on which tests ran before.
class Differential : public testing::Test {
protected:
    Bytes Random(std::size_t count)
    {
        Bytes bytes(count);
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(m_engine());
        return bytes;
    }
    // Gives 0 to limit - 1; limit must not be zero, since it is the divisor.
    std::size_t Below(std::size_t limit) { return m_engine() % limit; }

    std::mt19937 m_engine{20240611};
};

TEST_F(Differential, DesEcb)
{
    COracleCipher oracle("DES-ECB");
    for (int i = 0; i < 2000; ++i) {
        const Bytes key = Random(8);
        const Bytes plain = Random(8);
        // Any 8 bytes are valid DES input, so the same random block serves both directions and
        // decryption is checked against the oracle, not against our own encryption.
        for (int mode : {DES_ENCRYPT, DES_DECRYPT}) {
            unsigned char out[8];
            oracle.Start(mode == DES_ENCRYPT, key.data());
            oracle.Update(plain.data(), 8, out);
            Bytes block = plain;
            DesCryptBlock(block.data(), mode, key.data());
            ASSERT_EQ(ToHex(block), ToHex(out)) << "key " << ToHex(key) << " in " << ToHex(plain);
        }
    }
}

TEST_F(Differential, TripleDesCbc)
{
    COracleCipher oracle("DES-EDE-CBC");
    for (int i = 0; i < 300; ++i) {
        const Bytes key = Random(16);
        const Bytes iv = Random(8);
        // Whole blocks, 8 to 224 bytes: never empty, because the chain check below reads the last
        // 8 bytes.
        const Bytes plain = Random(8 * (1 + Below(28)));
        for (int flag : {1, 2}) {
            Bytes expected(plain.size());
            oracle.Start(flag == 1, key.data(), iv.data());
            oracle.Update(plain.data(), plain.size(), expected.data());
            Bytes data = plain;
            // TripleDesCbc overwrites the chain, so it gets a copy and iv stays intact for the
            // second direction.
            Bytes ourChain = iv;
            TripleDesCbc(flag, ourChain.data(), key.data(), data.size(), data.data());
            ASSERT_EQ(ToHex(data), ToHex(expected)) << "key " << ToHex(key) << " flag " << flag;
            // Either way the chain must end as the last ciphertext block, which is in our output
            // when encrypting (flag 1) and in the input when decrypting (flag 2).
            const Bytes& cipher = flag == 1 ? data : plain;
            EXPECT_EQ(ToHex(ourChain), ToHex({cipher.data() + cipher.size() - 8, 8}));
        }
    }
}

TEST_F(Differential, RetailMac)
{
    COracleRetailMac oracle;
    for (int i = 0; i < 300; ++i) {
        const Bytes key = Random(16);
        // 0 to 232 bytes in whole blocks; a draw of 0 covers the empty message.
        const Bytes data = Random(8 * Below(30));
        unsigned char expected[8];
        oracle.Compute(key.data(), data.data(), data.size(), expected);
        unsigned char mac[8];
        DesRetailMac(data.size(), data.data(), key.data(), mac);
        ASSERT_EQ(ToHex(mac), ToHex(expected)) << "length " << data.size();
    }
}

TEST_F(Differential, Sha1RandomLengths)
{
    COracleSha1 oracle;
    for (int i = 0; i < 400; ++i) {
        // The first 200 messages stay below 200 bytes, so lengths near the 64-byte block edge come
        // up often; the rest reach up to 4999.
        const Bytes data = Random(Below(i < 200 ? 200 : 5000));
        unsigned char ours[20], theirs[20];
        Sha1Digest(data.data(), ours, static_cast<std::uint32_t>(data.size()));
        oracle.Digest(data.data(), data.size(), theirs);
        ASSERT_EQ(ToHex(ours), ToHex(theirs)) << "length " << data.size();
    }
}

TEST_F(Differential, Sm4)
{
    COracleCipher oracle("SM4-ECB");
    for (int i = 0; i < 2000; ++i) {
        const Bytes key = Random(16);
        const Bytes plain = Random(16);
        unsigned char expected[16];
        oracle.Start(true, key.data());
        oracle.Update(plain.data(), 16, expected);
        Bytes out(16);
        SM4EncryptBlock(key.data(), plain.data(), out.data());
        ASSERT_EQ(ToHex(out), ToHex(expected)) << "key " << ToHex(key);
    }
}

} // namespace
