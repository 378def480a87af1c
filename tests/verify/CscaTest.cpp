// CSCA input forms (DER, PEM, folder, master list) and the Document Signer
// chain against them.
#include "tests/verify/TestSigner.h"

#include "tests/support/ScratchDir.h"
#include "verify/CscaStore.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Members are initialised in the order they are declared, and ds is signed with csca and cscaKey,
// so those two must stay above it.
struct Pki {
    PkeyPtr cscaKey = NewKey(SignerKind::RsaPkcs1);
    X509Ptr csca = NewCertificate(cscaKey.get(), "CSCA", nullptr, nullptr);
    PkeyPtr dsKey = NewKey(SignerKind::Ecdsa);
    X509Ptr ds = NewCertificate(dsKey.get(), "DS", csca.get(), cscaKey.get());
};

// Built on first use and shared by the tests of this program, which saves generating an RSA key
// each time. The certificates must not be altered through the pointers; a test that needs a
// variant makes its own.
const Pki& ThePki()
{
    static const Pki pki;
    return pki;
}

// Builds the list content as version 0 followed by a set of the certificates in the order given,
// then signs it. The shared CSCA is the signer whichever certificates are listed.
Bytes MasterList(const std::vector<X509*>& certs)
{
    Bytes set;
    for (X509* cert : certs) {
        const Bytes der = Der(cert);
        set.insert(set.end(), der.begin(), der.end());
    }
    Bytes list = Tlv(0x02, {0x00});
    const Bytes wrapped = Tlv(0x31, set);
    list.insert(list.end(), wrapped.begin(), wrapped.end());
    return SignedData(Tlv(0x30, list), "2.23.136.1.1.2", ThePki().csca.get(), ThePki().cscaKey.get(),
                      SignerKind::RsaPkcs1, EVP_sha256(), false);
}

// The iterator pair keeps zero bytes, which DER often contains.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(CscaStore, EachInputFormFindsTheChain)
{
    const Pki& pki = ThePki();
    const PkeyPtr otherKey = NewKey(SignerKind::Ecdsa);
    const X509Ptr other = NewCertificate(otherKey.get(), "Other CSCA", nullptr, nullptr);
    // Makes a fresh directory the working one, so the relative names below land there; it has to
    // live until the last Load.
    CScratchDir dir;
    WriteWhole("csca.der", Text(Der(pki.csca.get())));
    WriteWhole("both.pem", Pem(other.get()) + Pem(pki.csca.get()));
    // As in both.pem, the unrelated certificate comes first, so finding the issuer means looking
    // beyond the first entry.
    WriteWhole("list.ml", Text(MasterList({other.get(), pki.csca.get()})));
    fs::create_directory("folder");
    WriteWhole("folder/a.pem", Pem(other.get()));
    WriteWhole("folder/b.cer", Text(Der(pki.csca.get())));
    WriteWhole("folder/readme.txt", "not a certificate");
    // The folder holds three files but counts 2: the text file is passed over without failing the
    // load.
    const std::pair<const char*, std::size_t> inputs[] = {
        {"csca.der", 1}, {"both.pem", 2}, {"list.ml", 2}, {"folder", 2}};
    for (const auto& [path, count] : inputs) {
        // A new store for each input, so that counts do not add up and a match cannot come from an
        // earlier file.
        CCscaStore store;
        std::string error;
        ASSERT_TRUE(store.Load(path, &error)) << path << ": " << error;
        EXPECT_EQ(store.Count(), count) << path;
        EXPECT_EQ(store.Check(pki.ds.get()), ChainResult::Valid) << path;
    }
}

