// The stand-in decoder plug-in, loaded as the product loads it: by path.
#include "tests/idcard/BmpReader.h"
#include "tests/idcard/IdCardFixtures.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using GetBmpFunction = int (*)(const char*, int);

class WltRSTest : public testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the plug-in's undefined functions at load, so a missing one fails at
        // the assertion below and not in the middle of a decode.
        m_library = dlopen(WLTRS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_getBmp = reinterpret_cast<GetBmpFunction>(dlsym(m_library, "GetBmp"));
        ASSERT_NE(m_getBmp, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal assertion in SetUp, so the handle can still be null
        // here.
        if (m_library != nullptr)
            dlclose(m_library);
    }
    // Writes the block under a relative name but hands the plug-in a full path. Both reach the
    // same file only while the scratch directory is the working directory, which the relative
    // names in the tests depend on too.
    int Decode(const Bytes& block, int mode = 1)
    {
        WriteFileBytes("id.wlt", block);
        return m_getBmp((m_dir.Path() / "id.wlt").c_str(), mode);
    }

    CScratchDir m_dir;
    void* m_library = nullptr;
    GetBmpFunction m_getBmp = nullptr;
};

const Bytes SAMPLES_3X2 = {0, 128, 255, 10, 20, 30};

TEST_F(WltRSTest, DecodesABlockToAGreyBitmapBesideIt)
{
    Bytes padded = MakeKwlBlock(3, 2, SAMPLES_3X2);
    padded.resize(1024, 0);   // blocks padded to a fixed size decode the same
    for (const Bytes& block : {MakeKwlBlock(3, 2, SAMPLES_3X2), padded}) {
        // Without this the second pass could succeed on the bitmap left by the first.
        fs::remove("id.bmp");
        ASSERT_EQ(Decode(block), 1);
        GreyBitmap bitmap = ReadGreyBitmap(ReadFileBytes("id.bmp"));
        ASSERT_TRUE(bitmap.ok);
        EXPECT_EQ(bitmap.width, 3);
        EXPECT_EQ(bitmap.height, 2);
        EXPECT_EQ(bitmap.rowsTopDown, SAMPLES_3X2);
    }
}

TEST_F(WltRSTest, DecodesTheLargestBlock)
{
    Bytes samples(255 * 255);
    // Each sample is its row plus its column, modulo 256: the last one is 254 + 254 = 508, stored
    // as 252. Neighbouring rows and columns differ, so a shifted or flipped image does not compare
    // equal.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(i / 255 + i % 255);
    ASSERT_EQ(Decode(MakeKwlBlock(255, 255, samples)), 1);
    GreyBitmap bitmap = ReadGreyBitmap(ReadFileBytes("id.bmp"));
    ASSERT_TRUE(bitmap.ok);
    EXPECT_EQ(bitmap.width, 255);
    EXPECT_EQ(bitmap.rowsTopDown, samples);
}

struct Malformed {
    const char* name;
    Bytes block;
    int mode;
};

TEST_F(WltRSTest, RefusesMalformedBlocksAndWritesNothing)
{
    Bytes badMagic = MakeKwlBlock(3, 2, SAMPLES_3X2);
    badMagic[3] = '2';
    const Malformed cases[] = {
        {"bad magic", badMagic, 1},
        {"one sample short", MakeKwlBlock(3, 2, Bytes(5, 7)), 1},
        {"zero width", MakeKwlBlock(0, 2, SAMPLES_3X2), 1},
        {"zero height", MakeKwlBlock(3, 0, SAMPLES_3X2), 1},
        {"header cut", Bytes{'K', 'W', 'L', '1', 3}, 1},
        {"empty", Bytes{}, 1},
        {"mode 0", MakeKwlBlock(3, 2, SAMPLES_3X2), 0},
        {"mode 2", MakeKwlBlock(3, 2, SAMPLES_3X2), 2},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.block, c.mode), 0);
        // The cases share one directory and nothing is removed between them, so a bitmap written
        // by one case also fails those after it.
        EXPECT_FALSE(fs::exists("id.bmp"));
    }
    EXPECT_EQ(m_getBmp((m_dir.Path() / "missing.wlt").c_str(), 1), 0);
    EXPECT_EQ(m_getBmp(nullptr, 1), 0);
    EXPECT_FALSE(fs::exists("missing.bmp"));
}

TEST_F(WltRSTest, BitmapIsNamedAfterTheInputFile)
{
    const Bytes block = MakeKwlBlock(3, 2, SAMPLES_3X2);
    // The dot in the directory name checks that the extension is looked for in the last path
    // component only; cutting at the last dot of the whole path would give dir.bmp.
    fs::create_directory("dir.v2");
    const struct {
        const char* input;
        const char* output;
    } names[] = {{"photo.wlt", "photo.bmp"}, {"dir.v2/noext", "dir.v2/noext.bmp"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.input);
        WriteFileBytes(n.input, block);
        EXPECT_EQ(m_getBmp((m_dir.Path() / n.input).c_str(), 1), 1);
        EXPECT_TRUE(ReadGreyBitmap(ReadFileBytes(n.output)).ok);
    }
    // An input already named .bmp would be overwritten by its own output.
    WriteFileBytes("same.bmp", block);
    EXPECT_EQ(m_getBmp((m_dir.Path() / "same.bmp").c_str(), 1), 0);
    EXPECT_EQ(ReadFileBytes("same.bmp"), block);
}

} // namespace
