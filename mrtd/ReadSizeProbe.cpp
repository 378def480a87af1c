// The read size of auto: EF.ATR/INFO (under the master file, read in plain
// before the access step) says whether the chip takes extended lengths in
// its extended length information DO'7F66'; the reader says what it carries
// (SCARD_ATTR_MAXINPUT), or an extended READ BINARY of that same file
// shows it.
#include "mrtd/RFPassport.h"

#include "mrtd/Der.h"

#include <PCSC/reader.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned short FID_ATR_INFO = 0x2F01;
// What pcsc-lite carries when the reader does not say: Ne 65536 and the
// status word.
constexpr unsigned PCSC_EXTENDED_RESPONSE = 65536 + 2;

struct Tlv {
    unsigned tag = 0;
    unsigned valueAt = 0;
    unsigned length = 0;
};

// The BER-TLV at *pos (tags of up to three bytes, lengths of up to three);
// padding bytes 00 and FF between objects are skipped. False at the end or
// when the object does not fit.
bool NextTlv(const unsigned char* data, unsigned size, unsigned* pos, Tlv* tlv)
{
    while (*pos < size && (data[*pos] == 0x00 || data[*pos] == 0xFF))
        ++*pos;
    std::uint32_t at = *pos;
    if (at >= size)
        return false;
    tlv->tag = data[at++];
    if ((tlv->tag & 0x1F) == 0x1F) {
        for (int more = 0; at < size && more < 2; ++more) {
            tlv->tag = tlv->tag << 8 | data[at];
            if ((data[at++] & 0x80) == 0)
                break;
        }
    }
    std::uint32_t length = 0;
    if (!DerReadLength(data, size, &at, &length) || length > size - at)
        return false;
    tlv->valueAt = at;
    tlv->length = length;
    *pos = at + length;
    return true;
}

// DO'7F66': the longest command and the longest response the chip takes,
// each a DO'02' of up to four bytes. False when the file has none.
bool ExtendedLengthInfo(const unsigned char* file, unsigned size, unsigned* command, unsigned* response)
{
    Tlv tlv;
    for (unsigned pos = 0; NextTlv(file, size, &pos, &tlv);) {
        if (tlv.tag != 0x7F66)
            continue;
        unsigned values[2] = {};
        unsigned found = 0;
        Tlv inner;
        for (unsigned at = tlv.valueAt; found < 2 && NextTlv(file, tlv.valueAt + tlv.length, &at, &inner);) {
            if (inner.tag != 0x02 || inner.length == 0 || inner.length > 4)
                return false;
            for (unsigned i = 0; i < inner.length; ++i)
                values[found] = values[found] << 8 | file[inner.valueAt + i];
            ++found;
        }
        if (found < 2)
            return false;
        *command = values[0];
        *response = values[1];
        return true;
    }
    return false;
}

} // namespace

void RFPassport::ProbeReadSize()
{
    m_readSize.BeginSession();
    const ReadSizeSetting& setting = m_readSize.Setting();
    char note[160];
    if (setting.mode == ReadSizeMode::Fixed) {
        std::snprintf(note, sizeof note, "read size %u", m_readSize.Chunk());
        NotifyNote(note);
    }
    if (setting.mode != ReadSizeMode::Auto)
        return;

    // The whole file in one short read: the chip answers what it has
    // (9000, or 6282 at its end), or the length it would take (6Cxx).
    unsigned char file[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    unsigned size = 0;
    int status = RF_Passport_SelectEF(FID_ATR_INFO);
    if (status == 0x9000) {
        unsigned char read[] = {0x00, 0xB0, 0x00, 0x00, 0x00};
        status = PassportExchange(read, sizeof read, file, &length);
        if ((status & 0xFF00) == 0x6C00) {
            read[4] = static_cast<unsigned char>(status & 0xFF);
            status = PassportExchange(read, sizeof read, file, &length);
        }
        if (status == 0x9000 || status == 0x6282)
            size = static_cast<unsigned>(length - 2);
    }
    unsigned chipCommand = 0;
    unsigned chipResponse = 0;
    if (size == 0 || !ExtendedLengthInfo(file, size, &chipCommand, &chipResponse) ||
        chipResponse <= EF_READ_CHUNK + READ_SIZE_SM_OVERHEAD) {
        std::snprintf(note, sizeof note, "read size %u (%s)", m_readSize.Chunk(),
                      size == 0 ? "no EF.ATR/INFO" : "EF.ATR/INFO offers no extended lengths");
        NotifyNote(note);
        return;
    }

    // The reader's own figure, else an extended READ BINARY of the same
    // file: the same bytes back show that the reader carries the long form.
    unsigned readerResponse = 0;
    DWORD attribute = 0;
    DWORD attributeLength = sizeof attribute;
    if (m_phCard != nullptr &&
        SCardGetAttrib(*m_phCard, SCARD_ATTR_MAXINPUT, reinterpret_cast<unsigned char*>(&attribute),
                       &attributeLength) == SCARD_S_SUCCESS &&
        attributeLength == sizeof attribute) {
        readerResponse = static_cast<unsigned>(attribute);
    } else {
        const unsigned char extendedRead[] = {0x00, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00};
        unsigned char again[PASSPORT_RESPONSE_SIZE];
        unsigned long againLength = 0;
        status = PassportExchange(extendedRead, sizeof extendedRead, again, &againLength);
        if ((status == 0x9000 || status == 0x6282) && againLength >= size + 2 &&
            std::memcmp(again, file, size) == 0)
            readerResponse = PCSC_EXTENDED_RESPONSE;
    }
    m_readSize.SetLimits(chipResponse, readerResponse);
    if (readerResponse == 0)
        std::snprintf(note, sizeof note, "read size %u (EF.ATR/INFO: responses up to %u; reader: short APDUs only)",
                      m_readSize.Chunk(), chipResponse);
    else
        std::snprintf(note, sizeof note, "read size %u (EF.ATR/INFO: responses up to %u; reader: up to %u)",
                      m_readSize.Chunk(), chipResponse, readerResponse);
    NotifyNote(note);
}
