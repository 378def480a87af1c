// Terminal authentication's parts against the BSI EAC worked example: its
// CV certificates parsed (through OpenPACE), the chain ordered from the
// CVCA's reference whatever the files are called, and the signature over
// ID_PICC || r_PICC || Comp(PK_PCD) (RSA v1.5 byte for byte, ECDSA
// verified); the terminal's folder in its forms; ID_PICC after BAC; and a
// chip's hostile answers.
#include "tests/mrtd/BacSession.h"
#include "tests/support/EacWorkedExamples.h"
#include "tests/support/Hex.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/KaGroup.h"
#include "mrtd/SmDesSuite.h"
#include "mrtd/TerminalAuth.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

namespace {

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

CvCertificate Certificate(const char* hex)
{
    const Bytes der = Hex(hex);
    CvCertificate certificate;
    EXPECT_TRUE(ParseCvCertificate(der.data(), der.size(), &certificate));
    return certificate;
}

// The example's message: ID_PICC (Comp of the chip's PACE key), the chip's
// challenge, Comp of the terminal's key of chip authentication.
Bytes Message(int parameterId, const char* chipPace, const char* challenge, const char* terminalCa)
{
    auto group = StandardKaGroup(parameterId);
    Bytes message = group->Compress(Hex(chipPace));
    const Bytes r = Hex(challenge);
    const Bytes comp = group->Compress(Hex(terminalCa));
    message.insert(message.end(), r.begin(), r.end());
    message.insert(message.end(), comp.begin(), comp.end());
    return message;
}

EVP_PKEY* Key(const char* pkcs8)
{
    const Bytes der = Hex(pkcs8);
    const unsigned char* p = der.data();
    return d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
}

// A plain r || s ECDSA signature checked with OpenSSL.
bool VerifyPlain(EVP_PKEY* key, const EVP_MD* md, const Bytes& message, const Bytes& signature)
{
    const int half = static_cast<int>(signature.size() / 2);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), half, nullptr), BN_bin2bn(signature.data() + half, half, nullptr));
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, der, static_cast<std::size_t>(length), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(der);
    ERR_clear_error();
    return ok;
}

void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    WriteWhole(path, std::string(bytes.begin(), bytes.end()));
}

// A chip in the worked example's BAC session: every protected command is
// answered 9000, the one with instruction `ins` with `data` as well.
CardFunction BacChipAnswering(unsigned char ins, const Bytes& data)
{
    const BacSession& session = WorkedExampleBac();
    return [&session, ssc = session.ssc, ins, data](const Bytes& command) mutable {
        OracleIncrement(ssc);
        OracleIncrement(ssc);
        return CardReply{SCARD_S_SUCCESS, OracleWrapResponse(session.ksEnc, session.ksMac, ssc, data, command[1] == ins)};
    };
}

} // namespace

TEST(TerminalAuthExample, CertificatesAndTheirChain)
{
    const CvCertificate cvca = Certificate(kBsiEcdh.ta.cvcaCertificate);
    const CvCertificate dv = Certificate(kBsiEcdh.ta.dvCertificate);
    const CvCertificate terminal = Certificate(kBsiEcdh.ta.terminalCertificate);
    EXPECT_EQ(cvca.role, CvRole::Cvca);
    EXPECT_EQ(cvca.chr, "DECVCAAT00001");
    EXPECT_EQ(dv.car, "DECVCAAT00001");
    EXPECT_EQ(dv.chr, "DETESTDVDE019");
    EXPECT_EQ(terminal.car, "DETESTDVDE019");
    EXPECT_EQ(terminal.chr, "DETESTATDE019");
    EXPECT_EQ(terminal.role, CvRole::Terminal);
    EXPECT_EQ(terminal.effective, "100930");
    EXPECT_EQ(terminal.expiry, "101030");
    EXPECT_EQ(ToHex(terminal.keyOid), "04007F00070202020205");
    EXPECT_EQ(terminal.publicValue.size(), 129u);
    // What PSO:Verify Certificate sends: the body and the signature.
    const Bytes content = CvCertificateContent(terminal);
    EXPECT_EQ(ToHex(content), ToHex(Bytes(terminal.der.begin() + 5, terminal.der.end())));
    EXPECT_EQ(ToHex(Bytes(content.begin(), content.begin() + 3)), "7F4E81");

    // The folder's files named to mislead; the chain comes from the references.
    CScratchDir scratch;
    Write(scratch.Path() / "a.cvcert", Hex(kBsiEcdh.ta.terminalCertificate));
    Write(scratch.Path() / "b.cvcert", Hex(kBsiEcdh.ta.cvcaCertificate));
    Write(scratch.Path() / "c.cvcert", Hex(kBsiEcdh.ta.dvCertificate));
    Write(scratch.Path() / "z.pkcs8", Hex(kBsiEcdh.ta.terminalKey));
    EacTerminal loaded;
    ASSERT_EQ(LoadEacTerminal(scratch.Path().string(), &loaded), EacFolderStatus::Loaded);
    const auto chain = EacChain(loaded, "DECVCAAT00001");
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->chr, "DETESTDVDE019");
    EXPECT_EQ(chain[1]->chr, "DETESTATDE019");
    EXPECT_TRUE(EacChain(loaded, "DETESTDVDE019").size() == 1);
    EXPECT_TRUE(EacChain(loaded, "XXCVCA00001").empty());
}

