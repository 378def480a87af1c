// What the virtual travel document offers of PACE.
#pragma once

#include <string>

enum class PaceMode { Off, Both, Only };   // Only: BAC is refused
enum class PaceCipherKind { Tdes = 1, Aes128, Aes192, Aes256 };   // the OID's last number

struct PaceConfig {
    PaceMode mode = PaceMode::Off;
    std::string can;                          // empty: no CAN password
    int curve = 13;                           // standardised domain parameters 8..18
    PaceCipherKind cipher = PaceCipherKind::Aes128;
};
