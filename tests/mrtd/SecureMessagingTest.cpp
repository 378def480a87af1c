// Secure messaging: counter, data objects, and the worked example's
// protected commands and responses byte for byte.
#include "tests/mrtd/BacSession.h"
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/SecureMessaging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

const BacSession& kBac = WorkedExampleBac();
// The layout explains the flip positions used below: DO'99' has its value at bytes 2 and 3, DO'8E'
// its MAC at bytes 6 to 13, and the plain status word comes last.
const Bytes kSelectResponse = Hex("990290008E08FA855A5D4C50A8ED9000");
// DO'87' fills bytes 0 to 10, with the cryptogram at 3 to 10. DO'99' follows at 11, and the MAC
// lies at 17 to 24.
const Bytes kRead4Response = Hex("8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000");
const Bytes kRead18Response =
    Hex("871901FB9235F4E4037F2327DCC8964F1F9B8C30F42C8E2FFF224A990290008E08C8B2787EAEA07D749000");

CardReply Raw(const Bytes& data)
{
    return {SCARD_S_SUCCESS, data};
}

// The first read's answer with a genuine MAC over DO'99' alone, followed by
// a DO'87' the MAC does not cover.
Bytes Do87AfterTheMac()
{
    Bytes ssc = kBac.ssc;
    // Four steps lead to the counter of the first read's response: select command, select
    // response, read command, read response.
    for (int i = 0; i < 4; ++i)
        OracleIncrement(ssc);
    Bytes response = OracleWrapResponse(kBac.ksEnc, kBac.ksMac, ssc, {}, false, 0x9000);
    // This is the genuine cryptogram of the first read, so it would decrypt properly. What rules
    // it out is its place after the MAC.
    const Bytes do87 = Hex("8709019FF0EC34F9922651");
    // Two bytes before the end is just ahead of the trailing status word, behind DO'8E'.
    response.insert(response.end() - 2, do87.begin(), do87.end());
    return response;
}

} // namespace

TEST(SmCounter, IncrementsAsBigEndianNumber)
{
    // The cases cover a plain step, a carry into the next byte, a carry across two bytes and the
    // wrap from all ones to zero.
    struct Case {
        Bytes before;
        Bytes after;
    } cases[] = {
        {Hex("0000000000000000"), Hex("0000000000000001")},
        {Hex("00000000000000FF"), Hex("0000000000000100")},
        {Hex("887022120C06FFFF"), Hex("887022120C070000")},
        {Hex("FFFFFFFFFFFFFFFF"), Hex("0000000000000000")},
    };
    for (Case& c : cases) {
        SmIncrementSsc(c.before.data());
        EXPECT_EQ(c.before, c.after);
    }
}

