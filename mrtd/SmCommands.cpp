// Protected commands: any command through the session's secure messaging,
// and the SELECT and READ BINARY built on it.
#include "mrtd/RFPassport.h"
#include "mrtd/SecureMessaging.h"

#include <cstring>
#include <vector>

int RFPassport::SmTransceive(const unsigned char header[4], const unsigned char* data,
                             unsigned dataLength, unsigned le, unsigned char* plain,
                             unsigned capacity, SmResponse* out, bool extended, bool longResponse)
{
    // A response that did not verify ended the session: nothing protected
    // goes out on it again, until an authentication starts a new one.
    if (m_bSmAborted)
        return 1;
    // The access steps send long commands and an extended read asks for a
    // long answer; both must stay in step with a chip that protects its
    // refusals: such a response (a status word other than 9000, with data
    // objects) is verified like any other, so the counter moves for it as
    // it did on the chip.
    const bool protectedRefusals = extended || longResponse;
    unsigned char command[SM_EXTENDED_COMMAND_SIZE];
    unsigned commandLength = 0;
    int wrapped = 0;
    if (longResponse)
        wrapped = m_sm->WrapLongResponse(header, data, dataLength, le, command, &commandLength);
    else if (extended)
        wrapped = m_sm->WrapExtended(header, data, dataLength, le, command, &commandLength);
    else
        wrapped = m_sm->Wrap(header, data, dataLength, le, command, &commandLength);
    if (wrapped != 0)
        return 1;
    // A long answer needs room for the data, its data objects and the status word.
    unsigned char shortResponse[PASSPORT_RESPONSE_SIZE];
    unsigned char* response = shortResponse;
    unsigned long room = sizeof shortResponse;
    if (longResponse) {
        m_longResponse.resize(le + READ_SIZE_SM_OVERHEAD + 2);
        response = m_longResponse.data();
        room = m_longResponse.size();
    }
    unsigned long length = 0;
    const int status = PassportExchange(command, commandLength, response, &length, room);
    const bool refusalWithObjects = protectedRefusals && status >= 0x6000 && status <= 0x6FFF && length > 2;
    if (status != 0x9000 && !refusalWithObjects)
        return status;
    if (m_sm->Unwrap(response, static_cast<std::uint32_t>(length), plain, capacity, out) != 0) {
        m_bSmAborted = true;
        return 1;
    }
    return 0x9000;
}

int RFPassport::RF_Passport_SmTransmit(const unsigned char header[4], const unsigned char* data,
                                       unsigned dataLength, unsigned le, unsigned char* response,
                                       unsigned capacity, unsigned* responseLength)
{
    *responseLength = 0;
    SmResponse out;
    const int status = SmTransceive(header, data, dataLength, le, response, capacity, &out);
    if (status != 0x9000)
        return status;
    *responseLength = out.length;
    return out.status;
}

int RFPassport::RF_Passport_SmTransmitLong(const unsigned char header[4], const unsigned char* data,
                                           unsigned dataLength, unsigned le, unsigned char* response,
                                           unsigned capacity, unsigned* responseLength)
{
    *responseLength = 0;
    SmResponse out;
    const int status = SmTransceive(header, data, dataLength, le, response, capacity, &out, true);
    if (status != 0x9000)
        return status;
    *responseLength = out.length;
    return out.status;
}

int RFPassport::RF_Passport_SmSelectEF(unsigned short fileId)
{
    const unsigned char header[4] = {0x00, 0xA4, 0x02, 0x0C};
    const unsigned char id[2] = {static_cast<unsigned char>(fileId >> 8),
                                 static_cast<unsigned char>(fileId & 0xFF)};
    unsigned char plain[PASSPORT_RESPONSE_SIZE];
    SmResponse out;
    const int status = SmTransceive(header, id, sizeof id, 0, plain, sizeof plain, &out);
    return status == 0x9000 ? out.status : status;
}

