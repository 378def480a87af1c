// Our ciphers against OpenSSL libcrypto over pseudo-random keys and data
// (fixed seed, so a failure repeats).
#include "tests/crypto/VectorFile.h"

#include "crypto/Des.h"
#include "crypto/Sha1.h"
#include "crypto/Sm4.h"

#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <random>

namespace {

class Differential : public testing::Test {
protected:
    Bytes Random(std::size_t count)
    {
        Bytes bytes(count);
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(m_engine());
        return bytes;
    }
    std::size_t Below(std::size_t limit) { return m_engine() % limit; }

    std::mt19937 m_engine{20240611};
};

DES_key_schedule OpenSslSchedule(const unsigned char* key)
{
    DES_cblock block;
    std::copy(key, key + 8, block);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&block, &schedule);
    return schedule;
}

TEST_F(Differential, DesEcb)
{
    for (int i = 0; i < 2000; ++i) {
        const Bytes key = Random(8);
        const Bytes plain = Random(8);
        DES_key_schedule schedule = OpenSslSchedule(key.data());
        for (int mode : {DES_ENCRYPT, DES_DECRYPT}) {
            DES_cblock in, out;
            std::copy(plain.begin(), plain.end(), in);
            DES_ecb_encrypt(&in, &out, &schedule, mode == DES_ENCRYPT ? 1 : 0);
            Bytes block = plain;
            DesCryptBlock(block.data(), mode, key.data());
            ASSERT_EQ(ToHex(block), ToHex(out, 8)) << "key " << ToHex(key) << " in " << ToHex(plain);
        }
    }
}

TEST_F(Differential, TripleDesCbc)
{
    for (int i = 0; i < 300; ++i) {
        const Bytes key = Random(16);
        const Bytes iv = Random(8);
        const Bytes plain = Random(8 * (1 + Below(28)));
        DES_key_schedule k1 = OpenSslSchedule(key.data());
        DES_key_schedule k2 = OpenSslSchedule(key.data() + 8);
        for (int flag : {1, 2}) {
            Bytes expected(plain.size());
            DES_cblock chain;
            std::copy(iv.begin(), iv.end(), chain);
            DES_ede3_cbc_encrypt(plain.data(), expected.data(), static_cast<long>(plain.size()),
                                 &k1, &k2, &k1, &chain, flag == 1 ? 1 : 0);
            Bytes data = plain;
            Bytes ourChain = iv;
            TripleDesCbc(flag, ourChain.data(), key.data(), data.size(), data.data());
            ASSERT_EQ(ToHex(data), ToHex(expected)) << "key " << ToHex(key) << " flag " << flag;
            const Bytes& cipher = flag == 1 ? data : plain;
            EXPECT_EQ(ToHex(ourChain), ToHex(cipher.data() + cipher.size() - 8, 8));
        }
    }
}

TEST_F(Differential, RetailMac)
{
    for (int i = 0; i < 300; ++i) {
        const Bytes key = Random(16);
        const Bytes data = Random(8 * Below(30));
        DES_key_schedule k1 = OpenSslSchedule(key.data());
        DES_key_schedule k2 = OpenSslSchedule(key.data() + 8);
        DES_cblock h = {0};
        for (std::size_t at = 0; at < data.size(); at += 8) {
            DES_cblock mixed;
            for (int k = 0; k < 8; ++k)
                mixed[k] = h[k] ^ data[at + k];
            DES_ecb_encrypt(&mixed, &h, &k1, 1);
        }
        DES_cblock t;
        DES_ecb_encrypt(&h, &t, &k2, 0);
        DES_ecb_encrypt(&t, &h, &k1, 1);
        unsigned char mac[8];
        DesRetailMac(data.size(), data.data(), key.data(), mac);
        ASSERT_EQ(ToHex(mac, 8), ToHex(h, 8)) << "length " << data.size();
    }
}

TEST_F(Differential, Sha1RandomLengths)
{
    for (int i = 0; i < 400; ++i) {
        const Bytes data = Random(Below(i < 200 ? 200 : 5000));
        unsigned char ours[20], theirs[20];
        Sha1Digest(data.data(), ours, static_cast<std::uint32_t>(data.size()));
        SHA1(data.data(), data.size(), theirs);
        ASSERT_EQ(ToHex(ours, 20), ToHex(theirs, 20)) << "length " << data.size();
    }
}

TEST_F(Differential, Sm4)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ASSERT_NE(context, nullptr);
    for (int i = 0; i < 2000; ++i) {
        const Bytes key = Random(16);
        const Bytes plain = Random(16);
        unsigned char expected[16];
        int written = 0;
        ASSERT_EQ(EVP_EncryptInit_ex(context, EVP_sm4_ecb(), nullptr, key.data(), nullptr), 1);
        EVP_CIPHER_CTX_set_padding(context, 0);
        ASSERT_EQ(EVP_EncryptUpdate(context, expected, &written, plain.data(), 16), 1);
        ASSERT_EQ(written, 16);
        Bytes out(16);
        SM4EncryptBlock(key.data(), plain.data(), out.data());
        ASSERT_EQ(ToHex(out), ToHex(expected, 16)) << "key " << ToHex(key);
    }
    EVP_CIPHER_CTX_free(context);
}

} // namespace
