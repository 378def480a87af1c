// The cryptogram the CPU-card tests compute on their side (the OpenSSL
// oracle; triple DES they take from it directly).
#pragma once

#include "tests/sim/PcscClient.h"
#include "tests/support/OpenSslOracle.h"

// SM4(key, challenge || 00*8), folded: c[i] ^ c[i+8].
ByteVec Sm4FoldedCryptogram(const ByteVec& key16, const ByteVec& challenge8);
