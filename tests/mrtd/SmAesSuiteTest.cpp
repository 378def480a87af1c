// AES secure messaging: CMAC known answers, commands wrapped as an
// independent OpenSSL oracle builds them, responses opened and verified,
// tampering rejected, and the 16-byte counter moving by two per command.
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ByteStrings.h"

#include "mrtd/SmAesSuite.h"

#include <gtest/gtest.h>

namespace {

// Expected bytes are built here from OpenSSL primitives and then compared with what the AES secure
// messaging class sends, or fed to it as the chip's answer. The oracle side takes the counter as
// an explicit argument while the class keeps its own, so the two agree only if the class steps its
// counter before using it in each Wrap and each Unwrap. Protected messages carry a CMAC over the
// padded input, counter first, cut to its leading 8 bytes; the known-answer test compares all 16.
Bytes Mac8(const Bytes& key, const Bytes& input)
{
    Bytes mac = OracleAesCmac(key, OraclePad16(input));
    mac.resize(8);
    return mac;
}

// The chaining value of a command or response: E(KSenc, SSC).
Bytes Iv(const Bytes& ksEnc, const Bytes& ssc)
{
    // The counter is exactly one 16-byte block, so CBC with a zero IV comes down to a single block
    // encryption.
    return OracleAesCbc(true, ksEnc, Bytes(16, 0), ssc);
}

// The chip's protected answer: DO'87' of the data, DO'99', DO'8E', 9000.
Bytes OracleResponse(const Bytes& ksEnc, const Bytes& ksMac, const Bytes& ssc, const Bytes& plain)
{
    Bytes objects;
    if (!plain.empty()) {
        Bytes cipher = OracleAesCbc(true, ksEnc, Iv(ksEnc, ssc), OraclePad16(plain));
        // The length counts the 01 padding indicator as well: 4 data bytes pad to 16, giving 87 11
        // 01. It is written as a single byte, so the cryptogram may be at most 112 bytes before
        // BER would need a longer length form.
        objects = Cat({Bytes{0x87, static_cast<unsigned char>(cipher.size() + 1), 0x01}, cipher});
    }
    objects = Cat({objects, Hex("99029000")});
    // The MAC takes in the counter and the objects but not the closing 9000. With no data the
    // objects are DO'99' alone.
    return Cat({objects, Hex("8E08"), Mac8(ksMac, Cat({ssc, objects})), Hex("9000")});
}

struct Keys {
    const char* name;
    Bytes ksEnc;
    Bytes ksMac;
};

// The session keys of the PACE worked example, and longer keys of our own.
const Keys kKeys[] = {
    {"AES-128", Hex("F5F0E35C0D7161EE6724EE513A0D9A7F"), Hex("FE251C7858B356B24514B3BD5F4297D1")},
    {"AES-192", Hex("000102030405060708090A0B0C0D0E0F1011121314151617"),
     Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF0001020304050607")},
    {"AES-256", Hex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"),
     Hex("202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F")},
};

// The counter is big-endian, so a small value sits in the last byte and the other fifteen are
// zero.
Bytes Counter(unsigned char last)
{
    Bytes ssc(16, 0);
    ssc[15] = last;
    return ssc;
}

} // namespace

// The lengths are prefixes of one message and reach both ways CMAC can end: 16 and 64 fill the
// last block, while 0 and 40 leave it short, so it is padded and takes the other subkey.
TEST(AesCmac, Rfc4493KnownAnswers)
{
    const Bytes key = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
    const Bytes message = Hex("6BC1BEE22E409F96E93D7E117393172A AE2D8A571E03AC9C9EB76FAC45AF8E51"
                              "30C81C46A35CE411E5FBC1191A0A52EF F69F2445DF4F9B17AD2B417BE66C3710");
    struct Case {
        std::size_t length;
        const char* mac;
    } cases[] = {
        {0, "BB1D6929E95937287FA37D129B756746"},
        {16, "070A16B46B4D4144F79BDD9DD04A287C"},
        {40, "DFA66747DE9AE63030CA32611497C827"},
        {64, "51F0BEBF7E3B9D92FC49741779363CFE"},
    };
    for (const Case& c : cases) {
        unsigned char mac[16] = {};
        ASSERT_EQ(AesCmac({key.begin(), key.end()}, message.data(),
                          static_cast<unsigned>(c.length), mac),
                  0);
        EXPECT_EQ(ToHex(Bytes(mac, mac + 16)), c.mac) << c.length;
    }
}

TEST(AesSecureMessaging, WrapsAndUnwrapsAsTheOracle)
{
    for (const Keys& k : kKeys) {
        SCOPED_TRACE(k.name);
        // One object serves the whole exchange from counter 0, so each step depends on the counter
        // the step before left behind.
        CAesSecureMessaging sm(k.ksEnc, k.ksMac, Bytes(16, 0));

        // SELECT of EF.COM: the counter is 1 for the command.
        const unsigned char select[4] = {0x00, 0xA4, 0x02, 0x0C};
        const unsigned char id[2] = {0x01, 0x1E};
        unsigned char command[SM_COMMAND_SIZE];
        unsigned length = 0;
        ASSERT_EQ(sm.Wrap(select, id, 2, 0, command, &length), 0);
        Bytes cipher = OracleAesCbc(true, k.ksEnc, Iv(k.ksEnc, Counter(1)), OraclePad16(Hex("011E")));
        Bytes do87 = Cat({Hex("871101"), cipher});
        // Lc 1D is 29: 19 bytes of DO'87' and 10 of DO'8E'. The header is padded to a block of its
        // own before DO'87' joins the MAC input. Le 0 in the call leaves DO'97' out.
        Bytes expected = Cat({Hex("0CA4020C1D"), do87, Hex("8E08"),
                              Mac8(k.ksMac, Cat({Counter(1), OraclePad16(Hex("0CA4020C")), do87})),
                              Hex("00")});
        EXPECT_EQ(ToHex(Bytes(command, command + length)), ToHex(expected));

        // Its answer, protected with counter 2: DO'99' and DO'8E' only.
        unsigned char plain[64] = {};
        SmResponse out;
        const Bytes selected = OracleResponse(k.ksEnc, k.ksMac, Counter(2), {});
        ASSERT_EQ(sm.Unwrap(selected.data(), static_cast<std::uint32_t>(selected.size()), plain,
                            sizeof plain, &out),
                  0);
        EXPECT_FALSE(out.hasData);
        EXPECT_EQ(sm.Ssc(), Counter(2));

        // READ BINARY of 4 bytes at 0, Le in DO'97', counter 3 and 4.
        const unsigned char read[4] = {0x00, 0xB0, 0x00, 0x00};
        ASSERT_EQ(sm.Wrap(read, nullptr, 0, 4, command, &length), 0);
        expected = Cat({Hex("0CB000000D970104 8E08"),
                        Mac8(k.ksMac, Cat({Counter(3), OraclePad16(Hex("0CB00000")), Hex("970104")})),
                        Hex("00")});
        EXPECT_EQ(ToHex(Bytes(command, command + length)), ToHex(expected));
        const Bytes response = OracleResponse(k.ksEnc, k.ksMac, Counter(4), Hex("60145F01"));
        ASSERT_EQ(sm.Unwrap(response.data(), static_cast<std::uint32_t>(response.size()), plain,
                            sizeof plain, &out),
                  0);
        EXPECT_EQ(out.status, 0x9000);
        EXPECT_TRUE(out.hasData);
        EXPECT_EQ(Bytes(plain, plain + out.length), Hex("60145F01"));
        EXPECT_EQ(sm.Ssc(), Counter(4));
    }
}

TEST(AesSecureMessaging, TamperedResponsesAreRejected)
{
    const Keys& k = kKeys[0];
    const Bytes good = OracleResponse(k.ksEnc, k.ksMac, Counter(2), Hex("0102030405060708090A"));
    struct Case {
        const char* name;
        // The genuine answer is 35 bytes: cryptogram at 3 to 18, status at 21 and 22, MAC at 25 to
        // 32. Offset 999 therefore changes nothing.
        std::size_t flip;      // byte to change; past the end: none
        Bytes counterUsed;     // the counter the chip protected with
        int result;
    } cases[] = {
        {"genuine", 999, Counter(2), 0},
        {"cryptogram bit", 5, Counter(2), 1},
        {"DO'99' bit", 21, Counter(2), 1},
        {"MAC bit", 25, Counter(2), 1},
        {"replayed with an old counter", 999, Counter(0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The replayed answer is encrypted and MACed consistently under counter 0, so only the
        // counter gives it away.
        Bytes response = c.counterUsed == Counter(2)
                             ? good
                             : OracleResponse(k.ksEnc, k.ksMac, c.counterUsed,
                                              Hex("0102030405060708090A"));
        if (c.flip < response.size())
            response[c.flip] ^= 0x01;
        // Starting at 1 stands for a command already sent; Unwrap steps to 2 before it checks the
        // MAC.
        CAesSecureMessaging sm(k.ksEnc, k.ksMac, Counter(1));
        unsigned char plain[64] = {};
        SmResponse out;
        EXPECT_EQ(sm.Unwrap(response.data(), static_cast<std::uint32_t>(response.size()), plain,
                            sizeof plain, &out),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(Bytes(plain, plain + out.length), Hex("0102030405060708090A"));
        }
    }
}

TEST(AesSecureMessaging, CounterCarriesAcrossAllSixteenBytes)
{
    // 00 followed by fifteen FF becomes 01 followed by fifteen 00 after one Wrap, so the carry
    // must pass through every lower byte.
    Bytes ssc(16, 0xFF);
    ssc[0] = 0x00;
    CAesSecureMessaging sm(kKeys[0].ksEnc, kKeys[0].ksMac, ssc);
    const unsigned char read[4] = {0x00, 0xB0, 0x00, 0x00};
    unsigned char command[SM_COMMAND_SIZE];
    unsigned length = 0;
    ASSERT_EQ(sm.Wrap(read, nullptr, 0, 4, command, &length), 0);
    Bytes expected(16, 0);
    expected[0] = 0x01;
    EXPECT_EQ(sm.Ssc(), expected);
}
