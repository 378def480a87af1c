// Whole read runs of the worker on the scripted reader of the fuzz harnesses:
// corners that need two runs in one window, and checks that the scripted
// chip's access steps and secure messaging carry a read through to its
// last file (without them the harnesses would fuzz nothing behind the MAC
// check): PACE with every cipher on every curve, and a file past 0x7FFF
// from a short input.
#include "tests/fuzz/FuzzAccess.h"
#include "tests/fuzz/FuzzSession.h"
#include "tests/support/ScratchDir.h"

#include "mrtd/ChipAuth.h"
#include "mrtd/PaceCam.h"
#include "mrtd/TerminalAuth.h"
#include "reader/ControlIds.h"
#include "reader/MemoryView.h"
#include "sim/Atr.h"
#include "sim/DataSet.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kCardNamePassport = 0xA000;

// One run against a chip holding these files; the payloads the worker asked for are dropped.
void ReadChip(CMemoryView& view, const FileMap& files)
{
    Bytes asked;
    CFilePayloads payloads(std::map<std::uint16_t, Bytes>(files.begin(), files.end()), &asked);
    ServePassport(PcscAtr(kCardNamePassport, false), &payloads);
    RunWorkerOnce(view);
}

std::vector<std::string> FinalLogs()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("Logs"))
        if (entry.path().extension() == ".log")
            names.push_back(entry.path().filename().string());
    return names;
}

// A run that reads no DG1 (here: the chip has no EF.COM) keeps its log
// under the working name; it is not filed under the earlier document.
TEST(ScriptedRead, ARunWithoutDg1IsNotFiledUnderTheEarlierHolder)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CMemoryView view;
    ReadChip(view, BuiltInSpecimen());
    const std::vector<std::string> first = FinalLogs();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind("L898902C3 ERIKSSON ANNAMARIA ", 0), 0u) << first[0];
    EXPECT_FALSE(fs::exists("Logs/PassportData.tmp"));

    ReadChip(view, FileMap{});
    EXPECT_TRUE(fs::exists("Logs/PassportData.tmp"));
    EXPECT_EQ(FinalLogs(), first);
}

// The specimen read under the scripted chip reaches DG2 and stores its face.
TEST(ScriptedRead, SecureMessagingCarriesTheReadToTheFace)
{
    FileMap files;
    std::string error;
    const fs::path specimen = fs::path(KOVALEN_BINARY_DIR) / "sim" / "data" / "passport";
    if (!LoadDataSet(specimen.string(), &files, &error))
        GTEST_SKIP() << "sample data not built: " << error;
    CScratchDir dir;
    fs::create_directory("Logs");
    CMemoryView view;
    ReadChip(view, files);
    ASSERT_EQ(view.PictureLoads().size(), 1u);
    EXPECT_EQ(view.PictureLoads()[0].path, "./ImageDG2.jpg");
    EXPECT_EQ(ReadWhole("ImageDG2.jpg").size(), 19279u);
    EXPECT_NE(view.GetItemText(IDC_DOCUMENT).find("ERIKSSON"), std::string::npos);
}

