// The UI thread's PC/SC session: context, reader list, connection, and the
// transmit convention of the reader commands.
#pragma once

#include <PCSC/winscard.h>

#include "platform/FormatText.h"

#include <string>

class CKovalenView;

// Receive buffer size of every reader command.
constexpr DWORD kReplyCapacity = 512;

// Drop-down of the reader list (and start-up): closes the card connection,
// makes a new context, lists the readers sorted and selects the first.
// Fails silently: the list then stays empty and the reader name unchanged.
void EnumerateReaders(CKovalenView& view);

// Selection change of the reader list: the chosen entry becomes the reader
// that connections use; its name is logged.
void SelectReader(CKovalenView& view);

// Closes the previous connection (ejecting) and connects to the current
// reader, shared, T=1 only. A context that the service dropped (restarted or
// gone) is established anew and the connect tried once more; so is a connect
// that met a card just reset or removed. Logs "SCardConnect Error 0x%X\r\n"
// when the connect still fails. Returns the PC/SC code, 0 when connected.
LONG ConnectCard(CKovalenView& view);

// Codes after which the context that gave them is of no further use: the
// service stopped, restarted or cannot be reached. The context is released
// and established anew before the next call.
bool IsContextLost(LONG rc);
// Codes after which the card handle is of no further use but the context
// is: the card was reset or removed under it. A new connect recovers.
bool IsConnectionLost(LONG rc);

// Closing the window: disconnects the card (ejecting), releases the context.
void ReleaseReaderSession(CKovalenView& view);

// One exchange on the connection, with the T=1 header. *replyLength is the
// buffer's capacity on entry and the reply's length on success.
LONG ReaderTransmit(SCARDHANDLE card, const unsigned char* command, DWORD commandLength,
                    unsigned char* reply, DWORD* replyLength);
