// The identity module as a card model for the scripted card: it serves a
// record in chunks of a fixed size to FF B1 reads, with faults at chosen
// offsets, and records the offsets asked for.
#pragma once

#include "tests/idcard/IdCardFixtures.h"
#include "tests/support/ScriptedCard.h"

#include <cstdint>
#include <map>

class CIdentityModule {
public:
    CIdentityModule(Bytes record, std::size_t chunk) : m_record(std::move(record)), m_chunk(chunk) {}

    CardReply Answer(const Bytes& command);

    Bytes m_record;
    std::size_t m_chunk;
    Bytes m_tail;                                  // bytes the reader sends past the record's end
    std::map<std::uint32_t, CardReply> m_faults;   // by requested offset, instead of the chunk
    std::vector<std::uint32_t> m_offsets;
    bool m_badCommand = false;                     // a command other than FF B1 xx xx 00 was sent
};
