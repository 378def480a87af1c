// SecurityInfos (ICAO Doc 9303-11, BSI TR-03110-3 A.1): the SET of
// SecurityInfo that DG14 carries inside its tag 6E. One walk for every
// reader of DG14: chip authentication, the active-authentication info of
// document verification.
#pragma once

#include "mrtd/Der.h"

#include <cstdint>
#include <vector>

// SecurityInfo ::= SEQUENCE { protocol OBJECT IDENTIFIER, requiredData ANY,
// optionalData ANY OPTIONAL }. The elements point into the walked file.
struct SecurityInfo {
    DerElement protocol;               // the OID
    std::vector<DerElement> data;      // what follows it
};

// The entries of DG14 (6E { SET OF SecurityInfo }) in file order. Entries
// that are not a SEQUENCE starting with an OID are skipped; false when the
// file or the SET is malformed.
bool Dg14SecurityInfos(const unsigned char* dg14, std::uint32_t length, std::vector<SecurityInfo>* infos);

// The same for a bare SET OF SecurityInfo (EF.CardAccess, the content of
// EF.CardSecurity).
bool SecurityInfoSet(const unsigned char* set, std::uint32_t length, std::vector<SecurityInfo>* infos);
