// The two functions of PACE's integrated mapping (ICAO Doc 9303-11,
// 4.4.3.3.2, and its Appendix B): the pseudo-random number mapping R_p(s, t)
// from the chip's nonce s and the terminal's nonce t, and the point
// encoding f_G of an element of GF(p) onto the curve.
#pragma once

#include "mrtd/CardAccess.h"
#include "mrtd/PaceCurve.h"

// The key stream of R_p before the reduction: the block cipher of the
// protocol in CBC mode with a zero chaining value, first keyed with t over
// s, then chained with the constants c0 and c1 until it holds at least
// primeBits + 64 bits. s must be 16 or 32 bytes, t the cipher's key
// length; empty otherwise.
PaceBytes IntegratedMappingStream(PaceCipher cipher, const PaceBytes& s, const PaceBytes& t,
                                  int primeBits);

// R_p(s, t) = that stream as an integer modulo p; null when it cannot be made.
Bn IntegratedMappingField(PaceCipher cipher, const PaceBytes& s, const PaceBytes& t,
                          const BIGNUM* p);

// f_G(t) for a curve with p = 3 mod 4 (the simplified SWU encoding of
// Brier et al. in affine coordinates); null for other curves or a failure.
EcPoint EcPointEncoding(CPaceCurve& curve, const BIGNUM* t);
