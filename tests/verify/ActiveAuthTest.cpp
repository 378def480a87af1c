// Active authentication answers made with OpenSSL: ISO/IEC 9796-2 scheme 1
// (RSA, trailers BC and xx CC) and plain ECDSA with the DG14 hash.
#include "tests/verify/TestSigner.h"

#include "verify/ActiveAuth.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

namespace {

const Bytes kChallenge = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Wraps the key's DER public key in the DG15 tag. With der null, i2d_PUBKEY allocates the buffer
// itself, so the bytes are copied out before OPENSSL_free.
Bytes SpkiFile(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    Bytes spki(der, der + length);
    OPENSSL_free(der);
    return Tlv(0x6F, spki);
}

// 6A || M1 || H(M1 || challenge) || trailer, signed with the raw RSA operation.
Bytes Iso9796(EVP_PKEY* key, const EVP_MD* md, const Bytes& trailer, const Bytes& challenge, Bytes header = {0x6A})
{
    const std::size_t k = std::size_t(EVP_PKEY_get_size(key));
    const std::size_t h = std::size_t(EVP_MD_get_size(md));
    // M1 fills whatever the other parts leave, so that f is exactly as long as the modulus. For a
    // 1024-bit key with SHA-1 and trailer BC that is 128 - 1 - 20 - 1 = 106 bytes; with SHA-384
    // and a two-byte trailer, 77. The 1 stands for the header, which must therefore stay one byte
    // long.
    Bytes m1(k - 1 - h - trailer.size(), 0x5A);
    Bytes message = m1;
    // The challenge goes into the hash but not into f: the verifier recovers M1 from the signature
    // and has to add the challenge it sent.
    message.insert(message.end(), challenge.begin(), challenge.end());
    Bytes f = header;
    f.insert(f.end(), m1.begin(), m1.end());
    const Bytes digest = Sha(md, message);
    f.insert(f.end(), digest.begin(), digest.end());
    f.insert(f.end(), trailer.begin(), trailer.end());
    Bytes signature(k);
    std::size_t length = k;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(context);
    // Without padding OpenSSL takes f as the number to sign, so it must have the modulus's length
    // and be smaller than it. A first byte of 6A or 4B has its top bit clear, while the modulus
    // has its top bit set, so this holds.
    EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING);
    EVP_PKEY_sign(context, signature.data(), &length, f.data(), f.size());
    EVP_PKEY_CTX_free(context);
    return signature;
}

// Signs with OpenSSL, which gives a DER sequence of two integers, and rewrites that as r followed
// by s, 32 bytes each. The fixed widths fit P-256 only.
Bytes PlainEcdsa(EVP_PKEY* key, const EVP_MD* md, const Bytes& challenge)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    EVP_DigestSignInit(context, nullptr, md, nullptr, key);
    // With a null buffer this only asks for the largest possible size. The second call sets length
    // to the real size, which can be smaller, so the parser below is given length and not
    // der.size().
    EVP_DigestSign(context, nullptr, &length, challenge.data(), challenge.size());
    Bytes der(length);
    EVP_DigestSign(context, der.data(), &length, challenge.data(), challenge.size());
    EVP_MD_CTX_free(context);
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(length));
    Bytes plain(64);
    // DER integers drop leading zeros; the padded form puts them back, so that s always begins at
    // byte 32.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), plain.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), plain.data() + 32, 32);
    ECDSA_SIG_free(sig);
    return plain;
}

// DG14 with one ActiveAuthenticationInfo naming the signature algorithm.
Bytes Dg14(const Bytes& algorithmOid)
{
    const Bytes aaOid = {0x06, 0x06, 0x67, 0x81, 0x08, 0x01, 0x01, 0x05};
    Bytes info = aaOid;
    // The integer 1 stands between two identifiers that already carry their own tag and length, so
    // everything is simply appended.
    info.insert(info.end(), {0x02, 0x01, 0x01});
    info.insert(info.end(), algorithmOid.begin(), algorithmOid.end());
    return Tlv(0x6E, Tlv(0x31, Tlv(0x30, info)));
}

const Bytes kEcdsaSha256 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};

