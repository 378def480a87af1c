// The chip's secure-messaging codec on the ICAO worked example, and the
// protected commands it must refuse.
#include "sim/Bytes.h"
#include "sim/SecureMessaging.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

namespace {

// Runs the chip's side of secure messaging with fixed keys and compares commands and answers byte
// for byte. Unwrapping a command and wrapping an answer each advance the counter held in the keys,
// so a test must call them in the order of a real exchange. Tests that need keys therefore start
// from a fresh set.
SmKeys ExampleKeys()
{
    return SmKeys{Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"), Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"),
                  Hex("887022120C06C226")};
}

TEST(ChipSecureMessaging, OpensTheExampleSelectAndProtectsItsAnswer)
{
    SmKeys keys = ExampleKeys();
    Bytes plain;
    // The plain command has its class byte back from 0C to 00, and the decrypted file identifier
    // with its own length.
    ASSERT_EQ(UnwrapCommand(&keys, Hex("0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800"), &plain), 0);
    EXPECT_EQ(ToHex(plain), "00A4020C02011E");
    EXPECT_EQ(ToHex(WrapResponse(&keys, {}, 0x9000, 0x9000, false)), "990290008E08FA855A5D4C50A8ED9000");
    ASSERT_EQ(UnwrapCommand(&keys, Hex("0CB000000D9701048E08ED6705417E96BA5500"), &plain), 0);
    EXPECT_EQ(ToHex(plain), "00B0000004");
    EXPECT_EQ(ToHex(WrapResponse(&keys, Hex("60145F01"), 0x9000, 0x9000, false)),
              "8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000");
    // Two commands and two answers make four steps, from C226 to C22A.
    EXPECT_EQ(ToHex(keys.ssc), "887022120C06C22A");
}

TEST(ChipSecureMessaging, CorruptionFlipsExactlyOneMacBit)
{
    SmKeys a = ExampleKeys(), b = ExampleKeys();
    const Bytes good = WrapResponse(&a, Hex("0102"), 0x9000, 0x9000, false);
    const Bytes bad = WrapResponse(&b, Hex("0102"), 0x9000, 0x9000, true);
    ASSERT_EQ(good.size(), bad.size());
    int bits = 0;
    // XOR leaves a 1 for each differing bit, so the sum covers the whole answer, status word
    // included.
    for (std::size_t i = 0; i < good.size(); ++i)
        bits += __builtin_popcount(good[i] ^ bad[i]);
    EXPECT_EQ(bits, 1);
}

// A missing object gives 6987, a present but wrong one 6988. An Lc of 0x17 claims 23 bytes where
// only 22 follow, which gives 6700.
struct Refusal {
    const char* what;
    const char* command;
    std::uint16_t sw;
};

// Built on the example's first command (counter 887022120C06C227 when checked).
const Refusal kRefusals[] = {
    {"no data field", "0CA4020C", 0x6987},
    {"Le only", "0CB0000000", 0x6987},
    {"Lc longer than the command", "0CA4020C178709016375432908C044F68E08BF8B92D635FF24F800", 0x6700},
    {"no DO'8E'", "0CA4020C0B8709016375432908C044F600", 0x6987},
    {"MAC of 7 bytes", "0CA4020C148709016375432908C044F68E07BF8B92D635FF24F8", 0x6988},
    {"MAC one bit off", "0CA4020C158709016375432908C044F68E08BF8B92D635FF24F900", 0x6988},
    {"header changed", "0CA4020D158709016375432908C044F68E08BF8B92D635FF24F800", 0x6988},
    {"length beyond the field", "0CA4020C058709016375", 0x6988},
};

class ChipRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ChipRefusals, AnswerTheStatusWord)
{
    SmKeys keys = ExampleKeys();
    // The marker byte shows any write to the output, even a mere clearing.
    Bytes plain = {0xEE};
    EXPECT_EQ(UnwrapCommand(&keys, Hex(GetParam().command), &plain), GetParam().sw);
    EXPECT_EQ(plain, Bytes{0xEE});   // nothing handed on
}

INSTANTIATE_TEST_SUITE_P(Commands, ChipRefusals, ::testing::ValuesIn(kRefusals));

TEST(ChipSecureMessaging, CounterCarriesAcrossBytes)
{
    // The last byte is the lowest; past all FF the counter wraps to zero and keeps its eight
    // bytes.
    Bytes ssc = Hex("00000000000000FF");
    IncrementSsc(&ssc);
    EXPECT_EQ(ToHex(ssc), "0000000000000100");
    ssc = Hex("FFFFFFFFFFFFFFFF");
    IncrementSsc(&ssc);
    EXPECT_EQ(ToHex(ssc), "0000000000000000");
}

TEST(ChipSecureMessaging, LongResponsesUseTheTwoByteLengthForm)
{
    SmKeys keys = ExampleKeys();
    const Bytes response = WrapResponse(&keys, Bytes(256, 0x41), 0x9000, 0x9000, false);
    // 256 bytes pad to 264, plus the indicator: 87 82 01 09 01 ...
    EXPECT_EQ(ToHex(Bytes(response.begin(), response.begin() + 5)), "8782010901");
    // In order: the header 87 82 01 09, its 265 bytes, the status object, the MAC object and the
    // plain status word, 285 in all.
    EXPECT_EQ(response.size(), 4u + 265u + 4u + 10u + 2u);
}

}  // namespace
