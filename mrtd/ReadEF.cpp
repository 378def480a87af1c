// Reading a whole elementary file: select, 4-byte header read, then chunks.
#include "mrtd/RFPassport.h"

#include <cstring>

namespace {

constexpr unsigned HEADER_READ = 4;

// Header of the file from its first bytes: 0 with header and total length,
// or 1 when fewer bytes came back than the header needs.
int ParseFileHeader(const unsigned char* data, unsigned obtained, std::uint32_t* headerLength,
                    std::uint32_t* total)
{
    if (obtained < 2)
        return 1;
    std::uint32_t valueLength = 0;
    if (data[1] == 0x81) {
        if (obtained < 3)
            return 1;
        *headerLength = 3;
        valueLength = data[2];
    } else if (data[1] == 0x82) {
        if (obtained < 4)
            return 1;
        *headerLength = 4;
        valueLength = data[2] * 256u + data[3];
    } else {
        *headerLength = 2;
        valueLength = data[1];
    }
    *total = *headerLength + valueLength;
    return 0;
}

} // namespace

int RFPassport::RF_Passport_ReadEF(unsigned short fileId, unsigned char* buffer,
                                   std::uint32_t* length, std::uint32_t capacity)
{
    *length = 0;
    if (buffer == nullptr || capacity < HEADER_READ)
        return 1;
    const bool secure = m_bSecure == 1;
    int status = secure ? RF_Passport_SmSelectEF(fileId) : RF_Passport_SelectEF(fileId);
    if (status != 0x9000)
        return status;

    unsigned obtained = HEADER_READ;
    status = ReadChunk(secure, 0, &obtained, buffer);
    if (status != 0x9000)
        return status;
    std::uint32_t position = 0;
    std::uint32_t total = 0;
    if (ParseFileHeader(buffer, obtained, &position, &total) != 0)
        return 1;
    // A file larger than the caller's buffer is refused before any of it
    // could land past the end; no length escapes that exceeds the buffer.
    if (total > capacity)
        return 1;
    *length = total;
    NotifyFileProgress(obtained < total ? obtained : total, total);
    // The first read may already hold the whole file; otherwise the rest
    // is read from the end of the header on.
    if (obtained >= total)
        return 0;

    while (position < total) {
        unsigned count = (position + EF_READ_CHUNK < total) ? EF_READ_CHUNK : total - position;
        // Offsets beyond 0x7FFF are refused by the chunk read itself (status 1).
        status = ReadChunk(secure, position, &count, buffer + position);
        // A read that brings nothing would repeat for ever: malformed.
        if (status == 0x9000 && count == 0)
            status = 1;
        if (status != 0x9000) {
            std::memset(buffer + position, 0, total - position);
            return status;
        }
        position += count;
        NotifyFileProgress(position, total);
    }
    return 0;
}

int RFPassport::ReadChunk(bool secure, unsigned offset, unsigned* count, unsigned char* destination)
{
    if (secure)
        return RF_Passport_SmReadBinary(offset, count, destination);
    return RF_Passport_ReadBinary(offset, *count, destination);
}
