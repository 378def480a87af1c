// PACE: EF.CardAccess parsing, the password keys, and the ICAO Doc 9303
// part 11 worked example (ECDH generic mapping on brainpoolP256r1) run
// against a scripted chip byte for byte.
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/FixedRandom.h"
#include "tests/support/IcaoWorkedExamples.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/CardAccess.h"
#include "mrtd/PaceKeys.h"

#include <gtest/gtest.h>

namespace {

const char* kMrz = kPaceExampleMrz;
// A SEQUENCE of 18 bytes: the protocol OID (12 with its header), version 2 and parameter 13, three
// bytes each. The variants in the CardAccess test change one or more of these parts.
const Bytes kPaceInfo = Hex("3012060A04007F0007020204020202010202010D");
const Bytes kTerminalMapKey = Hex(kPaceExampleTerminalMapKey);
const Bytes kTerminalEphemeralKey = Hex(kPaceExampleTerminalEphemeralKey);
const Bytes kKsEnc = Hex("F5F0E35C0D7161EE6724EE513A0D9A7F");
const Bytes kKsMac = Hex("FE251C7858B356B24514B3BD5F4297D1");

// The data must already end with the status word; nothing is appended here.
CardReply Raw(const Bytes& data)
{
    return {SCARD_S_SUCCESS, data};
}

// Writes a one-byte length, which holds for contents up to 127 bytes; the longest list used here
// has 77.
Bytes CardAccess(const Bytes& infos)
{
    return Cat({Bytes{0x31, static_cast<unsigned char>(infos.size())}, infos});
}

// SELECT of EF.CardAccess, its first 4 bytes, the rest from offset 2.
std::vector<CardReply> CardAccessReplies()
{
    // The file is 22 bytes, 31 14 and the 20 of kPaceInfo. The third reply starts again at offset
    // 2, so it repeats two bytes of the second one and must match the read of 0x14 bytes.
    const Bytes file = CardAccess(kPaceInfo);
    return {Raw(Hex("9000")), Raw(Cat({Bytes(file.begin(), file.begin() + 4), Hex("9000")})),
            Raw(Cat({Bytes(file.begin() + 2, file.end()), Hex("9000")}))};
}

// The chip's protected answer to SELECT of the application, counter 2.
Bytes SelectedUnderAes()
{
    // With AES the counter is a full 16-byte block that starts at zero after PACE; the command
    // takes 1 and this answer 2.
    Bytes ssc(16, 0);
    ssc[15] = 2;
    Bytes mac = OracleAesCmac(kKsMac, OraclePad16(Cat({ssc, Hex("99029000")})));
    // Secure messaging sends only the first 8 of the 16 CMAC bytes, as the length in 8E08 says.
    mac.resize(8);
    return Cat({Hex("990290008E08"), mac, Hex("9000")});
}

} // namespace

