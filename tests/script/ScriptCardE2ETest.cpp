// Scripts on CPU cards set up for one case each: the authentication
// statements against the card's own ciphers (OpenSSL on the card side),
// odd card answers and a card pulled during a run.
#include "tests/script/CommandsLogged.h"
#include "tests/script/ScriptCases.h"
#include "tests/script/ScriptFixtures.h"

#include "script/RFScriptCos.h"
#include "tests/support/PcscClient.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Macros rather than constants, so they join with neighbouring literals into one script or
// pattern. HEX16 is eight bytes, the length of the challenge and of the cryptogram sent back.
#define K3DES "404142434445464748494A4B4C4D4E4F"   // the card's default keys
#define KSM4 "0123456789ABCDEFFEDCBA9876543210"
#define HEX16 "[0-9A-F]{16}"

// A marker for the result column, not a value that Run's result is compared with.
constexpr int kPcscError = INT_MIN;   // result: any PC/SC error code

struct CardCase {
    const char* name;
    std::vector<std::string> readerArgs;
    const char* script;
    std::vector<std::string> log;    // patterns, one per posted text
    int result;
    std::vector<std::string> sent;   // patterns, one per command received
};

// gtest finds this by argument-dependent lookup and names the row in failures instead of dumping
// the struct's bytes.
void PrintTo(const CardCase& c, std::ostream* out) { *out << c.name; }

// A key or header of the wrong length ends with result 2 after the challenge was fetched, so
// 0084000008 is sent and no 0082 follows. A refused cryptogram returns the card's status word.
// With --remove-after 1 the second command is still logged as received but gets an empty answer;
// an SW:9000 expectation then stops the script with 1, and without one the third command is
// echoed, fails in the transmit and is missing from sent.
const CardCase kCases[] = {
    {"InternalAuthenticateWithBlanks", {}, "_In_auth( 01 02 03 04 05 06 07 08 )\r\n",
     {}, 0, {"00880000080102030405060708"}},
    {"ExternalAuthenticateRightKey", {},
     "  _Ex_auth ( 00 82 00 00 08 , 40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f ) ignored\r\n",
     {"-> 0084000008", "<- " HEX16 "9000", "-> 0082000008" HEX16, "<- 9000"}, 0,
     {"0084000008", "0082000008" HEX16}},
    {"ExternalAuthenticateWrongKey", {}, "_Ex_auth(0082000008,00112233445566778899AABBCCDDEEFF)\r\n",
     {"-> 0084000008", "<- " HEX16 "9000", "-> 0082000008" HEX16, "<- 6982"}, 0x6982,
     {"0084000008", "0082000008" HEX16}},
    {"ExternalAuthenticateFifteenByteKey", {}, "_Ex_auth(0082000008,404142434445464748494A4B4C4D4E)\r\n",
     {"-> 0084000008", "<- " HEX16 "9000"}, 2, {"0084000008"}},
    {"ExternalAuthenticateFourByteHeader", {}, "_Ex_auth(00820000," K3DES ")\r\n",
     {"-> 0084000008", "<- " HEX16 "9000"}, 2, {"0084000008"}},
    {"ExternalAuthenticateHeaderSentUnchanged", {"--cpu-auth-header", "0082000110"},
     "_Ex_auth(0082000110," K3DES ")\r\n",
     {"-> 0084000008", "<- " HEX16 "9000", "-> 0082000110" HEX16, "<- 9000"}, 0,
     {"0084000008", "0082000110" HEX16}},
    {"Sm4RightKey", {"--cpu-auth-alg", "sm4"}, "_Ex_authSM4 (00 82 00 00 08, " KSM4 ")\r\n",
     {}, 0, {"0084000008", "0082000008" HEX16}},
    {"Sm4WrongKey", {"--cpu-auth-alg", "sm4"}, "_Ex_authSM4(0082000008," K3DES ")\r\n",
     {}, 0x6982, {"0084000008", "0082000008" HEX16}},
    {"Sm4FifteenByteKey", {"--cpu-auth-alg", "sm4"}, "_Ex_authSM4(0082000008,0123456789ABCDEFFEDCBA98765432)\r\n",
     {}, 2, {"0084000008"}},
    // The challenge is then the status word and what the buffer held before:
    // 6A 81 84 01 AA 90 00 00, whose cryptogram openssl gives as AF7E8E66FCD06B97.
    {"ChallengeAnsweredWithStatusOnly", {"--sw", "0084000008=6A81"},
     "00A4040007A0000000031010\r\n_Ex_auth(0082000008," K3DES ")\r\n",
     {"-> 00A4040007A0000000031010", "<- 6F038401AA9000", "-> 0084000008", "<- 6A81",
      "-> 0082000008AF7E8E66FCD06B97", "<- 6984"},
     0x6984, {"00A4040007A0000000031010", "0084000008", "0082000008AF7E8E66FCD06B97"}},
    {"CardPulledAnswersNothingAndMeetsNoExpectation", {"--remove-after", "1"},
     "00B0000002\r\n00B0000002 SW:9000\r\n00B0000002\r\n",
     {"-> 00B0000002", "<- 6A82", "-> 00B0000002", "<- ", "SW error, is not 9000"}, 1,
     {"00B0000002", "00B0000002"}},
    {"CardGoneFailsTheTransmit", {"--remove-after", "1"},
     "00B0000002\r\n00B0000002\r\n00B0000002\r\n00B0000002\r\n",
     {"-> 00B0000002", "<- 6A82", "-> 00B0000002", "<- ", "-> 00B0000002"}, kPcscError,
     {"00B0000002", "00B0000002"}},
};

