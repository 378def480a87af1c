/*
 * Records each command as hex before looking at the answer queue, so commands whose transmit fails
 * are listed too. Queue and list live in one object for the whole program, and nothing here clears
 * them between tests.
 */
#include "tests/script/ScriptedTransmit.h"

#include "crypto/Hex.h"

ScriptedTransmit& TheScriptedTransmit()
{
    static ScriptedTransmit scripted;
    return scripted;
}

extern "C" LONG SCardTransmit(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE send, DWORD sendLength,
                              SCARD_IO_REQUEST*, LPBYTE receive, LPDWORD receiveLength)
{
    ScriptedTransmit& scripted = TheScriptedTransmit();
    scripted.commands.push_back(BytesToHex(send, static_cast<unsigned>(sendLength)));
    if (scripted.answers.empty())
        return SCARD_E_NO_SMARTCARD;
    const ScriptedAnswer answer = scripted.answers.front();
    scripted.answers.pop_front();
    if (answer.rc != SCARD_S_SUCCESS)
        return answer.rc;
    // An empty hex string skips the conversion, so the transmit succeeds with a length of 0.
    int count = 0;
    if (!answer.hex.empty() && HexToBytes(answer.hex, receive, static_cast<int>(*receiveLength), &count) != 0)
        return SCARD_E_INSUFFICIENT_BUFFER;
    *receiveLength = static_cast<DWORD>(count);
    return SCARD_S_SUCCESS;
}