TEST(SmDataObjects, FindsValuesInsideTheResponseOnly)
{
    // The offset is where the object's tag stands and valueAt where its value starts, so their
    // difference is the header size: 2 for the short form, 3, 4 and 5 for forms 81, 82 and 83. In
    // the 84 and 80 cases the filler is exactly 0x84 or 0x80 bytes long. Code that took that byte
    // for a short length would land on the DO'99' behind it and wrongly report a find.
    struct Case {
        const char* name;
        Bytes response;
        unsigned char tag;
        int result;
        std::uint32_t offset;
        std::uint32_t valueAt;
        std::uint32_t length;
    } cases[] = {
        {"first object", Hex("990290008E08 0102030405060708 9000"), 0x99, 0, 0, 2, 2},
        {"after another", Hex("990290008E08 0102030405060708 9000"), 0x8E, 0, 4, 6, 8},
        {"long form 82", Hex("8782000901 0102030405060708 99029000 9000"), 0x87, 0, 0, 4, 9},
        {"after long form 81", Hex("878109 01 0102030405060708 99029000 9000"), 0x99, 0, 12, 14, 2},
        {"long form 83", Hex("87830000 09 01 0102030405060708 99029000 9000"), 0x87, 0, 0, 5, 9},
        {"84 form is no short length", Cat({Hex("87 84"), Bytes(0x84, 0), Hex("99029000")}), 0x99, 1, 0, 0, 0},
        {"indefinite length", Cat({Hex("87 80"), Bytes(0x80, 0), Hex("99029000")}), 0x99, 1, 0, 0, 0},
        {"absent", Hex("99029000 9000"), 0x87, 1, 0, 0, 0},
        {"value runs past the end", Hex("87 09 01 0203"), 0x87, 1, 0, 0, 0},
        {"value before it runs past", Hex("87 40 01 02 99 02 90 00"), 0x99, 1, 0, 0, 0},
        {"82 header cut off", Hex("99029000 87 82 00"), 0x87, 1, 0, 0, 0},
        {"81 header cut off", Hex("99029000 87 81"), 0x87, 1, 0, 0, 0},
        {"lone tag", Hex("87"), 0x87, 1, 0, 0, 0},
        {"empty", {}, 0x87, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size copy lets the sanitizers see any read past the end.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.response.size()]);
        if (!c.response.empty())
            std::memcpy(exact.get(), c.response.data(), c.response.size());
        const unsigned char* value = nullptr;
        std::uint32_t length = 0;
        std::uint32_t offset = 0;
        ASSERT_EQ(SmFindDataObject(exact.get(), static_cast<std::uint32_t>(c.response.size()), c.tag,
                                   &value, &length, &offset),
                  c.result);
        // The outputs are compared only after a find; for a failed search the test demands nothing
        // of them.
        if (c.result == 0) {
            EXPECT_EQ(offset, c.offset);
            EXPECT_EQ(value - exact.get(), c.valueAt);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(SmWorkedExample, SelectAndReadsMatchByteForByte)
{
    // The replies are tied to the counter, so the calls must be made in just this order: select, 4
    // bytes at 0, 18 bytes at 4.
    CScriptedCard passport(
        ReplyQueue({Raw(kSelectResponse), Raw(kRead4Response), Raw(kRead18Response)}));
    StartBacSession(passport);

    EXPECT_EQ(passport.RF_Passport_SmSelectEF(0x011E), 0x9000);
    unsigned char data[32] = {};
    unsigned count = 4;
    EXPECT_EQ(passport.RF_Passport_SmReadBinary(0, &count, data), 0x9000);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(Bytes(data, data + 4), Hex("60145F01"));
    // One select and one read: the counter is 4 above its start.
    EXPECT_EQ(passport.SecureMessaging().Ssc(), Hex("887022120C06C22A"));

    count = 18;
    // The second read continues at file offset 4 and stores behind the first four bytes, so the
    // data ends up as one run of 22.
    EXPECT_EQ(passport.RF_Passport_SmReadBinary(4, &count, data + 4), 0x9000);
    EXPECT_EQ(count, 18u);
    EXPECT_EQ(Bytes(data, data + 22), Hex("60145F0104303130365F36063034303030305C026175"));

    ASSERT_EQ(passport.m_commands.size(), 3u);
    // Lc 0x15 is 21: 11 bytes of DO'87' with the encrypted file identifier and 10 of DO'8E'.
    EXPECT_EQ(ToHex(passport.m_commands[0]), "0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800");
    EXPECT_EQ(ToHex(passport.m_commands[1]), "0CB000000D9701048E08ED6705417E96BA5500");
    // The offset 4 travels in the header bytes 00 04, and DO'97' carries the 18 bytes wanted as
    // 0x12. Without DO'87', Lc is 3 + 10 = 13, or 0x0D.
    EXPECT_EQ(ToHex(passport.m_commands[2]), "0CB000040D9701128E082EA28A70F3C7B53500");
}

TEST(SmWorkedExample, AlteredResponsesAreRejected)
{
    // An altered or missing MAC gives 1, whereas a bare status word from the chip is passed on as
    // it is. Index 99 lies beyond all these responses and leaves them unchanged.
    struct Case {
        const char* name;
        bool select;
        Bytes response;
        std::size_t flip;   // byte index to change; past the end: none
        int status;
    } cases[] = {
        {"select MAC bit", true, kSelectResponse, 13, 1},
        {"select DO'99' bit", true, kSelectResponse, 2, 1},
        {"read MAC bit", false, kRead4Response, 24, 1},
        {"read cryptogram bit", false, kRead4Response, 5, 1},
        {"read without DO'8E'", false, Hex("8709019FF0EC34F992265199029000 9000"), 99, 1},
        {"read status word", false, Hex("6982"), 99, 0x6982},
        {"data objects after the MAC are not taken", false, Do87AfterTheMac(), 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes response = c.response;
        if (c.flip < response.size())
            response[c.flip] ^= 0x01;
        // A read case needs a genuine select first, so that the counter stands where the read's
        // response expects it.
        CScriptedCard passport(ReplyQueue(
            c.select ? std::vector<CardReply>{Raw(response)}
                     : std::vector<CardReply>{Raw(kSelectResponse), Raw(response)}));
        StartBacSession(passport);
        // For the select cases this is already the result under test. For the others it must be
        // 0x9000 before the read replaces it.
        int status = passport.RF_Passport_SmSelectEF(0x011E);
        unsigned char data[8] = {};
        unsigned count = 4;
        if (!c.select) {
            ASSERT_EQ(status, 0x9000);
            status = passport.RF_Passport_SmReadBinary(0, &count, data);
        }
        EXPECT_EQ(status, c.status);
        // A rejected read must hand out nothing: the count drops from 4 to 0 and the buffer keeps
        // its zeros, even where the cryptogram could be decrypted.
        if (!c.select) {
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(Bytes(data, data + 8), Bytes(8, 0));
        }
    }
}

TEST(SmWorkedExample, StatusWordInsideTheResponseIsTheResult)
{
    // The chip's own answer to a missing file, protected.
    Bytes ssc = kBac.ssc;
    // One step is for the select command and one for its response, whose MAC is computed over the
    // second value.
    OracleIncrement(ssc);
    OracleIncrement(ssc);
    Bytes response = OracleWrapResponse(kBac.ksEnc, kBac.ksMac, ssc, {}, false, 0x6A82);
    CScriptedCard passport(ReplyQueue({Raw(response)}));
    StartBacSession(passport);
    EXPECT_EQ(passport.RF_Passport_SmSelectEF(0x0110), 0x6A82);
}

TEST(SmTransmit, AnyCommandIsWrappedAndItsAnswerOpened)
{
    // INTERNAL AUTHENTICATE with an 8-byte challenge and Le 00.
    const Bytes challenge = Hex("0102030405060708");
    // The 17 bytes are no multiple of the 8-byte block, so the answer has to come back with its
    // padding removed.
    const Bytes answer = Hex("A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1");
    Bytes ssc = kBac.ssc;
    // The command's MAC uses the counter after one step. The expected command must be built from
    // this value before the next step is taken for the response.
    OracleIncrement(ssc);
    const Bytes do87 = [&] {
        // Length 0x11 is 17: the padding indicator 01 and 16 bytes of cipher. The 8-byte challenge
        // already fills a block, so padding adds a whole second one.
        Bytes object = Hex("871101");
        Bytes cipher = OracleTdesCbc(true, kBac.ksEnc, OraclePad(challenge));
        object.insert(object.end(), cipher.begin(), cipher.end());
        return object;
    }();
    Bytes macInput = ssc;
    // The MAC covers the counter, the header padded to a full block, and then both data objects in
    // the order they are sent. Another order would give a different MAC.
    for (const Bytes& part : {OraclePad(Hex("0C880000")), do87, Hex("970100")})
        macInput.insert(macInput.end(), part.begin(), part.end());
    // Lc 0x20 is 32: 19 bytes of DO'87', 3 of DO'97' and 10 of DO'8E'. The requested 256 bytes are
    // written as 00 in DO'97'.
    Bytes expected = Hex("0C88000020");
    for (const Bytes& part : {do87, Hex("970100 8E08"), OracleRetailMac(kBac.ksMac, OraclePad(macInput)),
                              Hex("00")})
        expected.insert(expected.end(), part.begin(), part.end());
    OracleIncrement(ssc);

    CScriptedCard passport(
        ReplyQueue({Raw(OracleWrapResponse(kBac.ksEnc, kBac.ksMac, ssc, answer, true, 0x9000))}));
    StartBacSession(passport);
    // The caller gives the plain class byte 00, and wrapping turns it into 0C.
    const unsigned char header[4] = {0x00, 0x88, 0x00, 0x00};
    unsigned char response[64] = {};
    unsigned length = 0;
    EXPECT_EQ(passport.RF_Passport_SmTransmit(header, challenge.data(), 8, 256, response,
                                              sizeof response, &length),
              0x9000);
    ASSERT_EQ(passport.m_commands.size(), 1u);
    EXPECT_EQ(ToHex(passport.m_commands[0]), ToHex(expected));
    EXPECT_EQ(Bytes(response, response + length), answer);
    // The local counter has also moved two steps, so equality shows that the session counted the
    // command and the response once each.
    EXPECT_EQ(passport.SecureMessaging().Ssc(), ssc);
}
