// Basic Access Control: key string, key derivation, and the exchange with
// a scripted chip, checked against the ICAO worked example.
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/FixedRandom.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/Bac.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// These values belong together: the cryptogram kEIcc carries RND.IFD back to the reader and kMIcc
// is its MAC, so the chip's answer is accepted only when the reader has drawn exactly kRndIfd.
const Bytes kRndIfd = Hex("781723860C06C226");
const Bytes kKIfd = Hex("0B795240CB7049B01C19B33E32804F0B");
const Bytes kRndIcc = Hex("4608F91988702212");
const Bytes kEIcc = Hex("46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F");
const Bytes kMIcc = Hex("2F2D235D074D7449");
const char* kMrzKey = "L898902C<369080619406236";

Bytes Of(const unsigned char* data, std::size_t size)
{
    return Bytes(data, data + size);
}

// Appends the status 9000 to the data, so Ok() alone is a bare success.
CardReply Ok(const Bytes& data = {})
{
    return {SCARD_S_SUCCESS, Cat({data, Hex("9000")})};
}

// Sends the bytes as they stand, so the caller supplies the status word, or leaves it incomplete
// to test that.
CardReply Raw(const Bytes& data)
{
    return {SCARD_S_SUCCESS, data};
}

// A transport failure: the error code comes back with an empty response.
CardReply Fails(long rv)
{
    return {rv, {}};
}

} // namespace

// The key string is the document number with its check digit (10 characters), then birth date and
// expiry date with theirs (7 each), 24 in all. In the 44-character line they start at 0, 13 and
// 21. Text of 25 characters matches no known length and is refused, as are empty and null text.
TEST(BacKeyString, TakesTheKeyFieldsByLineLength)
{
    struct Case {
        const char* text;
        int result;
        const char* key;
    } cases[] = {
        {"L898902C<369080619406236", 0, "L898902C<369080619406236"},
        {"L898902C<3UTO6908061F9406236ZE184226B<<<<<14", 0, "L898902C<369080619406236"},
        // 30 characters: number at 2, birth date at 21, expiry date at 13.
        {"CSL898902C<3<9406236<6908061<<", 0, "L898902C<369080619406236"},
        {"L898902C<369080619406236<", 1, ""},
        {"", 1, ""},
        {nullptr, 1, ""},
    };
    for (const Case& c : cases) {
        char key[BAC_KEY_STRING_LENGTH + 1] = {};
        EXPECT_EQ(BacBuildKeyString(c.text, key), c.result) << (c.text ? c.text : "null");
        if (c.result == 0) {
            EXPECT_STREQ(key, c.key);
        }
    }
}

// Only the lowest bit of a byte may change, and only when its count of one bits is even: 03 has
// two and becomes 02, while 7F has seven and stays.
TEST(BacKeys, ParityMakesEveryByteOdd)
{
    const Bytes in = Hex("00 01 02 03 7F 80 FE FF 10 11 E0 E1 55 54 AA AB");
    const Bytes out = Hex("01 01 02 02 7F 80 FE FE 10 10 E0 E0 54 54 AB AB");
    unsigned char result[16];
    DesAdjustParity(in.data(), result);
    EXPECT_EQ(Of(result, 16), out);
}

TEST(BacKeys, DerivesTheWorkedExampleKeys)
{
    struct Case {
        Bytes seed;
        Bytes kEnc;
        Bytes kMac;
    } cases[] = {
        {Hex("239AB9CB282DAF66231DC5A4DF6BFBAE"), Hex("AB94FDECF2674FDFB9B391F85D7F76F2"),
         Hex("7962D9ECE03D1ACD4C76089DCE131543")},
        {Hex("0B795240CB7049B01C19B33E32804F0B") /* K.IFD */, {}, {}},
    };
    // Session seed K.IFD xor K.ICC.
    Bytes kIcc = Hex("0B4F80323EB3191CB04970CB4052790B");
    // The second case's seed starts as K.IFD and becomes the session seed here: the first two
    // bytes give 0B xor 0B = 00 and 79 xor 4F = 36. Its expected keys are filled in afterwards.
    for (int i = 0; i < 16; ++i)
        cases[1].seed[i] ^= kIcc[i];
    cases[1].kEnc = Hex("979EC13B1CBFE9DCD01AB0FED307EAE5");
    cases[1].kMac = Hex("F1CB1F1FB5ADF208806B89DC579DC1F8");

    for (const Case& c : cases) {
        unsigned char kEnc[16];
        unsigned char kMac[16];
        BacDeriveKeys(c.seed.data(), kEnc, kMac);
        EXPECT_EQ(Of(kEnc, 16), c.kEnc);
        EXPECT_EQ(Of(kMac, 16), c.kMac);
    }
}

