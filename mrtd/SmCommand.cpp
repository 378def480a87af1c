// Any one command under secure messaging, for steps beyond SELECT and READ
// BINARY (INTERNAL AUTHENTICATE of active authentication).
#include "mrtd/RFPassport.h"
#include "mrtd/SecureMessaging.h"

#include "crypto/Des.h"

#include <cstring>

namespace {

constexpr unsigned SM_MAX_DATA = 32;

// DO'87' with the padded, encrypted data; returns its length.
unsigned BuildDo87(const unsigned char* data, unsigned length, const unsigned char* ksEnc, unsigned char* out)
{
    unsigned char padded[SM_MAX_DATA + 8];
    std::memcpy(padded, data, length);
    const unsigned paddedLength = SmPad(padded, length);
    unsigned char chain[8] = {};
    TripleDesCbc(DES_ENCRYPT, chain, ksEnc, paddedLength, padded);
    out[0] = 0x87;
    out[1] = static_cast<unsigned char>(paddedLength + 1);
    out[2] = 0x01;
    std::memcpy(out + 3, padded, paddedLength);
    return 3 + paddedLength;
}

// Decrypts DO'87' of a verified response into out; 0, or 1 when it is
// missing (and data was expected), malformed or larger than capacity.
int TakeResponseData(const unsigned char* response, std::uint32_t length, const unsigned char* ksEnc,
                     unsigned char* out, std::uint32_t* outLength, std::uint32_t capacity)
{
    const unsigned char* do87 = nullptr;
    std::uint32_t do87Length = 0;
    if (SmFindDataObject(response, length, 0x87, &do87, &do87Length) != 0)
        return 1;
    if (do87Length < 9 || (do87Length - 1) % 8 != 0 || do87Length - 1 > PASSPORT_RESPONSE_SIZE)
        return 1;
    unsigned char plain[PASSPORT_RESPONSE_SIZE];
    const std::uint32_t cipherLength = do87Length - 1;
    std::memcpy(plain, do87 + 1, cipherLength);
    unsigned char chain[8] = {};
    TripleDesCbc(DES_DECRYPT, chain, ksEnc, cipherLength, plain);
    const unsigned plainLength = SmUnpad(plain, cipherLength);
    int result = 1;
    if (plainLength <= capacity) {
        std::memcpy(out, plain, plainLength);
        *outLength = plainLength;
        result = 0;
    }
    explicit_bzero(plain, sizeof plain);
    return result;
}

} // namespace

int RFPassport::RF_Passport_SmCommand(const unsigned char header[4], const unsigned char* data, unsigned dataLength,
                                      unsigned le, unsigned char* out, std::uint32_t* outLength,
                                      std::uint32_t capacity)
{
    *outLength = 0;
    if (dataLength > SM_MAX_DATA || (dataLength > 0 && data == nullptr) || le > 256)
        return 1;
    const unsigned char protectedHeader[4] = {static_cast<unsigned char>(header[0] | 0x0C), header[1], header[2],
                                              header[3]};
    unsigned char objects[3 + SM_MAX_DATA + 8 + 3];
    unsigned objectsLength = dataLength > 0 ? BuildDo87(data, dataLength, m_ksEnc, objects) : 0;
    objects[objectsLength++] = 0x97;
    objects[objectsLength++] = 0x01;
    objects[objectsLength++] = static_cast<unsigned char>(le & 0xFF);

    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    int status = SmTransceive(protectedHeader, objects, objectsLength, response, &length);
    if (status != 0x9000)
        return status;
    const unsigned char* do99 = nullptr;
    std::uint32_t do99Length = 0;
    if (SmFindDataObject(response, static_cast<std::uint32_t>(length), 0x99, &do99, &do99Length) == 0) {
        if (do99Length != 2)
            return 1;
        status = do99[0] * 256 + do99[1];
    }
    if (status != 0x9000)
        return status;
    return TakeResponseData(response, static_cast<std::uint32_t>(length), m_ksEnc, out, outLength, capacity) == 0
               ? 0x9000
               : 1;
}
