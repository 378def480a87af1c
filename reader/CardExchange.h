// The card exchange: one APDU at a time on a borrowed card handle, every
// outcome turned into one status value. The travel document's session and
// the identity card's read talk to the card through it; the reader's own
// commands and the scripts through its one transmit, ReaderTransmit.
#pragma once

#include "reader/ExchangeObserver.h"

#include <PCSC/winscard.h>

// The one place a command reaches the card: an exchange on the connection,
// with the T=1 header (every connection here is T=1; pcsc-lite refuses a
// null send PCI). *replyLength is the buffer's capacity on entry and the
// reply's length on success.
LONG ReaderTransmit(SCARDHANDLE card, const unsigned char* command, DWORD commandLength,
                    unsigned char* reply, DWORD* replyLength);

// Room every response buffer of the exchange must have.
constexpr unsigned long PASSPORT_RESPONSE_SIZE = 512;

class CCardExchange {
public:
    CCardExchange();
    virtual ~CCardExchange();
    CCardExchange(const CCardExchange&) = delete;
    CCardExchange& operator=(const CCardExchange&) = delete;

    unsigned char* m_sendBuf;          // 1024 bytes, identity-card command
    unsigned char* m_recvBuf;          // 1024 bytes, identity-card response
    SCARDHANDLE* m_phCard = nullptr;   // borrowed: the connection in use
    CExchangeObserver* m_pObserver = nullptr;   // borrowed; told of every transmit

    // One transmit: PC/SC error code, 1 for fewer than 2 bytes, else SW1SW2.
    // *responseLength is set to capacity (the room of response, 512 unless
    // an extended answer is awaited) before the call.
    int PassportExchange(const unsigned char* command, unsigned long commandLength,
                         unsigned char* response, unsigned long* responseLength,
                         unsigned long capacity = PASSPORT_RESPONSE_SIZE);

protected:
    // ReaderTransmit on *m_phCard. Tests override it to replay a scripted
    // card and record the commands.
    virtual long Transmit(const unsigned char* command, unsigned long commandLength,
                          unsigned char* response, unsigned long* responseLength);
};