TEST(BacAuthenticate, WorkedExampleGivesSessionKeysAndCounter)
{
    // The 24 fixed bytes are RND.IFD and then K.IFD. The cryptogram expected in the third command
    // depends on both their values and their order.
    CRandomScope random(Cat({kRndIfd, kKIfd}));
    CScriptedCard passport(ReplyQueue({Ok(), Ok(kRndIcc), Ok(Cat({kEIcc, kMIcc}))}));

    ASSERT_EQ(passport.RF_Passport_Authenticate(kMrzKey), 0);

    ASSERT_EQ(passport.m_commands.size(), 3u);
    EXPECT_EQ(ToHex(passport.m_commands[0]), "00A4040C07A0000002471001");
    EXPECT_EQ(ToHex(passport.m_commands[1]), "0084000008");
    // The length 28 is 40 bytes: a cryptogram of 32 and a MAC of 8. The closing 28 asks for an
    // answer of the same size.
    EXPECT_EQ(ToHex(passport.m_commands[2]),
              "0082000028"
              "72C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F2"
              "5F1448EEA8AD90A7"
              "28");
    // The seed and these two keys come from the key string and serve only the authentication
    // itself; the session keys below come from K.IFD xor K.ICC.
    EXPECT_EQ(Of(passport.m_keySeed, 16), Hex("239AB9CB282DAF66231DC5A4DF6BFBAE"));
    EXPECT_EQ(Of(passport.m_kEnc, 16), Hex("AB94FDECF2674FDFB9B391F85D7F76F2"));
    EXPECT_EQ(Of(passport.m_kMac, 16), Hex("7962D9ECE03D1ACD4C76089DCE131543"));
    EXPECT_EQ(passport.SecureMessaging().KsEnc(), Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"));
    EXPECT_EQ(passport.SecureMessaging().KsMac(), Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"));
    // The counter joins the last four bytes of each challenge: 88702212 from RND.IFC's counterpart
    // RND.ICC and 0C06C226 from RND.IFD.
    EXPECT_EQ(passport.SecureMessaging().Ssc(), Hex("887022120C06C226"));
    EXPECT_EQ(passport.m_bSecure, 1);
}

TEST(BacAuthenticate, FailuresGiveTheirCodes)
{
    Bytes wrongMac = kMIcc;
    // One flipped bit in the last byte leaves the length right, so only the MAC comparison can
    // refuse the answer.
    wrongMac[7] ^= 0x01;
    Bytes otherRndIfd = kRndIfd;
    otherRndIfd[0] ^= 0x01;
    // The commands count shows how far the exchange got before it stopped: none for a bad key
    // string, one when the application is refused, three once mutual authentication was sent. At
    // that last step a refusal's status word or the transport error is itself the result, as with
    // 0x6300.
    struct Case {
        const char* name;
        const char* key;
        Bytes random;
        std::vector<CardReply> replies;
        int result;
        std::size_t commands;
    } cases[] = {
        {"key of 25 characters", "L898902C<369080619406236<", {}, {}, PASSPORT_ERR_MRZ, 0},
        {"application refused", kMrzKey, {}, {Raw(Hex("6A82"))}, PASSPORT_ERR_CHALLENGE, 1},
        {"challenge lost", kMrzKey, {}, {Ok(), Fails(SCARD_W_REMOVED_CARD)}, PASSPORT_ERR_CHALLENGE, 2},
        {"challenge too short", kMrzKey, {}, {Ok(), Ok(Hex("46 08 F9 19"))}, PASSPORT_ERR_CHALLENGE, 2},
        {"wrong key refused by chip", kMrzKey, {}, {Ok(), Ok(kRndIcc), Raw(Hex("6300"))}, 0x6300, 3},
        {"card removed at mutual authenticate", kMrzKey, {},
         {Ok(), Ok(kRndIcc), Fails(SCARD_W_REMOVED_CARD)}, static_cast<int>(SCARD_W_REMOVED_CARD), 3},
        {"answer of one byte", kMrzKey, {}, {Ok(), Ok(kRndIcc), Raw(Hex("90"))}, 1, 3},
        {"chip MAC wrong", kMrzKey, Cat({kRndIfd, kKIfd}),
         {Ok(), Ok(kRndIcc), Ok(Cat({kEIcc, wrongMac}))}, PASSPORT_ERR_AUTH, 3},
        {"chip answer short", kMrzKey, Cat({kRndIfd, kKIfd}),
         {Ok(), Ok(kRndIcc), Ok(Cat({kEIcc, Bytes(kMIcc.begin(), kMIcc.end() - 1)}))},
         PASSPORT_ERR_AUTH, 3},
        // The chip's answer is genuine but carries another RND.IFD.
        {"RND.IFD differs", kMrzKey, Cat({otherRndIfd, kKIfd}),
         {Ok(), Ok(kRndIcc), Ok(Cat({kEIcc, kMIcc}))}, PASSPORT_ERR_AUTH, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRandomScope random(c.random);
        CScriptedCard passport(ReplyQueue(c.replies));
        EXPECT_EQ(passport.RF_Passport_Authenticate(c.key), c.result);
        EXPECT_EQ(passport.m_commands.size(), c.commands);
        // The flag is 1 after failures as well, so it does not tell whether a session exists; the
        // keys and counter do.
        EXPECT_EQ(passport.m_bSecure, 1);
        // No session keys without a successful authentication.
        EXPECT_EQ(passport.SecureMessaging().KsEnc(), Bytes(16, 0));
        EXPECT_EQ(passport.SecureMessaging().Ssc(), Bytes(8, 0));
    }
}

TEST(BacAuthenticate, DrawsFreshRandomEveryCall)
{
    // Two full attempts of three replies each, with the same key and the same challenge. Commands
    // 2 and 5 are the mutual authentications, and only the reader's own random values can make
    // them differ.
    CScriptedCard passport(ReplyQueue({Ok(), Ok(kRndIcc), Raw(Hex("6300")), Ok(), Ok(kRndIcc),
                                           Raw(Hex("6300"))}));
    passport.RF_Passport_Authenticate(kMrzKey);
    passport.RF_Passport_Authenticate(kMrzKey);
    ASSERT_EQ(passport.m_commands.size(), 6u);
    EXPECT_NE(passport.m_commands[2], passport.m_commands[5]);
}
