// A reader played by the fuzzer's input, in the manner of a fake PC/SC
// reader: the program defines the SCard* functions itself, so every call of
// the code under test ends here instead of in pcscd. The input is a series
// of records, each a 2-byte big-endian length and that many bytes; the
// first is the card's ATR, the following ones answer the card's commands.
#pragma once

#include <PCSC/winscard.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The records of one input. The top bit of a length is a flag that a
// harness may give a meaning (for example: serve this record unwrapped);
// the other 15 bits are the length, cut to what is left of the input.
class CFuzzRecords {
public:
    CFuzzRecords(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // False once the input is used up.
    bool Next(Bytes* record, bool* flag = nullptr);

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_next = 0;
};

// Answers one command: false when the card is gone (the transmit then
// fails as a removed card does).
using FuzzCardFunction = std::function<bool(const Bytes& command, Bytes* response)>;

// The card on the fuzz reader. Connecting always succeeds; the ATR is read
// through SCardStatus (SCardGetAttrib answers "unsupported", as vpcd does).
struct FuzzCard {
    Bytes atr;
    FuzzCardFunction answer;
    unsigned transmits = 0;
};

FuzzCard& TheFuzzCard();

// Puts a card with this ATR on the reader that answers every command with
// the next record as it stands.
void ServeResponses(const Bytes& atr, CFuzzRecords* records);
// The same with the first record as the ATR (empty when there is none).
void ServeRecordsRaw(CFuzzRecords* records);

// Records for building seeds: each record as its length and bytes.
void AppendRecord(Bytes* out, const Bytes& record, bool flag = false);