// The plain response of a read: today's chunks on the stack, an extended
// one (more than SM_MAX_DATA wanted) in a buffer of longSize bytes.
class RFPassport::ReadPlain {
public:
    ReadPlain(unsigned wanted, unsigned longSize) : m_long(wanted > SM_MAX_DATA ? longSize : 0) {}
    bool Long() const { return !m_long.empty(); }
    unsigned char* Data() { return Long() ? m_long.data() : m_short; }
    unsigned Capacity() const { return Long() ? static_cast<unsigned>(m_long.size()) : sizeof m_short; }
    void Wipe() { explicit_bzero(Data(), Capacity()); }

private:
    unsigned char m_short[PASSPORT_RESPONSE_SIZE];
    std::vector<unsigned char> m_long;
};

int RFPassport::SmReadChunk(const unsigned char header[4], const unsigned char* data, unsigned dataLength,
                            unsigned le, ReadPlain* plain, SmResponse* out)
{
    const int status = SmTransceive(header, data, dataLength, le, plain->Data(), plain->Capacity(), out, false,
                                    plain->Long());
    if (status != 0x9000)
        return status;
    // An extended read the chip refused inside secure messaging: its status.
    if (plain->Long() && !out->hasData && out->status != 0x9000)
        return out->status;
    return 0x9000;
}

int RFPassport::RF_Passport_SmReadBinary(unsigned offset, unsigned* count,
                                         unsigned char* destination)
{
    unsigned wanted = *count;
    *count = 0;
    if (wanted == 0 || wanted > READ_SIZE_MAX || offset > 0x7FFF)
        return 1;
    const unsigned char header[4] = {0x00, 0xB0, static_cast<unsigned char>(offset >> 8),
                                     static_cast<unsigned char>(offset & 0xFF)};
    ReadPlain plain(wanted, wanted + READ_SIZE_SM_OVERHEAD);
    SmResponse out;
    const int status = SmReadChunk(header, nullptr, 0, wanted, &plain, &out);
    if (status != 0x9000)
        return status;
    // No data object, or more bytes than asked for: the chunk is malformed
    // and nothing lands in the caller's buffer.
    if (!out.hasData || out.length > wanted)
        return 1;
    std::memcpy(destination, plain.Data(), out.length);
    *count = out.length;
    plain.Wipe();
    return out.status;
}

int RFPassport::RF_Passport_SmReadBinaryOdd(unsigned offset, unsigned* count,
                                            unsigned char* destination)
{
    unsigned wanted = *count;
    *count = 0;
    if (wanted == 0 || wanted > READ_SIZE_MAX || offset > 0xFFFFFF)
        return 1;
    // The offset in DO'54' (two or three bytes), the data back in DO'53',
    // whose header Le must leave room for.
    const unsigned char header[4] = {0x00, 0xB1, 0x00, 0x00};
    unsigned char do54[5] = {0x54, 0x02, static_cast<unsigned char>(offset >> 8),
                             static_cast<unsigned char>(offset & 0xFF)};
    unsigned do54Length = 4;
    if (offset > 0xFFFF) {
        do54[1] = 0x03;
        do54[2] = static_cast<unsigned char>(offset >> 16);
        do54[3] = static_cast<unsigned char>(offset >> 8);
        do54[4] = static_cast<unsigned char>(offset & 0xFF);
        do54Length = 5;
    }
    const unsigned le = wanted + (wanted < 0x80 ? 2 : wanted < 0x100 ? 3 : 4);
    ReadPlain plain(wanted, le + READ_SIZE_SM_OVERHEAD);
    SmResponse out;
    const int status = SmReadChunk(header, do54, do54Length, le, &plain, &out);
    if (status != 0x9000)
        return status;
    const unsigned char* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t at = 0;
    if (!out.hasData || SmFindDataObject(plain.Data(), out.length, 0x53, &data, &size, &at) != 0 ||
        at != 0 || size > wanted)
        return 1;
    std::memcpy(destination, data, size);
    *count = size;
    plain.Wipe();
    return out.status;
}
