// Our chip authentication against the virtual chip's, in one process: every
// DG14 variant of the sample data (ECDH and DH, each cipher, without
// ChipAuthenticationInfo), both command forms, after BAC and after PACE,
// then a protected read under the new keys; and the refusals a real chip
// gives, with the session they leave.
#include "tests/sim/EacChipTable.h"
#include "tests/support/PassportFile.h"

#include "mrtd/ChipAuth.h"
#include "mrtd/SmAesSuite.h"
#include "mrtd/SmDesSuite.h"

#include <gtest/gtest.h>

namespace {

// Runs the terminal's chip authentication against a simulated chip and checks the outcome, the
// status words and whether protected reads still work. Every test builds an OpenChip, whose Open
// leaves both ends in a BAC or PACE session. Where authentication runs, Offer first reads DG14
// through that session, and RunChipAuthentication then works from the parsed result. Chip and
// passport each hold their own keys and counter, so a later read of DG1 succeeds only if both ends
// agree. Each case starts from a fresh chip, because the one before may have replaced or ended its
// session.
const char* kMrz = "L898902C3674081221204159";

// A chip on the desk with our passport on it, past BAC or PACE with the MRZ.
struct OpenChip {
    // Declared before passport because members are built in this order and passport takes its card
    // function from desk. That function holds desk's address, so desk must stay where it is while
    // passport is used.
    DeskChip desk;
    CScriptedCard passport;

    explicit OpenChip(VOptions options) : desk(std::move(options)), passport(desk.Card()) {}
    ::testing::AssertionResult Open()
    {
        // Checked before any command, since the card function calls through this pointer. The
        // factory's own message says why there is no chip.
        if (!desk.chip)
            return ::testing::AssertionFailure() << desk.error;
        // Auto leaves BAC or PACE open here; the chip's options decide which one can succeed.
        const int access = passport.RF_Passport_Access(kMrz, AccessMode::Auto);
        if (access != 0)
            return ::testing::AssertionFailure() << "access returned " << access;
        return ::testing::AssertionSuccess();
    }
};

// Needs an open session to read DG14 (010E). It uses EXPECT because ASSERT cannot return from a
// function with a result, so a parse failure marks the test and the caller goes on.
ChipAuthOffer Offer(RFPassport& passport)
{
    const Bytes dg14 = ReadFile(passport, 0x010E);
    ChipAuthOffer offer;
    EXPECT_TRUE(ParseChipAuthOffer(dg14.data(), static_cast<std::uint32_t>(dg14.size()), &offer));
    return offer;
}

// A copy of the session in force, to send a command under it later.
std::unique_ptr<CSecureMessaging> Copy(const CSecureMessaging& sm)
{
    // The counter's length tells the suites apart: 8 bytes, one DES block, for 3DES and 16 for
    // AES.
    if (sm.Ssc().size() == 8)
        return std::make_unique<CDesSecureMessaging>(sm.KsEnc().data(), sm.KsMac().data(), sm.Ssc().data());
    return std::make_unique<CAesSecureMessaging>(sm.KsEnc(), sm.KsMac(), sm.Ssc());
}

} // namespace

