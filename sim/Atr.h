// ATRs of the contactless cards the reader presents.
#pragma once

#include "sim/Bytes.h"

// PC/SC form: 3B 8F 80 01, historical bytes 80 4F 0C, RID A0 00 00 03 06,
// standard, card name (2 bytes), 00 00 00 00, then TCK.
Bytes PcscAtr(std::uint16_t cardName, bool typeB);

// An ISO 14443-4 ATR without historical bytes: 3B 80 80 01 01.
Bytes PlainAtr();