// The access harness's chip opens the document for the terminal with PACE
// on every standardised group with every cipher and every mapping (chip
// authentication mapping: AES on curves; the integrated mapping has no
// point encoding on P-224), so its payloads are read under AES and 3DES
// secure messaging.
TEST(ScriptedAccess, PaceOpensTheDocumentOnEveryGroupWithEveryCipherAndMapping)
{
    for (PaceMappingKind mapping :
         {PaceMappingKind::Generic, PaceMappingKind::Integrated, PaceMappingKind::ChipAuthentication}) {
        for (PaceCipherKind cipher :
             {PaceCipherKind::Tdes, PaceCipherKind::Aes128, PaceCipherKind::Aes192, PaceCipherKind::Aes256}) {
            for (int group : {0, 1, 2, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
                if (mapping == PaceMappingKind::ChipAuthentication && (cipher == PaceCipherKind::Tdes || group < 8))
                    continue;
                if (mapping == PaceMappingKind::Integrated && group == 10)
                    continue;
                const AccessControl control{
                    .pace = true, .paceOnly = true, .cipher = cipher, .curve = group, .mapping = mapping};
                EXPECT_EQ(ParseAccessControl(AccessControlRecord(control)).mapping, mapping);
                Bytes asked;
                CFilePayloads payloads(BuiltInSpecimen(), &asked);
                ServeAccessChip(PcscAtr(kCardNamePassport, false), control, &payloads);
                const AccessRun run = RunAccess(control);
                const std::string name = "mapping " + std::to_string(static_cast<int>(mapping)) + ", cipher " +
                                         std::to_string(static_cast<int>(cipher)) + ", group " +
                                         std::to_string(group);
                EXPECT_EQ(run.access, 0) << name;
                EXPECT_EQ(run.filesRead, 2u) << name;
            }
        }
    }
}

// The control record reaches the password checks and the fall-back paths.
TEST(ScriptedAccess, PasswordsAndAccessStepsOfTheControlRecord)
{
    const struct {
        const char* name;
        AccessControl control;
        int access;
    } cases[] = {
        {"PACE with the CAN", {.pace = true, .can = true}, 0},
        {"PACE, the chip holds another MRZ key", {.pace = true, .bac = true, .otherPassword = true}, 0x1203},
        {"PACE, the chip holds another CAN", {.pace = true, .can = true, .otherPassword = true}, 0x1203},
        {"BAC alone with the MRZ key", {.bac = true}, 0},
        {"BAC alone, Access=pace", {.bac = true, .paceOnly = true}, 0x1203},
    };
    for (const auto& c : cases) {
        const Bytes control = AccessControlRecord(c.control);
        const AccessControl parsed = ParseAccessControl(control);
        Bytes asked;
        CFilePayloads payloads(BuiltInSpecimen(), &asked);
        ServeAccessChip(PcscAtr(kCardNamePassport, false), parsed, &payloads);
        EXPECT_EQ(RunAccess(parsed).access, c.access) << c.name;
    }
}

// A seed of a few hundred bytes reaches the odd-INS reads past 0x7FFF: a
// fill record answers the even-INS reads, the odd-INS reads of the next 512
// bytes take a record each, in DO'85' (another fill answers the rest), and
// the file arrives whole as recorded, the bytes of those odd-INS reads the
// file's own, after PACE with AES and after BAC.
// Extended Access Control behind each access step, so the harness's EAC
// mode reaches the answers it fuzzes: chip authentication computed (the
// SELECT proving the chip verifies under the new keys), or after PACE's
// chip authentication mapping its check against DG14; then terminal
// authentication and DG3 and DG4. With chip authentication answered from
// payloads, the file chip's refusal of GENERAL AUTHENTICATE ends it.
TEST(ScriptedAccess, ExtendedAccessControlReachesDg3AndDg4)
{
    struct Case {
        const char* name;
        AccessControl control;
        int chipAuth;       // AccessRun::chipAuth
        int terminalAuth;   // AccessRun::terminalAuth
        unsigned biometrics;
    };
    AccessControl bac{.bac = true};
    bac.eac = true;
    AccessControl bacAnswers = bac;
    bac.caComputed = true;
    AccessControl pace{.pace = true};
    pace.eac = true;
    pace.caComputed = true;
    AccessControl paceCam{.pace = true};
    paceCam.mapping = PaceMappingKind::ChipAuthentication;
    paceCam.eac = true;
    const int authenticated = static_cast<int>(ChipAuthOutcome::Authenticated);
    const int taAuthenticated = static_cast<int>(TerminalAuthOutcome::Authenticated);
    const Case cases[] = {
        {"BAC, chip authentication computed", bac, authenticated, taAuthenticated, 2},
        {"PACE, chip authentication computed", pace, authenticated, taAuthenticated, 2},
        {"PACE-CAM, terminal authentication at once", paceCam, 10 + static_cast<int>(PaceCamCheck::Valid),
         taAuthenticated, 2},
        {"BAC, chip authentication from payloads", bacAnswers, static_cast<int>(ChipAuthOutcome::Refused), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The control survives its record.
        const AccessControl control = ParseAccessControl(AccessControlRecord(c.control));
        ASSERT_EQ(control.eac, c.control.eac);
        ASSERT_EQ(control.caComputed, c.control.caComputed);
        Bytes asked;
        CFilePayloads payloads(FuzzEacFiles(), &asked);
        ServeAccessChip(PcscAtr(kCardNamePassport, false), control, &payloads);
        const AccessRun run = RunAccess(control);
        ASSERT_EQ(run.access, 0);
        EXPECT_EQ(run.chipAuth, c.chipAuth);
        EXPECT_EQ(run.terminalAuth, c.terminalAuth);
        EXPECT_EQ(run.biometricsRead, c.biometrics);
    }
}

TEST(ScriptedAccess, FillRecordsReachTheOddInsReadsPast32k)
{
    const struct {
        AccessControl control;
        Bytes file;
    } cases[] = {
        {{.pace = true, .cipher = PaceCipherKind::Aes256}, LargeFile(0x60, 0x8100)},
        {{.bac = true}, LargeFile(0x60, 0x8100)},
        {{.pace = true, .cipher = PaceCipherKind::Aes128}, LargeFile(0x60, 0x10100)},
    };
    for (const auto& [control, file] : cases) {
        Bytes seed;
        AppendRecord(&seed, AccessControlRecord(control));
        CFilePayloads recorder({{0x011E, file}}, &seed, true);
        ServeAccessChip(PcscAtr(kCardNamePassport, false), control, &recorder);
        const AccessRun recorded = RunAccess(control);
        ASSERT_EQ(recorded.filesRead, 1u);
        EXPECT_LT(seed.size(), 1000u);

        CFuzzRecords records(seed.data(), seed.size());
        Bytes controlRecord;
        records.Next(&controlRecord);
        CRecordPayloads payloads(&records);
        ServeAccessChip(PcscAtr(kCardNamePassport, false), ParseAccessControl(controlRecord), &payloads);
        const AccessRun run = RunAccess(control);
        ASSERT_EQ(run.filesRead, 1u);
        EXPECT_EQ(run.lastFile, recorded.lastFile);
        ASSERT_EQ(run.lastFile.size(), file.size());
        EXPECT_EQ(run.lastFile[0x8100], file[0x8100]);
    }
}

// The same for the whole-cycle harness: the worker reads a DG2 past 0x7FFF.
TEST(ScriptedRead, FillRecordsTakeTheWorkerPast32k)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    Bytes seed;
    CFilePayloads recorder({{0x011E, EfComListing({0x75})}, {0x0102, LargeFile(0x75, 0x8100)}}, &seed, true);
    ServePassport(PcscAtr(kCardNamePassport, false), &recorder);
    CMemoryView recording;
    RunWorkerOnce(recording);
    EXPECT_LT(seed.size(), 400u);

    CFuzzRecords records(seed.data(), seed.size());
    CRecordPayloads payloads(&records);
    ServePassport(PcscAtr(kCardNamePassport, false), &payloads);
    CMemoryView view;
    RunWorkerOnce(view);
    const std::vector<std::string> log = view.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Read EF.DG2 length:33028\r\n"), log.end());
}

} // namespace
