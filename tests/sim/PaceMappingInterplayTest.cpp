// Our PACE against the virtual chip's for the mappings beyond ECDH generic
// mapping: DH generic mapping on RFC 5114's groups, integrated mapping on
// curves and prime fields, each with every cipher; and chip authentication
// mapping, whose data the chip's DG14 confirms (or, for a clone, refutes).
#include "tests/sim/EacChipTable.h"
#include "tests/support/PassportFile.h"

#include "mrtd/Pace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Runs the terminal's PACE against a chip object built in the same process, once for each
// combination of mapping, group, cipher and password. Chip() prepares the options, DeskChip makes
// the chip or reports an error, and Pace() reads EF.CardAccess and runs the one protocol found
// there. Files are read only after that, through the session it set up. A chip that cannot offer
// the requested mapping must already fail when it is built, before any command is sent.
const char* kMrz = "L898902C3674081221204159";
const char* kCan = "318540";

// PACE as the access step offers it, keeping what the session leaves.
PaceResult Pace(CScriptedCard& passport, const std::string& password, bool can, PaceSessionFacts* facts)
{
    std::vector<unsigned char> cardAccess(512);
    std::uint32_t length = 0;
    if (passport.RF_Passport_ReadEF(0x011C, cardAccess.data(), &length, 512) != 0)
        return PaceResult::Failed;
    const auto protocols = SupportedPaceProtocols(cardAccess.data(), length);
    // Exactly one protocol must be on offer: front() needs at least one, and with several the run
    // might not test the mapping the caller configured.
    if (protocols.size() != 1)
        return PaceResult::Failed;
    const PaceResult result = RunPace(passport, protocols.front(), password, can, facts);
    // Set only after EF.CardAccess was read in plain and PACE has run. It is set whatever the
    // result, so callers must check for Established before they read files.
    passport.m_bSecure = 1;
    return result;
}

// PACE is the only access offered, so a run cannot pass by another route. The CAN is set for each
// chip, which lets the same options serve both passwords.
VOptions Chip(const std::string& set, PaceMappingKind mapping, int curve, PaceCipherKind cipher)
{
    VOptions options = DataSetOptions(set);
    options.pace.mode = PaceMode::Only;
    options.pace.can = kCan;
    options.pace.mapping = mapping;
    options.pace.curve = curve;
    options.pace.cipher = cipher;
    return options;
}

const PaceCipherKind kCiphers[] = {PaceCipherKind::Tdes, PaceCipherKind::Aes128, PaceCipherKind::Aes192,
                                   PaceCipherKind::Aes256};

} // namespace

TEST(PaceMappingInterplay, GenericAndIntegratedMappingOnEveryGroupAndCipher)
{
    // Group 10, NIST P-224, is left out because integrated mapping needs a prime that is 3 modulo
    // 4, and that curve's prime is 1 modulo 4; the refusal test covers it.
    const std::vector<int> groups = {0, 1, 2, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18};
    for (const PaceMappingKind mapping : {PaceMappingKind::Generic, PaceMappingKind::Integrated}) {
        for (const int group : groups) {
            // Generic mapping on curves is the existing interplay's.
            if (mapping == PaceMappingKind::Generic && group > 2)
                continue;
            for (const PaceCipherKind cipher : kCiphers) {
                for (const bool can : {false, true}) {
                    SCOPED_TRACE("mapping " + std::to_string(static_cast<int>(mapping)) + ", group " +
                                 std::to_string(group) + ", cipher " + std::to_string(static_cast<int>(cipher)) +
                                 (can ? ", CAN" : ", MRZ"));
                    DeskChip desk(Chip("passport", mapping, group, cipher));
                    ASSERT_TRUE(desk.chip) << desk.error;
                    CScriptedCard passport(desk.Card());
                    PaceSessionFacts facts;
                    ASSERT_EQ(Pace(passport, can ? kCan : kMrz, can, &facts), PaceResult::Established);
                    // A DH public key is compressed to its SHA-1 hash, 20 bytes, and a curve key
                    // to its x-coordinate: 521 bits round up to 66 bytes for group 18. For the
                    // other groups the size is compared with itself, so nothing is pinned.
                    EXPECT_EQ(facts.idPicc.size(), group <= 2 ? 20u : (group == 18 ? 66u : facts.idPicc.size()));
                    EXPECT_EQ(ReadFile(passport, 0x0101).size(), 93u);
                }
            }
        }
    }
}

