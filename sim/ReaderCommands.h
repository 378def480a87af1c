// The reader's own commands (class FF): card information, ATS, description,
// system and RF parameters, and the identity module's record read.
#pragma once

#include "sim/Faults.h"
#include "sim/ReaderState.h"
#include "sim/SimCard.h"

inline bool IsReaderCommand(const Bytes& command)
{
    return !command.empty() && command[0] == 0xFF;
}

Bytes ReaderCommand(const Bytes& command, ReaderState* reader, const CSimCard& card,
                    const CFaults& faults, unsigned chunk);

// FF B1 offset-high offset-low 00: the record from that offset, at most
// chunk bytes, status 90 00; 6B00 past the end.
Bytes IdentityRecordChunk(const Bytes& record, unsigned offset, unsigned chunk, bool emptyRead);
