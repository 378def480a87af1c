// A whole elementary file as the passport's own read returns it, for tests
// that look at what a chip holds.
#pragma once

#include "mrtd/RFPassport.h"

#include <cstdint>
#include <vector>

// The file's bytes, or nothing when the read fails.
inline std::vector<unsigned char> ReadFile(RFPassport& passport, unsigned short fid)
{
    std::vector<unsigned char> buffer(4096);
    std::uint32_t length = 0;
    if (passport.RF_Passport_ReadEF(fid, &buffer, &length) != 0)
        return {};
    return std::vector<unsigned char>(buffer.begin(), buffer.begin() + length);
}