// PACE succeeds in all three cases, the clone's included; only the later comparison of the
// session's mapping data with DG14 tells them apart. 3DES is not in the cipher list because the
// chip refuses it with this mapping.
TEST(PaceMappingInterplay, ChipAuthenticationMappingIsCheckedAgainstDg14)
{
    struct Case {
        const char* name;
        bool clone;
        const char* dg14From;          // the data set whose DG14 the check reads
        PaceCamCheck check;
    } cases[] = {
        {"genuine chip", false, "passport-eac-ecdh-aes128", PaceCamCheck::Valid},
        {"a clone without the key", true, "passport-eac-ecdh-aes128", PaceCamCheck::Invalid},
        {"a DG14 with a DH key only", false, "passport-eac-dh-aes128", PaceCamCheck::NoKey},
    };
    for (const Case& c : cases) {
        for (const PaceCipherKind cipher : {PaceCipherKind::Aes128, PaceCipherKind::Aes192, PaceCipherKind::Aes256}) {
            SCOPED_TRACE(std::string(c.name) + ", cipher " + std::to_string(static_cast<int>(cipher)));
            VOptions options = Chip("passport-eac-ecdh-aes128", PaceMappingKind::ChipAuthentication, 13, cipher);
            options.caClone = c.clone;
            DeskChip desk(options);
            ASSERT_TRUE(desk.chip) << desk.error;
            CScriptedCard passport(desk.Card());
            PaceSessionFacts facts;
            ASSERT_EQ(Pace(passport, kMrz, false, &facts), PaceResult::Established);
            ASSERT_TRUE(facts.cam.has_value());
            EXPECT_EQ(facts.protocol.mapping, PaceMapping::ChipAuthentication);
            Bytes dg14 = ReadFile(passport, 0x010E);
            ASSERT_FALSE(dg14.empty());
            // The chip stays genuine in this case and only the DG14 handed to the check is
            // swapped, so NoKey comes from the file and not from the session.
            if (std::string(c.dg14From) != "passport-eac-ecdh-aes128") {
                std::ifstream in(SimData(std::string(c.dg14From) + "/010E"), std::ios::binary);
                dg14.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            EXPECT_EQ(VerifyPaceCam(*facts.cam, dg14.data(), static_cast<std::uint32_t>(dg14.size())), c.check);
        }
    }
}

TEST(PaceMappingInterplay, TheChipRefusesWhatItCannotOffer)
{
    struct Case {
        const char* name;
        VOptions options;
    } cases[] = {
        {"integrated mapping on NIST P-224", Chip("passport", PaceMappingKind::Integrated, 10, PaceCipherKind::Aes128)},
        {"chip authentication mapping without a key", Chip("passport", PaceMappingKind::ChipAuthentication, 13, PaceCipherKind::Aes128)},
        {"chip authentication mapping with 3DES",
         Chip("passport-eac-ecdh-aes128", PaceMappingKind::ChipAuthentication, 13, PaceCipherKind::Tdes)},
        {"chip authentication mapping with a DH key",
         Chip("passport-eac-dh-aes128", PaceMappingKind::ChipAuthentication, 13, PaceCipherKind::Aes128)},
        {"a key without DG14", [] {
             VOptions o = DataSetOptions("passport");
             // The data set's own PACE options are left alone here, so the added key is the only
             // thing that can cause the refusal.
             o.caKey = SimData("passport-eac-ecdh-aes128/ca-key.pem");
             return o;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskChip desk(c.options);
        EXPECT_FALSE(desk.chip);
        EXPECT_FALSE(desk.error.empty());
    }
}