TEST(ActiveAuth, RsaIso9796Scheme1)
{
    const PkeyPtr rsa(EVP_RSA_gen(1024));
    const PkeyPtr other(EVP_RSA_gen(1024));
    const Bytes dg15 = SpkiFile(rsa.get());
    // The table runs against the key read back from DG15, not against rsa itself, so reading DG15
    // is exercised too.
    const PkeyPtr key = Dg15PublicKey(dg15.data(), dg15.size());
    ASSERT_TRUE(key);
    const Bytes otherChallenge = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each refused signature departs from an accepted one in a single respect. In the SHA-224 case
    // the trailer announces a 32-byte digest where 28 bytes were written, so taking the hash from
    // the trailer cannot lead to a match. The short signature has 64 bytes where this key needs
    // 128.
    struct Case {
        const char* name;
        Bytes signature;
        bool valid;
    } cases[] = {
        {"SHA-1, trailer BC", Iso9796(rsa.get(), EVP_sha1(), {0xBC}, kChallenge), true},
        {"SHA-1, trailer 33CC", Iso9796(rsa.get(), EVP_sha1(), {0x33, 0xCC}, kChallenge), true},
        {"SHA-256, trailer 34CC", Iso9796(rsa.get(), EVP_sha256(), {0x34, 0xCC}, kChallenge), true},
        {"SHA-384, trailer 36CC", Iso9796(rsa.get(), EVP_sha384(), {0x36, 0xCC}, kChallenge), true},
        {"SHA-224 named as SHA-256", Iso9796(rsa.get(), EVP_sha224(), {0x34, 0xCC}, kChallenge), false},
        {"another challenge", Iso9796(rsa.get(), EVP_sha1(), {0xBC}, otherChallenge), false},
        {"another key (a clone)", Iso9796(other.get(), EVP_sha1(), {0xBC}, kChallenge), false},
        {"header 4B", Iso9796(rsa.get(), EVP_sha1(), {0xBC}, kChallenge, {0x4B}), false},
        {"unknown trailer", Iso9796(rsa.get(), EVP_sha1(), {0x31, 0xCC}, kChallenge), false},
        {"short signature", Bytes(64, 0x11), false},
        {"empty", Bytes{}, false},
    };
    // No hash is passed for RSA: the trailer inside the signature names it.
    for (const Case& c : cases)
        EXPECT_EQ(VerifyAaSignature(key.get(), nullptr, kChallenge.data(), kChallenge.size(), c.signature.data(),
                                    c.signature.size()),
                  c.valid)
            << c.name;
}

TEST(ActiveAuth, EcdsaWithTheHashOfDg14)
{
    const PkeyPtr ec(EVP_EC_gen("P-256"));
    const Bytes dg15 = SpkiFile(ec.get());
    const PkeyPtr key = Dg15PublicKey(dg15.data(), dg15.size());
    ASSERT_TRUE(key);
    const Bytes dg14 = Dg14(kEcdsaSha256);
    const EVP_MD* md = Dg14AaHash(dg14.data(), dg14.size());
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(EVP_MD_get_type(md), NID_sha256);

    const Bytes good = PlainEcdsa(ec.get(), EVP_sha256(), kChallenge);
    EXPECT_TRUE(VerifyAaSignature(key.get(), md, kChallenge.data(), 8, good.data(), good.size()));
    // A sound signature over the same challenge, but made with another hash than the one DG14
    // names.
    const Bytes sha1 = PlainEcdsa(ec.get(), EVP_sha1(), kChallenge);
    EXPECT_FALSE(VerifyAaSignature(key.get(), md, kChallenge.data(), 8, sha1.data(), sha1.size()));
    Bytes bad = good;
    // Byte 40 lies in s (bytes 32 to 63), so the length stays right and only the value is wrong.
    bad[40] ^= 1;
    EXPECT_FALSE(VerifyAaSignature(key.get(), md, kChallenge.data(), 8, bad.data(), bad.size()));
    // A plain ECDSA signature does not say which hash it used, so without one from DG14 even the
    // good signature is refused.
    EXPECT_FALSE(VerifyAaSignature(key.get(), nullptr, kChallenge.data(), 8, good.data(), good.size()));
    // 63 bytes cannot be split into two equal halves.
    EXPECT_FALSE(VerifyAaSignature(key.get(), md, kChallenge.data(), 8, good.data(), 63));
}

TEST(ActiveAuth, HostileDg14AndDg15)
{
    const Bytes dg14Cases[] = {
        {},
        {0x6E, 0x00},
        Tlv(0x6E, Tlv(0x31, Tlv(0x30, {0x06, 0x03, 0x2A, 0x03, 0x04}))),        // another protocol only
        Tlv(0x6E, Tlv(0x31, {0x30, 0x7F})),                                      // length past the end
        Dg14({0x06, 0x03, 0x2A, 0x03, 0x04}),                                    // unknown algorithm
        Tlv(0x61, Tlv(0x31, {})),                                                // wrong tag
    };
    // The first case is empty, and data() of an empty vector may be null, so a null pointer with
    // size 0 has to be tolerated.
    for (const Bytes& dg14 : dg14Cases)
        EXPECT_EQ(Dg14AaHash(dg14.data(), dg14.size()), nullptr);
    const Bytes good = Dg14(kEcdsaSha256);
    // Tries every proper prefix, the empty one included. Each cut leaves the outer length pointing
    // past the end, so none may yield a hash, even where the algorithm's bytes are nearly
    // complete.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + long(length));
        EXPECT_EQ(Dg14AaHash(cut.data(), cut.size()), nullptr) << length;
    }
    // In turn: no bytes, an empty DG15, a well-formed sequence that is no public key, and a length
    // field that announces two bytes but has one.
    const Bytes dg15Cases[] = {{}, {0x6F, 0x00}, Tlv(0x6F, {0x30, 0x03, 0x02, 0x01, 0x00}), {0x6F, 0x82, 0xFF}};
    for (const Bytes& dg15 : dg15Cases)
        EXPECT_FALSE(Dg15PublicKey(dg15.data(), dg15.size()));
}

} // namespace
