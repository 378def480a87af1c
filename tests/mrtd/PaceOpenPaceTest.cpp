// Our PACE with generic mapping against OpenPACE playing the chip, on the
// RFC 5114 groups and on curves, with every cipher: both sides must end with
// the same session keys. (OpenPACE's integrated mapping follows an earlier
// draft than ICAO Doc 9303-11; integrated mapping is checked against the
// ICAO worked examples instead.)
#include "tests/support/ByteStrings.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/Pace.h"
#include "mrtd/SecureMessaging.h"

#include <eac/eac.h>
#include <eac/objects.h>
#include <eac/pace.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <mutex>

namespace {

const char* kCan = "123456";

Bytes Data(const BUF_MEM* b)
{
    return b == nullptr ? Bytes{} : Bytes(b->data, b->data + b->length);
}

struct BufFree {
    void operator()(BUF_MEM* b) const { BUF_MEM_clear_free(b); }
};
using Buf = std::unique_ptr<BUF_MEM, BufFree>;

Buf Mem(const Bytes& bytes)
{
    BUF_MEM* b = BUF_MEM_new();
    BUF_MEM_grow(b, bytes.size());
    std::copy(bytes.begin(), bytes.end(), b->data);
    return Buf(b);
}

// The value of the first data object with this tag inside 7C of a command.
Bytes Inner(const Bytes& command, unsigned char tag)
{
    const unsigned char* outer = nullptr;
    const unsigned char* value = nullptr;
    std::uint32_t outerLength = 0, length = 0;
    const std::size_t header = command[4] == 0 ? 7 : 5;
    if (SmFindDataObject(command.data() + header, static_cast<std::uint32_t>(command.size() - header), 0x7C, &outer,
                         &outerLength) != 0 ||
        SmFindDataObject(outer, outerLength, tag, &value, &length) != 0)
        return {};
    return Bytes(value, value + length);
}

CardReply Answer(const Bytes& objects)
{
    Bytes response = Tlv(0x7C, objects);
    response.insert(response.end(), {0x90, 0x00});
    return {SCARD_S_SUCCESS, response};
}

// OpenPACE as the chip: each GENERAL AUTHENTICATE step of the PICC side.
class COpenPaceChip {
public:
    COpenPaceChip(int nid, int parameterId) : m_ctx(EAC_CTX_new()), m_secret(PACE_SEC_new(kCan, 6, PACE_CAN))
    {
        m_ok = EAC_CTX_init_pace(m_ctx, nid, parameterId) == 1;
    }
    ~COpenPaceChip()
    {
        PACE_SEC_clear_free(m_secret);
        EAC_CTX_clear_free(m_ctx);
    }
    bool Ok() const { return m_ok; }
    Bytes KsEnc() const { return Data(m_ctx->pace_ctx->ka_ctx->k_enc); }
    Bytes KsMac() const { return Data(m_ctx->pace_ctx->ka_ctx->k_mac); }

