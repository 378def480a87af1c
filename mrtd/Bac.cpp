// Key string and key derivation of Basic Access Control.
#include "mrtd/Bac.h"

#include "crypto/Sha1.h"

#include <bit>
#include <cstring>

namespace {

// Assembles the MRZ key string from one of three text layouts and turns a 16-byte seed into a pair
// of 3DES keys. The line layouts are tables of start and count pairs that Gather copies out in
// order, so both line forms end as the same 24-character sequence. The two halves do not call each
// other: the caller hashes the key string into a seed before it calls BacDeriveKeys.
struct KeyPiece {
    unsigned start;
    unsigned count;
};

// Document number + check digit, birth date + check, expiry date + check.
constexpr KeyPiece kTd3Line[] = {{0, 10}, {13, 7}, {21, 7}};
// 30-character line: the birth date stands after the expiry date.
constexpr KeyPiece kThirtyLine[] = {{2, 10}, {21, 7}, {13, 7}};

// The counts must add up to BAC_KEY_STRING_LENGTH (10 + 7 + 7 = 24), which is all the room out has
// before the terminator.
void Gather(const char* text, const KeyPiece (&pieces)[3], char* out)
{
    for (const KeyPiece& piece : pieces) {
        std::memcpy(out, text + piece.start, piece.count);
        out += piece.count;
    }
}

} // namespace

int BacBuildKeyString(const char* text, char keyString[BAC_KEY_STRING_LENGTH + 1])
{
    if (text == nullptr)
        return 1;
    std::size_t length = std::strlen(text);
    if (length == 44)
        Gather(text, kTd3Line, keyString);
    else if (length == 30)
        Gather(text, kThirtyLine, keyString);
    else if (length == BAC_KEY_STRING_LENGTH)
        std::memcpy(keyString, text, BAC_KEY_STRING_LENGTH);
    else
        return 1;
    keyString[BAC_KEY_STRING_LENGTH] = '\0';
    return 0;
}

void DesAdjustParity(const unsigned char source[16], unsigned char destination[16])
{
    for (int i = 0; i < 16; ++i) {
        unsigned char b = source[i];
        // 0x03 has two bits set and becomes 0x02; 0x02 has one and stays. DES does not use this
        // bit as key material.
        destination[i] = (std::popcount(static_cast<unsigned>(b)) % 2 == 0) ? b ^ 0x01 : b;
    }
}

void BacDeriveKeys(const unsigned char seed[16], unsigned char kEnc[16], unsigned char kMac[16])
{
    unsigned char d[20];
    unsigned char digest[20];
    std::memcpy(d, seed, 16);
    d[16] = 0;
    d[17] = 0;
    d[18] = 0;

    // The counter is four bytes, high byte first, so only its last byte differs between the two
    // keys.
    d[19] = 1;
    Sha1Digest(d, digest, sizeof d);
    DesAdjustParity(digest, kEnc);

    d[19] = 2;
    Sha1Digest(d, digest, sizeof d);
    DesAdjustParity(digest, kMac);

    explicit_bzero(d, sizeof d);
    explicit_bzero(digest, sizeof digest);
}