TEST(PaceCardAccess, ListsTheSupportedProtocols)
{
    // Each unusable info fails for one reason: dhGm pairs a DH protocol with 13, which is a curve,
    // version1 has version 1, noParameter leaves the choice open, and unknownCurve names 32.
    const Bytes gm3desP256 = Hex("3012060A04007F0007020204020102010202010C");
    const Bytes gmAes256Bp512 = Hex("3012060A04007F00070202040204020102020111");
    const Bytes dhGm = Hex("3012060A04007F0007020204010202010202010D");
    const Bytes version1 = Hex("3012060A04007F0007020204020202010102010D");
    const Bytes noParameter = Hex("300F060A04007F00070202040202020102");
    const Bytes unknownCurve = Hex("3012060A04007F00070202040202020102020120");
    const Bytes chipAuthentication = Hex("3012060A04007F00070202030202020102020101");
    struct Case {
        const char* name;
        Bytes file;
        std::vector<int> parameterIds;
        // True when one protocol is offered with several parameter sets; every entry found must
        // then carry the mark. Rows that find nothing never check it.
        bool ambiguous;
    } cases[] = {
        {"worked example", CardAccess(kPaceInfo), {13}, false},
        {"3DES on P-256 beside chip authentication", CardAccess(Cat({chipAuthentication, gm3desP256})), {12}, false},
        {"AES-256 on brainpoolP512r1", CardAccess(gmAes256Bp512), {17}, false},
        {"two curves for one protocol", CardAccess(Cat({kPaceInfo, Hex("3012060A04007F0007020204020202010202010C")})), {13, 12}, true},
        {"DH mapping, version 1, no parameter, unknown curve",
         CardAccess(Cat({dhGm, version1, noParameter, unknownCurve})), {}, false},
        {"not a SET", Cat({Hex("3014"), kPaceInfo}), {}, false},
        {"cut short", Cat({Hex("3114"), Bytes(kPaceInfo.begin(), kPaceInfo.end() - 3)}), {}, false},
        {"empty", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = SupportedPaceProtocols(c.file.data(), static_cast<std::uint32_t>(c.file.size()));
        std::vector<int> ids;
        for (const PaceProtocol& p : found) {
            ids.push_back(p.parameterId);
            EXPECT_EQ(p.ambiguous, c.ambiguous);
        }
        // The order of the file is kept, so 13 stays ahead of 12.
        EXPECT_EQ(ids, c.parameterIds);
    }
}

TEST(PaceKeys, PasswordKeysOfTheWorkedExample)
{
    struct Case {
        const char* password;
        bool can;
        PaceCipher cipher;
        // The 3DES key is the AES-128 key with each byte set to odd parity: DE has six one bits
        // and becomes DF, D1 has four and becomes D0.
        const char* kPi;
    } cases[] = {
        {kMrz, false, PaceCipher::Aes128, "89DED1B26624EC1E634C1989302849DD"},
        {kMrz, false, PaceCipher::Tdes, "89DFD0B36725EC1F624C1989312949DC"},
        {"123456", true, PaceCipher::Aes128, "591468CDA83D65219CCCB8560233600F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kPi);
        PaceBytes key;
        ASSERT_TRUE(PacePasswordKey(c.password, c.can, &key));
        // Counter 3 selects the password key; Doc 9303 uses 1 and 2 for the session's encryption
        // and MAC keys.
        EXPECT_EQ(ToHex(PaceDeriveKey(c.cipher, key, 3)), c.kPi);
    }
    PaceBytes key;
    EXPECT_TRUE(PacePasswordKey(kMrz, false, &key));
    // PACE keeps all 20 bytes of the SHA-1 value; cutting it to 16, as BAC does for its seed,
    // would change every key derived from it.
    EXPECT_EQ(ToHex(key), "7E2D2A41C74EA0B38CD36F863939BFA8E9032AAD");
    // A card access number is exactly six digits, so wrong lengths, a letter and the empty string
    // are all turned down.
    for (const char* notCan : {"12345", "1234567", "12345A", ""})
        EXPECT_FALSE(IsCardAccessNumber(notCan)) << notCan;
}

TEST(PaceWorkedExample, ExchangeSessionKeysAndCounterByteForByte)
{
    std::vector<CardReply> replies = CardAccessReplies();
    for (const IcaoExchange& step : kPaceWorkedExample)
        replies.push_back(Raw(Hex(step.response)));
    replies.push_back(Raw(SelectedUnderAes()));
    // The fixed bytes are handed out in order, so the mapping key has to come first; swapped, the
    // very first public key sent would differ from the example.
    CRandomScope random(Cat({kTerminalMapKey, kTerminalEphemeralKey}));
    CScriptedCard passport(ReplyQueue(replies));

    ASSERT_EQ(passport.RF_Passport_Access(kMrz, AccessMode::Auto), 0);

    ASSERT_EQ(passport.m_commands.size(), 3 + std::size(kPaceWorkedExample) + 1);
    EXPECT_EQ(ToHex(passport.m_commands[0]), "00A4020C02011C");
    EXPECT_EQ(ToHex(passport.m_commands[1]), "00B0000004");
    // The first read shows 31 14, so the second asks for the 0x14 content bytes starting right
    // after that two-byte header.
    EXPECT_EQ(ToHex(passport.m_commands[2]), "00B0000214");
    for (std::size_t i = 0; i < std::size(kPaceWorkedExample); ++i)
        EXPECT_EQ(ToHex(passport.m_commands[3 + i]), kPaceWorkedExample[i].command) << kPaceWorkedExample[i].what;
    EXPECT_EQ(passport.SecureMessaging().KsEnc(), kKsEnc);
    EXPECT_EQ(passport.SecureMessaging().KsMac(), kKsMac);
    Bytes ssc(16, 0);
    ssc[15] = 2;
    // Two steps for one protected exchange, the SELECT of the application and its answer; the PACE
    // commands themselves do not count.
    EXPECT_EQ(passport.SecureMessaging().Ssc(), ssc);
    EXPECT_EQ(passport.m_commands.back()[0], 0x0C);
    EXPECT_EQ(passport.m_bSecure, 1);
}

TEST(PaceWorkedExample, OutcomesDecideAboutBac)
{
    // Well formed and ending in 9000, so only comparing the token itself can reject it.
    const Bytes wrongToken = Hex("7C0A86083ABB9674BCE93C099000");
    struct Case {
        const char* name;
        const char* password;
        AccessMode mode;
        std::vector<CardReply> replies;   // after EF.CardAccess
        int result;
        // A token refused by either side is final, with no fallback to BAC. A lost card says
        // nothing about the password, so Auto goes on to BAC, while Pace mode stops there too.
        const char* nextCommand;          // the first command after PACE gave up, or ""
    } cases[] = {
        {"chip refuses our token", kMrz, AccessMode::Auto, {Raw(Hex("6300"))}, PASSPORT_ERR_PACE, ""},
        {"chip's token wrong", kMrz, AccessMode::Auto, {Raw(wrongToken)}, PASSPORT_ERR_PACE, ""},
        {"card gone at the last step: BAC", kMrz, AccessMode::Auto, {{SCARD_W_REMOVED_CARD, {}}}, PASSPORT_ERR_CHALLENGE, "00A4040C07A0000002471001"},
        {"the same with Access=pace", kMrz, AccessMode::Pace, {{SCARD_W_REMOVED_CARD, {}}}, PASSPORT_ERR_PACE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CardReply> replies = CardAccessReplies();
        // Stops one step early, because each row supplies its own answer to the last step.
        for (std::size_t i = 0; i + 1 < std::size(kPaceWorkedExample); ++i)
            replies.push_back(Raw(Hex(kPaceWorkedExample[i].response)));
        replies.insert(replies.end(), c.replies.begin(), c.replies.end());
        // Answers the SELECT that opens BAC; rows that end with PACE never use it.
        replies.push_back(Raw(Hex("6A82")));
        CRandomScope random(Cat({kTerminalMapKey, kTerminalEphemeralKey}));
        CScriptedCard passport(ReplyQueue(replies));
        EXPECT_EQ(passport.RF_Passport_Access(c.password, c.mode), c.result);
        // Three commands for EF.CardAccess plus the PACE steps, which makes this both the expected
        // total and the index of the first BAC command.
        const std::size_t pace = 3 + std::size(kPaceWorkedExample);
        if (*c.nextCommand == '\0') {
            EXPECT_EQ(passport.m_commands.size(), pace);
        } else {
            ASSERT_GT(passport.m_commands.size(), pace);
            EXPECT_EQ(ToHex(passport.m_commands[pace]), c.nextCommand);
        }
    }
}

// The probe is the SELECT of 011C. BAC follows a refused probe only in Auto mode and only with an
// MRZ, since BAC keys are derived from the MRZ and a CAN cannot supply them.
TEST(PaceAccess, WithoutCardAccessOnlyTheProbeComesBeforeBac)
{
    struct Case {
        const char* name;
        const char* password;
        AccessMode mode;
        std::vector<const char*> commands;
        int result;
    } cases[] = {
        {"auto, MRZ: probe then BAC", kMrz, AccessMode::Auto, {"00A4020C02011C", "00A4040C07A0000002471001"}, PASSPORT_ERR_CHALLENGE},
        {"bac: no probe", kMrz, AccessMode::Bac, {"00A4040C07A0000002471001"}, PASSPORT_ERR_CHALLENGE},
        {"pace: probe, then nothing", kMrz, AccessMode::Pace, {"00A4020C02011C"}, PASSPORT_ERR_PACE},
        {"auto, CAN: probe, then nothing", "123456", AccessMode::Auto, {"00A4020C02011C"}, PASSPORT_ERR_PACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One refusal for the probe and one for BAC's SELECT; in Bac mode the SELECT takes the
        // first.
        CScriptedCard passport(ReplyQueue({Raw(Hex("6A82")), Raw(Hex("6A82"))}));
        EXPECT_EQ(passport.RF_Passport_Access(c.password, c.mode), c.result);
        std::vector<std::string> sent;
        for (const Bytes& command : passport.m_commands)
            sent.push_back(ToHex(command));
        // Comparing the whole list also catches a command too many, not just a wrong one.
        EXPECT_EQ(sent, std::vector<std::string>(c.commands.begin(), c.commands.end()));
        // The flag is 1 here although every row fails, so it does not show that a session was
        // established.
        EXPECT_EQ(passport.m_bSecure, 1);
    }
}
