// SELECT and READ BINARY without secure messaging.
#include "mrtd/RFPassport.h"

#include <cstring>

int RFPassport::RF_Passport_SelectEF(unsigned short fileId)
{
    const unsigned char command[] = {0x00, 0xA4, 0x02, 0x0C, 0x02,
                                     static_cast<unsigned char>(fileId >> 8),
                                     static_cast<unsigned char>(fileId & 0xFF)};
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    return PassportExchange(command, sizeof command, response, &length);
}

int RFPassport::RF_Passport_ReadBinary(unsigned offset, unsigned count, unsigned char* destination)
{
    // Le is one byte and the offset must leave the top bit of P1 clear.
    if (count == 0 || count > 0xFF || offset > 0x7FFF)
        return 1;
    const unsigned char command[] = {0x00, 0xB0, static_cast<unsigned char>(offset >> 8),
                                     static_cast<unsigned char>(offset & 0xFF),
                                     static_cast<unsigned char>(count)};
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    int status = PassportExchange(command, sizeof command, response, &length);
    if (status != 0x9000)
        return status;
    // Exactly the bytes asked for: fewer would leave stale bytes in the
    // file, more cannot be placed.
    if (length - 2 != count)
        return 1;
    std::memcpy(destination, response, count);
    return status;
}
