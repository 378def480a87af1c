// One protected command with data and Le (INTERNAL AUTHENTICATE), checked
// by a card side on OpenSSL: command MAC and cryptogram, response handling.
#include "tests/mrtd/BacSession.h"
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/SecureMessaging.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const BacSession& kBac = WorkedExampleBac();
const Bytes kChallenge = Hex("0011223344556677");
const unsigned char kHeader[4] = {0x00, 0x88, 0x00, 0x00};

struct Answer {
    Bytes plain;                 // response data the card encrypts
    unsigned sw99 = 0x9000;
    bool withDo87 = true;
    bool badMac = false;
};

// The card: checks the command's MAC and cryptogram, then answers.
CardFunction Card(const Answer& answer, Bytes* challengeSeen)
{
    return [=](const Bytes& c) -> CardReply {
        Bytes ssc = kBac.ssc;
        OracleIncrement(ssc);
        // 0C 88 00 00 Lc | 87 11 01 <16> | 97 01 00 | 8E 08 <8> | 00
        if (c.size() != 4 + 1 + 19 + 3 + 10 + 1 || c[4] != 32 || c[5] != 0x87 || c[24] != 0x97 || c[27] != 0x8E)
            return {SCARD_S_SUCCESS, Hex("6988")};
        Bytes macInput = ssc;
        const Bytes header = OraclePad(Bytes(c.begin(), c.begin() + 4));
        macInput.insert(macInput.end(), header.begin(), header.end());
        const Bytes objects = OraclePad(Bytes(c.begin() + 5, c.begin() + 27));
        macInput.insert(macInput.end(), objects.begin(), objects.end());
        if (OracleRetailMac(kBac.ksMac, macInput) != Bytes(c.begin() + 29, c.begin() + 37))
            return {SCARD_S_SUCCESS, Hex("6988")};
        Bytes plain = OracleTdesCbc(false, kBac.ksEnc, Bytes(c.begin() + 8, c.begin() + 24));
        *challengeSeen = Bytes(plain.begin(), plain.begin() + 8);
        OracleIncrement(ssc);
        Bytes response = OracleWrapResponse(kBac.ksEnc, kBac.ksMac, ssc, answer.plain, answer.withDo87, answer.sw99);
        if (answer.badMac)
            response[response.size() - 3] ^= 0x01;
        return {SCARD_S_SUCCESS, response};
    };
}

TEST(SmTransmit, InternalAuthenticateUnderSecureMessaging)
{
    Bytes signature(128);
    for (std::size_t i = 0; i < signature.size(); ++i)
        signature[i] = static_cast<unsigned char>(i * 7);
    struct Case {
        const char* name;
        Answer answer;
        std::uint32_t capacity;
        int status;
        std::size_t length;
    } cases[] = {
        {"signature", {signature}, 512, 0x9000, 128},
        {"status word in DO'99'", {{}, 0x6A80, false}, 512, 0x6A80, 0},
        {"wrong response MAC", {signature, 0x9000, true, true}, 512, 1, 0},
        {"no DO'87'", {{}, 0x9000, false}, 512, 0x9000, 0},
        {"more than the caller's room", {signature}, 100, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes seen;
        CScriptedCard passport(Card(c.answer, &seen));
        StartBacSession(passport);
        Bytes out(512, 0xEE);
        unsigned length = 99;
        EXPECT_EQ(passport.RF_Passport_SmTransmit(kHeader, kChallenge.data(), 8, 256, out.data(), c.capacity, &length),
                  c.status);
        EXPECT_EQ(seen, kChallenge);
        EXPECT_EQ(length, c.length);
        if (c.length > 0) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 128), signature);
        }
        // The counter moved twice: for the command and for the answer.
        EXPECT_EQ(passport.SecureMessaging().Ssc(), Hex("887022120C06C228"));
    }
}

TEST(SmTransmit, RefusesWhatItCannotFrame)
{
    CScriptedCard passport(ReplyQueue({}));
    passport.m_bSecure = 1;
    unsigned char out[8];
    unsigned length = 5;
    const Bytes big(SM_MAX_DATA + 1, 0);
    EXPECT_EQ(passport.RF_Passport_SmTransmit(kHeader, big.data(), SM_MAX_DATA + 1, 256, out, sizeof out, &length), 1);
    EXPECT_EQ(passport.RF_Passport_SmTransmit(kHeader, nullptr, 0, 257, out, sizeof out, &length), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(passport.m_commands.empty());
}

} // namespace
