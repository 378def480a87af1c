// The ATR decode against hand-checked answers (ISO/IEC 7816-3 for the
// interface bytes, PC/SC part 3 for the contactless card name): one row per
// ATR form, with every line the decode must give.
#include "crypto/Hex.h"
#include "reader/AtrDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct AtrCase {
    const char* atr;        // hex
    const char* expected;   // the whole decode, lines ending in LF
};

const AtrCase kCases[] = {
    // The reader's contactless form for an ISO 14443-4 Type A card.
    {"3B8F8001804F0CA00000030603A00000000000CB",
     "ATR: 3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 A0 00 00 00 00 00 CB\n"
     "+ TS = 3B --> Direct Convention\n"
     "+ T0 = 8F, Y(1): 1000, K: 15 (historical bytes)\n"
     "  TD(1) = 80 --> Y(i+1) = 1000, Protocol T = 0\n-----\n"
     "  TD(2) = 01 --> Y(i+1) = 0000, Protocol T = 1\n-----\n"
     "+ Historical bytes: 80 4F 0C A0 00 00 03 06 03 A0 00 00 00 00 00\n"
     "  Category indicator byte: 80 (compact TLV data object)\n"
     "    Tag: 4F, len: 0C (application identifier, PC/SC contactless card)\n"
     "      RID: A0 00 00 03 06 (PC/SC Workgroup)\n"
     "      Standard: 03 (ISO 14443 A, part 3)\n"
     "      Card name: A0 00 (ISO14443-4A CPU)\n"
     "      RFU: 00 00 00 00\n"
     "+ TCK = CB (correct checksum)\n"},
    // The identity card: Type B standard byte, card name B1 00.
    {"3B8F8001804F0CA00000030607B10000000000DE",
     "ATR: 3B 8F 80 01 80 4F 0C A0 00 00 03 06 07 B1 00 00 00 00 00 DE\n"
     "+ TS = 3B --> Direct Convention\n"
     "+ T0 = 8F, Y(1): 1000, K: 15 (historical bytes)\n"
     "  TD(1) = 80 --> Y(i+1) = 1000, Protocol T = 0\n-----\n"
     "  TD(2) = 01 --> Y(i+1) = 0000, Protocol T = 1\n-----\n"
     "+ Historical bytes: 80 4F 0C A0 00 00 03 06 07 B1 00 00 00 00 00\n"
     "  Category indicator byte: 80 (compact TLV data object)\n"
     "    Tag: 4F, len: 0C (application identifier, PC/SC contactless card)\n"
     "      RID: A0 00 00 03 06 (PC/SC Workgroup)\n"
     "      Standard: 07 (ISO 14443 B, part 3)\n"
     "      Card name: B1 00 (ISO14443-4B ID 二代证)\n"
     "      RFU: 00 00 00 00\n"
     "+ TCK = DE (correct checksum)\n"},
    // T=0 only: no TCK. TA1 11: Fi 372, Di 1; TC1 guard time; historical
    // bytes in a proprietary format.
    {"3B5211FF4142",
     "ATR: 3B 52 11 FF 41 42\n"
     "+ TS = 3B --> Direct Convention\n"
     "+ T0 = 52, Y(1): 0101, K: 2 (historical bytes)\n"
     "  TA(1) = 11 --> Fi=372, Di=1, 372 cycles/ETU\n"
     "  TC(1) = FF --> Extra guard time: 255 (special value)\n"
     "+ Historical bytes: 41 42\n"
     "  Category indicator byte: 41 (proprietary format)\n"},
    // Inverse convention, T=1 with IFSC and BWI/CWI in TA3/TB3, a wrong TCK.
    {"3F818131FE450012",
     "ATR: 3F 81 81 31 FE 45 00 12\n"
     "+ TS = 3F --> Inverse Convention\n"
     "+ T0 = 81, Y(1): 1000, K: 1 (historical bytes)\n"
     "  TD(1) = 81 --> Y(i+1) = 1000, Protocol T = 1\n-----\n"
     "  TD(2) = 31 --> Y(i+1) = 0011, Protocol T = 1\n-----\n"
     "  TA(3) = FE --> IFSC: 254\n"
     "  TB(3) = 45 --> Block Waiting Integer: 4 - Character Waiting Integer: 5\n"
     "+ Historical bytes: 00\n"
     "  Category indicator byte: 00 (compact TLV data object, status in the last 3 bytes)\n"
     "+ TCK = 12 WRONG CHECKSUM, expected 8A\n"},
    // T=1 error detection code in TC3, and an ATR cut short in its historical bytes.
    {"3B838041020102",
     "ATR: 3B 83 80 41 02 01 02\n"
     "+ TS = 3B --> Direct Convention\n"
     "+ T0 = 83, Y(1): 1000, K: 3 (historical bytes)\n"
     "  TD(1) = 80 --> Y(i+1) = 1000, Protocol T = 0\n-----\n"
     "  TD(2) = 41 --> Y(i+1) = 0100, Protocol T = 1\n-----\n"
     "  TC(3) = 02 --> Error detection code: LRC\n"
     "+ Historical bytes: 01 02\n"
     "  Category indicator byte: 01 (proprietary format)\n"
     "+ ATR is truncated: 2 byte(s) missing\n"},
    {"3B8F80",
     "ATR: 3B 8F 80\n"
     "+ TS = 3B --> Direct Convention\n"
     "+ T0 = 8F, Y(1): 1000, K: 15 (historical bytes)\n"
     "  TD(1) = 80 --> Y(i+1) = 1000, Protocol T = 0\n-----\n"
     "+ ATR is truncated in the interface bytes\n"},
    {"", "ATR: \n+ empty ATR\n"},
};

std::string WithoutCr(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r')
            out += c;
    }
    return out;
}

TEST(AtrDecode, GivesEveryLineOfEachForm)
{
    for (const AtrCase& c : kCases) {
        unsigned char atr[64] = {};
        int length = 0;
        if (*c.atr != '\0') {
            ASSERT_EQ(HexToBytes(c.atr, atr, sizeof atr, &length), 0) << c.atr;
        }
        const std::string decoded = DecodeAtr(atr, static_cast<std::size_t>(length));
        EXPECT_EQ(WithoutCr(decoded), c.expected) << c.atr;
        // Every line ends in CR LF, as the log pane takes it.
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '\r'), std::count(decoded.begin(), decoded.end(), '\n'));
    }
}

} // namespace
