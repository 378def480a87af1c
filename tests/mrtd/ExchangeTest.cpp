// The status convention of the one exchange every card command uses.
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ScriptedCard.h"

#include <gtest/gtest.h>

// The last two response bytes, high byte first, become the status: 0102 6282 gives 0x6282 with
// length 4. A successful transmit of fewer than two bytes has no status word and yields 1, and a
// transport error is passed on as its own code.
TEST(PassportExchange, StatusFromTransportAndStatusWord)
{
    struct Case {
        const char* name;
        CardReply reply;
        int status;
        // The length counts the status word too. After a failed transmit it reads 512 although the
        // test starts it at 0, so it says nothing about received bytes until the status has been
        // checked.
        unsigned long length;
    } cases[] = {
        {"success without data", {SCARD_S_SUCCESS, Hex("9000")}, 0x9000, 2},
        {"data and status", {SCARD_S_SUCCESS, Hex("0102 6282")}, 0x6282, 4},
        {"one byte", {SCARD_S_SUCCESS, Hex("90")}, 1, 1},
        {"no bytes", {SCARD_S_SUCCESS, {}}, 1, 0},
        {"card removed", {static_cast<long>(SCARD_W_REMOVED_CARD), {}}, static_cast<int>(SCARD_W_REMOVED_CARD), 512},
        // More than the buffer holds is refused by the transmit itself.
        {"oversize", {SCARD_S_SUCCESS, Bytes(600, 0x90)}, static_cast<int>(SCARD_E_INSUFFICIENT_BUFFER), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedCard passport(ReplyQueue({c.reply}));
        const unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x08};
        unsigned char response[PASSPORT_RESPONSE_SIZE];
        unsigned long length = 0;
        EXPECT_EQ(passport.PassportExchange(command, sizeof command, response, &length), c.status);
        EXPECT_EQ(length, c.length);
        ASSERT_EQ(passport.m_commands.size(), 1u);
        EXPECT_EQ(ToHex(passport.m_commands[0]), "0084000008");
    }
}

// A plain RFPassport has no card behind it, so the error has to come from the exchange itself.
TEST(PassportExchange, WithoutCardHandleNothingIsSent)
{
    RFPassport passport;
    const unsigned char command[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    EXPECT_EQ(passport.PassportExchange(command, sizeof command, response, &length),
              static_cast<int>(SCARD_E_INVALID_HANDLE));
}
