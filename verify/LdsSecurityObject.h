// The LDS security object (ICAO Doc 9303-10): the hash algorithm and the
// hash of every data group, as EF.SOD's signed content carries them.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <vector>

struct LdsSecurityObject {
    const EVP_MD* hash = nullptr;                        // SHA-1, -224, -256, -384 or -512
    std::map<int, std::vector<std::uint8_t>> dataGroups; // data-group number -> hash
};

// Decodes the DER of an LDSSecurityObject. False for anything malformed,
// a hash algorithm other than the SHA family, a data-group number outside
// 1..16, a hash of the wrong length, or a number given twice.
bool ParseLdsSecurityObject(const std::uint8_t* der, std::size_t length, LdsSecurityObject* out);
