// The terminal's side of BAC and secure messaging for the virtual reader's
// tests, on the OpenSSL oracle (an implementation independent of the product's).
#pragma once

#include "tests/support/PcscClient.h"

struct TerminalKeys {
    ByteVec ksEnc, ksMac, ssc;
};

ByteVec MacOf(const ByteVec& key16, const ByteVec& data);                // pads, retail MAC
ByteVec DeriveBacKey(const ByteVec& seed16, unsigned char counter);

// Runs SELECT application, GET CHALLENGE and MUTUAL AUTHENTICATE with the
// given RND.IFD and K.IFD; returns the status word of the last command and
// the session keys on success.
unsigned Authenticate(CPcscClient* client, const std::string& mrzKey, const ByteVec& rndIfd,
                      const ByteVec& kIfd, TerminalKeys* keys);

// Protects a plain command (CLA INS P1 P2 [Lc data] [Le]).
ByteVec WrapCommand(TerminalKeys* keys, const ByteVec& plain);

struct OpenedResponse {
    bool macOk = false;
    bool hasData = false;
    unsigned sw99 = 0;        // status word in DO'99' (0 if absent)
    ByteVec data;             // decrypted, unpadded
};
// Advances the counter and checks/decrypts a protected response (trailer included).
OpenedResponse UnwrapResponse(TerminalKeys* keys, const ByteVec& response);
