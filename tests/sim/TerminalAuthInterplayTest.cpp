// Our terminal authentication against the virtual chip's (OpenPACE on the
// chip's side), with the test PKI the build makes: the terminal's folder
// opens DG3 and DG4 after chip authentication, over BAC and over PACE; and
// the table of refusals a real chip gives.
#include "tests/sim/EacChipTable.h"

#include "mrtd/ChipAuth.h"
#include "mrtd/Pace.h"
#include "mrtd/TerminalAuth.h"

#include <gtest/gtest.h>

namespace {

// Plays the terminal's whole path against a virtual chip: access by BAC or PACE, chip
// authentication, then terminal authentication, and checks which of DG3 and DG4 (files 0103 and
// 0104) can be read. The access step yields the chip's identifier and chip authentication the
// terminal's compressed key; both go into terminal authentication together with the CARs read from
// the chip. The tests vary one link of this chain at a time. Each case builds its own chip, so no
// session carries over to the next.
const char* kMrz = "L898902C3674081221204159";

int Read(RFPassport& passport, unsigned short fid, std::uint32_t* length)
{
    // The content is dropped; callers look at the result, 0 for success, and at the length.
    std::vector<unsigned char> buffer(4096);
    return passport.RF_Passport_ReadEF(fid, &buffer, length);
}

// SELECT and the first bytes of a file, in step with a chip that protects
// its refusals: the status of the read.
int Gate(RFPassport& passport, unsigned short fid)
{
    // P1 02 selects a file under the current application, and P2 0C asks for no data back.
    const unsigned char select[4] = {0x00, 0xA4, 0x02, 0x0C};
    // High byte first: 0x0103 goes out as 01 03.
    const unsigned char id[2] = {static_cast<unsigned char>(fid >> 8), static_cast<unsigned char>(fid)};
    const unsigned char read[4] = {0x00, 0xB0, 0x00, 0x00};
    unsigned char answer[PASSPORT_RESPONSE_SIZE];
    unsigned size = 0;
    const int selected = passport.RF_Passport_SmTransmitLong(select, id, 2, 0, answer, sizeof answer, &size);
    // After a failed SELECT no READ is sent, as it could reach a file selected earlier. The caller
    // gets the status of whichever step decided.
    return selected != 0x9000 ? selected
                              : passport.RF_Passport_SmTransmitLong(read, nullptr, 0, 4, answer, sizeof answer, &size);
}

// What terminal authentication takes over from the steps before it: the chip's identifier from the
// access, the compressed key from chip authentication.
struct Opened {
    std::vector<unsigned char> idPicc;
    std::vector<unsigned char> terminalKeyComp;
};

// PACE as the access step runs it, keeping what the session leaves, and the
// application selected under it.
bool OpenPace(CScriptedCard& passport, PaceSessionFacts* facts)
{
    std::vector<unsigned char> cardAccess(512);
    std::uint32_t length = 0;
    // Read before any secure session exists, since this file says which PACE protocols the chip
    // offers.
    if (passport.RF_Passport_ReadEF(0x011C, cardAccess.data(), &length, 512) != 0)
        return false;
    const auto protocols = SupportedPaceProtocols(cardAccess.data(), length);
    // The empty check must come first, as front() on an empty list is undefined. Only the first
    // protocol is tried.
    if (protocols.empty() || RunPace(passport, protocols.front(), kMrz, false, facts) != PaceResult::Established)
        return false;
    // RunPace is called directly here, so the session is marked as secured by hand before the
    // SELECT that has to go out under the new keys.
    passport.m_bSecure = 1;
    // P1 04 selects by name, so the data field is the application identifier and not a file
    // identifier.
    const unsigned char select[4] = {0x00, 0xA4, 0x04, 0x0C};
    const unsigned char aid[] = {0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};
    unsigned char answer[PASSPORT_RESPONSE_SIZE];
    unsigned size = 0;
    return passport.RF_Passport_SmTransmit(select, aid, sizeof aid, 0, answer, sizeof answer, &size) == 0x9000;
}

// BAC or PACE, then chip authentication: what terminal authentication needs.
bool Open(CScriptedCard& passport, bool pace, Opened* out)
{
    if (pace) {
        PaceSessionFacts facts;
        if (!OpenPace(passport, &facts))
            return false;
        // The identifier depends on the access: PACE leaves it in the session facts, while after
        // BAC it is derived from the MRZ key. Signing over the wrong one would not match what the
        // chip checks.
        out->idPicc = facts.idPicc;
    } else {
        if (passport.RF_Passport_Access(kMrz, AccessMode::Bac) != 0)
            return false;
        out->idPicc = IdPiccFromMrz(kMrz);
    }
    std::vector<unsigned char> dg14(4096);
    std::uint32_t length = 0;
    ChipAuthOffer offer;
    // DG14 holds the chip authentication offer; it is parsed only if the read succeeded, and only
    // up to the length read.
    if (passport.RF_Passport_ReadEF(0x010E, &dg14, &length) != 0 || !ParseChipAuthOffer(dg14.data(), length, &offer))
        return false;
    const ChipAuthResult ca = RunChipAuthentication(passport, offer);
    // Stored before the outcome is judged, so the caller may use it only when this function
    // returns true.
    out->terminalKeyComp = ca.terminalKeyComp;
    return ca.outcome == ChipAuthOutcome::Authenticated;
}

EacTerminal Terminal(const std::string& folder)
{
    EacTerminal terminal;
    // ASSERT works only in functions returning void. EXPECT records the failure with the folder's
    // name and the test goes on.
    EXPECT_EQ(LoadEacTerminal(SimData("eac/" + folder), &terminal), EacFolderStatus::Loaded) << folder;
    return terminal;
}

} // namespace

