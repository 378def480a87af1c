/*
 * Answers the PC/SC calls from one global script, logging each call as text before its outcome is
 * decided. A test resets the script, sets return codes, readers and replies, runs the code under
 * test, then reads the log back. The script is shared by the whole process without a lock, so
 * scripted calls belong on one thread at a time.
 */
#include "tests/support/ScriptedPcsc.h"

#include "tests/support/Hex.h"

#include <PCSC/reader.h>

#include <algorithm>
#include <cstring>

namespace {

ScriptedPcsc g_script;
// Both counters stay outside the script, so ResetPcsc does not rewind them and a later test gets
// fresh handles. They are raised before use: the first context is 0x1001, logged on release as
// "release 4097".
SCARDCONTEXT g_nextContext = 0x1000;
SCARDHANDLE g_nextCard = 0x2000;

LONG CopyOut(const std::vector<unsigned char>& bytes, LPBYTE out, LPDWORD length)
{
    // *length is the capacity on entry and the size on return; a 5-byte ATR with room for 4 fails
    // and leaves both outputs untouched.
    if (bytes.size() > *length)
        return static_cast<LONG>(SCARD_E_INSUFFICIENT_BUFFER);
    std::copy(bytes.begin(), bytes.end(), out);
    *length = static_cast<DWORD>(bytes.size());
    return SCARD_S_SUCCESS;
}

// The reply a transmit of this command gets (see ScriptedPcsc).
ScriptedReply NextReply(const std::string& hex)
{
    if (!g_script.answers.empty()) {
        // Copied out first, since pop_front destroys the element.
        ScriptedReply answer = g_script.answers.front();
        g_script.answers.pop_front();
        return answer;
    }
    // find, not operator[], which would insert an empty successful reply for an unknown command.
    const auto it = g_script.replies.find(hex);
    return it != g_script.replies.end() ? it->second : g_script.unanswered;
}

} // namespace

ScriptedPcsc& Pcsc() { return g_script; }
void ResetPcsc() { g_script = ScriptedPcsc{}; }

std::vector<std::string> TransmittedCommands()
{
    const std::string mark = "transmit ";
    std::vector<std::string> commands;
    // rfind from position 0 matches only at the start; "transmit FFCA010000" yields "FFCA010000".
    for (const std::string& call : g_script.calls)
        if (call.rfind(mark, 0) == 0)
            commands.push_back(call.substr(mark.size()));
    return commands;
}

extern "C" {

LONG SCardEstablishContext(DWORD scope, LPCVOID, LPCVOID, LPSCARDCONTEXT context)
{
    g_script.calls.push_back("establish " + std::to_string(scope));
    *context = g_script.establish == SCARD_S_SUCCESS ? ++g_nextContext : 0;
    return g_script.establish;
}

LONG SCardReleaseContext(SCARDCONTEXT context)
{
    g_script.calls.push_back("release " + std::to_string(context));
    return SCARD_S_SUCCESS;
}

LONG SCardListReaders(SCARDCONTEXT, LPCSTR, LPSTR names, LPDWORD length)
{
    g_script.calls.push_back("list " + std::to_string(*length));
    if (g_script.list != SCARD_S_SUCCESS)
        return g_script.list;
    // The size counts the zero bytes between and after the names, so readers must be built with an
    // explicit length: a plain literal would stop at its first zero.
    if (g_script.readers.size() > *length)
        return static_cast<LONG>(SCARD_E_INSUFFICIENT_BUFFER);
    std::memcpy(names, g_script.readers.data(), g_script.readers.size());
    *length = static_cast<DWORD>(g_script.readers.size());
    return SCARD_S_SUCCESS;
}

LONG SCardConnect(SCARDCONTEXT, LPCSTR reader, DWORD share, DWORD protocols, LPSCARDHANDLE card,
                  LPDWORD active)
{
    g_script.calls.push_back("connect " + std::string(reader) + " " + std::to_string(share) + " " +
                             std::to_string(protocols));
    *card = g_script.connect == SCARD_S_SUCCESS ? ++g_nextCard : 0;
    *active = SCARD_PROTOCOL_T1;
    return g_script.connect;
}

LONG SCardDisconnect(SCARDHANDLE card, DWORD disposition)
{
    g_script.calls.push_back("disconnect " + std::to_string(card) + " " + std::to_string(disposition));
    return SCARD_S_SUCCESS;
}

LONG SCardGetAttrib(SCARDHANDLE, DWORD attribute, LPBYTE out, LPDWORD length)
{
    g_script.calls.push_back("getattrib");
    if (attribute != SCARD_ATTR_ATR_STRING || g_script.getAttrib != SCARD_S_SUCCESS)
        return g_script.getAttrib;
    return CopyOut(g_script.atr, out, length);
}

LONG SCardStatus(SCARDHANDLE, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE atr, LPDWORD atrLength)
{
    g_script.calls.push_back("status");
    if (g_script.status != SCARD_S_SUCCESS)
        return g_script.status;
    return CopyOut(g_script.atr, atr, atrLength);
}

LONG SCardTransmit(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE command, DWORD length,
                   SCARD_IO_REQUEST*, LPBYTE reply, LPDWORD replyLength)
{
    // This text is both the log entry and the key into replies, so keys must be spelled exactly as
    // ToHex writes them.
    const std::string hex = ToHex({command, length});
    g_script.calls.push_back("transmit " + hex);
    const ScriptedReply answer = NextReply(hex);
    if (answer.rc != SCARD_S_SUCCESS)
        return answer.rc;
    return CopyOut(answer.bytes, reply, replyLength);
}

} // extern "C"
