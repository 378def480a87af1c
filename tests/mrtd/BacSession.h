// Where Basic Access Control leaves a passport, for the tests of what comes
// after it (protected SELECT, READ BINARY, other commands): the session keys
// and starting send sequence counter of ICAO Doc 9303-11's worked example,
// which BacTest shows our BAC derives, and the passport put in that session
// without running BAC again.
#pragma once

#include "tests/mrtd/CardOracle.h"

#include "mrtd/RFPassport.h"

struct BacSession {
    Bytes ksEnc;
    Bytes ksMac;
    Bytes ssc;   // the counter both sides start from
};

const BacSession& WorkedExampleBac();

// Secure messaging on, under the worked example's session keys and counter.
void StartBacSession(RFPassport& passport);
