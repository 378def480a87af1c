// This test program's stand-in for the library's SCardTransmit: answers
// come from a queue the test fills, and every command is recorded. Only for
// responses the virtual reader cannot give (one byte, none, failures).
#pragma once

#include <PCSC/winscard.h>

#include <deque>
#include <string>
#include <vector>

struct ScriptedAnswer {
    LONG rc = SCARD_S_SUCCESS;
    std::string hex;   // the response, when rc is 0
};

struct ScriptedTransmit {
    std::deque<ScriptedAnswer> answers;
    std::vector<std::string> commands;   // hex, in order
};

// The queue SCardTransmit serves; an empty queue fails the transmit.
ScriptedTransmit& TheScriptedTransmit();
