/*
 * Moves parameter bytes between edit controls and card commands, driven by a table of ParamField
 * entries. A read clears the edits, connects, transmits and spreads the reply over the edits; a
 * write connects, gathers the edits into the command buffer, transmits and judges the status word.
 * Both go through TransmitParamCommand, which uses the card handle that ConnectCard has just
 * stored in the view's shared state, so the connect must come first.
 */
#include "reader/ParamFields.h"

#include "reader/KovalenView.h"
#include "reader/ReaderSession.h"

#include "crypto/Hex.h"

bool ParseByteField(const std::string& text, unsigned char* byte)
{
    // Converted into a local first, so that *byte keeps its old value when the text is refused.
    unsigned char value = 0;
    int count = 0;
    if (HexToBytes(text, &value, 1, &count) != 0 || count != 1)
        return false;
    *byte = value;
    return true;
}

void ClearParamFields(CKovalenView& view, const ParamField* fields, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        view.SetItemText(fields[i].id, std::string());
}

void ShowParamFields(CKovalenView& view, const ParamField* fields, std::size_t count,
                     const unsigned char* reply, DWORD length)
{
    for (std::size_t i = 0; i < count; ++i) {
        // A negative offset turns into a very large DWORD here and so fails the test against
        // length.
        const DWORD offset = static_cast<DWORD>(fields[i].offset);
        if (offset < length)
            view.SetItemText(fields[i].id, BytesToHex(reply + offset, 1));
    }
}

bool TakeParamFields(CKovalenView& view, const ParamField* fields, std::size_t count,
                     unsigned char* block)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Bytes of the edits before a refused one are already in block by then, so after false the
        // block is partly filled and should not be sent.
        if (!ParseByteField(view.GetItemText(fields[i].id), block + fields[i].offset)) {
            view.AppendLog(fields[i].message);
            return false;
        }
    }
    return true;
}

ReaderResult TransmitParamCommand(CKovalenView& view, const unsigned char* command,
                                  DWORD commandLength, unsigned char* reply, DWORD* length)
{
    *length = kReplyCapacity;
    const LONG rc = ReaderTransmit(view.Shared().m_hCard, command, commandLength, reply, length);
    if (rc == SCARD_S_SUCCESS)
        return kReaderOk;
    *length = 0;
    // The failure is logged here, so callers only pass the result on. *length is 0 by now, and
    // nothing in reply counts as received.
    view.AppendLog(FormatText("SCardTransmit Error 0x%X \r\n", static_cast<unsigned>(rc)).c_str());
    return kReaderFailed;
}

void LogParamReply(CKovalenView& view, const unsigned char* reply, DWORD length)
{
    view.AppendLog(("SUCCESS " + BytesToHex(reply, length)).c_str());
}

ReaderResult ReadParamBlock(CKovalenView& view, const ParamField* fields, std::size_t count,
                            const unsigned char* command, DWORD commandLength, unsigned char* reply,
                            DWORD* length)
{
    // Cleared before connecting, so that after a failed connect or transmit the edits are empty
    // instead of showing values from an earlier read.
    ClearParamFields(view, fields, count);
    if (ConnectCard(view) != SCARD_S_SUCCESS)
        return kReaderNoConnection;
    // A reply of any status counts as kReaderOk here; the status word can be seen in the log and
    // at the end of reply.
    const ReaderResult result = TransmitParamCommand(view, command, commandLength, reply, length);
    if (result != kReaderOk)
        return result;
    ShowParamFields(view, fields, count, reply, *length);
    LogParamReply(view, reply, *length);
    return kReaderOk;
}

ReaderResult WriteParamBlock(CKovalenView& view, const ParamField* fields, std::size_t count,
                             unsigned char* command, DWORD commandLength, DWORD headerLength,
                             std::optional<unsigned>* statusWord)
{
    if (ConnectCard(view) != SCARD_S_SUCCESS)
        return kReaderNoConnection;
    // Field offsets count from the end of the header: with headerLength 5, offset 2 fills
    // command[7]. A refused edit ends the write before anything is sent.
    if (!TakeParamFields(view, fields, count, command + headerLength))
        return kReaderFailed;
    unsigned char reply[kReplyCapacity];
    DWORD length = 0;
    if (TransmitParamCommand(view, command, commandLength, reply, &length) != kReaderOk)
        return kReaderFailed;
    LogParamReply(view, reply, length);
    // Without two bytes there is no status word, and length - 2 would wrap round, as DWORD is
    // unsigned. *statusWord is left alone.
    if (length < 2)
        return kReaderFailed;
    // The high byte comes first: 90 00 gives 0x9000, 6A 82 gives 0x6A82.
    const unsigned sw = (unsigned{reply[length - 2]} << 8) | reply[length - 1];
    // Stored before the verdict, so that the caller also learns the code of a refusal.
    if (statusWord)
        *statusWord = sw;
    return sw == 0x9000 ? kReaderOk : kReaderFailed;
}
