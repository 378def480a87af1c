// What the virtual travel document offers of PACE.
#pragma once

#include "sim/Bytes.h"

#include <string>

enum class PaceMode { Off, Both, Only };   // Only: BAC is refused
enum class PaceCipherKind { Tdes = 1, Aes128, Aes192, Aes256 };   // the OID's last number

struct PaceConfig {
    PaceMode mode = PaceMode::Off;
    std::string can;                          // empty: no CAN password
    int curve = 13;                           // standardised domain parameters 8..18
    PaceCipherKind cipher = PaceCipherKind::Aes128;
    // Fixed values in place of the chip's random ones (empty: random), so a
    // terminal can replay the ICAO worked example byte for byte.
    Bytes nonce;          // s
    Bytes mapKey;         // the chip's mapping private key
    Bytes ephemeralKey;   // the chip's ephemeral private key
};
