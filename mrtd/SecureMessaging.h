// Secure messaging building blocks: the send sequence counter, the data
// objects of a protected response, padding and response authentication.
#pragma once

#include <cstdint>

constexpr unsigned SM_SSC_LENGTH = 8;

// Adds 1 to the 8-byte big-endian counter; all FF wraps to all 00.
void SmIncrementSsc(unsigned char ssc[SM_SSC_LENGTH]);

// Walks one-byte-tag data objects from offset 0 (length forms 81 xx,
// 82 xx xx, or one byte). 0 with the value and its length when the tag is
// found with its whole value inside the response; 1 otherwise. Never reads
// past responseLength. offset (optional) receives where the object starts.
int SmFindDataObject(const unsigned char* response, std::uint32_t responseLength, unsigned char tag,
                     const unsigned char** value, std::uint32_t* valueLength,
                     std::uint32_t* offset = nullptr);

// Appends 80 00.. to a multiple of 8; returns the padded length. data must
// have room for length + 8 bytes.
unsigned SmPad(unsigned char* data, unsigned length);

// Drops trailing 00 bytes, then one 80 if it is last; returns what is left.
unsigned SmUnpad(const unsigned char* data, unsigned length);

// 0 when DO'8E' holds the retail MAC (ksMac) of ssc || every response byte
// before DO'8E' || padding; 1 when DO'8E' is missing, not 8 bytes or wrong.
int SmVerifyResponse(const unsigned char ssc[SM_SSC_LENGTH], const unsigned char ksMac[16],
                     const unsigned char* response, std::uint32_t responseLength);
