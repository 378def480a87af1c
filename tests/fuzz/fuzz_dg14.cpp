// Fuzzes DG14 as chip authentication reads it: the SecurityInfos, the keys
// in every form (explicit EC parameters, PKCS #3 and X9.42 DH, standardised
// domain parameters) and their check as elements of their groups, the choice
// of protocol, and PACE-CAM's check against DG14's key.
#include "mrtd/ChipAuthInfo.h"
#include "mrtd/PaceCam.h"

#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x10000)
        return 0;
    // An exact-size copy, so any read past the given bytes is caught.
    std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(file.get(), data, size);
    const auto length = static_cast<std::uint32_t>(size);
    ChipAuthOffer offer;
    if (ParseChipAuthOffer(file.get(), length, &offer)) {
        for (const ChipAuthPublicKey& key : offer.keys) {
            PaceBytes value;
            if (!ChipAuthKeyGroup(key, &value) || value.empty())
                __builtin_trap();   // the parse kept only usable keys
        }
        ChooseChipAuthentication(offer);
        // A fixed CAM evidence on brainpoolP256r1 against whatever keys DG14 holds.
        PaceCamEvidence evidence;
        evidence.parameterId = 13;
        evidence.caIc = {0x01, 0x02, 0x03};
        evidence.chipMappingKey.assign(65, 0x04);
        VerifyPaceCam(evidence, file.get(), length);
    }
    // What OpenSSL queued for one input must not pile up over millions.
    ERR_clear_error();
    return 0;
}
