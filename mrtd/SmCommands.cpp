// SELECT and READ BINARY wrapped in secure messaging (3DES, retail MAC).
#include "mrtd/RFPassport.h"
#include "mrtd/SecureMessaging.h"

#include "crypto/Des.h"

#include <cstring>

namespace {

constexpr unsigned char kSelectHeader[] = {0x0C, 0xA4, 0x02, 0x0C};
constexpr unsigned MAC_LENGTH = 8;
// Room for the data objects of one protected command (DO'87', DO'97').
constexpr unsigned SM_MAX_OBJECTS = 64;

// Status carried in DO'99', or 0x9000 without one; 1 when it is malformed.
int EmbeddedStatus(const unsigned char* response, std::uint32_t length)
{
    const unsigned char* value = nullptr;
    std::uint32_t size = 0;
    if (SmFindDataObject(response, length, 0x99, &value, &size) != 0)
        return 0x9000;
    if (size != 2)
        return 1;
    return value[0] * 256 + value[1];
}

// MAC over ssc || header padded || data objects padded.
void CommandMac(const unsigned char* ssc, const unsigned char* header, const unsigned char* objects,
                unsigned objectsLength, const unsigned char* ksMac, unsigned char* mac)
{
    unsigned char input[SM_SSC_LENGTH + 8 + SM_MAX_OBJECTS + 8];
    std::memcpy(input, ssc, SM_SSC_LENGTH);
    std::memcpy(input + SM_SSC_LENGTH, header, 4);
    unsigned length = SmPad(input, SM_SSC_LENGTH + 4);
    std::memcpy(input + length, objects, objectsLength);
    length = SmPad(input, length + objectsLength);
    DesRetailMac(length, input, ksMac, mac);
}

// Decrypts DO'87' aside and copies its plain bytes out: padding never lands
// in the caller's buffer. 0 with *count set, or 1 when DO'87' is missing,
// not whole cipher blocks, or holds more than was asked for.
int TakeData(const unsigned char* response, std::uint32_t length, const unsigned char* ksEnc,
             unsigned wanted, unsigned char* destination, unsigned* count)
{
    const unsigned char* do87 = nullptr;
    std::uint32_t do87Length = 0;
    if (SmFindDataObject(response, length, 0x87, &do87, &do87Length) != 0)
        return 1;
    // Indicator byte, then whole cipher blocks.
    if (do87Length < 1 || (do87Length - 1) % 8 != 0)
        return 1;
    const std::uint32_t cipherLength = do87Length - 1;

    unsigned char plain[PASSPORT_RESPONSE_SIZE];
    std::memcpy(plain, do87 + 1, cipherLength);
    unsigned char chain[8] = {};
    TripleDesCbc(DES_DECRYPT, chain, ksEnc, cipherLength, plain);
    const unsigned plainLength = SmUnpad(plain, cipherLength);
    int result = 1;
    if (plainLength <= wanted) {
        std::memcpy(destination, plain, plainLength);
        *count = plainLength;
        result = 0;
    }
    explicit_bzero(plain, sizeof plain);
    return result;
}

} // namespace

int RFPassport::SmTransceive(const unsigned char* header, const unsigned char* objects,
                             unsigned objectsLength, unsigned char* response, unsigned long* length)
{
    // CLA INS P1 P2, Lc, the data objects, DO'8E' with the MAC, Le 00.
    if (objectsLength > SM_MAX_OBJECTS)
        return 1;
    SmIncrementSsc(m_ssc);
    unsigned char command[4 + 1 + SM_MAX_OBJECTS + 2 + MAC_LENGTH + 1];
    const unsigned dataLength = objectsLength + 2 + MAC_LENGTH;
    std::memcpy(command, header, 4);
    command[4] = static_cast<unsigned char>(dataLength);
    std::memcpy(command + 5, objects, objectsLength);
    command[5 + objectsLength] = 0x8E;
    command[6 + objectsLength] = MAC_LENGTH;
    CommandMac(m_ssc, header, objects, objectsLength, m_ksMac, command + 7 + objectsLength);
    command[5 + dataLength] = 0x00;

    const int status = PassportExchange(command, 6 + dataLength, response, length);
    if (status != 0x9000)
        return status;
    SmIncrementSsc(m_ssc);
    return SmVerifyResponse(m_ssc, m_ksMac, response, *length) == 0 ? 0x9000 : 1;
}

int RFPassport::RF_Passport_SmSelectEF(unsigned short fileId)
{
    // DO'87': indicator 01, then the padded identifier encrypted.
    unsigned char do87[11] = {0x87, 0x09, 0x01, static_cast<unsigned char>(fileId >> 8),
                              static_cast<unsigned char>(fileId & 0xFF)};
    SmPad(do87 + 3, 2);
    unsigned char chain[8] = {};
    TripleDesCbc(DES_ENCRYPT, chain, m_ksEnc, 8, do87 + 3);

    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    const int status = SmTransceive(kSelectHeader, do87, sizeof do87, response, &length);
    return status == 0x9000 ? EmbeddedStatus(response, length) : status;
}

int RFPassport::RF_Passport_SmReadBinary(unsigned offset, unsigned* count,
                                         unsigned char* destination)
{
    unsigned wanted = *count;
    *count = 0;
    if (wanted == 0 || wanted > 0xFF || offset > 0x7FFF)
        return 1;
    const unsigned char header[4] = {0x0C, 0xB0, static_cast<unsigned char>(offset >> 8),
                                     static_cast<unsigned char>(offset & 0xFF)};
    const unsigned char do97[3] = {0x97, 0x01, static_cast<unsigned char>(wanted)};

    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    const int status = SmTransceive(header, do97, sizeof do97, response, &length);
    if (status != 0x9000)
        return status;
    const int embedded = EmbeddedStatus(response, length);
    const int taken = TakeData(response, length, m_ksEnc, wanted, destination, count);
    return taken != 0 ? taken : embedded;
}