TEST(TerminalAuthInterplay, TheFolderOpensDg3AndDg4AfterBacAndAfterPace)
{
    // Two data sets by two kinds of access make four sessions.
    for (const char* set : {"passport-eac-ecdh-aes128", "passport-eac-dh-noinfo"}) {
        for (const bool pace : {false, true}) {
            SCOPED_TRACE(std::string(set) + (pace ? " PACE" : " BAC"));
            VOptions options = DataSetOptions(set);
            options.pace.mode = pace ? PaceMode::Both : PaceMode::Off;
            DeskChip desk(options);
            ASSERT_TRUE(desk.chip) << desk.error;
            CScriptedCard passport(desk.Card());
            Opened opened;
            ASSERT_TRUE(Open(passport, pace, &opened));
            std::uint32_t length = 0;
            // DG3 must be closed at this point; otherwise the successful reads below would prove
            // nothing about terminal authentication.
            EXPECT_EQ(Gate(passport, 0x0103), 0x6982);
            std::vector<std::string> cars;
            ASSERT_TRUE(ReadTrustedCars(passport, &cars));
            EXPECT_EQ(cars, std::vector<std::string>{"UTCVCAKV00001"});
            const TerminalAuthResult result = RunTerminalAuthentication(passport, Terminal("terminal"), cars,
                                                                        opened.idPicc, opened.terminalKeyComp);
            ASSERT_EQ(result.outcome, TerminalAuthOutcome::Authenticated) << static_cast<int>(result.reason);
            // In the order of the chain: the DV certificate, then the IS certificate. The CVCA is
            // not listed, as the chip already holds it as its trust anchor.
            EXPECT_EQ(result.chain, (std::vector<std::string>{"UTDVKV0000001", "UTISKV0000001"}));
            EXPECT_EQ(Read(passport, 0x0103, &length), 0);
            EXPECT_EQ(length, 95u);
            EXPECT_EQ(Read(passport, 0x0104, &length), 0);
            EXPECT_EQ(length, 95u);
        }
    }
}

TEST(TerminalAuthInterplay, Refusals)
{
    struct Case {
        const char* name;
        const char* folder;
        std::string chipCvca;         // the chip's trust anchor; empty: the data set's
        std::string chipDate;
        TerminalAuthOutcome outcome;
        TerminalAuthReason reason;
        // Stays 0 when no chain to the chip's anchor was found.
        int status;
        // Tells how far the chain got. With the expired IS certificate it names UTISKV0000002, so
        // the DV certificate had passed; with the late chip date the DV certificate is already
        // refused. A wrong IS key leaves it empty, because the certificates pass and only the
        // signature fails.
        const char* refused;          // CHR of the certificate the chip refused
        int dg3, dg4;                 // READ of DG3 and DG4 afterwards
        // Taken from the terminal's own chain, not from the chip's verdict: 0x03 for DG3 and DG4
        // remains even after a refusal, 0x01 is DG3 alone, and 0x00 means that no chain was found.
        unsigned char rights;         // what the chain grants
    } cases[] = {
        {"wrong IS key", "terminal-wrong-key", "", "", TerminalAuthOutcome::Refused, TerminalAuthReason::SignatureRefused,
         0x6300, "", 0x6982, 0x6982, 0x03},
        {"expired IS certificate", "terminal-expired", "", "", TerminalAuthOutcome::Refused,
         TerminalAuthReason::CertificateRefused, 0x6300, "UTISKV0000002", 0x6982, 0x6982, 0x03},
        {"a chip whose date passed the certificates' expiry", "terminal", "", "991231", TerminalAuthOutcome::Refused,
         TerminalAuthReason::CertificateRefused, 0x6300, "UTDVKV0000001", 0x6982, 0x6982, 0x03},
        {"the right to read DG3 only", "terminal-finger", "", "", TerminalAuthOutcome::Authenticated,
         TerminalAuthReason::None, 0x9000, "", 0x9000, 0x6982, 0x01},
        {"a chain through a link certificate", "terminal-link", "", "", TerminalAuthOutcome::Authenticated,
         TerminalAuthReason::None, 0x9000, "", 0x9000, 0x9000, 0x03},
        {"a chip that trusts another CVCA", "terminal", SimData("eac/other-cvca/cvca.cvcert"), "",
         TerminalAuthOutcome::NotConfigured, TerminalAuthReason::NoChain, 0, "", 0x6982, 0x6982, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VOptions options = DataSetOptions("passport-eac-ecdh-aes128");
        // Anchor and date have to be set before the chip is built from these options.
        options.eacCvca = c.chipCvca;
        options.eacDate = c.chipDate;
        DeskChip desk(options);
        ASSERT_TRUE(desk.chip) << desk.error;
        CScriptedCard passport(desk.Card());
        Opened opened;
        ASSERT_TRUE(Open(passport, false, &opened));
        std::vector<std::string> cars;
        ASSERT_TRUE(ReadTrustedCars(passport, &cars));
        const TerminalAuthResult result = RunTerminalAuthentication(passport, Terminal(c.folder), cars,
                                                                    opened.idPicc, opened.terminalKeyComp);
        // EXPECT keeps going, so a wrong outcome still lets the reads below show what the chip
        // really opened.
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.refusedCertificate, c.refused);
        EXPECT_EQ(result.rights, c.rights);
        // The session goes on after a refusal.
        std::uint32_t length = 0;
        // DG1 needs no terminal rights, so this read fails only if the refusal broke the session,
        // for instance by leaving the two counters out of step.
        EXPECT_EQ(Read(passport, 0x0101, &length), 0);
        // Gate is used and not Read, because the table holds exact status words.
        EXPECT_EQ(Gate(passport, 0x0103), c.dg3);
        EXPECT_EQ(Gate(passport, 0x0104), c.dg4);
    }
}