TEST(CscaStore, UnreadableInputsAreReported)
{
    CScratchDir dir;
    // The PEM frame is complete, but its four characters are far too few for a certificate.
    WriteWhole("junk.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    WriteWhole("empty", "");
    Bytes list = MasterList({ThePki().csca.get()});
    // Half the bytes remain, so the outer length runs past the end of the file.
    list.resize(list.size() / 2);
    WriteWhole("cut.ml", Text(list));
    // An empty folder counts as an error too, not as a successful load of nothing.
    fs::create_directory("nothing");
    for (const char* path : {"missing.pem", "junk.pem", "empty", "cut.ml", "nothing"}) {
        CCscaStore store;
        std::string error;
        EXPECT_FALSE(store.Load(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_TRUE(store.Empty()) << path;
    }
}

// Another key under the CSCA's name and its subject key identifier.
X509Ptr Claimant(X509* csca)
{
    const PkeyPtr key = NewKey(SignerKind::RsaPkcs1);
    // The copy keeps the names and extensions, so the key identifier is still the one of the
    // CSCA's key and no longer fits the new key.
    X509Ptr cert(X509_dup(csca));
    X509_set_pubkey(cert.get(), key.get());
    // Signing comes after the key change because the signature covers the public key; the result
    // verifies under its own key.
    X509_sign(cert.get(), key.get(), EVP_sha256());
    return cert;
}

TEST(CscaStore, ChainResults)
{
    const Pki& pki = ThePki();
    const PkeyPtr impostorKey = NewKey(SignerKind::RsaPkcs1);
    const X509Ptr impostor = NewCertificate(impostorKey.get(), "CSCA", nullptr, nullptr);
    const PkeyPtr otherKey = NewKey(SignerKind::Ecdsa);
    const X509Ptr other = NewCertificate(otherKey.get(), "Other CSCA", nullptr, nullptr);
    // Same key and issuer as the shared ds, with only the validity arguments added, so expiry
    // alone can account for the refusal.
    const X509Ptr expiredDs = NewCertificate(pki.dsKey.get(), "DS", pki.csca.get(), pki.cscaKey.get(), -30, 10);
    CScratchDir dir;
    WriteWhole("csca.pem", Pem(pki.csca.get()));
    WriteWhole("impostor.pem", Pem(impostor.get()));
    WriteWhole("other.pem", Pem(other.get()));
    // The temporary certificate lives until the end of this statement, long enough for Pem to read
    // it.
    WriteWhole("claimant.pem", Pem(Claimant(pki.csca.get()).get()));
    WriteWhole("renewed.pem", Pem(impostor.get()) + Pem(pki.csca.get()));
    // The table separates two failures. NoCsca means that no loaded certificate fits as issuer:
    // the impostor has the name but its own key. Invalid means that a candidate was found and the
    // chain still fails: the claimant matches by name and key identifier, yet its key did not sign
    // ds. A missing Document Signer is Invalid too. In renewed.pem the impostor comes first and
    // must not end the search.
    struct Case {
        const char* name;
        const char* path;   // nullptr: nothing configured
        X509* ds;
        ChainResult expected;
    } cases[] = {
        {"issued by the CSCA", "csca.pem", pki.ds.get(), ChainResult::Valid},
        {"nothing configured", nullptr, pki.ds.get(), ChainResult::NoCsca},
        {"another issuer's name only", "other.pem", pki.ds.get(), ChainResult::NoCsca},
        {"the CSCA's name on another key", "impostor.pem", pki.ds.get(), ChainResult::NoCsca},
        {"the CSCA's name and key identifier on another key", "claimant.pem", pki.ds.get(), ChainResult::Invalid},
        {"two CSCAs of the name, the issuer second", "renewed.pem", pki.ds.get(), ChainResult::Valid},
        {"expired Document Signer", "csca.pem", expiredDs.get(), ChainResult::Invalid},
        {"no Document Signer certificate", "csca.pem", nullptr, ChainResult::Invalid},
    };
    for (const Case& c : cases) {
        CCscaStore store;
        std::string error;
        // With no path Load is skipped, and Check runs on a store that was never filled.
        if (c.path != nullptr) {
            ASSERT_TRUE(store.Load(c.path, &error)) << error;
        }
        EXPECT_EQ(store.Check(c.ds), c.expected) << c.name;
    }
}

// An EC key with explicitly encoded domain parameters: those of P-256, or
// (otherGenerator) P-256's with 2G in place of the generator.
PkeyPtr ExplicitP256Key(bool otherGenerator)
{
    EC_GROUP* named = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p = BN_new();
    BIGNUM* a = BN_new();
    BIGNUM* b = BN_new();
    EC_GROUP_get_curve(named, p, a, b, ctx);
    // A copy, because the group owns the point it returns and the doubling below would otherwise
    // change the group itself.
    EC_POINT* generator = EC_POINT_dup(EC_GROUP_get0_generator(named), named);
    // The group's order is an odd prime, so 2G generates the same group and the order and cofactor
    // pushed below remain true. The generator is then the only departure from P-256.
    if (otherGenerator)
        EC_POINT_dbl(named, generator, generator, ctx);
    // Uncompressed form: one prefix byte and two 32-byte coordinates, 1 + 32 + 32 = 65.
    unsigned char encoded[65];
    const std::size_t encodedLength =
        EC_POINT_point2oct(named, generator, POINT_CONVERSION_UNCOMPRESSED, encoded, sizeof encoded, ctx);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_EC_FIELD_TYPE, SN_X9_62_prime_field, 0);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_EC_P, p);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_EC_A, a);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_EC_B, b);
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_EC_GENERATOR, encoded, encodedLength);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_EC_ORDER, EC_GROUP_get0_order(named));
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_EC_COFACTOR, EC_GROUP_get0_cofactor(named));
    // Makes the certificate carry the parameters themselves instead of the curve's name.
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_EC_ENCODING, OSSL_PKEY_EC_ENCODING_EXPLICIT, 0);
    // Until this call the builder holds pointers to the numbers and the encoded point, not copies,
    // so they and the group are freed only afterwards.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* domain = nullptr;
    EVP_PKEY_fromdata_init(fromData);
    // Loads the parameters alone, without a key; the second context then generates a key pair on
    // that curve.
    EVP_PKEY_fromdata(fromData, &domain, EVP_PKEY_KEY_PARAMETERS, params);
    EVP_PKEY_CTX* generate = domain != nullptr ? EVP_PKEY_CTX_new_from_pkey(nullptr, domain, nullptr) : nullptr;
    // Stays null when the library refuses the parameters or the generation fails; the caller
    // checks for that. The free functions below accept null.
    EVP_PKEY* key = nullptr;
    if (generate != nullptr && EVP_PKEY_keygen_init(generate) == 1)
        EVP_PKEY_generate(generate, &key);
    EVP_PKEY_CTX_free(generate);
    EVP_PKEY_free(domain);
    EVP_PKEY_CTX_free(fromData);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    EC_POINT_free(generator);
    BN_free(p);
    BN_free(a);
    BN_free(b);
    BN_CTX_free(ctx);
    EC_GROUP_free(named);
    return PkeyPtr(key);
}

