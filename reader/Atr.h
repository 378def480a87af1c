// The ATR of a connected card, as every part of the system reads it.
#pragma once

#include <PCSC/winscard.h>

// Size of the ATR buffer every caller passes.
constexpr DWORD kAtrCapacity = 64;

// Reads the ATR of the card behind `card` into `atr`. On entry *length is the
// buffer's capacity, on success the ATR's length. The ATR comes from the
// connection's SCARD_ATTR_ATR_STRING; a driver that answers
// SCARD_E_UNSUPPORTED_FEATURE to that attribute (vpcd does) gets the same
// bytes taken from SCardStatus instead. Any other failure is returned as is.
LONG ReadCardAtr(SCARDHANDLE card, unsigned char* atr, DWORD* length);
