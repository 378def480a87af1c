// Card-side secure messaging for tests, on OpenSSL: an implementation
// independent of ours, so a fault in our ciphers or framing shows up.
#pragma once

#include "tests/support/Hex.h"
#include "tests/support/OpenSslOracle.h"

#include <cstdint>
#include <string>
#include <vector>

Bytes OraclePad(Bytes data);                                    // 80 00.. to a multiple of 8
void OracleIncrement(Bytes& ssc);

// Protected response: [DO'87' of the padded, encrypted plain] DO'99' DO'8E' 90 00.
// withDo87 false leaves DO'87' out. ssc must already be incremented for the response.
Bytes OracleWrapResponse(const Bytes& ksEnc, const Bytes& ksMac, const Bytes& ssc,
                         const Bytes& plain, bool withDo87, unsigned sw99 = 0x9000);

// The secure messaging that PACE starts takes AES from OpenSslOracle.h.
Bytes OraclePad16(Bytes data);                                  // 80 00.. to a multiple of 16
