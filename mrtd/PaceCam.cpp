// The chip authentication data of PACE-CAM: decrypted under the PACE keys,
// checked once DG14 is read.
#include "mrtd/PaceCam.h"

#include "mrtd/ChipAuthInfo.h"
#include "mrtd/SecureMessaging.h"
#include "mrtd/SmAesSuite.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

bool PaceCamDecrypt(const PaceBytes& ksEnc, const PaceBytes& encrypted, PaceBytes* caIc)
{
    if (encrypted.empty() || encrypted.size() % 16 != 0 || encrypted.size() > 256)
        return false;
    // Chaining value E(KS_enc, -1): one block of all ones, encrypted alone.
    unsigned char iv[16];
    const unsigned char zero[16] = {};
    for (unsigned char& byte : iv)
        byte = 0xFF;
    if (AesCbc(true, ksEnc, zero, iv, sizeof iv) != 0)
        return false;
    PaceBytes clear = encrypted;
    if (AesCbc(false, ksEnc, iv, clear.data(), static_cast<unsigned>(clear.size())) != 0)
        return false;
    const unsigned size = SmUnpad(clear.data(), static_cast<unsigned>(clear.size()));
    // The padding must be there: an 80 right after the value.
    if (size == clear.size() || clear[size] != 0x80 || size == 0) {
        OPENSSL_cleanse(clear.data(), clear.size());
        return false;
    }
    caIc->assign(clear.begin(), clear.begin() + size);
    OPENSSL_cleanse(clear.data(), clear.size());
    return true;
}

PaceCamCheck VerifyPaceCam(const PaceCamEvidence& evidence, const unsigned char* dg14, std::uint32_t length)
{
    ChipAuthOffer offer;
    if (!ParseChipAuthOffer(dg14, length, &offer))
        return PaceCamCheck::NoKey;
    // DG14's key must lie on the curve PACE ran on; its own group checks the
    // chip's mapping key and the product.
    auto pace = StandardKaGroup(evidence.parameterId);
    Bn one(BN_new());
    if (!pace || !pace->IsEc() || !one || BN_one(one.get()) != 1)
        return PaceCamCheck::NoKey;
    const PaceBytes generator = pace->PublicOf(one.get());
    bool keyFound = false;
    for (const ChipAuthPublicKey& key : offer.keys) {
        PaceBytes staticKey;
        auto group = key.kind == ChipAuthKind::Ecdh ? ChipAuthKeyGroup(key, &staticKey) : nullptr;
        if (!group || BN_cmp(group->Prime(), pace->Prime()) != 0 || group->PublicOf(one.get()) != generator)
            continue;
        keyFound = true;
        Bn caIc = group->PrivateFrom(evidence.caIc);
        const PaceBytes product = caIc ? group->Agree(caIc.get(), staticKey) : PaceBytes{};
        if (!product.empty() && group->Same(product, evidence.chipMappingKey))
            return PaceCamCheck::Valid;
    }
    return keyFound ? PaceCamCheck::Invalid : PaceCamCheck::NoKey;
}
