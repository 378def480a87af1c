// The card name the reader puts into a contactless card's ATR.
#pragma once

#include <cstdint>

constexpr unsigned CARD_NAME_TYPE_A = 0xA000;     // ISO 14443-4 Type A: travel document
constexpr unsigned CARD_NAME_TYPE_B = 0xB000;     // ISO 14443-4 Type B: travel document
constexpr unsigned CARD_NAME_ID_CARD = 0xB100;    // identity card

constexpr unsigned kCardNameAtrSize = 64;

// Walks T0, TD1 and TD2 to the historical bytes; when they begin 80 4F
// (80 4F 0C, RID, standard, name) returns the two name bytes, else 0xA000.
// atr must hold kCardNameAtrSize bytes (unused ones zero).
unsigned CardNameFromAtr(const unsigned char* atr);
