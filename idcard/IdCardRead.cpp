// Chunked read of the identity record through the session's exchange.
#include "idcard/IdCardRead.h"

#include "reader/CardExchange.h"

#include <cstring>

namespace {

constexpr unsigned long IDCARD_COMMAND_SIZE = 5;
constexpr unsigned long IDCARD_STATUS_SIZE = 2;

std::uint32_t BlockLength(const unsigned char* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 8) | bytes[1];
}

// Total record length announced by the first chunk's three block lengths.
std::uint32_t AnnouncedTotal(const unsigned char* first)
{
    return IDCARD_HEADER_SIZE + BlockLength(first) + BlockLength(first + 2) +
           BlockLength(first + 4);
}

// One command at the given offset; *dataLength receives the data bytes of
// the response (the status bytes not counted).
int ReadChunk(CCardExchange& session, std::uint32_t offset, unsigned long* dataLength)
{
    unsigned char* command = session.m_sendBuf;
    command[0] = 0xFF;
    command[1] = 0xB1;
    command[2] = static_cast<unsigned char>(offset >> 8);
    command[3] = static_cast<unsigned char>(offset);
    command[4] = 0x00;
    unsigned long received = 0;
    int status = session.PassportExchange(command, IDCARD_COMMAND_SIZE, session.m_recvBuf, &received);
    *dataLength = received >= IDCARD_STATUS_SIZE ? received - IDCARD_STATUS_SIZE : 0;
    return status;
}

} // namespace

int RF_IDCard_ReadInfor(CCardExchange& session, unsigned char* record, std::uint32_t capacity,
                        std::uint32_t* total)
{
    *total = 0;
    std::uint32_t offset = 0;
    std::uint32_t expected = 0;
    do {
        unsigned long dataLength = 0;
        int status = ReadChunk(session, offset, &dataLength);
        if (status != IDCARD_OK)
            return status;
        const unsigned char* response = session.m_recvBuf;
        if (offset == 0) {
            if (dataLength < IDCARD_HEADER_SIZE)
                return IDCARD_ERR_RESPONSE;
            expected = AnnouncedTotal(response);
            *total = expected;
            if (expected > capacity || capacity - expected < IDCARD_STATUS_SIZE)
                return IDCARD_ERR_RESPONSE;
        }
        // The offset only advances with data; a chunk without any would
        // repeat the same command for ever.
        if (dataLength == 0)
            return IDCARD_ERR_RESPONSE;
        std::uint32_t useful = expected - offset;
        if (dataLength < useful)
            useful = static_cast<std::uint32_t>(dataLength);
        std::memcpy(record + offset, response, useful);
        // The status bytes follow the data; the next chunk overwrites them.
        std::memcpy(record + offset + useful, response + dataLength, IDCARD_STATUS_SIZE);
        offset += useful;
    } while (offset < expected);
    return IDCARD_OK;
}
