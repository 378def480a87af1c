// The SM4 cryptogram the CPU-card tests compute on their side (on the
// OpenSSL oracle, as their triple DES).
#pragma once

#include "tests/support/PcscClient.h"

// SM4(key, challenge || 00*8), folded: c[i] ^ c[i+8].
ByteVec Sm4FoldedCryptogram(const ByteVec& key16, const ByteVec& challenge8);
