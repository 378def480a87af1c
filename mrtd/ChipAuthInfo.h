// What DG14 offers for chip authentication (BSI TR-03110-3 A.1.1.2, ICAO
// Doc 9303-11 6.2): ChipAuthenticationPublicKeyInfo (the chip's static
// key, DH or ECDH, with an optional key ID) and ChipAuthenticationInfo
// (protocol with cipher, version, optional key ID). Without any
// ChipAuthenticationInfo, triple DES is implied.
#pragma once

#include "mrtd/CardAccess.h"
#include "mrtd/KaGroup.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class ChipAuthKind { Dh, Ecdh };

struct ChipAuthPublicKey {
    ChipAuthKind kind = ChipAuthKind::Ecdh;
    // The SubjectPublicKeyInfo as DG14 holds it: explicit EC parameters,
    // PKCS #3 or X9.42 DH parameters, or standardised domain parameters.
    std::vector<unsigned char> subjectPublicKeyInfo;
    std::vector<unsigned char> keyId;   // INTEGER value bytes; empty: none
};

struct ChipAuthProtocol {
    ChipAuthKind kind = ChipAuthKind::Ecdh;
    PaceCipher cipher = PaceCipher::Tdes;
    long version = 1;
    std::vector<unsigned char> keyId;   // empty: none
    std::vector<unsigned char> oid;     // id-CA-...: DER value
    bool implied = false;               // no ChipAuthenticationInfo: 3DES assumed
};

struct ChipAuthOffer {
    std::vector<ChipAuthPublicKey> keys;        // those this build can use
    std::vector<ChipAuthProtocol> protocols;    // those this build speaks
    bool unusableKeys = false;                  // DG14 named keys this build cannot use
    bool unsupportedProtocols = false;          // ... and protocols this build does not speak
    bool terminalAuthentication = false;        // a TerminalAuthenticationInfo is present
};

// Reads DG14 (tag 6E). False when the file is malformed; a well-formed
// DG14 without chip authentication gives an empty offer.
bool ParseChipAuthOffer(const unsigned char* dg14, std::uint32_t length, ChipAuthOffer* offer);

// The group of a key and the key's public value in wire form; null when
// the key cannot be used.
std::unique_ptr<CKaGroup> ChipAuthKeyGroup(const ChipAuthPublicKey& key, PaceBytes* publicValue);

// The protocol to run and its key: AES before 3DES, the longer key first;
// without any ChipAuthenticationInfo, 3DES with the first key. Nothing when
// no protocol this build speaks has a key of its kind (and key ID).
struct ChipAuthChoice {
    ChipAuthPublicKey key;
    ChipAuthProtocol protocol;
};
std::optional<ChipAuthChoice> ChooseChipAuthentication(const ChipAuthOffer& offer);

// The OID value of id-CA-DH-<cipher> or id-CA-ECDH-<cipher>.
std::vector<unsigned char> ChipAuthOid(ChipAuthKind kind, PaceCipher cipher);
