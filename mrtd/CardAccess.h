// EF.CardAccess: the PACE protocols a chip offers (PACEInfo entries of its
// SecurityInfos), and the ones this build speaks: generic and integrated
// mapping on curves and prime fields, and chip authentication mapping.
#pragma once

#include <cstdint>
#include <vector>

enum class PaceCipher { Tdes, Aes128, Aes192, Aes256 };

// How the nonce is mapped to the ephemeral generator.
enum class PaceMapping { Generic, Integrated, ChipAuthentication };

// One PACE protocol this build runs: a mapping with a cipher on
// standardised domain parameters (0 to 2: prime fields; 8 to 18: curves).
struct PaceProtocol {
    std::vector<unsigned char> oid;   // DER value of the object identifier
    PaceCipher cipher;
    int parameterId;                  // standardised domain parameters
    bool ambiguous;                   // the chip offers this OID more than once
    PaceMapping mapping = PaceMapping::Generic;
};

// True for the prime-field parameter IDs 0 to 2.
inline bool PaceIsDh(int parameterId)
{
    return parameterId >= 0 && parameterId <= 2;
}

// Lists the PACEInfo entries of EF.CardAccess (a DER SET of SecurityInfo)
// that this build supports, in the chip's order. Anything not understood
// is skipped; a malformed file gives an empty list.
std::vector<PaceProtocol> SupportedPaceProtocols(const unsigned char* cardAccess,
                                                 std::uint32_t length);

// The OID value of id-PACE-ECDH-GM with the given cipher.
std::vector<unsigned char> PaceEcdhGmOid(PaceCipher cipher);

// The OID value of a mapping on curves (dh false) or prime fields with a cipher.
std::vector<unsigned char> PaceOid(PaceMapping mapping, bool dh, PaceCipher cipher);

// Key length of the cipher in bytes: 16, 16, 24, 32.
unsigned PaceKeyLength(PaceCipher cipher);
