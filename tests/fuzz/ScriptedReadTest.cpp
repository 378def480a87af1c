// Whole read runs of the worker on the scripted reader of the fuzz harnesses:
// corners that need two runs in one window, and a check that the scripted
// chip's secure messaging carries a read through to the last data group
// (without it the harnesses would fuzz nothing behind the MAC check).
#include "tests/fuzz/FuzzPassport.h"
#include "tests/fuzz/FuzzSession.h"
#include "tests/support/ScratchDir.h"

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

} // namespace
