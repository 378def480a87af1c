// PACE's other mappings against third-party known answers: the BSI EAC
// worked example (generic mapping, ECDH and DH) and the ICAO Doc 9303-11
// worked examples of integrated mapping (ECDH and DH), each replayed
// against a scripted chip byte for byte, and the mapping functions alone.
#include "tests/support/ByteStrings.h"
#include "tests/support/EacWorkedExamples.h"
#include "tests/support/FixedRandom.h"
#include "tests/support/Hex.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/IntegratedMapping.h"
#include "mrtd/KaGroup.h"
#include "mrtd/Pace.h"

#include <openssl/bn.h>

#include <gtest/gtest.h>

namespace {

const char* kCan = "123456";

// A GENERAL AUTHENTICATE answer: 7C { objects } 90 00.
CardReply Answer(const Bytes& objects)
{
    return {SCARD_S_SUCCESS, Cat({Tlv(0x7C, objects), Hex("9000")})};
}

// The data object with this tag inside the 7C of a GENERAL AUTHENTICATE command.
Bytes Sent(const Bytes& command, unsigned char tag)
{
    const std::size_t header = command[4] == 0 ? 7 : 5;
    const Bytes data(command.begin() + static_cast<long>(header), command.end());
    std::size_t at = data[1] == 0x81 ? 3 : data[1] == 0x82 ? 4 : 2;
    if (data[at] != tag)
        return {};
    std::size_t length = data[at + 1];
    std::size_t value = at + 2;
    if (length == 0x81) {
        length = data[at + 2];
        value = at + 3;
    } else if (length == 0x82) {
        length = data[at + 2] * 256u + data[at + 3];
        value = at + 4;
    }
    return Bytes(data.begin() + static_cast<long>(value), data.begin() + static_cast<long>(value + length));
}

struct Example {
    const char* name;
    PaceMapping mapping;
    bool dh;
    int parameterId;
    PaceWorkedExample pace;
    Bytes mappingAnswer;       // the chip's 82 (empty for integrated mapping)
    Bytes mappingRandom;       // the terminal's mapping key or nonce t
    Bytes terminalMapping;     // what we must send in 81
};

Example Generic(const char* name, bool dh, int parameterId, const BsiEacWorkedExample& x)
{
    return {name, PaceMapping::Generic, dh, parameterId, x.pace, Hex(x.mapping.chipMapPublic),
            Hex(x.mapping.terminalMapKey), Hex(x.mapping.terminalMapPublic)};
}

Example Integrated(const char* name, bool dh, int parameterId, const IcaoImWorkedExample& x)
{
    return {name, PaceMapping::Integrated, dh, parameterId, x.pace, {}, Hex(x.mapping.terminalNonce),
            Hex(x.mapping.terminalNonce)};
}

std::vector<Example> Examples()
{
    return {
        Generic("BSI, ECDH generic mapping", false, 13, kBsiEcdh),
        Generic("BSI, DH generic mapping", true, 0, kBsiDh),
        Integrated("ICAO, ECDH integrated mapping", false, 13, kIcaoImEcdh),
        Integrated("ICAO, DH integrated mapping", true, 0, kIcaoImDh),
    };
}

// A public value compared as a number: the DH example writes one with a leading zero.
std::string Value(const Bytes& bytes)
{
    std::size_t first = 0;
    while (first + 1 < bytes.size() && bytes[first] == 0)
        ++first;
    return ToHex(Bytes(bytes.begin() + static_cast<long>(first), bytes.end()));
}

} // namespace