    CardReply Answer(const Bytes& command)
    {
        if (command[1] == 0x22)
            return {SCARD_S_SUCCESS, {0x90, 0x00}};
        switch (m_step++) {
        case 0: {
            Buf nonce(PACE_STEP1_enc_nonce(m_ctx, m_secret));
            return ::Answer(Tlv(0x80, Data(nonce.get())));
        }
        case 1: {
            Buf ours(PACE_STEP3A_generate_mapping_data(m_ctx));
            if (PACE_STEP3A_map_generator(m_ctx, Mem(Inner(command, 0x81)).get()) != 1)
                return {SCARD_S_SUCCESS, {0x6A, 0x80}};
            return ::Answer(Tlv(0x82, Data(ours.get())));
        }
        case 2: {
            Buf ours(PACE_STEP3B_generate_ephemeral_key(m_ctx));
            m_terminalKey = Inner(command, 0x83);
            if (PACE_STEP3B_compute_shared_secret(m_ctx, Mem(m_terminalKey).get()) != 1 || !PadDhSecret() ||
                PACE_STEP3C_derive_keys(m_ctx) != 1)
                return {SCARD_S_SUCCESS, {0x6A, 0x80}};
            return ::Answer(Tlv(0x84, Data(ours.get())));
        }
        default: {
            if (PACE_STEP3D_verify_authentication_token(m_ctx, Mem(Inner(command, 0x85)).get()) != 1)
                return {SCARD_S_SUCCESS, {0x63, 0x00}};
            Buf token(PACE_STEP3D_compute_authentication_token(m_ctx, Mem(m_terminalKey).get()));
            return ::Answer(Tlv(0x86, Data(token.get())));
        }
        }
    }

private:
    // OpenPACE keeps a DH shared secret without its leading zero bytes (one
    // agreement in 256), where Doc 9303-11 and TR-03110 derive the keys from
    // K as long as p, as our terminal does: pad it, or the keys differ now
    // and then for no fault of ours.
    bool PadDhSecret()
    {
        KA_CTX* ka = m_ctx->pace_ctx->ka_ctx;
        const int id = EVP_PKEY_get_base_id(ka->key);
        if (id != EVP_PKEY_DH && id != EVP_PKEY_DHX)
            return true;
        BUF_MEM* secret = ka->shared_secret;
        const auto size = static_cast<std::size_t>(EVP_PKEY_get_size(ka->key));
        if (secret == nullptr || secret->length >= size)
            return secret != nullptr;
        Bytes padded(size - secret->length, 0);
        padded.insert(padded.end(), secret->data, secret->data + secret->length);
        if (BUF_MEM_grow_clean(secret, size) == 0)
            return false;
        std::copy(padded.begin(), padded.end(), secret->data);
        return true;
    }

    EAC_CTX* m_ctx;
    PACE_SEC* m_secret;
    bool m_ok = false;
    int m_step = 0;
    Bytes m_terminalKey;
};

} // namespace

TEST(PaceOpenPace, GenericMappingEndsWithTheSameKeys)
{
    static std::once_flag once;
    std::call_once(once, [] { EAC_init(); });
    struct Protocol {
        PaceCipher cipher;
        int dhNid, ecdhNid;
    };
    const Protocol protocols[] = {
        {PaceCipher::Tdes, NID_id_PACE_DH_GM_3DES_CBC_CBC, NID_id_PACE_ECDH_GM_3DES_CBC_CBC},
        {PaceCipher::Aes128, NID_id_PACE_DH_GM_AES_CBC_CMAC_128, NID_id_PACE_ECDH_GM_AES_CBC_CMAC_128},
        {PaceCipher::Aes192, NID_id_PACE_DH_GM_AES_CBC_CMAC_192, NID_id_PACE_ECDH_GM_AES_CBC_CMAC_192},
        {PaceCipher::Aes256, NID_id_PACE_DH_GM_AES_CBC_CMAC_256, NID_id_PACE_ECDH_GM_AES_CBC_CMAC_256},
    };
    for (const int parameterId : {0, 1, 2, 9, 12, 13, 15, 17, 18}) {
        for (const Protocol& p : protocols) {
            SCOPED_TRACE("parameters " + std::to_string(parameterId) + ", cipher " +
                         std::to_string(static_cast<int>(p.cipher)));
            const bool dh = PaceIsDh(parameterId);
            COpenPaceChip chip(dh ? p.dhNid : p.ecdhNid, parameterId);
            ASSERT_TRUE(chip.Ok());
            CScriptedCard passport(AnswerWith(chip));
            const PaceProtocol protocol{PaceOid(PaceMapping::Generic, dh, p.cipher), p.cipher, parameterId, false,
                                        PaceMapping::Generic};
            ASSERT_EQ(RunPace(passport, protocol, kCan, true), PaceResult::Established);
            // OpenPACE leaves 3DES keys without odd parity; DES ignores those bits.
            const auto key = [&](Bytes k) {
                if (p.cipher == PaceCipher::Tdes)
                    for (unsigned char& b : k)
                        b &= 0xFE;
                return k;
            };
            EXPECT_EQ(key(passport.SecureMessaging().KsEnc()), key(chip.KsEnc()));
            EXPECT_EQ(key(passport.SecureMessaging().KsMac()), key(chip.KsMac()));
        }
    }
}
