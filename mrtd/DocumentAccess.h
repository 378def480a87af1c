// Access control before the files are read: BAC as always, or PACE when
// the chip's EF.CardAccess offers a protocol this build speaks.
#pragma once

#include <string>

enum class AccessMode {
    Auto,   // PACE when offered, else (or when it fails other than by password) BAC
    Bac,    // BAC only, without looking at EF.CardAccess
    Pace,   // PACE only
};

// "auto", "bac" or "pace" in any case; false for anything else.
bool ParseAccessMode(const std::string& text, AccessMode* mode);