TEST(PaceMappingExamples, ExchangesAndSessionKeys)
{
    for (const Example& e : Examples()) {
        SCOPED_TRACE(e.name);
        const PaceProtocol protocol{PaceOid(e.mapping, e.dh, PaceCipher::Aes128), PaceCipher::Aes128,
                                    e.parameterId, false, e.mapping};
        std::vector<CardReply> replies = {
            {SCARD_S_SUCCESS, Hex("9000")},
            Answer(Tlv(0x80, Hex(e.pace.encryptedNonce))),
            Answer(e.mappingAnswer.empty() ? Bytes{} : Tlv(0x82, e.mappingAnswer)),
            Answer(Tlv(0x84, Hex(e.pace.chipPublic))),
            Answer(Tlv(0x86, Hex(e.pace.chipToken))),
        };
        CRandomScope random(Cat({e.mappingRandom, Hex(e.pace.terminalKey)}));
        CScriptedCard passport(ReplyQueue(replies));
        PaceSessionFacts facts;
        ASSERT_EQ(RunPace(passport, protocol, kCan, true, &facts), PaceResult::Established);
        ASSERT_EQ(passport.m_commands.size(), 5u);
        EXPECT_EQ(ToHex(Sent(passport.m_commands[2], 0x81)), ToHex(e.terminalMapping));
        EXPECT_EQ(Value(Sent(passport.m_commands[3], 0x83)), Value(Hex(e.pace.terminalPublic)));
        EXPECT_EQ(ToHex(Sent(passport.m_commands[4], 0x85)), ToHex(Hex(e.pace.terminalToken)));
        EXPECT_EQ(passport.SecureMessaging().KsEnc(), Hex(e.pace.ksEnc));
        EXPECT_EQ(passport.SecureMessaging().KsMac(), Hex(e.pace.ksMac));
        EXPECT_EQ(facts.idPicc.size(), e.dh ? 20u : 32u);
        EXPECT_FALSE(facts.cam.has_value());
    }
}

TEST(PaceMappingExamples, IntegratedMappingFunctions)
{
    // R_p(s, t) and f_G of the ICAO examples, step by step.
    auto curve = StandardKaGroup(13);
    auto field = StandardKaGroup(0);
    ASSERT_TRUE(curve && field);
    const Bytes ecdhStream =
        IntegratedMappingStream(PaceCipher::Aes128, Hex(kIcaoImEcdh.pace.nonce), Hex(kIcaoImEcdh.mapping.terminalNonce),
                                BN_num_bits(curve->Prime()));
    EXPECT_EQ(ToHex(ecdhStream), kIcaoImEcdh.mapping.stream);
    const Bytes dhStream = IntegratedMappingStream(PaceCipher::Aes128, Hex(kIcaoImDh.pace.nonce),
                                                   Hex(kIcaoImDh.mapping.terminalNonce), BN_num_bits(field->Prime()));
    EXPECT_EQ(ToHex(dhStream), kIcaoImDh.mapping.stream);

    Bn x = IntegratedMappingField(PaceCipher::Aes128, Hex(kIcaoImEcdh.pace.nonce),
                                  Hex(kIcaoImEcdh.mapping.terminalNonce), curve->Prime());
    ASSERT_TRUE(x);
    Bytes value(32);
    BN_bn2binpad(x.get(), value.data(), 32);
    EXPECT_EQ(ToHex(value), kIcaoImEcdh.mapping.field);
    Bn one(BN_new());
    BN_one(one.get());
    ASSERT_TRUE(curve->MapIntegrated(x.get()));
    EXPECT_EQ(ToHex(curve->PublicOf(one.get())), kIcaoImEcdh.pace.generator);

    Bn y = IntegratedMappingField(PaceCipher::Aes128, Hex(kIcaoImDh.pace.nonce),
                                  Hex(kIcaoImDh.mapping.terminalNonce), field->Prime());
    ASSERT_TRUE(y);
    ASSERT_TRUE(field->MapIntegrated(y.get()));
    EXPECT_EQ(ToHex(field->PublicOf(one.get())), kIcaoImDh.pace.generator);

    // Nonces of the wrong lengths make no stream.
    EXPECT_TRUE(IntegratedMappingStream(PaceCipher::Aes128, Bytes(15), Bytes(16), 256).empty());
    EXPECT_TRUE(IntegratedMappingStream(PaceCipher::Aes256, Bytes(32), Bytes(16), 256).empty());
}

TEST(PaceMappingExamples, GenericMappingGenerators)
{
    // The terminal's mapping key against the chip's mapping public key.
    for (const Example& e : Examples()) {
        if (e.mapping != PaceMapping::Generic)
            continue;
        SCOPED_TRACE(e.name);
        auto group = StandardKaGroup(e.parameterId);
        ASSERT_TRUE(group);
        Bn key = group->PrivateFrom(e.mappingRandom);
        const Bytes h = group->Agree(key.get(), e.mappingAnswer);
        ASSERT_FALSE(h.empty());
        ASSERT_TRUE(group->MapGeneric(Hex(e.pace.nonce), h));
        Bn one(BN_new());
        BN_one(one.get());
        EXPECT_EQ(Value(group->PublicOf(one.get())), Value(Hex(e.pace.generator)));
    }
}
