// A card exchange whose transmit is answered by a scripted identity module: it
// serves a record in chunks of a fixed size, with faults at chosen offsets,
// and records the offsets asked for.
#pragma once

#include "tests/idcard/IdCardFixtures.h"

#include "mrtd/CardExchange.h"

#include <cstdint>
#include <map>

class CScriptedReader final : public CCardExchange {
public:
    struct Fault {
        long error = 0;            // PC/SC error of the transmit, 0 for none
        Bytes response;            // raw response used instead of the chunk
    };

    CScriptedReader(Bytes record, std::size_t chunk) : m_record(std::move(record)), m_chunk(chunk)
    {
        m_phCard = &m_handle;
    }

    Bytes m_record;
    std::size_t m_chunk;
    Bytes m_tail;                              // bytes the reader sends past the record's end
    std::map<std::uint32_t, Fault> m_faults;   // by requested offset
    std::vector<std::uint32_t> m_offsets;
    bool m_badCommand = false;                 // a command other than FF B1 xx xx 00 was sent

protected:
    long Transmit(const unsigned char* command, unsigned long commandLength, unsigned char* response,
                  unsigned long* responseLength) override;

private:
    SCARDHANDLE m_handle = 1;
};