TEST(TerminalAuthExample, Signatures)
{
    // DH: RSA v1.5 with SHA-1, the same signature byte for byte.
    const CvCertificate rsaTerminal = Certificate(kBsiDh.ta.terminalCertificate);
    EXPECT_EQ(ToHex(rsaTerminal.keyOid), "04007F00070202020101");
    const Bytes dhMessage = Message(0, kBsiDh.pace.chipPublic, kBsiDh.ta.challenge, kBsiDh.ca.terminalPublic);
    EVP_PKEY* rsa = Key(kBsiDh.ta.terminalKey);
    ASSERT_NE(rsa, nullptr);
    EXPECT_EQ(ToHex(TerminalSignature(rsa, rsaTerminal.keyOid, dhMessage)), kBsiDh.ta.signature);
    EVP_PKEY_free(rsa);

    // ECDH: ECDSA with SHA-512 on a 512-bit curve; the example's signature
    // verifies over our message, and ours does too.
    const CvCertificate ecTerminal = Certificate(kBsiEcdh.ta.terminalCertificate);
    const Bytes ecMessage = Message(13, kBsiEcdh.pace.chipPublic, kBsiEcdh.ta.challenge, kBsiEcdh.ca.terminalPublic);
    EVP_PKEY* ec = Key(kBsiEcdh.ta.terminalKey);
    ASSERT_NE(ec, nullptr);
    EXPECT_TRUE(VerifyPlain(ec, EVP_sha512(), ecMessage, Hex(kBsiEcdh.ta.signature)));
    const Bytes ours = TerminalSignature(ec, ecTerminal.keyOid, ecMessage);
    EXPECT_EQ(ours.size(), 128u);
    EXPECT_TRUE(VerifyPlain(ec, EVP_sha512(), ecMessage, ours));
    // A key that does not fit the certificate's algorithm signs nothing.
    EXPECT_TRUE(TerminalSignature(ec, rsaTerminal.keyOid, ecMessage).empty());
    EVP_PKEY_free(ec);
}

