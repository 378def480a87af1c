// The chip's side of PACE's integrated mapping (ICAO Doc 9303-11 4.4.3.3.2,
// Appendix B): the pseudo-random number mapping and the point encoding.
#pragma once

#include "sim/Bytes.h"
#include "sim/PaceConfig.h"

#include <openssl/bn.h>
#include <openssl/ec.h>

// R_p(s, t) reduced modulo p; null when the nonce lengths do not fit the cipher.
BIGNUM* PseudoRandomField(PaceCipherKind cipher, const Bytes& s, const Bytes& t, const BIGNUM* p);

// f_G(t) in affine coordinates, for p = 3 mod 4; null otherwise.
EC_POINT* PointEncoding(const EC_GROUP* group, const BIGNUM* t, BN_CTX* ctx);
