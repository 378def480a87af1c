/*
 * Answers the reader's own commands from the reader state and the inserted card, without passing
 * the card any command. ReaderCommand picks the handler by INS, P1 and P2; the class byte is left
 * to IsReaderCommand. Only the parameter writes change ReaderState, and what they store is what
 * later reads return.
 */
#include "sim/ReaderCommands.h"

namespace {

constexpr std::uint16_t SW_OK = 0x9000;

Bytes WithStatus(Bytes body, std::uint16_t sw)
{
    AppendStatus(&body, sw);
    return body;
}

// Write commands carry exactly Lc data bytes after the 5-byte header.
bool HasData(const Bytes& command, std::size_t size)
{
    // The size is tested first so that command[4] exists. An 8-byte write is 13 bytes long with Lc
    // 08; a trailing Le makes it fail.
    return command.size() == 5 + size && command[4] == size;
}

Bytes ParamCommand(const Bytes& c, ReaderState* reader)
{
    switch (c[3]) {
    case 0x00:
        return WithStatus(reader->sysParams, SW_OK);
    case 0x01:
        if (!HasData(c, 8))
            return StatusOnly(0x6700);
        reader->sysParams.assign(c.begin() + 5, c.end());
        return StatusOnly(SW_OK);
    case 0x10:
        return WithStatus(reader->rfParams, SW_OK);
    case 0x11: {
        if (!HasData(c, 16))
            return StatusOnly(0x6700);
        // The register version is the chip's own: a write leaves it alone.
        const std::uint8_t version = reader->rfParams[0];
        reader->rfParams.assign(c.begin() + 5, c.end());
        reader->rfParams[0] = version;
        return StatusOnly(SW_OK);
    }
    default:
        return StatusOnly(0x6A86);
    }
}

Bytes Description(const ReaderState& reader)
{
    Bytes body(reader.description.begin(), reader.description.end());
    // The zero goes out even for an empty description, which then answers one byte.
    body.push_back(0x00);
    return WithStatus(body, SW_OK);
}

}  // namespace

Bytes IdentityRecordChunk(const Bytes& record, unsigned offset, unsigned chunk, bool emptyRead)
{
    if (emptyRead)
        return StatusOnly(SW_OK);
    // Must precede the subtraction below, which would wrap for an offset past the end. With a
    // record of 600 bytes and a chunk of 256, offset 512 returns 88 bytes and offset 600 returns
    // 6B00.
    if (offset >= record.size())
        return StatusOnly(0x6B00);
    const std::size_t count = std::min<std::size_t>(chunk, record.size() - offset);
    Bytes body(record.begin() + offset, record.begin() + offset + count);
    return WithStatus(body, SW_OK);
}

Bytes ReaderCommand(const Bytes& c, ReaderState* reader, const CSimCard& card,
                    const CFaults& faults, unsigned chunk)
{
    if (c.size() < 4)
        return StatusOnly(0x6700);
    const std::uint8_t ins = c[1], p1 = c[2], p2 = c[3];
    if (ins == 0xCA && p2 == 0x00 && p1 == 0x01)
        return WithStatus(card.CardInfo(), SW_OK);
    if (ins == 0xCA && p2 == 0x00 && p1 == 0x02) {
        const Bytes ats = card.Ats();
        return ats.empty() ? StatusOnly(0x6A81) : WithStatus(ats, SW_OK);
    }
    if (ins == 0x00 && p1 == 0xF1 && p2 == 0x00)
        return Description(*reader);
    if (ins == 0x00 && p1 == 0x05)
        return ParamCommand(c, reader);
    if (ins == 0xB1) {
        const Bytes* record = card.IdentityRecord();
        // A card without a record answers 6A81 whether or not an empty read is to be simulated.
        if (record == nullptr)
            return StatusOnly(0x6A81);
        return IdentityRecordChunk(*record, unsigned(p1) << 8 | p2, chunk, faults.EmptyRead());
    }
    return StatusOnly(0x6D00);
}
