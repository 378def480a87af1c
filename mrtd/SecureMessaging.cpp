// Counter, data-object walk, padding and response MAC of secure messaging.
#include "mrtd/SecureMessaging.h"

#include "mrtd/RFPassport.h"

#include "crypto/Des.h"

#include <cstring>

void SmIncrementSsc(unsigned char ssc[SM_SSC_LENGTH])
{
    for (int i = SM_SSC_LENGTH - 1; i >= 0; --i) {
        if (ssc[i] != 0xFF) {
            ++ssc[i];
            return;
        }
        ssc[i] = 0x00;
    }
}

namespace {

// Header at pos: tag, then the length in one of three forms. 0 and the
// header size and value length, or 1 when the header itself is cut off.
int ReadHeader(const unsigned char* data, std::uint32_t length, std::uint32_t pos,
               std::uint32_t* headerLength, std::uint32_t* valueLength)
{
    if (length - pos < 2)
        return 1;
    unsigned char first = data[pos + 1];
    if (first == 0x81) {
        if (length - pos < 3)
            return 1;
        *headerLength = 3;
        *valueLength = data[pos + 2];
    } else if (first == 0x82) {
        if (length - pos < 4)
            return 1;
        *headerLength = 4;
        *valueLength = data[pos + 2] * 256u + data[pos + 3];
    } else {
        *headerLength = 2;
        *valueLength = first;
    }
    return 0;
}

} // namespace

int SmFindDataObject(const unsigned char* response, std::uint32_t responseLength, unsigned char tag,
                     const unsigned char** value, std::uint32_t* valueLength, std::uint32_t* offset)
{
    std::uint32_t pos = 0;
    while (pos < responseLength) {
        std::uint32_t header = 0;
        std::uint32_t size = 0;
        if (ReadHeader(response, responseLength, pos, &header, &size) != 0)
            return 1;
        if (size > responseLength - pos - header)
            return 1;
        if (response[pos] == tag) {
            *value = response + pos + header;
            *valueLength = size;
            if (offset != nullptr)
                *offset = pos;
            return 0;
        }
        pos += header + size;
    }
    return 1;
}

unsigned SmPad(unsigned char* data, unsigned length)
{
    data[length++] = 0x80;
    while (length % 8 != 0)
        data[length++] = 0x00;
    return length;
}

unsigned SmUnpad(const unsigned char* data, unsigned length)
{
    while (length > 0 && data[length - 1] == 0x00)
        --length;
    if (length > 0 && data[length - 1] == 0x80)
        --length;
    return length;
}

int SmVerifyResponse(const unsigned char ssc[SM_SSC_LENGTH], const unsigned char ksMac[16],
                     const unsigned char* response, std::uint32_t responseLength)
{
    const unsigned char* mac = nullptr;
    std::uint32_t macLength = 0;
    std::uint32_t macOffset = 0;
    if (SmFindDataObject(response, responseLength, 0x8E, &mac, &macLength, &macOffset) != 0 ||
        macLength != 8)
        return 1;
    if (macOffset > PASSPORT_RESPONSE_SIZE)
        return 1;

    unsigned char input[SM_SSC_LENGTH + PASSPORT_RESPONSE_SIZE + 8];
    std::memcpy(input, ssc, SM_SSC_LENGTH);
    std::memcpy(input + SM_SSC_LENGTH, response, macOffset);
    unsigned padded = SmPad(input, SM_SSC_LENGTH + macOffset);
    unsigned char expected[8];
    DesRetailMac(padded, input, ksMac, expected);
    return std::memcmp(expected, mac, 8) == 0 ? 0 : 1;
}
