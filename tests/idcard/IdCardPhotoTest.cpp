// The photo step with and without a usable plug-in in the working directory.
#include "tests/idcard/BmpReader.h"
#include "tests/idcard/IdCardFixtures.h"

#include "idcard/IdCardPhoto.h"
#include "reader/ControlIds.h"
#include "reader/MemoryView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const Bytes GOOD_BLOCK = MakeKwlBlock(2, 2, {1, 2, 3, 4});
const Bytes BAD_BLOCK = MakeKwlBlock(2, 2, {1, 2, 3});
const Bytes OLD_BITMAP = {'B', 'M', 'o', 'l', 'd'};

struct PhotoCase {
    const char* name;
    const char* plugin;      // copied to WltRS.so; nullptr: none
    const Bytes* block;
    bool wltWritten;
    bool bitmapDecoded;
    bool pictureSet;
};

const PhotoCase CASES[] = {
    {"no plug-in", nullptr, &GOOD_BLOCK, false, false, false},
    {"plug-in without GetBmp", STUB_NO_EXPORT_PATH, &GOOD_BLOCK, false, false, false},
    {"good block", WLTRS_PLUGIN_PATH, &GOOD_BLOCK, true, true, true},
    {"malformed block", WLTRS_PLUGIN_PATH, &BAD_BLOCK, true, false, false},
    {"success without a bitmap", STUB_ALWAYS_ONE_PATH, &GOOD_BLOCK, true, false, true},
};

TEST(IdCardPhoto, WritesTheBlockAndShowsTheBitmapOnlyWithAWorkingPlugin)
{
    for (const PhotoCase& c : CASES) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        if (c.plugin != nullptr)
            fs::copy_file(c.plugin, dir.Path() / "WltRS.so");
        // A bitmap of an earlier card, which must never be shown for this one.
        WriteFileBytes("id.bmp", OLD_BITMAP);
        CMemoryView view;
        ShowIDCardPhoto(view, c.block->data(), c.block->size());

        EXPECT_EQ(fs::exists("id.wlt"), c.wltWritten);
        if (c.wltWritten) {
            EXPECT_EQ(ReadFileBytes("id.wlt"), *c.block);
        }
        if (c.bitmapDecoded) {
            EXPECT_TRUE(ReadGreyBitmap(ReadFileBytes("id.bmp")).ok);
        } else if (c.wltWritten) {
            EXPECT_FALSE(fs::exists("id.bmp"));   // the earlier card's bitmap is gone
        } else {
            EXPECT_EQ(ReadFileBytes("id.bmp"), OLD_BITMAP);
        }
        if (c.pictureSet) {
            ASSERT_EQ(view.Shown().size(), 1u);
            EXPECT_EQ(view.Shown()[0], std::make_pair(static_cast<int>(IDC_PICTURE), true));
            ASSERT_EQ(view.PictureLoads().size(), 1u);
            EXPECT_EQ(view.PictureLoads()[0].id, IDC_PICTURE);
            EXPECT_EQ(fs::path(view.PictureLoads()[0].path), fs::canonical(dir.Path()) / "id.bmp");
            EXPECT_EQ(view.PictureLoads()[0].fit, PictureFit::Natural);
        } else {
            EXPECT_TRUE(view.Shown().empty());
            EXPECT_TRUE(view.PictureLoads().empty());
        }
    }
}

unsigned ModeOf(const char* path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 ? info.st_mode & 07777 : 0;
}

// The photo files hold personal data: owner only, also where an earlier
// run left files open to others.
TEST(IdCardPhoto, PhotoFilesAreTheOwnersOnly)
{
    CScratchDir dir;
    fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
    WriteFileBytes("id.wlt", OLD_BITMAP);
    ::chmod("id.wlt", 0644);
    CMemoryView view;
    ShowIDCardPhoto(view, GOOD_BLOCK.data(), GOOD_BLOCK.size());
    ASSERT_EQ(view.PictureLoads().size(), 1u);
    EXPECT_EQ(ModeOf("id.wlt"), 0600u);
    EXPECT_EQ(ModeOf("id.bmp"), 0600u);
}

// A plug-in others could have replaced is not run: one log line, no photo
// files, no picture; the text of the card is shown by the caller all the same.
TEST(IdCardPhoto, APluginOthersCouldReplaceIsNotLoaded)
{
    const struct {
        const char* name;
        const char* file;
        mode_t mode;
    } cases[] = {
        {"plug-in writable by group", "WltRS.so", 0775},
        {"working folder writable by others", ".", 0757},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
        ASSERT_EQ(::chmod(c.file, c.mode), 0);
        CMemoryView view;
        ShowIDCardPhoto(view, GOOD_BLOCK.data(), GOOD_BLOCK.size());
        EXPECT_EQ(view.Log(), std::vector<std::string>{
            "WltRS.so 未加载: 该文件或其所在目录不属于当前用户, 或可被其他用户写入, 照片不显示"});
        EXPECT_FALSE(fs::exists("id.wlt"));
        EXPECT_TRUE(view.PictureLoads().empty());
        EXPECT_TRUE(view.Shown().empty());
    }
}

} // namespace
