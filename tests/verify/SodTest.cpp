// EF.SOD: the LDS security object, the signature in its supported forms,
// and hostile bytes that must be refused without reading out of bounds.
#include "tests/verify/TestSigner.h"

#include "verify/LdsSecurityObject.h"
#include "verify/Sod.h"

#include <gtest/gtest.h>

namespace {

// The content type the tests sign under. The hostile cases below use a neighbouring identifier to
// show that another type is refused.
constexpr const char* kLdsOid = "2.23.136.1.1.1";

// A signed EF.SOD with the key and certificate that made it, kept so that tests can compare the
// parsed signer or sign further content.
struct Signed {
    PkeyPtr key;
    X509Ptr cert;
    Bytes sod;
};

// The tests just hash these two files and do not parse them, so their content is as short as it
// can be.
const Bytes kDg1 = {0x61, 0x03, 0x5F, 0x1F, 0x00};
const Bytes kDg2 = {0x75, 0x02, 0x01, 0x02};

// The CSCA that issues the tests' Document Signer certificates.
struct TestCsca {
    // Must stay before cert: members are initialised in the order of declaration, and the
    // certificate is made from this key.
    PkeyPtr key = NewKey(SignerKind::RsaPkcs1);
    X509Ptr cert = NewCertificate(key.get(), "CSCA", nullptr, nullptr);
};

// Made on first use and shared afterwards, so that the signer certificates name one issuer and are
// signed with one key, and the RSA key is generated once.
const TestCsca& Csca()
{
    static const TestCsca csca;
    return csca;
}

// The two hashes are independent: ldsHash is for the data groups listed in the object, digest for
// the signature over it.
Signed MakeSod(SignerKind kind, const EVP_MD* ldsHash, const EVP_MD* digest)
{
    Signed made;
    made.key = NewKey(kind);
    made.cert = NewCertificate(made.key.get(), "Document Signer", Csca().cert.get(), Csca().key.get());
    const Bytes lds = LdsSecurityObjectDer(ldsHash, {{1, Sha(ldsHash, kDg1)}, {2, Sha(ldsHash, kDg2)}});
    made.sod = SignedData(lds, kLdsOid, made.cert.get(), made.key.get(), kind, digest, true);
    return made;
}

// One shared file for the tests that need any good EF.SOD. They alter copies of it, never the file
// itself.
const Signed& Ecdsa256()
{
    static const Signed sod = MakeSod(SignerKind::Ecdsa, EVP_sha256(), EVP_sha256());
    return sod;
}

// The hashes are kept as functions, which the loop calls for each case.
struct SignatureCase {
    const char* name;
    SignerKind kind;
    const EVP_MD* (*ldsHash)();
    const EVP_MD* (*digest)();
};

// The row with SHA-256 over a SHA-384 object would fail if the parser or the verifier took one of
// the two hashes for the other.
TEST(Sod, VerifiesEverySignatureFormAndHash)
{
    const SignatureCase cases[] = {
        {"RSA PKCS#1 v1.5, SHA-256", SignerKind::RsaPkcs1, EVP_sha256, EVP_sha256},
        {"RSA PKCS#1 v1.5, SHA-1", SignerKind::RsaPkcs1, EVP_sha1, EVP_sha1},
        {"RSA-PSS, SHA-512", SignerKind::RsaPss, EVP_sha512, EVP_sha512},
        {"RSA-PSS, SHA-256 over a SHA-384 object", SignerKind::RsaPss, EVP_sha384, EVP_sha256},
        {"ECDSA, SHA-224", SignerKind::Ecdsa, EVP_sha224, EVP_sha224},
        {"ECDSA, SHA-384", SignerKind::Ecdsa, EVP_sha384, EVP_sha384},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Signed made = MakeSod(c.kind, c.ldsHash(), c.digest());
        SodContents sod;
        ASSERT_TRUE(ParseSod(made.sod.data(), made.sod.size(), &sod));
        // Compared by type number, because two EVP_MD objects of one algorithm need not be the
        // same pointer.
        EXPECT_EQ(EVP_MD_get_type(sod.lds.hash), EVP_MD_get_type(c.ldsHash()));
        EXPECT_EQ(sod.lds.dataGroups.at(1), Sha(c.ldsHash(), kDg1));
        EXPECT_EQ(sod.lds.dataGroups.at(2), Sha(c.ldsHash(), kDg2));
        ASSERT_TRUE(sod.signer);
        EXPECT_EQ(X509_cmp(sod.signer.get(), made.cert.get()), 0);
        EXPECT_TRUE(VerifySodSignature(sod));
    }
}

// A Document Signer certificate under the test CSCA with the key usage given
// (OpenSSL's configuration syntax) and, when ca, basic constraints CA:TRUE.
X509Ptr SignerCertificate(EVP_PKEY* key, const char* keyUsage, bool ca)
{
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 99);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("DS"), -1, -1, 0);
    X509_set_subject_name(cert, name);
    // The setter above copied the name, so this one is still ours to free.
    X509_NAME_free(name);
    X509_set_issuer_name(cert, X509_get_subject_name(Csca().cert.get()));
    // Starts an hour ago, so the certificate is already valid when the test uses it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_pubkey(cert, key);
    AddX509Extension(cert, Csca().cert.get(), NID_key_usage, keyUsage);
    if (ca)
        AddX509Extension(cert, Csca().cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    // Signing comes last, because the signature covers all the fields and extensions set above.
    X509_sign(cert, Csca().key.get(), EVP_sha256());
    return X509Ptr(cert);
}

