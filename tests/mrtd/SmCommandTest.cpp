// One protected command with data and Le (INTERNAL AUTHENTICATE), checked
// by a card side on OpenSSL: command MAC and cryptogram, response handling.
#include "tests/mrtd/BacSession.h"
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/SecureMessaging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// The card is played by a callback that recomputes the MAC from the command bytes, answers 6988 if
// it differs, and otherwise returns a protected answer for the reader code to open. Keys and
// starting counter come from one shared session. The callbacks copy that counter afresh on each
// call and step it for the command and again for the answer, so they fit only the first command
// after StartBacSession. A separate test covers requests that must be refused before a card is
// involved.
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
    // The answer is captured as a copy but challengeSeen as a pointer, so the caller's buffer must
    // outlive the card.
    return [=](const Bytes& c) -> CardReply {
        Bytes ssc = kBac.ssc;
        OracleIncrement(ssc);
        // 0C 88 00 00 Lc | 87 11 01 <16> | 97 01 00 | 8E 08 <8> | 00
        if (c.size() != 4 + 1 + 19 + 3 + 10 + 1 || c[4] != 32 || c[5] != 0x87 || c[24] != 0x97 || c[27] != 0x8E)
            return {SCARD_S_SUCCESS, Hex("6988")};
        // The MAC input is the 8-byte counter, the 4 header bytes padded to 8, and the 22 bytes of
        // DO'87' and DO'97' padded to 24. Header and objects are padded separately; padding them
        // as one run would give another MAC.
        Bytes macInput = ssc;
        const Bytes header = OraclePad(Bytes(c.begin(), c.begin() + 4));
        macInput.insert(macInput.end(), header.begin(), header.end());
        const Bytes objects = OraclePad(Bytes(c.begin() + 5, c.begin() + 27));
        macInput.insert(macInput.end(), objects.begin(), objects.end());
        if (OracleRetailMac(kBac.ksMac, macInput) != Bytes(c.begin() + 29, c.begin() + 37))
            return {SCARD_S_SUCCESS, Hex("6988")};
        // The cryptogram follows 87 11 01, at offsets 8 to 23, and decrypts to the 8 challenge
        // bytes and 8 of padding.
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
    // A status of 1 is the reader's own failure, as opposed to a status word from the card. A
    // signature of 128 bytes with a capacity of 100 gives 1 and length 0, not a shortened
    // signature.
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
        // Le 256 goes out as 97 01 00, since one byte cannot hold 256 and 00 stands for it.
        EXPECT_EQ(passport.RF_Passport_SmTransmit(kHeader, kChallenge.data(), 8, 256, out.data(), c.capacity, &length),
                  c.status);
        // The card hands out the challenge only after the MAC has matched, so this also shows that
        // the command was accepted in the cases where the answer is then refused.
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
    // Secure mode is switched on without StartBacSession: both calls must be turned away before
    // anything is sent.
    passport.m_bSecure = 1;
    unsigned char out[8];
    unsigned length = 5;
    const Bytes big(SM_MAX_DATA + 1, 0);
    EXPECT_EQ(passport.RF_Passport_SmTransmit(kHeader, big.data(), SM_MAX_DATA + 1, 256, out, sizeof out, &length), 1);
    EXPECT_EQ(passport.RF_Passport_SmTransmit(kHeader, nullptr, 0, 257, out, sizeof out, &length), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(passport.m_commands.empty());
}

// A protected READ BINARY at offset 4 and its answer, checked by a card
// side on OpenSSL: today's chunk in the short form byte for byte, a longer
// one with Le in DO'97' on two bytes and the command extended, its answer's
// DO'87' with a two-byte length, and a refusal inside secure messaging.
TEST(SmReadBinary, ALongChunkTravelsInTheExtendedForm)
{
    struct Case {
        const char* name;
        unsigned wanted;
        const char* leObject;    // DO'97' as sent
        bool extended;           // Lc 00 xx xx and Le 00 00
        unsigned refusal;        // 0: the card answers the bytes; else this status, protected
    } cases[] = {
        {"today's chunk", 223, "9701DF", false, 0},
        {"1000 bytes", 1000, "970203E8", true, 0},
        {"the largest chunk", READ_SIZE_MAX, "9702FFD8", true, 0},
        {"refused", 1000, "970203E8", true, 0x6700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read starts at offset 4, so the file is 4 bytes longer than the chunk. The first
        // byte returned must be hex 39, from 4 * 13 + 5; a read from offset 0 would give 05.
        Bytes file(4 + c.wanted);
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<unsigned char>(i * 13 + 5);
        Bytes sent;
        CScriptedCard passport([&](const Bytes& command) -> CardReply {
            sent = command;
            Bytes ssc = kBac.ssc;
            OracleIncrement(ssc);
            const std::size_t objectsAt = c.extended ? 7 : 5;
            // DO'8E' is located from the end: its own 10 bytes plus an Le of 1 or 2. A short
            // command of 19 bytes has it at 8, an extended one of 23 bytes at 11.
            const std::size_t macAt = command.size() - 10 - (c.extended ? 2 : 1);
            Bytes macInput = ssc;
            const Bytes header = OraclePad(Bytes(command.begin(), command.begin() + 4));
            macInput.insert(macInput.end(), header.begin(), header.end());
            const Bytes objects = OraclePad(Bytes(command.begin() + objectsAt, command.begin() + macAt));
            macInput.insert(macInput.end(), objects.begin(), objects.end());
            if (command[macAt] != 0x8E || OracleRetailMac(kBac.ksMac, macInput) !=
                                              Bytes(command.begin() + macAt + 2, command.begin() + macAt + 10))
                return {SCARD_S_SUCCESS, Hex("6988")};
            OracleIncrement(ssc);
            if (c.refusal != 0) {
                Bytes refusal = OracleWrapResponse(kBac.ksEnc, kBac.ksMac, ssc, {}, false, c.refusal);
                // The refusal stands in DO'99' and again in the two plain closing bytes, which the
                // MAC does not cover, so they can be overwritten after wrapping.
                refusal[refusal.size() - 2] = static_cast<unsigned char>(c.refusal >> 8);
                refusal[refusal.size() - 1] = static_cast<unsigned char>(c.refusal);
                return {SCARD_S_SUCCESS, refusal};
            }
            return {SCARD_S_SUCCESS, OracleWrapResponse(kBac.ksEnc, kBac.ksMac, ssc,
                                                        Bytes(file.begin() + 4, file.end()), true)};
        });
        StartBacSession(passport);
        Bytes out(c.wanted, 0xEE);
        // The count goes in as the number of bytes wanted and comes back as the number read, which
        // is 0 on a refusal.
        unsigned count = c.wanted;
        const int status = passport.RF_Passport_SmReadBinary(4, &count, out.data());
        const std::string le = c.extended ? std::string("0000") : std::string("00");
        ASSERT_GE(sent.size(), 8u);
        const std::string hex = ToHex(sent);
        EXPECT_EQ(hex.substr(0, 8), "0CB00004");
        const std::string expectedObjects = c.leObject;
        // Hex digits are halved to bytes and DO'8E' adds 10: 9701DF gives 13, sent as 0D, and
        // 970203E8 gives 14, sent as 00000E.
        const std::size_t lcLength = expectedObjects.size() / 2 + 10;
        char lcText[8];
        std::snprintf(lcText, sizeof lcText, c.extended ? "00%04X" : "%02X", static_cast<unsigned>(lcLength));
        EXPECT_EQ(hex.substr(8, std::strlen(lcText) + expectedObjects.size()), lcText + expectedObjects);
        EXPECT_EQ(hex.substr(hex.size() - le.size()), le);
        EXPECT_EQ(sent.size(), 4 + std::strlen(lcText) / 2 + lcLength + le.size() / 2);
        if (c.refusal != 0) {
            EXPECT_EQ(status, static_cast<int>(c.refusal));
            EXPECT_EQ(count, 0u);
        } else {
            EXPECT_EQ(status, 0x9000);
            EXPECT_EQ(count, c.wanted);
            EXPECT_TRUE(out == Bytes(file.begin() + 4, file.end()));
        }
        // The counter moved for the command and for the answer, refused or not.
        EXPECT_EQ(passport.SecureMessaging().Ssc(), Hex("887022120C06C228"));
        // A refusal with a valid MAC counts as an ordinary answer and does not end the session.
        EXPECT_FALSE(passport.SecureMessagingAborted());
    }
}

} // namespace
