// Responses the virtual reader never gives: one byte, no byte at all, a
// failed transmit, a final status too short for a status word. The
// cryptograms expected here were computed with the openssl command line.
#include "tests/script/ScriptFixtures.h"
#include "tests/support/ScriptedPcsc.h"

#include "crypto/Hex.h"
#include "script/RFScriptCos.h"

#include <gtest/gtest.h>

namespace {

constexpr LONG kGone = SCARD_W_REMOVED_CARD;

struct ScriptedAnswer {
    LONG rc = SCARD_S_SUCCESS;
    std::string hex;   // the response, when rc is 0
};

// One answer is meant for each expected transmit, in order. A script that should stop early has
// more command lines than entries in sent, which proves that the later lines were not transmitted.
struct ScriptedCase {
    const char* name;
    const char* script;
    std::vector<ScriptedAnswer> answers;
    std::vector<std::string> log;
    int result;
    std::vector<std::string> sent;
};

// A one-byte reply "90" meets SW:9000 but not SW:6A82, while an empty reply meets no expectation
// at all. For _In_auth the last two reply bytes become the result: 11223344556677886985 gives
// 0x6985. In the external authentication with a short final reply, the challenge answer is eight
// bytes plus 9000, and the eight-byte cryptogram AF7E8E66FCD06B97 follows the header 0082000008 in
// the next command.
const ScriptedCase kCases[] = {
    {"OneByteResponseMatchesByItsTwoDigits", "80CA000000 SW:9000\r\n", {{0, "90"}},
     {"-> 80CA000000", "<- 90"}, 0, {"80CA000000"}},
    {"OneByteResponseMismatch", "80CA000000 SW:6A82\r\n", {{0, "90"}},
     {"-> 80CA000000", "<- 90", "SW error, is not 6A82"}, 1, {"80CA000000"}},
    {"EmptyResponseMeetsNoExpectation", "00B0000002 SW:9000\r\n00B0000002\r\n", {{0, ""}},
     {"-> 00B0000002", "<- ", "SW error, is not 9000"}, 1, {"00B0000002"}},
    {"EmptyResponseWithoutExpectationIsAccepted", "00B0000002\r\n00B0000002\r\n", {{0, ""}, {0, "6A82"}},
     {"-> 00B0000002", "<- ", "-> 00B0000002", "<- 6A82"}, 0, {"00B0000002", "00B0000002"}},
    {"FailedTransmitStopsAfterTheEcho", "00B0000002 SW:9000\r\n00B0000002\r\n", {{kGone, ""}},
     {"-> 00B0000002"}, static_cast<int>(kGone), {"00B0000002"}},
    {"InternalAuthenticateShortResponse", "_In_auth(0102030405060708)\r\n", {{0, "90"}},
     {}, 1, {"00880000080102030405060708"}},
    {"InternalAuthenticateStatusIsTheResult", "_In_auth(0102030405060708)\r\n00B0000002\r\n",
     {{0, "11223344556677886985"}}, {}, 0x6985, {"00880000080102030405060708"}},
    {"ExternalAuthenticateFailedChallenge", "_Ex_auth(0082000008,404142434445464748494A4B4C4D4E4F)\r\n",
     {{kGone, ""}}, {"-> 0084000008"}, static_cast<int>(kGone), {"0084000008"}},
    {"ExternalAuthenticateShortFinalResponse",
     "_Ex_auth(0082000008,404142434445464748494A4B4C4D4E4F)\r\n",
     {{0, "6A818401AA9000009000"}, {0, "90"}},
     {"-> 0084000008", "<- 6A818401AA9000009000", "-> 0082000008AF7E8E66FCD06B97", "<- 90"}, 1,
     {"0084000008", "0082000008AF7E8E66FCD06B97"}},
    {"Sm4FailedAuthenticate", "_Ex_authSM4(0082000008,0123456789ABCDEFFEDCBA9876543210)\r\n",
     {{0, "01020304050607089000"}, {kGone, ""}}, {}, static_cast<int>(kGone), {"0084000008", "00820000085FDD99352F5AA6AD"}},
};

// Two hex digits make one byte, so "90" becomes a one-byte reply. An empty string skips the
// conversion and leaves count at 0, giving a reply without any bytes.
ScriptedReply ReplyOf(const ScriptedAnswer& answer)
{
    std::vector<unsigned char> bytes(answer.hex.size() / 2);
    int count = 0;
    if (!bytes.empty())
        HexToBytes(answer.hex, bytes.data(), static_cast<int>(bytes.size()), &count);
    bytes.resize(static_cast<std::size_t>(count));
    return {answer.rc, bytes};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScriptedCase; failures then show the case name instead of a byte dump.
void PrintTo(const ScriptedCase& c, std::ostream* out) { *out << c.name; }

class ScriptScripted : public testing::TestWithParam<ScriptedCase> {};

TEST_P(ScriptScripted, PostsTheLogAndSendsTheCommands)
{
    const ScriptedCase& c = GetParam();
    CScratchDir scratch;
    CPostedLog posted;
    WriteWhole("test.cos", c.script);
    // Pcsc() is shared by the cases, so the reset comes before this case's answers are queued.
    ResetPcsc();
    Pcsc().unanswered = {static_cast<LONG>(SCARD_E_NO_SMARTCARD), {}};
    for (const ScriptedAnswer& answer : c.answers)
        Pcsc().answers.push_back(ReplyOf(answer));
    // Run needs a handle to get as far as the scripted answers; without one it ends with
    // SCARD_E_INVALID_HANDLE. The script holds a pointer to this variable, which therefore is
    // declared first and outlives it.
    SCARDHANDLE card = 1;
    CRFScriptCos script;
    script.m_phCard = &card;
    EXPECT_EQ(script.Run("test.cos"), c.result);
    EXPECT_EQ(posted.m_texts, c.log);
    EXPECT_EQ(TransmittedCommands(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptScripted, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScriptedCase>& info) { return info.param.name; });

} // namespace