// The signer policy: MD5 and keys below 112 bits of strength are refused,
// and so is a signer certificate that is a CA or may not sign; SHA-1 and
// the keys of genuine older documents (RSA 2048, P-224) are not.
TEST(Sod, TheSignerPolicy)
{
    // Apart from the two accepted rows, each row breaks one rule. RSA 2048 and P-224 lie exactly
    // at 112 bits; RSA 1024 has about 80 and P-192 has 96.
    const struct {
        const char* name;
        PkeyPtr key;
        const EVP_MD* digest;
        const char* keyUsage;
        bool ca;
        bool valid;
    } cases[] = {
        {"RSA 2048, SHA-1", PkeyPtr(EVP_RSA_gen(2048)), EVP_sha1(), "critical,digitalSignature", false, true},
        {"P-224, SHA-224", PkeyPtr(EVP_EC_gen("P-224")), EVP_sha224(), "critical,digitalSignature", false, true},
        {"MD5", PkeyPtr(EVP_RSA_gen(2048)), EVP_md5(), "critical,digitalSignature", false, false},
        {"RSA 1024", PkeyPtr(EVP_RSA_gen(1024)), EVP_sha256(), "critical,digitalSignature", false, false},
        {"P-192", PkeyPtr(EVP_EC_gen("P-192")), EVP_sha256(), "critical,digitalSignature", false, false},
        {"a CA certificate", PkeyPtr(EVP_RSA_gen(2048)), EVP_sha256(), "critical,digitalSignature", true, false},
        {"key usage without digital signatures", PkeyPtr(EVP_RSA_gen(2048)), EVP_sha256(), "critical,keyEncipherment",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Key generation returns null where the library does not offer the curve or size; this
        // stops before the key is used.
        ASSERT_TRUE(c.key);
        const X509Ptr cert = SignerCertificate(c.key.get(), c.keyUsage, c.ca);
        const SignerKind kind = EVP_PKEY_get_base_id(c.key.get()) == EVP_PKEY_EC ? SignerKind::Ecdsa : SignerKind::RsaPkcs1;
        // The object itself keeps SHA-256, so the MD5 row tests the signature's digest and not the
        // hash list.
        const Bytes lds = LdsSecurityObjectDer(EVP_sha256(), {{1, Sha(EVP_sha256(), kDg1)}});
        const Bytes file = SignedData(lds, kLdsOid, cert.get(), c.key.get(), kind, c.digest, true);
        SodContents sod;
        // Refused signers must still parse: the policy belongs to VerifySodSignature, not to
        // ParseSod.
        ASSERT_TRUE(ParseSod(file.data(), file.size(), &sod));
        std::string refusal;
        EXPECT_EQ(VerifySodSignature(sod, &refusal), c.valid) << refusal;
        // A reason is given exactly when the signature is refused.
        EXPECT_EQ(refusal.empty(), c.valid) << refusal;
    }
}

TEST(Sod, AChangedByteInTheContentOrSignatureIsInvalid)
{
    const Bytes& good = Ecdsa256().sod;
    // Every byte of the hash list and of the signature's end.
    int parsed = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        Bytes bad = good;
        // Flips the lowest bit, so the byte is certain to differ.
        bad[at] ^= 0x01;
        SodContents sod;
        if (!ParseSod(bad.data(), bad.size(), &sod))
            continue;
        ++parsed;
        // A flip inside the certificate's unsigned parts or the unused
        // signing time can still parse; the signature must not hold unless
        // the flip hit a byte the signature does not cover.
        if (VerifySodSignature(sod)) {
            // The signature held in spite of the flip, so the flip must have left the data group
            // hashes as they were.
            SodContents original;
            ASSERT_TRUE(ParseSod(good.data(), good.size(), &original));
            EXPECT_EQ(sod.lds.dataGroups, original.lds.dataGroups) << "flip at " << at;
        }
    }
    // Guards against an empty test: if no altered file parsed, the signature check would not have
    // run at all.
    EXPECT_GT(parsed, 0);
}

