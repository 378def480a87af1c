// The answer to select of an ISO/IEC 14443-4 Type A card taken apart: TL,
// T0 with the frame size the card takes, TA (the bit rates it offers), TB
// (frame waiting and start-up guard times), TC (CID and NAD), and the
// historical bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One line per field, starting with "ATS: 0C 78 ..."; an ATS shorter than
// its TL or its T0 announce is decoded as far as it goes, the fault said.
std::vector<std::string> DecodeAts(const unsigned char* ats, std::size_t length);
