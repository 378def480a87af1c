/*
 * Puts a passport straight into secure messaging: the fixed keys and counter are built once, and
 * each start installs a new messaging object that begins from that same counter.
 */
#include "tests/mrtd/BacSession.h"

#include "mrtd/SmDesSuite.h"

#include <memory>

const BacSession& WorkedExampleBac()
{
    static const BacSession session{Hex("979EC13B1CBFE9DCD01AB0FED307EAE5"),
                                    Hex("F1CB1F1FB5ADF208806B89DC579DC1F8"), Hex("887022120C06C226")};
    return session;
}

void StartBacSession(RFPassport& passport)
{
    const BacSession& session = WorkedExampleBac();
    passport.SetSecureMessaging(
        std::make_unique<CDesSecureMessaging>(session.ksEnc.data(), session.ksMac.data(), session.ssc.data()));
    passport.m_bSecure = 1;
}
