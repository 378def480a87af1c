// The one-byte parameter edits of the configuration commands: each edit
// shows or takes one byte of a parameter block as two hex digits.
#pragma once

#include "reader/ReaderResult.h"

#include <PCSC/winscard.h>

#include <cstddef>
#include <optional>
#include <string>

class CKovalenView;

struct ParamField {
    int id;               // edit control
    int offset;           // byte of the parameter block
    const char* message;  // logged when the edit's text is not accepted
};

// True when text spells exactly one byte (hex digits of either case, blanks,
// tabs and line breaks anywhere).
bool ParseByteField(const std::string& text, unsigned char* byte);

void ClearParamFields(CKovalenView& view, const ParamField* fields, std::size_t count);

// Shows reply[offset] in each edit, in table order. An edit whose byte lies
// beyond the reply stays empty: only received bytes are ever shown.
void ShowParamFields(CKovalenView& view, const ParamField* fields, std::size_t count,
                     const unsigned char* reply, DWORD length);

// Converts the edits in table order into block[offset]; at the first edit
// not accepted, logs its message and returns false.
bool TakeParamFields(CKovalenView& view, const ParamField* fields, std::size_t count,
                     unsigned char* block);

// Sends a configuration command on the dialog's connection; a failure is
// logged as "SCardTransmit Error 0x%X \r\n". reply has kReplyCapacity bytes;
// *length receives the reply's length.
ReaderResult TransmitParamCommand(CKovalenView& view, const unsigned char* command,
                                  DWORD commandLength, unsigned char* reply, DWORD* length);

// "SUCCESS " and the hex of the whole reply, status word included.
void LogParamReply(CKovalenView& view, const unsigned char* reply, DWORD length);

// A parameter read: clears the edits, connects, sends the command, then
// shows the reply (kReplyCapacity bytes) in the edits and logs it.
ReaderResult ReadParamBlock(CKovalenView& view, const ParamField* fields, std::size_t count,
                            const unsigned char* command, DWORD commandLength, unsigned char* reply,
                            DWORD* length);

// A parameter write: connects, takes the edits into the block after the
// command's header, sends it and logs the reply. A reply that does not end
// in 90 00 is the reader's refusal (kReaderFailed, logged all the same);
// statusWord, when given, receives the reply's last two bytes.
ReaderResult WriteParamBlock(CKovalenView& view, const ParamField* fields, std::size_t count,
                             unsigned char* command, DWORD commandLength, DWORD headerLength,
                             std::optional<unsigned>* statusWord = nullptr);
