// The Diffie-Hellman groups of the access protocols (PACE, chip
// authentication): a prime curve or a prime field, with the generator the
// protocol currently works with. Group elements are kept in their wire
// form: an uncompressed point 04 || x || y, or the value as an unsigned
// big-endian integer without leading zeros.
#pragma once

#include "mrtd/PaceCurve.h"

#include <openssl/evp.h>

#include <memory>

class CKaGroup {
public:
    virtual ~CKaGroup() = default;

    virtual bool IsEc() const = 0;
    // The tag of the public value in a public key data object (7F49): 86
    // for a point, 84 for a value of a prime field.
    virtual unsigned char PublicKeyTag() const = 0;

    // A private key from the protocol's random source: [1, n - 1] on a
    // curve, [1, p - 2] in a prime field.
    virtual Bn RandomPrivate() = 0;
    virtual Bn PrivateFrom(const PaceBytes& bigEndian) = 0;
    // k times the current generator; empty on failure.
    virtual PaceBytes PublicOf(const BIGNUM* k) = 0;
    // k times the peer's element, once the peer's element is checked to
    // belong to the group (a point on the curve; a value in (1, p - 1) of
    // the subgroup when its order is known); empty when it does not.
    virtual PaceBytes Agree(const BIGNUM* k, const PaceBytes& peer) = 0;
    // The shared secret K of an agreed element: its x coordinate, or the
    // value padded to the length of p.
    virtual PaceBytes Secret(const PaceBytes& element) = 0;
    // Comp(): the x coordinate at full field length, or SHA-1 of the value.
    virtual PaceBytes Compress(const PaceBytes& element) = 0;
    // Whether two encodings name the same valid element.
    virtual bool Same(const PaceBytes& a, const PaceBytes& b) = 0;

    // Generic mapping: the generator becomes s * G + H; false when H is
    // not an element of the group or the result is the neutral element.
    virtual bool MapGeneric(const PaceBytes& s, const PaceBytes& h) = 0;
    // Integrated mapping: the generator becomes f_G(x) for x in GF(p).
    virtual bool MapIntegrated(const BIGNUM* x) = 0;
    virtual const BIGNUM* Prime() const = 0;
};

// The standardised domain parameters of PACE: 0 to 2 (RFC 5114 groups),
// 8 to 18 (curves); null for other IDs.
std::unique_ptr<CKaGroup> StandardKaGroup(int parameterId);

// The group of a public key (EC with named or explicit parameters; DH as
// PKCS #3 {p, g} or X9.42 {p, g, q}); null for other keys.
std::unique_ptr<CKaGroup> KeyKaGroup(EVP_PKEY* key);

// The public value of such a key in wire form; empty when it has none.
PaceBytes KeyPublicValue(EVP_PKEY* key);
