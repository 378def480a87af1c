// A scripted stand-in for the PC/SC service, for code that calls it
// directly (the reader commands, the script runner) and the corners no
// reader produces on demand: failing calls at each step, responses of one
// byte or none. The test binary defines the SCard* functions itself, so
// they take the place of the service's.
#pragma once

#include <PCSC/winscard.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

struct ScriptedReply {
    LONG rc = SCARD_S_SUCCESS;
    std::vector<unsigned char> bytes;
};

struct ScriptedPcsc {
    LONG establish = SCARD_S_SUCCESS;
    LONG list = SCARD_S_SUCCESS;
    std::string readers;                    // multi-string, final empty name included
    LONG connect = SCARD_S_SUCCESS;
    LONG getAttrib = static_cast<LONG>(SCARD_E_UNSUPPORTED_FEATURE);
    LONG status = SCARD_S_SUCCESS;
    std::vector<unsigned char> atr = {0x3B, 0x80, 0x80, 0x01, 0x01};
    // A transmit takes the next queued answer; with none queued, the reply
    // for its command (by hex); with none of those, the unanswered reply.
    std::deque<ScriptedReply> answers;
    std::map<std::string, ScriptedReply> replies;
    ScriptedReply unanswered{SCARD_S_SUCCESS, {0x6D, 0x00}};
    std::vector<std::string> calls;                 // in order, e.g. "transmit FFCA010000"
};

// The script of the running test; reset by ResetPcsc.
ScriptedPcsc& Pcsc();
void ResetPcsc();
// The commands transmitted so far, as hex, in order.
std::vector<std::string> TransmittedCommands();
