// A chip holding elementary files, a card model for the scripted card:
// answers plain or protected SELECT and READ BINARY (protected with
// OpenSSL), with a few faults on request.
#pragma once

#include "tests/mrtd/CardOracle.h"
#include "tests/support/ScriptedCard.h"

#include <map>

struct FileCardOptions {
    Bytes ksEnc;                  // empty: the card speaks plain only
    Bytes ksMac;
    Bytes ssc;                    // the counter both sides start from
    int corruptMacAtRead = -1;    // read number (from 0) whose response MAC has a bit flipped
    int emptyReadAt = -1;         // read number whose DO'87' carries no data
    unsigned extraPlainBytes = 0; // returned beyond the count asked for
};

struct FileRead {
    unsigned offset;
    unsigned count;
    bool odd = false;   // READ BINARY with the odd INS (B1)
    bool operator==(const FileRead&) const = default;
};

class CFileCard {
public:
    CFileCard(std::map<unsigned short, Bytes> files, FileCardOptions options);

    CardReply Answer(const Bytes& command);
    const std::vector<FileRead>& Reads() const { return m_reads; }
    bool CommandMacsValid() const { return m_macsValid; }

private:
    CardReply Plain(const Bytes& command);
    CardReply Protected(const Bytes& command);
    CardReply OddRead(const Bytes& body, std::size_t macAt);
    Bytes Slice(unsigned offset, unsigned count, unsigned* sw) const;

    std::map<unsigned short, Bytes> m_files;
    FileCardOptions m_options;
    Bytes m_ssc;
    const Bytes* m_selected = nullptr;
    std::vector<FileRead> m_reads;
    bool m_macsValid = true;
};
