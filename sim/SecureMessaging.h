// The chip side of secure messaging: checks and opens a protected command,
// protects a response. Two-key triple DES with the retail MAC and an 8-byte
// counter after BAC, or the AES suite after PACE (see SmSuite.h); the send
// sequence counter is incremented once for the command and once for the
// response.
#pragma once

#include "sim/Bytes.h"

struct SmKeys {
    Bytes ksEnc;   // 16 bytes (3DES); 16, 24 or 32 (AES)
    Bytes ksMac;
    Bytes ssc;     // 8 bytes (3DES), 16 (AES)
    bool aes = false;   // the suite PACE with AES starts
};

void IncrementSsc(Bytes* ssc);

// Appends a BER length (1, 2 or 3 bytes).
void AppendBerLength(Bytes* out, std::size_t length);
// Reads the BER length at data[*at] (before to, which *at is below): the
// short form, or 80 + n with n of at most maxBytes length bytes; false when
// it is malformed or the value would run past to. *at moves to the value.
bool TakeBerLength(const Bytes& data, std::size_t* at, std::size_t to, std::size_t maxBytes, std::size_t* length);

struct DataObject {
    std::uint8_t tag = 0;
    std::size_t start = 0;      // offset of the tag in the walked data
    std::size_t valueAt = 0;
    std::size_t length = 0;
};

// Splits data[from, to) into one-byte-tag data objects, lengths as
// TakeBerLength reads them; false when one is malformed.
bool SplitObjects(const Bytes& data, std::size_t from, std::size_t to, std::size_t maxLengthBytes,
                  std::vector<DataObject>* objects);

// Advances the counter, checks DO'8E' and returns 0 with the command's plain
// form (CLA without its SM bits, INS, P1, P2, Lc and plain data, Le), or the
// status word that refuses it: 6700 bad length, 6987 a needed data object
// missing, 6988 data objects wrong (MAC, padding, encoding).
std::uint16_t UnwrapCommand(SmKeys* keys, const Bytes& command, Bytes* plain);

// Advances the counter and builds DO'87' (when data; DO'85' with dataTag
// 0x85, the answer to an odd INS), DO'99' (sw), DO'8E', followed by the
// trailer status word. corruptMac flips one bit of the MAC.
Bytes WrapResponse(SmKeys* keys, const Bytes& data, std::uint16_t sw,
                   std::uint16_t trailer, bool corruptMac, std::uint8_t dataTag = 0x87);
