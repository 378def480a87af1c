// AES for the card side of PACE and its secure messaging, on OpenSSL.
#pragma once

#include "sim/Bytes.h"

// AES-CBC without padding (data a multiple of 16); key of 16, 24 or 32 bytes.
Bytes AesCbcEncrypt(const Bytes& key, const Bytes& iv16, const Bytes& data);
Bytes AesCbcDecrypt(const Bytes& key, const Bytes& iv16, const Bytes& data);
// AES-CMAC, all 16 bytes.
Bytes AesCmac(const Bytes& key, const Bytes& data);
Bytes Sha256Of(const Bytes& data);