TEST(TerminalAuthInterplay, WithoutChipAuthenticationTheChipRefuses)
{
    DeskChip desk(DataSetOptions("passport-eac-ecdh-aes128"));
    ASSERT_TRUE(desk.chip) << desk.error;
    CScriptedCard passport(desk.Card());
    ASSERT_EQ(passport.RF_Passport_Access(kMrz, AccessMode::Bac), 0);
    std::vector<std::string> cars;
    ASSERT_TRUE(ReadTrustedCars(passport, &cars));
    // BAC alone went before, so there is no key from chip authentication and 32 filler bytes stand
    // in. The answer 6985 means that a condition is missing, unlike the 6300 for a signature that
    // does not verify.
    const TerminalAuthResult result =
        RunTerminalAuthentication(passport, Terminal("terminal"), cars, IdPiccFromMrz(kMrz), Bytes(32, 0x01));
    EXPECT_EQ(result.outcome, TerminalAuthOutcome::Refused);
    EXPECT_EQ(result.status, 0x6985);
}

// After PACE with chip authentication mapping the chip is proven: it takes
// terminal authentication at once, over Comp() of the terminal's ephemeral
// PACE key; after the generic mapping it still wants chip authentication.
TEST(TerminalAuthInterplay, AfterPaceWithChipAuthenticationMapping)
{
    struct Case {
        const char* name;
        PaceMappingKind mapping;
        bool paceKeyComp;               // sign Comp() of our PACE key; else another value
        TerminalAuthOutcome outcome;
        int status;                     // the chip's answer that decided
        int dg3;                        // READ of DG3 afterwards
    } cases[] = {
        {"CAM, our PACE key", PaceMappingKind::ChipAuthentication, true, TerminalAuthOutcome::Authenticated, 0x9000,
         0x9000},
        {"CAM, another key", PaceMappingKind::ChipAuthentication, false, TerminalAuthOutcome::Refused, 0x6300, 0x6982},
        {"generic mapping", PaceMappingKind::Generic, true, TerminalAuthOutcome::Refused, 0x6985, 0x6982},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VOptions options = DataSetOptions("passport-eac-ecdh-aes128");
        options.pace.mode = PaceMode::Only;
        options.pace.mapping = c.mapping;
        // Pinned so that the cases differ only in mapping and key.
        options.pace.cipher = PaceCipherKind::Aes128;
        DeskChip desk(options);
        ASSERT_TRUE(desk.chip) << desk.error;
        CScriptedCard passport(desk.Card());
        PaceSessionFacts facts;
        // OpenPace and not Open, which would go on to chip authentication and hide the difference
        // between the mappings.
        ASSERT_TRUE(OpenPace(passport, &facts));
        // The facts carry chip authentication data exactly when that mapping ran.
        ASSERT_EQ(facts.cam.has_value(), c.mapping == PaceMappingKind::ChipAuthentication);
        std::vector<std::string> cars;
        ASSERT_TRUE(ReadTrustedCars(passport, &cars));
        // The other value has the same length as the real key, so only its content can make the
        // chip refuse the signature.
        const std::vector<unsigned char> comp =
            c.paceKeyComp ? facts.terminalKeyComp : std::vector<unsigned char>(facts.terminalKeyComp.size(), 0x01);
        const TerminalAuthResult result =
            RunTerminalAuthentication(passport, Terminal("terminal"), cars, facts.idPicc, comp);
        EXPECT_EQ(result.outcome, c.outcome) << static_cast<int>(result.reason);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(Gate(passport, 0x0103), c.dg3);
    }
}
