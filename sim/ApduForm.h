// The ISO/IEC 7816-4 form of a command APDU: which case it is, its data and
// the number of bytes it expects (Ne), short or extended.
#pragma once

#include "sim/Bytes.h"

#include <cstddef>
#include <optional>

struct ApduForm {
    int isoCase = 1;            // 1, 2, 3 or 4
    bool extended = false;      // Lc / Le in the three- or two-byte form
    std::size_t dataOffset = 0;
    std::size_t dataLength = 0; // Nc
    std::size_t ne = 0;         // Le as a count: 00 is 256, 0000 is 65536; 0 without Le
    bool hasLe = false;
};

// Nothing when the bytes after the header fit no case (a wrong Lc, a
// missing or extra byte).
std::optional<ApduForm> ParseApduForm(const Bytes& command);
