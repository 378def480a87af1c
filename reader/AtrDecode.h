// The ATR taken apart, byte by byte, in the form smart-card tools print it:
// TS, T0, the interface bytes TA/TB/TC/TD(i) with the protocols they
// announce, the historical bytes with their compact-TLV objects, the PC/SC
// card name of a contactless card with its standard byte, and the TCK with
// its check.
#pragma once

#include <cstddef>
#include <string>

// The decode as lines ending in "\r\n", starting with "ATR: 3B 8F ...".
// A short or inconsistent ATR is decoded as far as it goes and the fault
// said in words.
std::string DecodeAtr(const unsigned char* atr, std::size_t length);
