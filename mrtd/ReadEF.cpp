// Reading a whole elementary file: select, header read, then chunks.
#include "mrtd/RFPassport.h"

#include "mrtd/Der.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned HEADER_READ = 4;
// The longest header: tag, 83 and a three-byte length.
constexpr unsigned LONGEST_HEADER = 1 + DER_LENGTH_MAX_SIZE;

// Header of the file from its first bytes: 0 with header and total length,
// 1 when fewer bytes came back than the header needs or the length is of
// no form a card data reader takes (mrtd/Der.h).
int ParseFileHeader(const unsigned char* data, unsigned obtained, std::uint32_t* headerLength,
                    std::uint32_t* total)
{
    std::uint32_t position = 1;
    std::uint32_t valueLength = 0;
    if (obtained < 2 || !DerReadLength(data, obtained, &position, &valueLength))
        return 1;
    *headerLength = position;
    *total = *headerLength + valueLength;
    return 0;
}

} // namespace

int RFPassport::RF_Passport_ReadEF(unsigned short fileId, unsigned char* buffer,
                                   std::uint32_t* length, std::uint32_t capacity)
{
    return ReadWholeFile(m_bSecure == 1, fileId, buffer, capacity, nullptr, length);
}

int RFPassport::RF_Passport_ReadEF(unsigned short fileId, std::vector<unsigned char>* buffer,
                                   std::uint32_t* length)
{
    return ReadWholeFile(m_bSecure == 1, fileId, buffer->data(),
                         static_cast<std::uint32_t>(buffer->size()), buffer, length);
}

int RFPassport::ReadWholeFile(bool secure, unsigned short fileId, unsigned char* buffer,
                              std::uint32_t capacity, std::vector<unsigned char>* growable,
                              std::uint32_t* length)
{
    *length = 0;
    if (buffer == nullptr || capacity < HEADER_READ)
        return 1;
    int status = secure ? RF_Passport_SmSelectEF(fileId) : RF_Passport_SelectEF(fileId);
    if (status != 0x9000)
        return status;

    unsigned obtained = HEADER_READ;
    status = ReadChunk(secure, 0, &obtained, buffer);
    // A three-byte length needs one byte more than the first read brings.
    if (status == 0x9000 && obtained == HEADER_READ && buffer[1] == 0x83 &&
        capacity >= LONGEST_HEADER) {
        unsigned more = 1;
        status = ReadChunk(secure, HEADER_READ, &more, buffer + HEADER_READ);
        obtained += more;
    }
    if (status != 0x9000)
        return status;
    std::uint32_t position = 0;
    std::uint32_t total = 0;
    if (ParseFileHeader(buffer, obtained, &position, &total) != 0)
        return 1;
    // A file larger than the buffer is refused before any of it could land
    // past the end, unless the buffer may grow (up to a fixed limit).
    if (total > capacity && growable != nullptr && total <= PASSPORT_MAX_FILE) {
        growable->resize(total);
        buffer = growable->data();
        capacity = total;
    }
    if (total > capacity)
        return 1;
    *length = total;
    NotifyFileProgress(obtained < total ? obtained : total, total);
    // The first read may already hold the whole file; otherwise the rest
    // is read from the end of the header on.
    if (obtained >= total)
        return 0;

    while (position < total) {
        const unsigned chunk = secure ? m_readSize.Chunk() : EF_READ_CHUNK;
        unsigned count = (position + chunk < total) ? chunk : total - position;
        status = secure ? ReadSizedChunk(position, &count, buffer + position)
                        : ReadChunk(false, position, &count, buffer + position);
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
    // Offsets beyond 0x7FFF need READ BINARY with the odd INS, which is
    // offered under secure messaging; plain reads refuse them (status 1).
    if (secure && offset > 0x7FFF)
        return RF_Passport_SmReadBinaryOdd(offset, count, destination);
    if (secure)
        return RF_Passport_SmReadBinary(offset, count, destination);
    return RF_Passport_ReadBinary(offset, *count, destination);
}

int RFPassport::ReadSizedChunk(unsigned offset, unsigned* count, unsigned char* destination)
{
    const unsigned asked = *count;
    const int status = ReadChunk(true, offset, count, destination);
    // A chip that takes no extended READ BINARY after all says so with a
    // wrong length (6700) or the length it would take (6Cxx).
    const bool refused = status == 0x6700 || (status & 0xFF00) == 0x6C00;
    if (asked <= EF_READ_CHUNK || !refused || m_bSmAborted)
        return status;
    m_readSize.FallBack();
    char note[120];
    std::snprintf(note, sizeof note, "read size %u from here on: the chip refused %u (%04X)", EF_READ_CHUNK,
                  asked, static_cast<unsigned>(status));
    NotifyNote(note);
    *count = EF_READ_CHUNK;
    return ReadChunk(true, offset, count, destination);
}
