/*
 * Plays the PC/SC library on one process-wide card, g_card. The harness installs an ATR and an
 * answer function first; SCardStatus then copies out the ATR, and SCardTransmit hands its command
 * to the function and copies the response back. With ServeResponses the answers come from
 * CFuzzRecords, whose position moves on with each transmit, so the order of commands decides which
 * record answers which.
 */
#include "tests/fuzz/FuzzReader.h"

#include <PCSC/reader.h>

#include <algorithm>
#include <cstring>

namespace {

FuzzCard g_card;
constexpr char kReaderNames[] = "Fuzz Reader 00\0";   // with the final empty name
constexpr DWORD kMaxAtr = MAX_ATR_SIZE;

LONG CopyOut(const Bytes& bytes, LPBYTE out, LPDWORD length)
{
    if (length == nullptr)
        return SCARD_E_INVALID_PARAMETER;
    if (bytes.size() > *length)
        return SCARD_E_INSUFFICIENT_BUFFER;
    // data() of an empty vector may be null, which memcpy must not get even for zero bytes.
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    *length = static_cast<DWORD>(bytes.size());
    return SCARD_S_SUCCESS;
}

} // namespace

bool CFuzzRecords::Next(Bytes* record, bool* flag)
{
    // m_next never passes m_size, so the subtraction cannot wrap; a single byte left over counts
    // as the end, and *record stays untouched.
    if (m_size - m_next < 2)
        return false;
    const unsigned header = static_cast<unsigned>(m_data[m_next]) << 8 | m_data[m_next + 1];
    m_next += 2;
    // Input 80 03 AA BB: header 0x8003, so the flag is set and the length is min(3, 2) = 2.
    const std::size_t length = std::min<std::size_t>(header & 0x7FFF, m_size - m_next);
    record->assign(m_data + m_next, m_data + m_next + length);
    m_next += length;
    if (flag != nullptr)
        *flag = (header & 0x8000) != 0;
    return true;
}

FuzzCard& TheFuzzCard()
{
    return g_card;
}

void ServeResponses(const Bytes& atr, CFuzzRecords* records)
{
    g_card = FuzzCard{};
    g_card.atr = atr;
    // Holds only the pointer, so the records must outlive the card; once they run out, transmits
    // report a removed card.
    g_card.answer = [records](const Bytes&, Bytes* response) { return records->Next(response); };
}

void ServeRecordsRaw(CFuzzRecords* records)
{
    Bytes atr;
    records->Next(&atr);
    ServeResponses(atr, records);
}

void AppendRecord(Bytes* out, const Bytes& record, bool flag)
{
    // Cut to 15 bits, or the length's top bit would read back as the flag.
    const std::size_t length = std::min<std::size_t>(record.size(), 0x7FFF);
    out->push_back(static_cast<std::uint8_t>((length >> 8) | (flag ? 0x80 : 0)));
    out->push_back(static_cast<std::uint8_t>(length));
    out->insert(out->end(), record.begin(), record.begin() + static_cast<long>(length));
}

extern "C" {

LONG SCardEstablishContext(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT context)
{
    *context = 1;
    return SCARD_S_SUCCESS;
}

LONG SCardReleaseContext(SCARDCONTEXT)
{
    return SCARD_S_SUCCESS;
}

LONG SCardListReaders(SCARDCONTEXT, LPCSTR, LPSTR names, LPDWORD length)
{
    const DWORD needed = sizeof kReaderNames;
    if (names == nullptr) {
        *length = needed;
        return SCARD_S_SUCCESS;
    }
    if (*length < needed)
        return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(names, kReaderNames, needed);
    *length = needed;
    return SCARD_S_SUCCESS;
}

LONG SCardConnect(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE card, LPDWORD active)
{
    *card = 2;
    *active = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}

LONG SCardDisconnect(SCARDHANDLE, DWORD)
{
    return SCARD_S_SUCCESS;
}

LONG SCardGetAttrib(SCARDHANDLE, DWORD, LPBYTE, LPDWORD)
{
    return SCARD_E_UNSUPPORTED_FEATURE;
}

LONG SCardStatus(SCARDHANDLE, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE atr, LPDWORD atrLength)
{
    // pcscd never reports more than MAX_ATR_SIZE bytes.
    Bytes shown = g_card.atr;
    if (shown.size() > kMaxAtr)
        shown.resize(kMaxAtr);
    return CopyOut(shown, atr, atrLength);
}

LONG SCardTransmit(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE command, DWORD length, SCARD_IO_REQUEST*,
                   LPBYTE reply, LPDWORD replyLength)
{
    g_card.transmits += 1;
    Bytes response;
    // An empty std::function throws when called, hence the test first.
    if (!g_card.answer || !g_card.answer(Bytes(command, command + length), &response))
        return SCARD_W_REMOVED_CARD;
    return CopyOut(response, reply, replyLength);
}

} // extern "C"
