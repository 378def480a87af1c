// CSCA input forms (DER, PEM, folder, master list) and the Document Signer
// chain against them.
#include "tests/verify/TestSigner.h"

#include "tests/support/ScratchDir.h"
#include "verify/CscaStore.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Pki {
    PkeyPtr cscaKey = NewKey(SignerKind::RsaPkcs1);
    X509Ptr csca = NewCertificate(cscaKey.get(), "CSCA", nullptr, nullptr);
    PkeyPtr dsKey = NewKey(SignerKind::Ecdsa);
    X509Ptr ds = NewCertificate(dsKey.get(), "DS", csca.get(), cscaKey.get());
};

const Pki& ThePki()
{
    static const Pki pki;
    return pki;
}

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

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(CscaStore, EachInputFormFindsTheChain)
{
    const Pki& pki = ThePki();
    const PkeyPtr otherKey = NewKey(SignerKind::Ecdsa);
    const X509Ptr other = NewCertificate(otherKey.get(), "Other CSCA", nullptr, nullptr);
    CScratchDir dir;
    WriteWhole("csca.der", Text(Der(pki.csca.get())));
    WriteWhole("both.pem", Pem(other.get()) + Pem(pki.csca.get()));
    WriteWhole("list.ml", Text(MasterList({other.get(), pki.csca.get()})));
    fs::create_directory("folder");
    WriteWhole("folder/a.pem", Pem(other.get()));
    WriteWhole("folder/b.cer", Text(Der(pki.csca.get())));
    WriteWhole("folder/readme.txt", "not a certificate");
    const std::pair<const char*, std::size_t> inputs[] = {
        {"csca.der", 1}, {"both.pem", 2}, {"list.ml", 2}, {"folder", 2}};
    for (const auto& [path, count] : inputs) {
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
    WriteWhole("junk.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    WriteWhole("empty", "");
    Bytes list = MasterList({ThePki().csca.get()});
    list.resize(list.size() / 2);
    WriteWhole("cut.ml", Text(list));
    fs::create_directory("nothing");
    for (const char* path : {"missing.pem", "junk.pem", "empty", "cut.ml", "nothing"}) {
        CCscaStore store;
        std::string error;
        EXPECT_FALSE(store.Load(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_TRUE(store.Empty()) << path;
    }
}

TEST(CscaStore, ChainResults)
{
    const Pki& pki = ThePki();
    const PkeyPtr impostorKey = NewKey(SignerKind::RsaPkcs1);
    const X509Ptr impostor = NewCertificate(impostorKey.get(), "CSCA", nullptr, nullptr);
    const PkeyPtr otherKey = NewKey(SignerKind::Ecdsa);
    const X509Ptr other = NewCertificate(otherKey.get(), "Other CSCA", nullptr, nullptr);
    const X509Ptr expiredDs = NewCertificate(pki.dsKey.get(), "DS", pki.csca.get(), pki.cscaKey.get(), -30, 10);
    CScratchDir dir;
    WriteWhole("csca.pem", Pem(pki.csca.get()));
    WriteWhole("impostor.pem", Pem(impostor.get()));
    WriteWhole("other.pem", Pem(other.get()));
    struct Case {
        const char* name;
        const char* path;   // nullptr: nothing configured
        X509* ds;
        ChainResult expected;
    } cases[] = {
        {"issued by the CSCA", "csca.pem", pki.ds.get(), ChainResult::Valid},
        {"nothing configured", nullptr, pki.ds.get(), ChainResult::NoCsca},
        {"another issuer's name only", "other.pem", pki.ds.get(), ChainResult::NoCsca},
        {"the CSCA's name on another key", "impostor.pem", pki.ds.get(), ChainResult::Invalid},
        {"expired Document Signer", "csca.pem", expiredDs.get(), ChainResult::Invalid},
        {"no Document Signer certificate", "csca.pem", nullptr, ChainResult::Invalid},
    };
    for (const Case& c : cases) {
        CCscaStore store;
        std::string error;
        if (c.path != nullptr) {
            ASSERT_TRUE(store.Load(c.path, &error)) << error;
        }
        EXPECT_EQ(store.Check(c.ds), c.expected) << c.name;
    }
}

} // namespace
