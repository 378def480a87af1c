// The read worker's identity-card cycle against a scripted identity module.
#include "tests/idcard/BmpReader.h"
#include "tests/idcard/IdentityModule.h"

#include "idcard/IdCardFlow.h"
#include "idcard/IdCardText.h"
#include "reader/ControlIds.h"
#include "reader/MemoryView.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Fills the name, the sex code and the kind letter at byte 248, where 'J' selects the permit
// layout. The other fields stay spaces.
Bytes PermitText()
{
    Bytes text = BlankTextBlock();
    PutField(&text, 0, 30, u"陈大文");
    PutField(&text, 30, 2, u"2");
    PutField(&text, 248, 2, u"J");
    return text;
}

// 4 x 3 pixels need the 12 samples given here; with the six header bytes the block is 18 bytes
// long.
const Bytes PHOTO = MakeKwlBlock(4, 3, Bytes(12, 0x80));
const Bytes FINGERPRINT(100, 0xF1);

TEST(IdCardCycle, ReadRecordIsLoggedAndShownWithItsPhotoBlockExactly)
{
    CScratchDir dir;
    fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
    // The record is 6 + 256 + 18 + 100 = 380 bytes, so chunks of 200 take two exchanges. The photo
    // lies at bytes 262 to 279, inside the second chunk.
    CIdentityModule module(MakeRecord(PermitText(), PHOTO, FINGERPRINT), 200);
    CScriptedCard reader(AnswerWith(module));
    CMemoryView view;

    ASSERT_EQ(RunIdCardCycle(reader, view), 0x9000);
    EXPECT_EQ(view.Log(), std::vector<std::string>{"=> RF_IDCard_ReadInfor( ): return: 0x9000;"});
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), IdCardTextOf(PermitText().data()));
    EXPECT_EQ(ReadFileBytes("id.wlt"), PHOTO);   // neither text nor fingerprint bytes
    GreyBitmap bitmap = ReadGreyBitmap(ReadFileBytes("id.bmp"));
    EXPECT_TRUE(bitmap.ok);
    EXPECT_EQ(bitmap.width, 4);
    ASSERT_EQ(view.PictureLoads().size(), 1u);
}

// Without the plug-in not even the undecoded photo block is written, but the cycle still returns
// 0x9000.
TEST(IdCardCycle, TextIsShownWithoutThePlugin)
{
    CScratchDir dir;
    CIdentityModule module(MakeRecord(PermitText(), PHOTO, {}), 510);
    CScriptedCard reader(AnswerWith(module));
    CMemoryView view;

    ASSERT_EQ(RunIdCardCycle(reader, view), 0x9000);
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), IdCardTextOf(PermitText().data()));
    EXPECT_FALSE(fs::exists("id.wlt"));
    EXPECT_TRUE(view.PictureLoads().empty());
}

// The plug-in is in place here, so the missing photo files come from the failed read and not from
// a missing decoder.
TEST(IdCardCycle, FailedReadShowsAndLogsNothing)
{
    CScratchDir dir;
    fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
    CIdentityModule module(MakeRecord(PermitText(), PHOTO, {}), 510);
    CScriptedCard reader(AnswerWith(module));
    // Offset 0 is the first one requested, so this status word replaces the very first answer.
    module.m_faults[0] = {0, {0x6A, 0x82}};
    CMemoryView view;

    EXPECT_EQ(RunIdCardCycle(reader, view), 0x6A82);
    EXPECT_TRUE(view.Log().empty());
    EXPECT_TRUE(view.ItemTexts().empty());
    EXPECT_FALSE(fs::exists("id.wlt"));
    EXPECT_TRUE(view.PictureLoads().empty());
}

} // namespace