// regex_match must cover the whole text, so a matching prefix is not enough. The ASSERT leaves
// only this helper, which keeps patterns[i] in range; the caller goes on.
void ExpectMatches(const std::vector<std::string>& actual, const std::vector<std::string>& patterns,
                   const char* what)
{
    ASSERT_EQ(actual.size(), patterns.size()) << what << ": " << testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(std::regex_match(actual[i], std::regex(patterns[i])))
            << what << " " << i << ": " << actual[i] << " !~ " << patterns[i];
}

class ScriptOnConfiguredCard : public testing::TestWithParam<CardCase> {};

TEST_P(ScriptOnConfiguredCard, RunsAsTheCardAnswers)
{
    const CardCase& c = GetParam();
    CScratchDir scratch;
    const fs::path table = scratch.Path() / "card-table.txt";
    const fs::path exchange = scratch.Path() / "exchange.log";
    WriteWhole(table, kCardApduTable);
    // Written and run under the same relative name, so the working directory must stay the same
    // until Run has read it.
    WriteWhole("test.cos", c.script);
    std::vector<std::string> args{"--card", "cpu", "--cpu-apdu-table", table.string(),
                                  "--exchange-log", exchange.string()};
    args.insert(args.end(), c.readerArgs.begin(), c.readerArgs.end());
    // Declared before card, so that card is destroyed first, while the reader it uses still
    // exists.
    CVirtualReader reader(args);
    ASSERT_TRUE(reader.Ok());
    CPcscClient card(reader.ReaderName());
    ASSERT_TRUE(card.Connected());

    CPostedLog posted;
    CRFScriptCos script;
    script.m_phCard = card.Handle();
    const int result = script.Run("test.cos");
    if (c.result == kPcscError) {
        // PC/SC error codes have the form 0x801000xx, so the low byte is masked off: 0x80100069
        // becomes 0x80100000.
        EXPECT_EQ(static_cast<unsigned>(result) & 0xFFFFFF00u, 0x80100000u) << std::hex << result;
    } else {
        EXPECT_EQ(result, c.result) << std::hex << result;
    }
    ExpectMatches(posted.m_texts, c.log, "log");
    ExpectMatches(CommandsLogged(exchange), c.sent, "sent");

    // On a card without faults, the commands echoed are those the card received.
    std::vector<std::string> echoed;
    // "-> 00B0000002" becomes 00B0000002; a bare "-> " carries no command and is skipped.
    for (const std::string& text : posted.m_texts)
        if (text.rfind("-> ", 0) == 0 && text.size() > 3)
            echoed.push_back(text.substr(3));
    // Statements such as _In_auth post nothing though the card receives a command, so an empty
    // echo is not compared. Nor are rows with readerArgs: a pulled card can receive fewer commands
    // than are echoed.
    if (!echoed.empty() && c.readerArgs.empty()) {
        EXPECT_EQ(echoed, CommandsLogged(exchange));
    }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptOnConfiguredCard, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CardCase>& info) { return info.param.name; });

} // namespace