// Explicit domain parameters are accepted when they are a named curve's,
// generator included, and refused otherwise (OpenSSL refuses both).
TEST(CscaStore, ExplicitCurveParametersOnlyOfANamedCurve)
{
    const struct {
        const char* name;
        bool otherGenerator;
        ChainResult expected;
    } cases[] = {
        {"P-256 written out", false, ChainResult::Valid},
        {"P-256 with another generator", true, ChainResult::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PkeyPtr cscaKey = ExplicitP256Key(c.otherGenerator);
        ASSERT_TRUE(cscaKey);
        // In both cases the key signs its own certificate and the Document Signer's, so the
        // signatures are consistent and only the curve decides the result.
        const X509Ptr csca = NewCertificate(cscaKey.get(), "Explicit CSCA", nullptr, nullptr);
        const X509Ptr ds = NewCertificate(ThePki().dsKey.get(), "DS", csca.get(), cscaKey.get());
        CScratchDir dir;
        WriteWhole("csca.pem", Pem(csca.get()));
        CCscaStore store;
        std::string error;
        // Loading has to succeed for either curve; the refusal is expected from Check.
        ASSERT_TRUE(store.Load("csca.pem", &error)) << error;
        EXPECT_EQ(store.Check(ds.get()), c.expected);
    }
}

// The signer policy above the Document Signer: an MD5 signature on its
// certificate, or a CSCA key below 2048 bits, makes the chain invalid.
TEST(CscaStore, ChainUnderTheSignerPolicy)
{
    const PkeyPtr weakKey(EVP_RSA_gen(1024));
    const X509Ptr weakCsca = NewCertificate(weakKey.get(), "Weak CSCA", nullptr, nullptr);
    const X509Ptr underWeak = NewCertificate(ThePki().dsKey.get(), "DS", weakCsca.get(), weakKey.get());
    X509Ptr md5Signed = NewCertificate(ThePki().dsKey.get(), "DS", ThePki().csca.get(), ThePki().cscaKey.get());
    // Signing again replaces the first signature. The key is still the right issuer's, so only the
    // digest is at fault.
    X509_sign(md5Signed.get(), ThePki().cscaKey.get(), EVP_md5());
    CScratchDir dir;
    // Both CSCAs are loaded, so the weak one is available as issuer and its refusal cannot be put
    // down to a missing certificate.
    WriteWhole("csca.pem", Pem(ThePki().csca.get()) + Pem(weakCsca.get()));
    CCscaStore store;
    std::string error;
    ASSERT_TRUE(store.Load("csca.pem", &error)) << error;
    const std::pair<const char*, X509*> cases[] = {{"CSCA key of 1024 bits", underWeak.get()},
                                                   {"certificate signed with MD5", md5Signed.get()}};
    for (const auto& [name, ds] : cases) {
        std::string refusal;
        EXPECT_EQ(store.Check(ds, &refusal), ChainResult::Invalid) << name;
        EXPECT_FALSE(refusal.empty()) << name;
    }
    // The same store still accepts the ordinary chain, so a weak CSCA beside a good one does not
    // spoil it.
    EXPECT_EQ(store.Check(ThePki().ds.get()), ChainResult::Valid);
}

} // namespace
