// PACE with chip authentication mapping (ICAO Doc 9303-11, 4.4.3.5): the
// chip proves in the last GENERAL AUTHENTICATE that it holds the private key
// of DG14's chip authentication public key. DG14 is read after PACE, so the
// run keeps what it received and the check is made once DG14 is at hand.
#pragma once

#include "mrtd/PaceCurve.h"

#include <cstdint>

struct PaceCamEvidence {
    int parameterId = 0;           // the curve PACE ran on
    PaceBytes chipMappingKey;      // PK_Map,IC: the chip's public key of the mapping
    PaceBytes caIc;                // CA_IC = SK_IC^-1 * SK_Map,IC mod n, decrypted
};

enum class PaceCamCheck {
    Valid,      // PK_Map,IC = CA_IC * PK_IC for DG14's key
    Invalid,    // DG14 names a key on that curve, and the chip's data does not fit it
    NoKey,      // DG14 has no usable chip authentication key on that curve
};

// Decrypts the chip's authentication data (DO'8A'): AES-CBC under KS_enc
// with the chaining value E(KS_enc, all ones), padding removed. False when
// it does not decrypt to whole padded blocks.
bool PaceCamDecrypt(const PaceBytes& ksEnc, const PaceBytes& encrypted, PaceBytes* caIc);

// The check against DG14 (the file as read, tag 6E included).
PaceCamCheck VerifyPaceCam(const PaceCamEvidence& evidence, const unsigned char* dg14, std::uint32_t length);
