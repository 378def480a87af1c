// Verification against real documents' data (tests/verify/data/README.md):
// public test passports' EF.SOD, CSCA chains of issuing states with
// explicitly encoded curves and several CSCAs of one name, and the issuer
// quirks seen in genuine documents.
#include "tests/verify/TestSigner.h"

#include "verify/CscaStore.h"
#include "verify/DocumentVerifier.h"
#include "verify/Sod.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

const std::string kSamples = VERIFY_SAMPLES_DIR;
// A time inside the validity of every certificate of the chains below.
constexpr std::time_t k2024 = 1717200000;   // 2024-06-01

Bytes Sample(const std::string& name)
{
    std::ifstream in(kSamples + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

X509Ptr SampleCertificate(const std::string& name)
{
    const Bytes der = Sample(name);
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// The verification lines of a document made of the files given (no
// active authentication: no chip to ask).
std::vector<std::string> VerifyFiles(const std::vector<std::pair<unsigned short, Bytes>>& files)
{
    CDocumentVerifier verifier{CCscaStore()};
    verifier.BeginDocument();
    for (const auto& [fileId, bytes] : files)
        verifier.OnFileRead(fileId, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return VerifyReportLines(verifier.Verify("", true));
}

TEST(RealSamples, PublicTestPassportsVerify)
{
    const struct {
        const char* name;
        std::vector<std::pair<unsigned short, Bytes>> files;
        std::vector<std::string> lines;
    } cases[] = {
        {"BSI TR-03105-5 reference data set",
         {{FID_DG1, Sample("bsi-tr03105-dg1.bin")}, {FID_DG14, Sample("bsi-tr03105-dg14.bin")},
          {FID_SOD, Sample("bsi-tr03105-ef-sod.bin")}},
         {"hash DG1: match", "hash DG14: match", "signature: valid", "chain: no CSCA",
          "active authentication: not supported", "mrz key: not checked", "verdict: not verified"}},
        {"ETSI TR 103 200 prototype",
         {{FID_DG1, Sample("etsi-tr103200-dg1.bin")}, {FID_DG14, Sample("etsi-tr103200-dg14.bin")},
          {FID_DG15, Sample("etsi-tr103200-dg15.bin")}, {FID_SOD, Sample("etsi-tr103200-ef-sod.bin")}},
         {"hash DG1: match", "hash DG14: match", "hash DG15: match", "signature: valid", "chain: no CSCA",
          "active authentication: not checked", "mrz key: not checked", "verdict: not verified"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& file : c.files)
            ASSERT_FALSE(file.second.empty());
        EXPECT_EQ(VerifyFiles(c.files), c.lines);
    }
}

// The SET OF RDN of a DER Name (short lengths, as in the sample), reversed.
Bytes ReversedName(const Bytes& name)
{
    std::vector<Bytes> sets;
    for (std::size_t at = 2; at + 2 <= name.size(); at += 2 + name[at + 1])
        sets.emplace_back(name.begin() + long(at), name.begin() + long(at + 2 + name[at + 1]));
    Bytes reversed(name.begin(), name.begin() + 2);
    for (auto it = sets.rbegin(); it != sets.rend(); ++it)
        reversed.insert(reversed.end(), it->begin(), it->end());
    return reversed;
}

// A signer identifier that names the issuer with its attributes in another
// order than the certificate: the identifier is not signed, so the one
// certificate in EF.SOD still verifies the signature, and a note says so.
TEST(RealSamples, SignerIdentifierWithTheIssuerInAnotherOrder)
{
    Bytes sod = Sample("bsi-tr03105-ef-sod.bin");
    SodContents parsed;
    ASSERT_TRUE(ParseSod(sod.data(), sod.size(), &parsed));
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(X509_get_issuer_name(parsed.signer.get()), &der);
    const Bytes issuer(der, der + length);
    OPENSSL_free(der);
    ASSERT_LT(issuer[1], 0x80);
    // The last copy of the name is the signer identifier's.
    const auto at = std::find_end(sod.begin(), sod.end(), issuer.begin(), issuer.end());
    ASSERT_NE(at, sod.end());
    const Bytes reversed = ReversedName(issuer);
    ASSERT_EQ(reversed.size(), issuer.size());
    std::copy(reversed.begin(), reversed.end(), at);

    const std::vector<std::string> lines = VerifyFiles({{FID_DG1, Sample("bsi-tr03105-dg1.bin")}, {FID_SOD, sod}});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "signature: valid");
    EXPECT_EQ(lines.back(), "note: the signer identifier names the issuer with its attributes in another order than "
                            "the certificate; the one certificate in EF.SOD verifies the signature");
}

// A security object in content type id-data: accepted, with a note, when
// it parses and the signature holds; the public sample whose content type
// was changed after signing does not verify, and gets no note.
TEST(RealSamples, ContentTypeIdData)
{
    const PkeyPtr cscaKey = NewKey(SignerKind::RsaPkcs1);
    const X509Ptr csca = NewCertificate(cscaKey.get(), "CSCA", nullptr, nullptr);
    const PkeyPtr dsKey = NewKey(SignerKind::Ecdsa);
    const X509Ptr ds = NewCertificate(dsKey.get(), "DS", csca.get(), cscaKey.get());
    const Bytes dg1 = Sample("bsi-tr03105-dg1.bin");
    const Bytes lds = LdsSecurityObjectDer(EVP_sha256(), {{1, Sha(EVP_sha256(), dg1)}});
    const Bytes signedAsData =
        SignedData(lds, "1.2.840.113549.1.7.1", ds.get(), dsKey.get(), SignerKind::Ecdsa, EVP_sha256(), true);
    const std::string note = "note: EF.SOD's content type is id-data, not the LDS security object's; the content is "
                             "an LDS security object";

    std::vector<std::string> lines = VerifyFiles({{FID_DG1, dg1}, {FID_SOD, signedAsData}});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "hash DG1: match");
    EXPECT_EQ(lines[1], "signature: valid");
    EXPECT_EQ(lines.back(), note);

    lines = VerifyFiles({{FID_DG1, dg1}, {FID_SOD, Sample("bsi-tr03105-ef-sod-changed-to-id-data.bin")}});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "hash DG1: match");
    EXPECT_EQ(lines[1], "signature: invalid");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 0);
}

struct ChainCase {
    const char* name;
    std::vector<const char*> cscas;
    const char* certificate;
    ChainResult expected;
};

// Issuing states' CSCAs encode their curves explicitly (brainpool and NIST)
// and keep several CSCAs of one name: each chain is found by key and holds.
TEST(RealSamples, CscaChainsWithExplicitCurvesAndSharedNames)
{
    const ChainCase cases[] = {
        {"DE brainpoolP512r1: both keys of the name", {"csca-germany-2021.der", "csca-germany-2019.der"},
         "csca-germany-2021-link.der", ChainResult::Valid},
        {"DE: only the issuer", {"csca-germany-2019.der"}, "csca-germany-2021-link.der", ChainResult::Valid},
        {"DE: only the other key of the name", {"csca-germany-2021.der"}, "csca-germany-2021-link.der",
         ChainResult::NoCsca},
        {"GB NIST P-384", {"csca-gb-2016.der"}, "csca-gb-2021-link.der", ChainResult::Valid},
        {"BE NIST P-256", {"csca-be-2017.der"}, "csca-be-2021-link.der", ChainResult::Valid},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCscaStore store;
        std::string error;
        for (const char* csca : c.cscas)
            ASSERT_TRUE(store.Load(kSamples + "/" + csca, &error)) << error;
        const X509Ptr cert = SampleCertificate(c.certificate);
        ASSERT_TRUE(cert);
        std::string refusal;
        EXPECT_EQ(store.Check(cert.get(), &refusal, k2024), c.expected) << refusal;
    }
}

} // namespace
