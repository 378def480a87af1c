// EF.CardAccess: the PACE protocols a chip offers (PACEInfo entries of its
// SecurityInfos), and the ones this build speaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PaceCipher { Tdes, Aes128, Aes192, Aes256 };

// One PACE protocol this build runs: ECDH generic mapping with a cipher.
struct PaceProtocol {
    std::vector<unsigned char> oid;   // DER value of the object identifier
    PaceCipher cipher;
    int parameterId;                  // standardised domain parameters
    bool ambiguous;                   // the chip offers this OID more than once
};

// Lists the PACEInfo entries of EF.CardAccess (a DER SET of SecurityInfo)
// that this build supports, in the chip's order. Anything not understood
// is skipped; a malformed file gives an empty list.
std::vector<PaceProtocol> SupportedPaceProtocols(const unsigned char* cardAccess,
                                                 std::uint32_t length);

// The OID value of id-PACE-ECDH-GM with the given cipher.
std::vector<unsigned char> PaceEcdhGmOid(PaceCipher cipher);

// "id-PACE-ECDH-GM-AES-CBC-CMAC-128" and the like.
std::string PaceProtocolName(PaceCipher cipher);

// Key length of the cipher in bytes: 16, 16, 24, 32.
unsigned PaceKeyLength(PaceCipher cipher);
