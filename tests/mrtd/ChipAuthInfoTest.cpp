// DG14's chip authentication: the SecurityInfos of the BSI worked example
// (standardised domain parameters), keys made by OpenSSL in every form DG14
// carries them (explicit EC parameters, a named curve, PKCS #3 and X9.42
// DH), the choice of protocol and key, and hostile files: every truncation,
// keys that are no element of their group.
#include "tests/support/ByteStrings.h"
#include "tests/support/EacWorkedExamples.h"
#include "tests/support/Hex.h"

#include "mrtd/ChipAuthInfo.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

namespace {

// DG14 is a SET of SecurityInfos (31) inside the file's own tag 6E, so callers pass the joined
// infos without a wrapper.
Bytes Dg14(const Bytes& infos)
{
    return Tlv(0x6E, Tlv(0x31, infos));
}

// The two key identifiers differ only in the last byte, 02 for ECDH and 01 for DH. kTaInfo is a
// complete SecurityInfo, already wrapped in its SEQUENCE.
const Bytes kPkEcdh = Hex("060904007F000702020102");
const Bytes kPkDh = Hex("060904007F000702020101");
const Bytes kTaInfo = Hex("300D060804007F00070202020201 01");

// id-CA-<DH|ECDH>-<cipher>, version, key ID.
Bytes CaInfo(bool ec, int cipher, int version, int keyId)
{
    // The last two bytes of the identifier carry the choice: ECDH with cipher 4 ends in 02 04.
    Bytes info = Cat({Bytes{0x06, 0x0A, 0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x03,
                            static_cast<unsigned char>(ec ? 2 : 1), static_cast<unsigned char>(cipher)},
                      Bytes{0x02, 0x01, static_cast<unsigned char>(version)}});
    // The key ID is optional in the structure; a negative keyId leaves it out.
    if (keyId >= 0)
        info = Cat({info, Bytes{0x02, 0x01, static_cast<unsigned char>(keyId)}});
    return Tlv(0x30, info);
}

// The ec flag sets only the identifier, not the key, so a test can label an EC key as DH on
// purpose.
Bytes KeyInfo(bool ec, const Bytes& spki, int keyId)
{
    Bytes info = Cat({ec ? kPkEcdh : kPkDh, spki});
    if (keyId >= 0)
        info = Cat({info, Bytes{0x02, 0x01, static_cast<unsigned char>(keyId)}});
    return Tlv(0x30, info);
}

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Bytes Spki(EVP_PKEY* key)
{
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, so it has to be released here
    // after copying. A failed encoding returns a length that is not positive and gives empty
    // bytes.
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    Bytes out(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return out;
}

Pkey EcKey(const char* curve, bool explicitParameters)
{
    Pkey key(EVP_EC_gen(curve));
    // The encoding is a property of the key and must be set before Spki writes it. Explicit form
    // spells out the field, curve and generator, where the named form has only the curve's
    // identifier.
    if (explicitParameters)
        EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_ENCODING, OSSL_PKEY_EC_ENCODING_EXPLICIT);
    return key;
}

// A DH key on a named group: "DH" writes PKCS #3 {p, g}, "DHX" X9.42 {p, g, q}.
Pkey DhKey(const char* type, const char* group)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* params = nullptr;
    // A size of 0 lets OpenSSL measure the string itself. The cast is needed because the parameter
    // takes a pointer to non-const characters.
    OSSL_PARAM request[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(group), 0),
                            OSSL_PARAM_construct_end()};
    EVP_PKEY_paramgen_init(ctx);
    EVP_PKEY_CTX_set_params(ctx, request);
    EVP_PKEY_paramgen(ctx, &params);
    EVP_PKEY_CTX_free(ctx);
    // Key generation needs a second context made from the parameters: the first one is bound to
    // the key type only and serves to produce the group.
    ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(params);
    return Pkey(key);
}

