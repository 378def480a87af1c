/*
 * Plays the chip's side of a file read: each command goes to a plain or a protected handler by its
 * class byte, and both share the selected file, the slicing and the log of reads. SELECT must come
 * before a read, because a read without a selected file is answered 6B00. Protected commands also
 * advance a counter that has to stay in step with the terminal's, once for the command and once
 * for the answer. A command whose MAC does not match is refused before it can select or read
 * anything.
 */
#include "tests/mrtd/FileCard.h"

#include <algorithm>

// The counter is copied from m_options, not from the moved-from parameter; this works because
// m_options is declared before m_ssc and so is initialised first.
CFileCard::CFileCard(std::map<unsigned short, Bytes> files, FileCardOptions options)
    : m_files(std::move(files)), m_options(std::move(options)), m_ssc(m_options.ssc)
{
}

CardReply CFileCard::Answer(const Bytes& command)
{
    if (command.size() < 4)
        return {SCARD_S_SUCCESS, Hex("6700")};
    return command[0] == 0x0C ? Protected(command) : Plain(command);
}

// Cuts a read at the end of the file and still reports 9000: offset 18 and count 4 in a 20-byte
// file give two bytes. An offset equal to the size gives no data and 9000; one beyond it gives
// 6B00.
Bytes CFileCard::Slice(unsigned offset, unsigned count, unsigned* sw) const
{
    *sw = 0x9000;
    if (m_selected == nullptr || offset > m_selected->size()) {
        *sw = 0x6B00;
        return {};
    }
    unsigned end = std::min<unsigned>(offset + count, m_selected->size());
    return Bytes(m_selected->begin() + offset, m_selected->begin() + end);
}

CardReply CFileCard::Plain(const Bytes& command)
{
    if (command[1] == 0xA4 && command.size() >= 7) {
        auto file = m_files.find(static_cast<unsigned short>(command[5] << 8 | command[6]));
        // An unknown file leaves the earlier selection in place.
        if (file == m_files.end())
            return {SCARD_S_SUCCESS, Hex("6A82")};
        // The pointer stays valid because no file is added or removed after construction.
        m_selected = &file->second;
        return {SCARD_S_SUCCESS, Hex("9000")};
    }
    if (command[1] == 0xB0 && command.size() == 5) {
        unsigned offset = command[2] << 8 | command[3];
        // Logged before slicing, so refused reads show up in Reads() as well.
        m_reads.push_back({offset, command[4]});
        unsigned sw = 0;
        Bytes data = Slice(offset, command[4], &sw);
        data.push_back(static_cast<unsigned char>(sw >> 8));
        data.push_back(static_cast<unsigned char>(sw & 0xFF));
        return {SCARD_S_SUCCESS, data};
    }
    return {SCARD_S_SUCCESS, Hex("6D00")};
}

CardReply CFileCard::Protected(const Bytes& command)
{
    OracleIncrement(m_ssc);
    // Body: data objects up to DO'8E', then the MAC.
    Bytes body(command.begin() + 5, command.begin() + 5 + command[4]);
    // DO'8E' takes the last 10 bytes: tag, length and an 8-byte MAC.
    std::size_t macAt = body.size() - 10;
    // The MAC covers the counter, the padded header and the padded data objects, in that order.
    // Header and objects are padded separately, so joining them first would give another MAC.
    Bytes macInput = m_ssc;
    Bytes header = OraclePad(Bytes(command.begin(), command.begin() + 4));
    macInput.insert(macInput.end(), header.begin(), header.end());
    Bytes objects = OraclePad(Bytes(body.begin(), body.begin() + macAt));
    macInput.insert(macInput.end(), objects.begin(), objects.end());
    if (OracleRetailMac(m_options.ksMac, macInput) != Bytes(body.begin() + macAt + 2, body.end())) {
        m_macsValid = false;
        return {SCARD_S_SUCCESS, Hex("6988")};
    }
    OracleIncrement(m_ssc);

    if (command[1] == 0xA4) {
        // Skips 87, the length and the padding indicator to reach the one encrypted block, whose
        // first two plain bytes are the file identifier.
        Bytes id = OracleTdesCbc(false, m_options.ksEnc, Bytes(body.begin() + 3, body.begin() + 11));
        auto file = m_files.find(static_cast<unsigned short>(id[0] << 8 | id[1]));
        unsigned sw = file == m_files.end() ? 0x6A82 : 0x9000;
        if (file != m_files.end())
            m_selected = &file->second;
        return {SCARD_S_SUCCESS, OracleWrapResponse(m_options.ksEnc, m_options.ksMac, m_ssc, {},
                                                    false, sw)};
    }

    if (command[1] == 0xB1)
        return OddRead(body, macAt);
    unsigned offset = command[2] << 8 | command[3];
    unsigned count = body[2];
    // Taken before the push, so the first read is number 0; odd reads share the numbering.
    int index = static_cast<int>(m_reads.size());
    m_reads.push_back({offset, count});
    unsigned sw = 0;
    Bytes plain = Slice(offset, count + m_options.extraPlainBytes, &sw);
    if (index == m_options.emptyReadAt)
        plain.clear();
    Bytes response =
        OracleWrapResponse(m_options.ksEnc, m_options.ksMac, m_ssc, plain, sw == 0x9000, sw);
    if (index == m_options.corruptMacAtRead)
        response[response.size() - 3] ^= 0x01;   // last MAC byte
    return {SCARD_S_SUCCESS, response};
}

// READ BINARY B1: DO'85' with the encrypted DO'54' (offset), DO'97' (Le);
// the answer is DO'53' with the bytes, inside DO'87'.
CardReply CFileCard::OddRead(const Bytes& body, std::size_t macAt)
{
    // The 3 is DO'97' (97 01 Le), which must fit between DO'85' and the MAC: with 8 encrypted
    // bytes macAt has to be at least 13, and Le sits at index 12.
    if (body.size() < 2 || body[0] != 0x85 || macAt < 2u + body[1] + 3)
        return {SCARD_S_SUCCESS, Hex("6988")};
    Bytes plain = OracleTdesCbc(false, m_options.ksEnc, Bytes(body.begin() + 2, body.begin() + 2 + body[1]));
    const std::size_t le = body[2 + body[1] + 2] == 0 ? 256 : body[2 + body[1] + 2];
    if (plain.size() < 4 || plain[0] != 0x54 || plain[1] < 2 || plain[1] > 3)
        return {SCARD_S_SUCCESS, Hex("6A80")};
    unsigned offset = 0;
    for (unsigned i = 0; i < plain[1]; ++i)
        offset = offset << 8 | plain[2 + i];
    // Le counts the DO'53' header too, which is 2 bytes, or 3 once the content reaches 128. An Le
    // of 256 leaves 253 data bytes, an Le of 128 leaves 126.
    const unsigned count = static_cast<unsigned>(le - (le - 2 >= 0x80 ? 3 : 2));
    m_reads.push_back({offset, count, true});
    unsigned sw = 0;
    Bytes data = Slice(offset, count, &sw);
    Bytes object = {0x53};
    if (data.size() >= 0x80)
        object.push_back(0x81);
    object.push_back(static_cast<unsigned char>(data.size()));
    object.insert(object.end(), data.begin(), data.end());
    return {SCARD_S_SUCCESS, OracleWrapResponse(m_options.ksEnc, m_options.ksMac, m_ssc, object, true, sw)};
}