TEST(Sod, EveryTruncationIsRefused)
{
    const Bytes& good = Ecdsa256().sod;
    // Starts at zero, where data() may be a null pointer, and stops one byte short of the whole
    // file.
    for (std::size_t length = 0; length < good.size(); ++length) {
        // A copy of exactly that length, so ASan sees any read past it.
        const Bytes cut(good.begin(), good.begin() + long(length));
        SodContents sod;
        EXPECT_FALSE(ParseSod(cut.data(), cut.size(), &sod)) << length;
    }
}

TEST(Sod, HostileShellsAreRefused)
{
    const Bytes content = Ecdsa256().sod;
    // Dropping four bytes is right while the body has 256 to 65535 bytes, the range of the
    // two-byte length form.
    const Bytes inner(content.begin() + 4, content.end());   // tag 77 82 xx xx
    Bytes longLength = content;
    // The high byte of the length: the file now claims at least 0xFF00 = 65280 bytes, far more
    // than it has.
    longLength[2] = 0xFF;
    // The lengths are all correct here, so the refusal has to come from the content.
    const Bytes notSigned = Tlv(0x77, Tlv(0x30, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01}));
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"tag only", {0x77}},
        {"wrong outer tag", Tlv(0x30, inner)},
        {"length past the end", longLength},
        {"indefinite length", {0x77, 0x80, 0x00, 0x00}},
        {"no ContentInfo", Tlv(0x77, {0x04, 0x00})},
        {"not SignedData", notSigned},
        {"trailing bytes inside 77", [&] { Bytes b = inner; b.push_back(0); return Tlv(0x77, b); }()},
        {"a master list instead", SignedData({0x30, 0x00}, "2.23.136.1.1.2", Ecdsa256().cert.get(),
                                             Ecdsa256().key.get(), SignerKind::Ecdsa, EVP_sha256(), true)},
    };
    for (const auto& [name, bytes] : cases) {
        SodContents sod;
        EXPECT_FALSE(ParseSod(bytes.data(), bytes.size(), &sod)) << name;
        // A failed parse must leave contents that the verifier can take and refuse.
        EXPECT_FALSE(VerifySodSignature(sod)) << name;
    }
}

TEST(LdsSecurityObject, RefusesMalformedObjects)
{
    const Bytes hash = Sha(EVP_sha256(), kDg1);
    // The hash has MD5's proper length, so the algorithm is the one thing to refuse.
    const Bytes md5Object = LdsSecurityObjectDer(EVP_md5(), {{1, Sha(EVP_md5(), kDg1)}});
    Bytes trailing = LdsSecurityObjectDer(EVP_sha256(), {{1, hash}});
    trailing.push_back(0x00);
    const std::pair<const char*, Bytes> cases[] = {
        {"data group 0", LdsSecurityObjectDer(EVP_sha256(), {{0, hash}})},
        {"data group 17", LdsSecurityObjectDer(EVP_sha256(), {{17, hash}})},
        {"hash of the wrong length", LdsSecurityObjectDer(EVP_sha256(), {{1, Sha(EVP_sha1(), kDg1)}})},
        {"MD5", md5Object},
        {"trailing byte", trailing},
        {"empty sequence", {0x30, 0x00}},
    };
    for (const auto& [name, der] : cases) {
        LdsSecurityObject lds;
        EXPECT_FALSE(ParseLdsSecurityObject(der.data(), der.size(), &lds)) << name;
        // A refused object must not leave a partly filled hash list behind.
        EXPECT_TRUE(lds.dataGroups.empty()) << name;
    }
    LdsSecurityObject lds;
    // 1 and 16 are the ends of the accepted range; 0 and 17 above lie just outside it.
    const Bytes good = LdsSecurityObjectDer(EVP_sha256(), {{1, hash}, {16, hash}});
    EXPECT_TRUE(ParseLdsSecurityObject(good.data(), good.size(), &lds));
    EXPECT_EQ(lds.dataGroups.size(), 2u);
}

} // namespace