TEST(TerminalAuth, TheFolderInItsForms)
{
    const Bytes certificate = Hex(kBsiEcdh.ta.terminalCertificate);
    const Bytes dv = Hex(kBsiEcdh.ta.dvCertificate);
    const Bytes key = Hex(kBsiEcdh.ta.terminalKey);
    EVP_PKEY* pkey = Key(kBsiEcdh.ta.terminalKey);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    char* pemData = nullptr;
    const long pemLength = BIO_get_mem_data(bio, &pemData);
    const Bytes pem(pemData, pemData + pemLength);
    BIO_free(bio);
    EVP_PKEY* otherKey = EVP_EC_gen("brainpoolP512r1");
    unsigned char* otherDer = nullptr;
    const int otherLength = i2d_PrivateKey(otherKey, &otherDer);
    const Bytes other(otherDer, otherDer + otherLength);
    OPENSSL_free(otherDer);
    struct File {
        const char* name;
        Bytes content;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        EacFolderStatus status;
        bool exampleKey;   // the key taken is the terminal certificate's
    } cases[] = {
        {"DER key", {{"is.cvcert", certificate}, {"dv.cvcert", dv}, {"is.pkcs8", key}},
         EacFolderStatus::Loaded, true},
        {"PEM key", {{"is.cvcert", certificate}, {"key.pem", pem}}, EacFolderStatus::Loaded, true},
        {"two keys: the one that fits", {{"is.cvcert", certificate}, {"a.pkcs8", other}, {"b.pkcs8", key}},
         EacFolderStatus::Loaded, true},
        {"one key that does not fit: the chip judges", {{"is.cvcert", certificate}, {"a.pkcs8", other}},
         EacFolderStatus::Loaded, false},
        {"junk beside the files", {{"is.cvcert", certificate}, {"junk.cvcert", Hex("7F2103010203")},
                                   {"junk.pkcs8", Hex("3003020100")}, {"is.pkcs8", key}, {"notes.txt", Hex("41")}},
         EacFolderStatus::Loaded, true},
        {"no terminal certificate", {{"dv.cvcert", dv}, {"is.pkcs8", key}},
         EacFolderStatus::NoTerminalCertificate, false},
        {"no key", {{"is.cvcert", certificate}}, EacFolderStatus::NoKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir scratch;
        for (const File& file : c.files)
            Write(scratch.Path() / file.name, file.content);
        EacTerminal terminal;
        ASSERT_EQ(LoadEacTerminal(scratch.Path().string(), &terminal), c.status);
        if (c.status == EacFolderStatus::Loaded) {
            EXPECT_EQ(EVP_PKEY_eq(terminal.key.get(), pkey) == 1, c.exampleKey);
        }
    }
    EacTerminal none;
    EXPECT_EQ(LoadEacTerminal("/nonexistent/eac", &none), EacFolderStatus::NoFolder);
    EVP_PKEY_free(pkey);
    EVP_PKEY_free(otherKey);
}

TEST(TerminalAuth, IdPiccAfterBac)
{
    EXPECT_EQ(Text(IdPiccFromMrz("L898902C3674081221204159")), "L898902C36");
    EXPECT_EQ(Text(IdPiccFromMrz("L898902C36UTO7408122F1204159ZE184226B<<<<<10")), "L898902C36");
    EXPECT_TRUE(IdPiccFromMrz("123456").empty());
}

TEST(TerminalAuth, TheChipsEfCvca)
{
    struct Case {
        const char* name;
        Bytes file;
        bool read;
        std::vector<std::string> cars;
    } cases[] = {
        {"one CAR, padded", [] { Bytes f = Hex("420D55544356434 14B563030303031"); f.resize(36); return f; }(), true,
         {"UTCVCAKV00001"}},
        {"two CARs", Hex("42024142 4203434445"), true, {"AB", "CDE"}},
        {"a CAR running past the end", Hex("42204142"), false, {}},
        {"nothing but padding", Bytes(36, 0), false, {}},
        {"a CAR of 17 characters", [] { Bytes f = Hex("4211"); f.resize(36, 0x41); return f; }(), false, {}},
        {"longer than 36 bytes", Bytes(40, 0x42), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Protected SELECT answered 9000, READ BINARY with the file.
        CScriptedCard passport(BacChipAnswering(0xB0, c.file));
        StartBacSession(passport);
        std::vector<std::string> cars;
        EXPECT_EQ(ReadTrustedCars(passport, &cars), c.read);
        if (c.read) {
            EXPECT_EQ(cars, c.cars);
        }
        ASSERT_EQ(passport.m_commands.size(), 2u);
    }
}

TEST(TerminalAuth, AChallengeOfTheWrongLengthFails)
{
    // A chip that accepts every command and answers GET CHALLENGE with 7 bytes.
    CScriptedCard passport(BacChipAnswering(0x84, Hex("01020304050607")));
    StartBacSession(passport);
    CScratchDir scratch;
    Write(scratch.Path() / "dv.cvcert", Hex(kBsiEcdh.ta.dvCertificate));
    Write(scratch.Path() / "at.cvcert", Hex(kBsiEcdh.ta.terminalCertificate));
    Write(scratch.Path() / "at.pkcs8", Hex(kBsiEcdh.ta.terminalKey));
    EacTerminal terminal;
    ASSERT_EQ(LoadEacTerminal(scratch.Path().string(), &terminal), EacFolderStatus::Loaded);
    const TerminalAuthResult result =
        RunTerminalAuthentication(passport, terminal, {"DECVCAAT00001"}, IdPiccFromMrz("L898902C3674081221204159"), Bytes(32, 1));
    EXPECT_EQ(result.outcome, TerminalAuthOutcome::Failed);
    EXPECT_EQ(result.reason, TerminalAuthReason::ChallengeRefused);
    // DST and PSO for two certificates, Set AT, GET CHALLENGE; no signature sent.
    EXPECT_EQ(passport.m_commands.size(), 6u);
}
