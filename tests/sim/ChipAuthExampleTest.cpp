// Chip authentication version 2 against the BSI EAC worked example (ECDH
// on brainpoolP256r1, DH on RFC 5114 group 0): the terminal's ephemeral key,
// the commands, the chip's nonce and token, and the session keys
// KDF(K || r), byte for byte. The chip's side of secure messaging is the
// virtual chip's (OpenSSL).
#include "tests/support/ByteStrings.h"
#include "tests/support/EacWorkedExamples.h"
#include "tests/support/FixedRandom.h"
#include "tests/support/Hex.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/ChipAuth.h"
#include "mrtd/PaceKeys.h"
#include "sim/SecureMessaging.h"

#include <gtest/gtest.h>

namespace {

// The session PACE left: the worked example's AES-128 keys, counter 0.
const Bytes kKsEnc = Hex(kBsiEcdh.pace.ksEnc);
const Bytes kKsMac = Hex(kBsiEcdh.pace.ksMac);

} // namespace

// Runs the same script for ECDH and DH. The lambda plays the chip, keeping each unwrapped command
// in plains for comparison and answering with the example's nonce and token.
TEST(ChipAuthExample, Version2ByteForByte)
{
    struct Case {
        const char* name;
        ChipAuthWorkedExample ca;
        // Expected length of the compressed terminal key: the 32-byte x coordinate on the 256-bit
        // curve, or the 20-byte SHA-1 hash of a DH public value.
        std::size_t compLength;
    } cases[] = {
        {"ECDH", kBsiEcdh.ca, 32},
        {"DH", kBsiDh.ca, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes dg14 = Tlv(0x6E, Hex(c.ca.securityInfos));
        ChipAuthOffer offer;
        ASSERT_TRUE(ParseChipAuthOffer(dg14.data(), static_cast<std::uint32_t>(dg14.size()), &offer));

        // The chip's end holds its own keys and counter, apart from the passport's. Both start
        // from the same keys and 16 zero bytes, or the first MAC would not match.
        SmKeys chip{kKsEnc, kKsMac, Bytes(16, 0), true};
        std::vector<Bytes> plains;
        CardFunction card = [&](const Bytes& command) {
            Bytes plain;
            // A command that does not unwrap gets a bare 6988, so a protection error ends the run
            // instead of being answered.
            if (UnwrapCommand(&chip, command, &plain) != 0)
                return CardReply{SCARD_S_SUCCESS, Hex("6988")};
            plains.push_back(plain);
            // Only GENERAL AUTHENTICATE (INS 86) carries data back, the nonce in 81 and the token
            // in 82; MSE:Set AT gets a status alone.
            const Bytes answer = plain[1] == 0x86
                                     ? Tlv(0x7C, Cat({Tlv(0x81, Hex(c.ca.nonce)), Tlv(0x82, Hex(c.ca.chipToken))}))
                                     : Bytes{};
            // Both answers go out under the PACE keys; the new ones apply only from the next
            // command on.
            return CardReply{SCARD_S_SUCCESS, WrapResponse(&chip, answer, 0x9000, 0x9000, false)};
        };
        // Has to be in place before the run, which draws its ephemeral private key from these
        // bytes.
        CRandomScope random(Hex(c.ca.terminalKey));
        CScriptedCard passport(card);
        passport.m_bSecure = 1;
        passport.SetSecureMessaging(PaceSecureMessaging(PaceCipher::Aes128, kKsEnc, kKsMac));
        const ChipAuthResult result = RunChipAuthentication(passport, offer);
        ASSERT_EQ(result.outcome, ChipAuthOutcome::Authenticated) << static_cast<int>(result.reason);
        // Must stop here on a mismatch, since both entries are indexed below.
        ASSERT_EQ(plains.size(), 2u);
        // MSE:Set AT {80 id-CA-...-AES-CBC-CMAC-128, 84 01}, then GENERAL AUTHENTICATE {7C {80 key}}.
        EXPECT_EQ(ToHex(plains[0]), ToHex(Cat({Hex("002241A4"), Bytes{0x0F}, Tlv(0x80, result.protocol.oid), Hex("840101")})));
        EXPECT_EQ(ToHex(result.terminalKey), c.ca.terminalPublic);
        const Bytes data = Tlv(0x7C, Tlv(0x80, Hex(c.ca.terminalPublic)));
        // Lc fits one byte in both cases. The 65-byte EC point gives 2 + 2 + 65 = 69 (45); a
        // 128-byte DH value needs long-form lengths, 3 + 3 + 128 = 134 (86).
        EXPECT_EQ(ToHex(plains[1]), ToHex(Cat({Hex("00860000"), Bytes{static_cast<unsigned char>(data.size())}, data, Hex("00")})));
        EXPECT_EQ(ToHex(passport.SecureMessaging().KsEnc()), c.ca.ksEnc);
        EXPECT_EQ(ToHex(passport.SecureMessaging().KsMac()), c.ca.ksMac);
        // New keys start with a fresh zero counter, not the one the two commands advanced.
        EXPECT_EQ(passport.SecureMessaging().Ssc(), Bytes(16, 0));
        EXPECT_EQ(result.terminalKeyComp.size(), c.compLength);
    }
}

TEST(ChipAuthExample, AWrongTokenIsAFailedChip)
{
    const Bytes dg14 = Tlv(0x6E, Hex(kBsiEcdh.ca.securityInfos));
    ChipAuthOffer offer;
    ASSERT_TRUE(ParseChipAuthOffer(dg14.data(), static_cast<std::uint32_t>(dg14.size()), &offer));
    Bytes token = Hex(kBsiEcdh.ca.chipToken);
    // One flipped bit leaves length and TLV structure intact, so only the token comparison can
    // fail.
    token[3] ^= 0x01;
    SmKeys chip{kKsEnc, kKsMac, Bytes(16, 0), true};
    CardFunction card = [&](const Bytes& command) {
        Bytes plain;
        UnwrapCommand(&chip, command, &plain);
        const Bytes answer = plain[1] == 0x86 ? Tlv(0x7C, Cat({Tlv(0x81, Hex(kBsiEcdh.ca.nonce)), Tlv(0x82, token)}))
                                              : Bytes{};
        // The chip still reports 9000 under a valid MAC, so the failure has to come from the
        // terminal's own check.
        return CardReply{SCARD_S_SUCCESS, WrapResponse(&chip, answer, 0x9000, 0x9000, false)};
    };
    CRandomScope random(Hex(kBsiEcdh.ca.terminalKey));
    CScriptedCard passport(card);
    passport.SetSecureMessaging(PaceSecureMessaging(PaceCipher::Aes128, kKsEnc, kKsMac));
    const ChipAuthResult result = RunChipAuthentication(passport, offer);
    EXPECT_EQ(result.outcome, ChipAuthOutcome::Failed);
    EXPECT_EQ(result.reason, ChipAuthReason::WrongAnswer);
    // The session PACE left stays in force.
    EXPECT_EQ(passport.SecureMessaging().KsEnc(), kKsEnc);
}
