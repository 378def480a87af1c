// The UI thread's PC/SC session: context, reader list, connection, and the
// transmit convention of the reader commands.
#pragma once

#include <PCSC/winscard.h>

#include "platform/FormatText.h"
#include "reader/CardExchange.h"
#include "reader/PcscContext.h"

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

// Closing the window: disconnects the card (ejecting), releases the context.
void ReleaseReaderSession(CKovalenView& view);