// Hands back the offer even when parsing fails, so that tests can check that no key was left in
// it; ok is for callers that need the result as well.
ChipAuthOffer Parse(const Bytes& dg14, bool* ok = nullptr)
{
    ChipAuthOffer offer;
    const bool parsed = ParseChipAuthOffer(dg14.data(), static_cast<std::uint32_t>(dg14.size()), &offer);
    if (ok != nullptr)
        *ok = parsed;
    return offer;
}

} // namespace

TEST(ChipAuthInfo, TheWorkedExamplesKeysOnStandardisedParameters)
{
    struct Case {
        const char* name;
        const char* infos;
        const char* chipKey;
        ChipAuthKind kind;
    } cases[] = {
        {"ECDH", kBsiEcdh.ca.securityInfos, kBsiEcdh.ca.chipPublic, ChipAuthKind::Ecdh},
        {"DH", kBsiDh.ca.securityInfos, kBsiDh.ca.chipPublic, ChipAuthKind::Dh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes infos = Hex(c.infos);
        // The SET of EF.CardSecurity, wrapped as DG14 wraps it.
        bool ok = false;
        const ChipAuthOffer offer = Parse(Tlv(0x6E, infos), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(offer.keys.size(), 1u);
        ASSERT_EQ(offer.protocols.size(), 1u);
        EXPECT_TRUE(offer.terminalAuthentication);
        EXPECT_EQ(offer.keys[0].kind, c.kind);
        EXPECT_EQ(ToHex(offer.keys[0].keyId), "01");
        EXPECT_EQ(offer.protocols[0].cipher, PaceCipher::Aes128);
        EXPECT_EQ(offer.protocols[0].version, 2);
        // Follows the path a reader takes: parse, choose a protocol with its key, then open the
        // key's group, which also yields the public value to compare with the published one.
        const auto choice = ChooseChipAuthentication(offer);
        ASSERT_TRUE(choice.has_value());
        PaceBytes value;
        ASSERT_TRUE(ChipAuthKeyGroup(choice->key, &value));
        EXPECT_EQ(ToHex(value), c.chipKey);
    }
}

TEST(ChipAuthInfo, KeysInEveryFormDg14CarriesThem)
{
    // The value lengths follow from the key sizes. An uncompressed EC point is one byte and two
    // coordinates, 1 + 2 * 32 = 65 or 1 + 2 * 48 = 97; a DH value is as long as its prime, 2048 /
    // 8 = 256 or 1024 / 8 = 128.
    struct Case {
        const char* name;
        Pkey key;
        bool ec;
        std::size_t valueLength;
    } cases[] = {
        {"brainpoolP256r1, explicit parameters", EcKey("brainpoolP256r1", true), true, 65},
        {"P-384, named curve", EcKey("P-384", false), true, 97},
        {"PKCS #3 DH, 2048 bits", DhKey("DH", "dh_2048_256"), false, 256},
        {"X9.42 DH, 1024 bits", DhKey("DHX", "dh_1024_160"), false, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Key generation reports failure as a null key, which would otherwise be passed on to the
        // encoder.
        ASSERT_TRUE(c.key);
        const Bytes dg14 = Dg14(Cat({KeyInfo(c.ec, Spki(c.key.get()), -1), kTaInfo}));
        const ChipAuthOffer offer = Parse(dg14);
        ASSERT_EQ(offer.keys.size(), 1u);
        EXPECT_FALSE(offer.unusableKeys);
        // Without ChipAuthenticationInfo, 3DES is implied.
        const auto choice = ChooseChipAuthentication(offer);
        ASSERT_TRUE(choice.has_value());
        EXPECT_TRUE(choice->protocol.implied);
        EXPECT_EQ(choice->protocol.cipher, PaceCipher::Tdes);
        EXPECT_EQ(choice->protocol.oid, ChipAuthOid(c.ec ? ChipAuthKind::Ecdh : ChipAuthKind::Dh, PaceCipher::Tdes));
        PaceBytes value;
        auto group = ChipAuthKeyGroup(choice->key, &value);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->IsEc(), c.ec);
        // A random DH value can start with zero bytes that an integer encoding drops, so up to two
        // missing bytes are accepted: 254 to 256 for the 2048-bit group.
        EXPECT_LE(value.size(), c.valueLength);
        EXPECT_GE(value.size() + 2, c.valueLength);
    }
}

TEST(ChipAuthInfo, TheProtocolAndItsKey)
{
    Pkey ec = EcKey("brainpoolP256r1", true);
    Pkey dh = DhKey("DH", "dh_2048_256");
    const Bytes ecKey1 = KeyInfo(true, Spki(ec.get()), 1);
    const Bytes ecKey2 = KeyInfo(true, Spki(ec.get()), 2);
    const Bytes dhKey = KeyInfo(false, Spki(dh.get()), 3);
    // CaInfo takes the kind, cipher, version and key ID, with ciphers 1 to 4 meaning 3DES,
    // AES-128, AES-192 and AES-256. 3DES is listed first in the first case, so the choice goes by
    // strength and not by order. Where the protocols given cannot be used, nothing is chosen: the
    // implied 3DES applies only when the file names no protocol, not as a fallback.
    struct Case {
        const char* name;
        Bytes infos;
        bool chosen;
        PaceCipher cipher;
        const char* keyId;
        ChipAuthKind kind;
    } cases[] = {
        {"AES-256 before 3DES", Cat({ecKey1, CaInfo(true, 1, 1, 1), CaInfo(true, 4, 1, 1)}), true, PaceCipher::Aes256, "01", ChipAuthKind::Ecdh},
        {"the key the protocol names", Cat({ecKey1, ecKey2, CaInfo(true, 2, 1, 2)}), true, PaceCipher::Aes128, "02", ChipAuthKind::Ecdh},
        {"a protocol whose key is missing", Cat({ecKey1, CaInfo(true, 2, 1, 9)}), false, PaceCipher::Tdes, "", ChipAuthKind::Ecdh},
        {"a protocol of the other kind", Cat({ecKey1, CaInfo(false, 2, 1, -1)}), false, PaceCipher::Tdes, "", ChipAuthKind::Ecdh},
        {"DH beside ECDH", Cat({ecKey1, dhKey, CaInfo(false, 3, 1, 3)}), true, PaceCipher::Aes192, "03", ChipAuthKind::Dh},
        {"no key ID: the only key", Cat({ecKey1, CaInfo(true, 2, 1, -1)}), true, PaceCipher::Aes128, "01", ChipAuthKind::Ecdh},
        {"version 3 and cipher 5 unknown", Cat({ecKey1, CaInfo(true, 2, 3, 1), CaInfo(true, 5, 1, 1)}), false, PaceCipher::Tdes, "", ChipAuthKind::Ecdh},
        {"no key at all", Cat({CaInfo(true, 2, 1, 1), kTaInfo}), false, PaceCipher::Tdes, "", ChipAuthKind::Ecdh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = ChooseChipAuthentication(Parse(Dg14(c.infos)));
        ASSERT_EQ(choice.has_value(), c.chosen);
        // With no choice there is nothing to dereference, and the remaining fields of such a case
        // are only fillers.
        if (!c.chosen)
            continue;
        EXPECT_EQ(choice->protocol.cipher, c.cipher);
        EXPECT_EQ(ToHex(choice->key.keyId), c.keyId);
        EXPECT_EQ(choice->key.kind, c.kind);
    }
}

TEST(ChipAuthInfo, KeysThatAreNoElementOfTheirGroupAreNotUsed)
{
    // The worked example's key with its point moved off the curve, and DH
    // values 1 and p - 1 on RFC 5114 group 0.
    Bytes offCurve = Hex(kBsiEcdh.ca.securityInfos);
    const Bytes point = Hex(kBsiEcdh.ca.chipPublic);
    // Finds the encoded point inside the DER. Changing one bit in place keeps all lengths right,
    // so the file still parses and it is the key itself that has to be refused.
    const auto at = std::search(offCurve.begin(), offCurve.end(), point.begin(), point.end());
    ASSERT_NE(at, offCurve.end());
    *(at + 40) ^= 0x01;
    // The lengths in this prefix are fixed: 95 is 149 bytes, made of 14 for the algorithm, 3 for
    // the bit string's header and 132 for its content, which ends in an integer of 128 bytes. Each
    // value appended must therefore be exactly 128 bytes long.
    const Bytes dhPrefix = Hex("308195300C060704007F0007010202010003818400028180");
    Bytes one(128, 0);
    one.back() = 1;
    const Bytes p = Hex("B10B8F96A080E01DDE92DE5EAE5D54EC52C99FBCFB06A3C69A6A9DCA52D23B616073E28675A23D189838EF1E2EE652C0"
                        "13ECB4AEA906112324975C3CD49B83BFACCBDD7D90C4BD7098488E9C219A73724EFFD6FAE5644738FAA31A4FF55BCCC0"
                        "A151AF5F0DC8B4BD45BF37DF365C1A65E68CFDA76D4DA708DF1FB2BC2E4A4371");
    Bytes pMinusOne = p;
    // The last byte of p is 71, so subtracting one needs no borrow. The values 1 and p - 1
    // generate groups of only one and two elements, which would make the shared secret
    // predictable.
    pMinusOne.back() -= 1;
    struct Case {
        const char* name;
        Bytes dg14;
    } cases[] = {
        {"EC point off the curve", Tlv(0x6E, offCurve)},
        {"DH value 1", Dg14(KeyInfo(false, Cat({dhPrefix, one}), 1))},
        {"DH value p - 1", Dg14(KeyInfo(false, Cat({dhPrefix, pMinusOne}), 1))},
        {"DH value p", Dg14(KeyInfo(false, Cat({dhPrefix, p}), 1))},
        {"an RSA key", Dg14(KeyInfo(true, Spki(Pkey(EVP_RSA_gen(1024)).get()), 1))},
        {"an EC key named as DH", Dg14(KeyInfo(false, Spki(EcKey("P-256", false).get()), 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const ChipAuthOffer offer = Parse(c.dg14, &ok);
        // An unusable key does not fail the whole file: parsing succeeds, the key is left out and
        // unusableKeys records that one was there.
        EXPECT_TRUE(ok);
        EXPECT_TRUE(offer.keys.empty());
        EXPECT_TRUE(offer.unusableKeys);
        EXPECT_FALSE(ChooseChipAuthentication(offer).has_value());
    }
}

TEST(ChipAuthInfo, EveryTruncationAndEveryFlippedLengthByte)
{
    Pkey ec = EcKey("brainpoolP256r1", true);
    const Bytes good = Dg14(Cat({KeyInfo(true, Spki(ec.get()), 1), CaInfo(true, 2, 1, 1), kTaInfo}));
    ASSERT_EQ(Parse(good).keys.size(), 1u);
    // The outer length still announces the full size, so each shorter prefix, the empty one
    // included, must be refused as a whole and leave no key behind.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(length));
        bool ok = true;
        const ChipAuthOffer offer = Parse(cut, &ok);
        EXPECT_FALSE(ok) << length;
        EXPECT_TRUE(offer.keys.empty()) << length;
    }
    // Any single byte changed: never a crash, and never a key that is not DG14's.
    PaceBytes genuine;
    auto genuineGroup = ChipAuthKeyGroup(Parse(good).keys.front(), &genuine);
    ASSERT_TRUE(genuineGroup);
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes changed = good;
        // The mask is not zero, so every byte really changes, whether it is a tag, a length, an
        // identifier or key material.
        changed[i] ^= 0x5A;
        for (const ChipAuthPublicKey& key : Parse(changed).keys) {
            PaceBytes value;
            auto group = ChipAuthKeyGroup(key, &value);
            // A change outside the key material, in the key ID for example, can leave the genuine
            // key in place, so only a value that differs is looked at further.
            if (group && value != genuine) {
                EXPECT_TRUE(group->Same(value, value)) << i;
            }
        }
    }
}