// Two key kinds by five ciphers. 3des and noinfo run three forms and the AES sets two, so 2 x (2 x
// 3 + 3 x 2) = 24 combinations, each after BAC and after PACE: 48 runs.
TEST(ChipAuthInterplay, EveryDg14VariantAndFormReadsOnUnderTheNewKeys)
{
    const char* kinds[] = {"ecdh", "dh"};
    const char* ciphers[] = {"3des", "aes128", "aes192", "aes256", "noinfo"};
    for (const char* kind : kinds) {
        for (const char* cipher : ciphers) {
            const std::string set = std::string("passport-eac-") + kind + "-" + cipher;
            // Without ChipAuthenticationInfo the terminal falls back to 3DES, so noinfo counts as
            // a 3DES set.
            const bool tdes = std::string(cipher) == "3des" || std::string(cipher) == "noinfo";
            std::vector<ChipAuthForm> forms = {ChipAuthForm::Auto, ChipAuthForm::GeneralAuthenticate};
            // Set KAT works with 3DES only; the malformed requests below show an AES chip
            // answering it with 6985.
            if (tdes)
                forms.push_back(ChipAuthForm::SetKat);
            for (ChipAuthForm form : forms) {
                for (const bool pace : {false, true}) {
                    SCOPED_TRACE(set + " form " + std::to_string(static_cast<int>(form)) + (pace ? " PACE" : " BAC"));
                    VOptions options = DataSetOptions(set);
                    // Only and Off force the access protocol, so the Auto access in Open cannot
                    // take the other one unnoticed.
                    options.pace.mode = pace ? PaceMode::Only : PaceMode::Off;
                    OpenChip chip(options);
                    ASSERT_TRUE(chip.Open());
                    CScriptedCard& passport = chip.passport;
                    const ChipAuthOffer offer = Offer(passport);
                    const ChipAuthResult result = RunChipAuthentication(passport, offer, form);
                    ASSERT_EQ(result.outcome, ChipAuthOutcome::Authenticated) << static_cast<int>(result.reason);
                    EXPECT_EQ(result.protocol.implied, std::string(cipher) == "noinfo");
                    EXPECT_EQ(result.terminalKeyComp.size(), std::string(kind) == "ecdh" ? 32u : 20u);
                    // Two-key 3DES and AES-128 both use 16 bytes, which also covers noinfo.
                    const std::size_t keyLength = std::string(cipher) == "aes192" ? 24 : std::string(cipher) == "aes256" ? 32 : 16;
                    EXPECT_EQ(passport.SecureMessaging().KsEnc().size(), keyLength);
                    const Bytes dg1 = ReadFile(passport, 0x0101);
                    // The whole of DG1: 61 5B, then 5F1F 58, then the 88 MRZ characters, 2 + 3 +
                    // 88 = 93.
                    EXPECT_EQ(dg1.size(), 93u);
                }
            }
        }
    }
}

// A refusal by status must leave the old session usable on both ends, while a clone is found out
// only after keys have changed, so nothing can be read afterwards.
TEST(ChipAuthInterplay, RefusalsKeepTheSessionACloneLosesIt)
{
    struct Case {
        const char* name;
        const char* set;
        bool clone;
        ChipAuthForm form;
        Bytes keyId;              // replaces DG14's key ID in the offer
        ChipAuthOutcome outcome;
        int status;
        bool sessionAfter;        // a protected read works afterwards
    } cases[] = {
        {"unknown key ID (6A88)", "passport-eac-ecdh-aes128", false, ChipAuthForm::Auto, {0x02}, ChipAuthOutcome::Refused, 0x6A88, true},
        {"the same with Set KAT", "passport-eac-dh-3des", false, ChipAuthForm::SetKat, {0x07}, ChipAuthOutcome::Refused, 0x6A88, true},
        {"clone, EC", "passport-eac-ecdh-aes128", true, ChipAuthForm::Auto, {}, ChipAuthOutcome::Failed, 0x6988, false},
        {"clone, DH with 3DES", "passport-eac-dh-noinfo", true, ChipAuthForm::Auto, {}, ChipAuthOutcome::Failed, 0x6988, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VOptions options = DataSetOptions(c.set);
        options.caClone = c.clone;
        OpenChip chip(options);
        ASSERT_TRUE(chip.Open());
        CScriptedCard& passport = chip.passport;
        ChipAuthOffer offer = Offer(passport);
        if (!c.keyId.empty()) {
            // Keys and protocols get the same ID, so they still pair up in the terminal and it is
            // the chip that meets the unknown ID.
            for (ChipAuthPublicKey& key : offer.keys)
                key.keyId = c.keyId;
            for (ChipAuthProtocol& protocol : offer.protocols)
                protocol.keyId = c.keyId;
        }
        const ChipAuthResult result = RunChipAuthentication(passport, offer, c.form);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.status, c.status);
        // A failed read comes back empty, hence 0 where the session is lost.
        EXPECT_EQ(ReadFile(passport, 0x0101).size(), c.sessionAfter ? 93u : 0u);
    }
}

