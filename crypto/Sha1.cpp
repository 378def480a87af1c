// SHA-1 (FIPS 180-4): byte count, block buffer and the 80-step compression.
#include "crypto/Sha1.h"

#include <cstring>

#include "crypto/Sha1Compress.h"

// Hashes a message fed in pieces of any size. Sha1Init must run first; Sha1Update then compresses
// each full 64-byte block and keeps the remainder in the context, and Sha1Final pads by calling
// Sha1Update before writing the state out, high byte first.
void Sha1Init(Sha1Context* context)
{
    context->countLow = 0;
    context->countHigh = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->state[4] = 0xC3D2E1F0;
}

int Sha1Update(Sha1Context* context, const unsigned char* data, std::uint32_t length)
{
    if (length == 0)
        return 1;
    if (!data || !context)
        return 0;
    const std::uint32_t used = context->countLow % 64;
    context->countLow += length;
    // A sum below length means the 32-bit add wrapped: 0xFFFFFFFF + 2 gives 1, so one carries into
    // the high word.
    if (context->countLow < length)
        ++context->countHigh;

    if (used > 0) {
        const std::uint32_t room = 64 - used;
        if (length < room) {
            std::memcpy(context->block + used, data, length);
            return 1;
        }
        std::memcpy(context->block + used, data, room);
        Sha1CompressBlocks(context->state, context->block, 1);
        data += room;
        length -= room;
    }
    const std::uint32_t whole = length / 64;
    if (whole > 0)
        Sha1CompressBlocks(context->state, data, whole);
    // No buffered bytes are pending here, so the 0 to 63 left over start at the front.
    std::memcpy(context->block, data + whole * 64, length % 64);
    return 1;
}

int Sha1Final(Sha1Context* context, unsigned char* result)
{
    if (!context || !result)
        return 0;
    const std::uint32_t used = context->countLow % 64;
    // Leaves 8 bytes of the last block for the length: 55 used takes 1 byte of padding, 56 takes
    // 64, all of kPad.
    const std::uint32_t padding = used < 56 ? 56 - used : 120 - used;
    // Taken before padding, because Sha1Update counts those bytes too.
    const std::uint64_t bits =
        ((std::uint64_t{context->countHigh} << 32) | context->countLow) << 3;

    static const unsigned char kPad[64] = {0x80};
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    Sha1Update(context, kPad, padding);
    Sha1Update(context, tail, 8);

    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 4; ++k)
            result[4 * i + k] = static_cast<unsigned char>(context->state[i] >> (24 - 8 * k));
    }
    return 1;
}

int Sha1Digest(const unsigned char* data, unsigned char* result, std::uint32_t length)
{
    Sha1Context context;
    Sha1Init(&context);
    Sha1Update(&context, data, length);
    Sha1Final(&context, result);
    return 0;
}
