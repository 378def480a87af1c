// A bare PC/SC client of the test's own to the virtual reader: a shared
// T=1 connection, commands as bytes or hex, the card's ATR.
#pragma once

#include "tests/support/Hex.h"

#include <PCSC/winscard.h>

#include <string>
#include <vector>

using ByteVec = std::vector<unsigned char>;

class CPcscClient {
public:
    explicit CPcscClient(const std::string& reader);
    ~CPcscClient();
    CPcscClient(const CPcscClient&) = delete;
    CPcscClient& operator=(const CPcscClient&) = delete;

    LONG Status() const { return m_status; }    // of the last call
    bool Connected() const { return m_card != 0; }
    // The handle itself, for code that is given a pointer to one (the script engine).
    SCARDHANDLE* Handle() { return &m_card; }
    // The response bytes; empty with Status() set when the transmit fails.
    ByteVec Transmit(const ByteVec& command);
    std::string Transmit(const std::string& commandHex) { return ToHex(Transmit(Hex(commandHex))); }
    ByteVec Atr();

private:
    SCARDCONTEXT m_context = 0;
    SCARDHANDLE m_card = 0;
    LONG m_status = 0;
};
