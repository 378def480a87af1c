// The answer checks of the PC/SC test-card applet against answers written
// out by hand from the applet's command description: the right answer
// passes, and each kind of wrong answer fails with a reason naming it.
#include "qualify/TestCardApplet.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

// Builds answers and commands byte by byte and compares them with what the applet functions accept
// or produce; no reader or card takes part. The helpers start from a right answer: Pattern counts
// up from 00 and starts again after FF, WithSw adds the status word, DataIn lays out the receive
// buffer, and Changed spoils one byte. The rows of kCases feed these to the checks, which return
// an empty string for a right answer and a reason otherwise. The last two tests cover the command
// bytes and the sorting of refusals from other errors.
ByteString Pattern(std::size_t count)
{
    ByteString bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>(i));
    return bytes;
}

// The data is taken by value, so the caller's bytes stay as they were. The default status word is
// 9000, success.
ByteString WithSw(ByteString data, unsigned sw1 = 0x90, unsigned sw2 = 0x00)
{
    data.push_back(static_cast<unsigned char>(sw1));
    data.push_back(static_cast<unsigned char>(sw2));
    return data;
}

// 0x51: the 255-byte buffer (data, then zeros) and the length.
ByteString DataIn(std::size_t count)
{
    // DataIn(7) is 00 to 06, then 248 zeros, the length byte 07 and 90 00: 258 bytes in all. The
    // count must not exceed 255, as resize would cut the data and the length byte would wrap.
    ByteString buffer = Pattern(count);
    // The padding has to come before the length byte, so that the length lands at index 255.
    buffer.resize(255, 0x00);
    buffer.push_back(static_cast<unsigned char>(count));
    return WithSw(buffer);
}

ByteString Changed(ByteString bytes, std::size_t index, unsigned char value)
{
    // The index must lie within the bytes, as operator[] does not check it.
    bytes[index] = value;
    return bytes;
}

// check holds the whole call, so rows for functions with different arguments can share one table.
struct AnswerCase {
    const char* name;
    std::function<std::string()> check;
    const char* reason;   // "" when the answer is right; else a part of the reason
};

// Offsets in the reasons are decimal and byte values hexadecimal: byte 117 of the pattern should
// be 75, byte 39 should be 27. When the status word is wrong, the reason names it rather than the
// missing data. After the data received, a byte may be 00 or its own index, since an earlier,
// longer write of the pattern may have left it there.
const AnswerCase kCases[] = {
    {"case 1 right", [] { return CheckStatusOnly({0x90, 0x00}); }, ""},
    {"case 1 with data", [] { return CheckStatusOnly({0x01, 0x90, 0x00}); }, "1 data bytes, expected 0"},
    {"case 1 wrong SW", [] { return CheckStatusOnly({0x6D, 0x00}); }, "SW 6D00, expected 9000"},
    {"no status word", [] { return CheckStatusOnly({0x90}); }, "no status word"},
    {"case 2 right, 1 byte", [] { return CheckPattern(WithSw(Pattern(1)), 1); }, ""},
    {"case 2 right, 256 bytes", [] { return CheckPattern(WithSw(Pattern(256)), 256); }, ""},
    {"case 2 wrong byte", [] { return CheckPattern(WithSw(Changed(Pattern(200), 117, 0x00)), 200); },
     "byte 117 is 00, expected 75"},
    {"case 2 short answer", [] { return CheckPattern(WithSw(Pattern(255)), 256); }, "255 data bytes, expected 256"},
    {"case 2 long answer", [] { return CheckPattern(WithSw(Pattern(3)), 2); }, "3 data bytes, expected 2"},
    {"case 2 wrong SW", [] { return CheckPattern(WithSw(Pattern(16), 0x62, 0x82), 16); }, "SW 6282"},
    {"case 2 data cut, SW 6700", [] { return CheckPattern({0x67, 0x00}, 16); }, "SW 6700"},
    {"last Le right", [] { return CheckTwoBytes({0x01, 0x00, 0x90, 0x00}, 256); }, ""},
    {"last Le wrong", [] { return CheckTwoBytes({0x00, 0xFF, 0x90, 0x00}, 256); }, "answered 255 (00FF), expected 256"},
    {"extended length right", [] { return CheckTwoBytes({0xFF, 0xF8, 0x90, 0x00}, 65528); }, ""},
    {"case 3 data in right", [] { return CheckDataIn(DataIn(7), 7); }, ""},
    {"case 3 data in, 255 bytes", [] { return CheckDataIn(DataIn(255), 255); }, ""},
    {"case 3 data in, wrong data byte", [] { return CheckDataIn(Changed(DataIn(40), 39, 0xFF), 40); },
     "byte 39 is FF, expected 27 (data received)"},
    {"case 3 data in, wrong length byte", [] { return CheckDataIn(Changed(DataIn(40), 255, 39), 40); },
     "length received 39, expected 40"},
    {"case 3 data in, an earlier longer write left over", [] { return CheckDataIn(Changed(DataIn(4), 10, 10), 4); }, ""},
    {"case 3 data in, garbage after the data", [] { return CheckDataIn(Changed(DataIn(4), 10, 0x55), 4); },
     "byte 10 is 55, expected 00 or 0A (after the data)"},
    {"case 3 data in, buffer cut short", [] {
         ByteString answer = DataIn(4);
         // One byte less leaves 254 buffer bytes and the length byte, hence 255 where 256 are
         // expected.
         answer.erase(answer.begin());
         return CheckDataIn(answer, 4);
     }, "255 data bytes, expected 256"},
    {"extended data in right, short data", [] {
         ByteString head = Pattern(10);
         // This answer is the first 256 bytes of the buffer without a length byte, so short data
         // is padded with zeros to 256. For longer data, such as the 65000 in the next row, only
         // the first 256 bytes can be compared.
         head.resize(256, 0);
         return CheckExtendedDataIn(WithSw(head), 10);
     }, ""},
    {"extended data in right, long data", [] { return CheckExtendedDataIn(WithSw(Pattern(256)), 65000); }, ""},
    {"extended data in, wrong byte", [] { return CheckExtendedDataIn(WithSw(Changed(Pattern(256), 255, 0)), 300); },
     "byte 255 is 00, expected FF (data received)"},
};

class TestCardAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TestCardAnswers, AreJudgedByteForByte)
{
    const std::string reason = GetParam().check();
    // Right answers need a separate comparison: searching for an empty string succeeds in any
    // text, so a wrong reason would pass unnoticed.
    if (std::string(GetParam().reason).empty())
        EXPECT_EQ(reason, "");
    else
        EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, TestCardAnswers, ::testing::ValuesIn(kCases), RowName());

TEST(TestCardCommands, HaveTheAppletsBytes)
{
    // The five header bytes are followed by the 9 bytes of the applet's identifier. The argument
    // picks the value at index 12: B4 for 2, B3 for 1.
    EXPECT_EQ(SelectTestApplet(2), (ByteString{0x00, 0xA4, 0x04, 0x00, 0x09, 0xA0, 0x00, 0x00, 0x00, 0x66, 0x03, 0x01,
                                               0xB4, 0x01}));
    EXPECT_EQ(SelectTestApplet(1).back(), 0x01);
    EXPECT_EQ(SelectTestApplet(1)[12], 0xB3);
    // Case 1 is the four header bytes alone, with no length byte after them.
    EXPECT_EQ(Case1Command(), (ByteString{0x00, 0x10, 0x00, 0x00}));
    // 256 bytes out: P1 P2 = 01 00, Le = 00.
    EXPECT_EQ(Case2Command(256), (ByteString{0x00, 0x20, 0x01, 0x00, 0x00}));
    EXPECT_EQ(GetLeCommand(true), (ByteString{0x00, 0x56, 0x00, 0x00, 0x02}));
    EXPECT_EQ(GetDataInCommand(), (ByteString{0x00, 0x51, 0x00, 0x00, 0x00}));
    const ByteString case3 = Case3Command(3);
    // Lc is 03 and the data is the pattern 00 01 02.
    EXPECT_EQ(case3, (ByteString{0x00, 0x30, 0x00, 0x00, 0x03, 0x00, 0x01, 0x02}));
    // P1 P2 carry the 256 bytes wanted back as 01 00, then come Lc 02, the data 00 01, and Le 00,
    // which stands for 256.
    EXPECT_EQ(Case4Command(2, 256), (ByteString{0x00, 0x40, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00}));
    // The length appears twice: in P1 P2 and in the extended Le, where a leading 00 marks the
    // two-byte form 01 42.
    EXPECT_EQ(Case2ExtendedCommand(0x0142), (ByteString{0x00, 0xB0, 0x01, 0x42, 0x00, 0x01, 0x42}));
    const ByteString case3e = Case3ExtendedCommand(65535);
    // Four header bytes, the 00 marker and two length bytes make 7; no Le follows the data.
    EXPECT_EQ(case3e.size(), 7u + 65535u);
    EXPECT_EQ(ByteString(case3e.begin(), case3e.begin() + 7), (ByteString{0x00, 0xD0, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(case3e.back(), 0xFE);   // byte 65534 of the pattern
    EXPECT_EQ(SetWaitingCounterCommand(0xFF), (ByteString{0x00, 0x50, 0x00, 0xFF}));
}

TEST(TestCardRefusals, AreStatusWordsAloneOrLengthCodes)
{
    // A status word other than 9000 with nothing before it counts as a refusal. With a data byte
    // in front, as two lines below, the card did answer the command, so it does not.
    EXPECT_TRUE(IsRefusal({SCARD_S_SUCCESS, {0x67, 0x00}, 0}));
    EXPECT_FALSE(IsRefusal({SCARD_S_SUCCESS, {0x90, 0x00}, 0}));
    EXPECT_FALSE(IsRefusal({SCARD_S_SUCCESS, {0x00, 0x67, 0x00}, 0}));
    // Some refusals never reach the card and come back as an error code with an empty answer;
    // these two codes count as refusals too.
    EXPECT_TRUE(IsRefusal({SCARD_E_NOT_TRANSACTED, {}, 0}));
    EXPECT_TRUE(IsRefusal({SCARD_E_INSUFFICIENT_BUFFER, {}, 0}));
    // A card that left is no refusal of a length.
    EXPECT_FALSE(IsRefusal({SCARD_W_REMOVED_CARD, {}, 0}));
    // A removed card has a check of its own, so that a battery can tell a lost card from a length
    // limit.
    EXPECT_TRUE(IsCardLost(SCARD_W_REMOVED_CARD));
    EXPECT_EQ(ExchangeError({SCARD_W_REMOVED_CARD, {}, 0}), "SCardTransmit 0x80100069 (card removed)");
}

} // namespace