// Sends hand-made commands through secure messaging, below RunChipAuthentication, to reach the
// chip's own checks.
TEST(ChipAuthInterplay, MalformedRequestsAreRefusedInTheSession)
{
    struct Case {
        const char* name;
        const char* set;
        Bytes header;
        // The command's data objects without Lc. In the other-protocol row, 80 0A introduces the
        // ten OID bytes of the DH variant with AES-128, which an ECDH chip does not offer.
        Bytes data;
        int status;
    } cases[] = {
        {"Set KAT on an AES chip", "passport-eac-ecdh-aes256", {0x00, 0x22, 0x41, 0xA6}, {0x91, 0x02, 0x04, 0x00}, 0x6985},
        {"a key off the curve", "passport-eac-ecdh-3des", {0x00, 0x22, 0x41, 0xA6}, {0x91, 0x03, 0x04, 0x01, 0x02}, 0x6A80},
        {"a DH value of 1", "passport-eac-dh-3des", {0x00, 0x22, 0x41, 0xA6}, {0x91, 0x01, 0x01}, 0x6A80},
        {"GENERAL AUTHENTICATE without Set AT", "passport-eac-ecdh-aes128", {0x00, 0x86, 0x00, 0x00}, {0x7C, 0x00}, 0x6985},
        {"Set AT with another protocol", "passport-eac-ecdh-aes128", {0x00, 0x22, 0x41, 0xA4},
         {0x80, 0x0A, 0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x03, 0x01, 0x02}, 0x6A80},
        {"terminal authentication before chip authentication", "passport-eac-ecdh-aes128",
         {0x00, 0x22, 0x81, 0xB6}, {0x83, 0x02, 0x55, 0x54}, 0x6985},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenChip chip(DataSetOptions(c.set));
        ASSERT_TRUE(chip.Open());
        CScriptedCard& passport = chip.passport;
        unsigned char answer[PASSPORT_RESPONSE_SIZE];
        unsigned length = 0;
        EXPECT_EQ(passport.RF_Passport_SmTransmitLong(c.header.data(), c.data.data(), static_cast<unsigned>(c.data.size()),
                                                      0, answer, sizeof answer, &length),
                  c.status);
        // Reading DG1 shows that the refusal was itself a protected answer and both counters are
        // still in step.
        EXPECT_EQ(ReadFile(passport, 0x0101).size(), 93u);
    }
}

TEST(ChipAuthInterplay, AnOldKeyCommandEndsTheNewSession)
{
    OpenChip chip(DataSetOptions("passport-eac-ecdh-aes128"));
    ASSERT_TRUE(chip.Open());
    CScriptedCard& passport = chip.passport;
    const ChipAuthOffer offer = Offer(passport);
    // Taken before the run, which replaces the session in the passport; this copy keeps the old
    // keys and counter.
    std::unique_ptr<CSecureMessaging> old = Copy(passport.SecureMessaging());
    std::unique_ptr<CSecureMessaging> chipAuthenticated;
    ASSERT_EQ(RunChipAuthentication(passport, offer).outcome, ChipAuthOutcome::Authenticated);
    // Kept so that the right keys can be tried again after the old ones have been used.
    chipAuthenticated = Copy(passport.SecureMessaging());
    passport.SetSecureMessaging(std::move(old));
    // The MAC made with the old keys does not verify under the chip's new ones.
    EXPECT_EQ(passport.RF_Passport_SmSelectEF(0x0101), 0x6988);
    // The chip has ended its session: the right keys do not bring it back.
    passport.SetSecureMessaging(std::move(chipAuthenticated));
    EXPECT_EQ(passport.RF_Passport_SmSelectEF(0x0101), 0x6988);
}
