// Block ciphers the CPU-card tests compute on their side (OpenSSL).
#pragma once

#include "tests/sim/PcscClient.h"

ByteVec TdesEcbBlock(const ByteVec& key16, const ByteVec& block8);
// SM4(key, challenge || 00*8), folded: c[i] ^ c[i+8].
ByteVec Sm4FoldedCryptogram(const ByteVec& key16, const ByteVec& challenge8);
