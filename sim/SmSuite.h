// The cipher suite under the chip's secure messaging: two-key triple DES
// with the retail MAC and a zero chaining value (BAC, PACE with 3DES), or
// AES with CMAC and the chaining value E(KSenc, SSC) (PACE with AES).
#pragma once

#include "sim/SecureMessaging.h"

std::size_t SmBlock(const SmKeys& keys);
// Padding method 2 to the suite's block size, and its removal (false when
// the data does not end in it).
Bytes SmPad(const SmKeys& keys, Bytes data);
bool SmUnpad(const SmKeys& keys, Bytes* data);
// CBC over padded data with the counter as it stands.
Bytes SmEncrypt(const SmKeys& keys, const Bytes& padded);
Bytes SmDecrypt(const SmKeys& keys, const Bytes& cipher);
// 8-byte MAC over data already padded to the block size, and over data
// that is padded here.
Bytes SmMacPadded(const SmKeys& keys, const Bytes& padded);
inline Bytes SmMac(const SmKeys& keys, const Bytes& data) { return SmMacPadded(keys, SmPad(keys, data)); }
