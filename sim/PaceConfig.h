// What the virtual travel document offers of PACE.
#pragma once

#include "sim/Bytes.h"

#include <memory>
#include <string>

class CChipAuthKey;

enum class PaceMode { Off, Both, Only };   // Only: BAC is refused
enum class PaceCipherKind { Tdes = 1, Aes128, Aes192, Aes256 };   // the OID's last number
// Generic, integrated or chip authentication mapping.
enum class PaceMappingKind { Generic, Integrated, ChipAuthentication };

struct PaceConfig {
    PaceMode mode = PaceMode::Off;
    std::string can;                          // empty: no CAN password
    int curve = 13;                           // standardised domain parameters 0..2, 8..18
    PaceCipherKind cipher = PaceCipherKind::Aes128;
    PaceMappingKind mapping = PaceMappingKind::Generic;
    // Chip authentication mapping: the chip's static key (DG14's), set by
    // the card factory.
    std::shared_ptr<const CChipAuthKey> camKey;
    // Fixed values in place of the chip's random ones (empty: random), so a
    // terminal can replay the ICAO worked example byte for byte.
    Bytes nonce;          // s
    Bytes mapKey;         // the chip's mapping private key
    Bytes ephemeralKey;   // the chip's ephemeral private key
};
