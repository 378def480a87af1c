// The face image: bitmap writing of decoded JPEG 2000 images, the search
// for the image in DG2, and what the picture control is given.
#include "tests/session/J2kEncode.h"
#include "tests/support/Hex.h"
#include "tests/support/ScratchDir.h"

#include "mrtd/FaceBitmap.h"
#include "mrtd/FaceImage.h"
#include "mrtd/FaceImageLimits.h"
#include "reader/ControlIds.h"
#include "reader/MemoryView.h"
#include "session/FaceDisplay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian 32-bit field at byte offset `at`. The caller makes sure that at + 3 lies inside
// the file; operator[] does not check it.
std::uint32_t Le32(const std::string& file, std::size_t at)
{
    // Each char goes through unsigned char first, or a byte of 0x80 and above would be
    // sign-extended and set all the higher bits. The top byte is widened to 32 unsigned bits
    // before its shift, because shifting it by 24 as an int could reach the sign bit.
    return static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8 |
           static_cast<unsigned char>(file[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 3])) << 24;
}

unsigned Le16(const std::string& file, std::size_t at)
{
    return static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8;
}

// Collects what imagetobmp writes to its info stream.
class InfoCapture {
public:
    // The stream is handed over at once, so whatever the writer notes while this object lives
    // lands in m_buffer. One capture at a time: the writer is given a single stream, and the
    // destructor resets it.
    InfoCapture() : m_stream(open_memstream(&m_buffer, &m_size)) { SetBmpInfoStream(m_stream); }
    ~InfoCapture()
    {
        // The writer lets go of the stream before it is closed. fclose may still update m_buffer,
        // so the buffer is freed last; open_memstream leaves that to the caller.
        SetBmpInfoStream(nullptr);
        std::fclose(m_stream);
        std::free(m_buffer);
    }
    std::string Text()
    {
        // m_buffer and m_size are only up to date after a flush or a close. The text is everything
        // since construction, not just what came after the last call.
        std::fflush(m_stream);
        return std::string(m_buffer, m_size);
    }

private:
    // Both must stay declared above m_stream. Members are initialised in the order of declaration,
    // and initialisers that ran after open_memstream would wipe what it stored here.
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_stream;
};

// One image and the bitmap expected from it. `samples` holds one vector per component, top row
// first, while `fileRows` is in file order. `errors` is the exact text on stderr and `info` the
// exact text on the info stream; empty means that nothing may be written there.
struct BmpCase {
    const char* name;
    unsigned width, height;
    std::vector<ComponentShape> components;
    std::vector<std::vector<int>> samples;
    unsigned bits;
    std::vector<Bytes> fileRows;   // bottom row first, padding included
    std::string errors;
    std::string info;
};

// Pixels of colour images are stored blue, green, red: the first pixel of the lower row has the
// samples 6, 16, 26 and becomes 26, 16, 6. Rows are padded with zeros to a multiple of 4. From 12
// bits a sample becomes (s + 8) / 16, so 2056 gives 129 and 2055 gives 128; 4095 would give 256
// and is held at 255. From 16 bits 0x0080 rounds up to 1. Signed samples are moved up by 128, so
// -128 becomes 0.
const BmpCase BMP_CASES[] = {
    {"colour, width 5: 15 bytes and 1 of padding",
     5, 2, {{1, 1, 8, false}, {1, 1, 8, false}, {1, 1, 8, false}},
     {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
     24,
     {{26, 16, 6, 27, 17, 7, 28, 18, 8, 29, 19, 9, 30, 20, 10, 0},
      {21, 11, 1, 22, 12, 2, 23, 13, 3, 24, 14, 4, 25, 15, 5, 0}},
     "", ""},
    {"grey, width 5: 5 bytes and 3 of padding",
     5, 2, {{1, 1, 8, false}}, {{1, 2, 3, 4, 5, 250, 251, 252, 253, 254}}, 8,
     {{250, 251, 252, 253, 254, 0, 0, 0}, {1, 2, 3, 4, 5, 0, 0, 0}}, "", ""},
    {"12 bits rounded half up to 8",
     4, 1, {{1, 1, 12, false}}, {{4095, 2056, 2055, 8}}, 8, {{255, 129, 128, 1}}, "",
     "BMP CONVERSION: Truncating component 0 from 12 bits to 8 bits\n"},
    {"signed 8 bits",
     3, 1, {{1, 1, 8, true}}, {{-128, 0, 127}}, 8, {{0, 128, 255, 0}}, "", ""},
    {"sub-sampling differs: grey from component 0",
     2, 2, {{1, 1, 8, false}, {2, 2, 8, false}, {1, 1, 8, false}}, {{10, 20, 30, 40}, {99}, {1, 2, 3, 4}}, 8,
     {{30, 40, 0, 0}, {10, 20, 0, 0}}, "imagetobmp: only first component of 3 is used.\n", ""},
    {"colour 16 bits: one note per component",
     1, 1, {{1, 1, 16, false}, {1, 1, 16, false}, {1, 1, 16, false}}, {{65535}, {0x0080}, {0x7F7F}}, 24,
     {{0x7F, 0x01, 0xFF, 0}}, "",
     "BMP CONVERSION: Truncating component 0 from 16 bits to 8 bits\n"
     "BMP CONVERSION: Truncating component 1 from 16 bits to 8 bits\n"
     "BMP CONVERSION: Truncating component 2 from 16 bits to 8 bits\n"},
};

// Checks the whole file against the table: first both message channels, then the size, then each
// header field by its offset, then the palette and the rows.
TEST(ImageToBmp, HeadersRowsAndSamples)
{
    for (const BmpCase& c : BMP_CASES) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        ImagePtr image = MakeImage(c.width, c.height, c.components, c.samples);
        InfoCapture info;
        testing::internal::CaptureStderr();
        ASSERT_EQ(imagetobmp(image.get(), "out.bmp"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
        EXPECT_EQ(info.Text(), c.info);

        const std::string file = ReadWhole("out.bmp");
        // The pixels follow a 14-byte file header and a 40-byte info header, 54 bytes in all. An
        // 8-bit bitmap has a palette of 256 entries of 4 bytes in between: 54 + 1024 = 1078.
        const std::uint32_t offset = c.bits == 24 ? 54 : 1078;
        const std::uint32_t rowSize = static_cast<std::uint32_t>(c.fileRows[0].size());
        // This has to be an ASSERT, since the offsets read below are not checked against the
        // length of the file.
        ASSERT_EQ(file.size(), offset + c.height * rowSize);
        EXPECT_EQ(file.substr(0, 2), "BM");
        // From here the fields go in file order: file size, reserved, pixel offset, info header
        // size, width, height, planes, bits per pixel, compression, image size, the two
        // resolutions and the two colour counts. A positive height means that the bottom row comes
        // first, which is the order of fileRows.
        EXPECT_EQ(Le32(file, 2), file.size());
        EXPECT_EQ(Le32(file, 6), 0u);
        EXPECT_EQ(Le32(file, 10), offset);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), c.width);
        EXPECT_EQ(Le32(file, 22), c.height);
        EXPECT_EQ(Le16(file, 26), 1u);
        EXPECT_EQ(Le16(file, 28), c.bits);
        EXPECT_EQ(Le32(file, 30), 0u);
        EXPECT_EQ(Le32(file, 34), c.height * rowSize);
        EXPECT_EQ(Le32(file, 38), 7834u);
        EXPECT_EQ(Le32(file, 42), 7834u);
        EXPECT_EQ(Le32(file, 46), c.bits == 24 ? 0u : 256u);
        EXPECT_EQ(Le32(file, 50), c.bits == 24 ? 0u : 256u);
        if (c.bits == 8) {
            // The grey palette maps each index to itself. Steps of 51 test six entries, 0 to 255,
            // with both ends included.
            for (unsigned i = 0; i < 256; i += 51) {
                EXPECT_EQ(static_cast<unsigned char>(file[54 + 4 * i]), i);
                EXPECT_EQ(static_cast<unsigned char>(file[54 + 4 * i + 2]), i);
                EXPECT_EQ(file[54 + 4 * i + 3], 0);
            }
        }
        for (std::size_t row = 0; row < c.fileRows.size(); ++row) {
            const std::string got = file.substr(offset + row * rowSize, rowSize);
            EXPECT_EQ(Bytes(got.begin(), got.end()), c.fileRows[row]) << "file row " << row;
        }
    }
}

// The refusal comes before the output file is created, so a caller finds no empty or partial
// bitmap.
TEST(ImageToBmp, PrecisionBelowEightIsRefused)
{
    CScratchDir dir;
    ImagePtr image = MakeImage(2, 1, {{1, 1, 4, false}}, {{1, 2}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(imagetobmp(image.get(), "out.bmp"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "imagetobmp: Unsupported precision: 4\n");
    EXPECT_FALSE(fs::exists("out.bmp"));
}

TEST(ImageToBmp, UnwritablePathIsReported)
{
    CScratchDir dir;
    ImagePtr image = MakeImage(2, 1, {{1, 1, 8, false}}, {{1, 2}});
    testing::internal::CaptureStderr();
    // A folder that does not exist makes the open fail for every user, root included, which a file
    // without write permission would not.
    EXPECT_EQ(imagetobmp(image.get(), "missing/out.bmp"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR -> failed to open missing/out.bmp for writing\n");
}

// Only the start of a JPEG, with nothing a decoder could use. The tests can work with it because a
// JPEG face is copied out as it stands and not decoded.
const Bytes JFIF = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};

// A DG2 of `header` filler bytes followed by the image bytes.
Bytes Dg2With(std::size_t header, const Bytes& image)
{
    // The filler byte 0x5A occurs in none of the signatures used here, so the only match is the
    // one at `header`.
    Bytes dg2(header + image.size(), 0x5A);
    std::copy(image.begin(), image.end(), dg2.begin() + static_cast<std::ptrdiff_t>(header));
    return dg2;
}

// Four samples to a row, so the bitmap rows need no padding. The tests compare the decoded pixels
// exactly, which relies on the encoding being lossless.
Bytes GreyCodestream()
{
    ImagePtr image = MakeImage(4, 3, {{1, 1, 8, false}}, {{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220}});
    return EncodeJ2k(image.get());
}

TEST(SaveFaceImage, JpegIsWrittenFromItsSignature)
{
    CScratchDir dir;
    Bytes dg2 = Dg2With(70, JFIF);
    // 70 + 10 bytes are brought up to 85, one more than the 84 that the next test expects to be
    // turned down. The five added bytes also show that the file runs from the signature to the end
    // of DG2, 15 bytes, with no search for the end of the JPEG.
    dg2.resize(85, 0x11);
    ASSERT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), FACE_IMAGE_JPEG);
    const std::string jpg = ReadWhole("ImageDG2.jpg");
    EXPECT_EQ(Bytes(jpg.begin(), jpg.end()), Bytes(dg2.begin() + 70, dg2.end()));
    EXPECT_EQ(jpg.size(), 15u);
}

TEST(SaveFaceImage, NothingFound)
{
    const Bytes codestream = GreyCodestream();
    ASSERT_FALSE(codestream.empty());
    // The signature box of a JP2 file followed by zeros: the container is recognisable, but no
    // codestream start follows it.
    Bytes jp2Only = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    jp2Only.resize(40, 0);
    // SOC and a SIZ marker whose length field of 2 covers only itself, so the search finds a
    // codestream that has no size to read.
    Bytes brokenCodestream = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x02};
    const struct {
        const char* name;
        Bytes dg2;
    } cases[] = {
        {"84 bytes", Dg2With(74, JFIF)},
        {"no signature", Bytes(400, 0x33)},
        {"JP2 signature without a codestream", Dg2With(80, jp2Only)},
        {"broken codestream", Dg2With(80, brokenCodestream)},
        {"APP1 JPEG is not recognised", Dg2With(80, {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 0x45, 0x78, 0x69, 0x66})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that a file written by one case cannot be taken for the
        // output of the next.
        CScratchDir dir;
        // Messages of the decoder are captured only to keep the test output short; their text is
        // not part of what is tested.
        testing::internal::CaptureStderr();
        EXPECT_EQ(SaveFaceImage(c.dg2.data(), c.dg2.size(), "./ImageDG2"), FACE_IMAGE_NONE);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists("ImageDG2.jpg"));
        EXPECT_FALSE(fs::exists("ImageDG2.bmp"));
    }
}

TEST(SaveFaceImage, CodestreamIsDecodedToABitmap)
{
    CScratchDir dir;
    const Bytes dg2 = Dg2With(100, GreyCodestream());
    ASSERT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), FACE_IMAGE_BMP);
    const std::string bmp = ReadWhole("ImageDG2.bmp");
    // A palette bitmap of 4 x 3: 1078 bytes before the pixels, then three rows of 4 bytes.
    ASSERT_EQ(bmp.size(), 1078u + 3 * 4);
    // Bottom row first.
    EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.end()), (Bytes{160, 180, 200, 220, 80, 100, 120, 140, 0, 20, 40, 60}));
    EXPECT_FALSE(fs::exists("ImageDG2.jpg"));
}

// A DG2 cut short (a card pulled away) hands the decoder a truncated
// codestream; the memory stream must end cleanly wherever the cut falls.
TEST(SaveFaceImage, TruncatedCodestreamEndsCleanly)
{
    const Bytes codestream = GreyCodestream();
    // Starts with just the first two markers and moves the cut by 7 bytes each time. Even the
    // shortest DG2 has 104 bytes, so it is not turned down for its length alone. Whether a cut
    // codestream still gives a picture is left open; the return value and the presence of the file
    // must agree.
    for (std::size_t keep = 4; keep < codestream.size(); keep += 7) {
        CScratchDir dir;
        const Bytes dg2 = Dg2With(100, Bytes(codestream.begin(), codestream.begin() + static_cast<std::ptrdiff_t>(keep)));
        const int result = SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2");
        EXPECT_TRUE(result == FACE_IMAGE_NONE || result == FACE_IMAGE_BMP) << keep;
        EXPECT_EQ(fs::exists("ImageDG2.bmp"), result == FACE_IMAGE_BMP) << keep;
    }
}

TEST(SaveFaceImage, JpegWinsOverACodestream)
{
    CScratchDir dir;
    Bytes dg2 = Dg2With(100, GreyCodestream());
    // The JPEG is put behind the codestream, so a search that took whichever image comes first
    // would return a bitmap here.
    dg2.insert(dg2.end(), JFIF.begin(), JFIF.end());
    EXPECT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), FACE_IMAGE_JPEG);
    EXPECT_EQ(ReadWhole("ImageDG2.jpg").size(), JFIF.size());
}

TEST(SaveFaceImage, SampleFacesOfTheVirtualReader)
{
    const fs::path faces = fs::path(KOVALEN_BINARY_DIR) / "sim" / "data" / "faces";
    const struct {
        // `bits` is the depth of the bitmap and is not looked at for the JPEG. The 12-bit face
        // comes out with 8 bits, and the JP2 file is decoded like a bare codestream.
        const char* file;
        int result;
        unsigned bits;
    } cases[] = {
        {"face.jpg", FACE_IMAGE_JPEG, 0},
        {"face-rgb8.j2k", FACE_IMAGE_BMP, 24},
        {"face-grey8.j2k", FACE_IMAGE_BMP, 8},
        {"face-grey12.j2k", FACE_IMAGE_BMP, 8},
        {"face.jp2", FACE_IMAGE_BMP, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(fs::exists(faces / c.file)) << "sample faces not built: " << faces;
        const std::string image = ReadWhole(faces / c.file);
        CScratchDir dir;
        const Bytes dg2 = Dg2With(90, Bytes(image.begin(), image.end()));
        InfoCapture info;
        ASSERT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), c.result);
        if (c.result == FACE_IMAGE_JPEG) {
            EXPECT_EQ(ReadWhole("ImageDG2.jpg"), image);
            continue;
        }
        const std::string bmp = ReadWhole("ImageDG2.bmp");
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(Le16(bmp, 28), c.bits);
        // Compares two truth values, so the note about 12 bits must be there for the one face and
        // absent for the other bitmaps. The capture is made anew for each case, or an earlier note
        // would still be in it.
        EXPECT_EQ(info.Text().find("from 12 bits") != std::string::npos, std::string(c.file) == "face-grey12.j2k");
    }
}

TEST(ShowFaceImage, PictureControlGetsTheFileItCanKeep)
{
    CScratchDir dir;
    const Bytes jpeg = Dg2With(90, JFIF);
    const Bytes j2k = Dg2With(100, GreyCodestream());
    const Bytes none(200, 0);
    CMemoryView view;
    // The three calls share one folder and one view. By the last call both image files of the
    // first two are on disk, and a DG2 without an image must not bring either of them back.
    ShowFaceImage(static_cast<std::uint32_t>(j2k.size()), view, j2k.data());
    ShowFaceImage(static_cast<std::uint32_t>(jpeg.size()), view, jpeg.data());
    ShowFaceImage(static_cast<std::uint32_t>(none.size()), view, none.data());
    // Each call hides the control first and shows it again only when there is an image: two
    // entries for each of the two faces and one for the DG2 without any.
    EXPECT_EQ(view.Shown(), (std::vector<std::pair<int, bool>>{
                                {IDC_PICTURE, false}, {IDC_PICTURE, true},
                                {IDC_PICTURE, false}, {IDC_PICTURE, true},
                                {IDC_PICTURE, false}}));
    ASSERT_EQ(view.PictureLoads().size(), 2u);
    EXPECT_EQ(view.PictureLoads()[0].path, "./ImageDG2.bmp");
    EXPECT_EQ(view.PictureLoads()[0].fit, PictureFit::Stretch180x240);
    EXPECT_EQ(view.PictureLoads()[1].path, "./ImageDG2.jpg");
    EXPECT_EQ(view.PictureLoads()[1].fit, PictureFit::FillControl);
}

} // namespace

// The limits a header must keep before anything is decoded, at their edges.
TEST(FaceImageLimits, HeaderFieldsAtTheirEdges)
{
    const unsigned kSide = 4096;
    struct Case {
        const char* name;
        OPJ_UINT32 components, precision, width, height;
        std::uint64_t tiles;
        bool within;
    };
    // Each limit is tried at its last allowed value and one step beyond. 0x10000 x 0x10000 is
    // 2^32, which is 0 in 32-bit arithmetic and would pass, so the area has to be computed in 64
    // bits.
    const Case cases[] = {
        {"a face", 3, 8, 480, 640, 1, true},
        {"4 components", 4, 8, 4, 4, 1, true},
        {"5 components", 5, 8, 4, 4, 1, false},
        {"16 bits", 1, 16, 4, 4, 1, true},
        {"17 bits", 1, 17, 4, 4, 1, false},
        {"4096 x 4096", 1, 8, kSide, kSide, 1, true},
        {"one row more", 1, 8, kSide, kSide + 1, 1, false},
        {"an area that overflows 32 bits", 1, 8, 0x10000, 0x10000, 1, false},
        {"4096 tiles", 1, 8, 64, 64, 4096, true},
        {"4097 tiles", 1, 8, 65, 64, 4097, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image only borrows this array, so the vector must outlive the check. Nothing here
        // was allocated by the decoder library, and nothing is released through it.
        std::vector<opj_image_comp_t> comps(c.components);
        for (auto& comp : comps) {
            comp = opj_image_comp_t{};
            comp.prec = c.precision;
        }
        opj_image_t image{};
        // x0 and y0 are 0, so x1 and y1 are the width and height. The components' own w and h stay
        // 0, so the area can only come from these.
        image.x1 = c.width;
        image.y1 = c.height;
        image.numcomps = c.components;
        image.comps = comps.data();
        EXPECT_EQ(FaceImageWithinLimits(image, c.tiles), c.within);
    }
}

// Codestreams the decoder would take, refused by their headers alone.
TEST(SaveFaceImage, CodestreamsBeyondTheLimitsAreNoImage)
{
    ImagePtr fiveComponents = MakeImage(2, 2, std::vector<ComponentShape>(5, {1, 1, 8, false}),
                                        std::vector<std::vector<int>>(5, {1, 2, 3, 4}));
    ImagePtr seventeenBits = MakeImage(2, 2, {{1, 1, 17, false}}, {{1, 2, 3, 4}});
    // One row with one pixel more than the tile limit. Encoded below with a tile side of 1, each
    // pixel becomes a tile of its own.
    ImagePtr manyTiles = MakeImage(static_cast<unsigned>(kFaceMaxTiles) + 1, 1, {{1, 1, 8, false}},
                                   {std::vector<int>(kFaceMaxTiles + 1, 7)});
    const struct {
        const char* name;
        Bytes codestream;
    } cases[] = {
        {"5 components", EncodeJ2k(fiveComponents.get())},
        {"17 bits", EncodeJ2k(seventeenBits.get())},
        {"4097 tiles", EncodeJ2k(manyTiles.get(), 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An encoder that failed would give an empty codestream, and the refusal below would then
        // prove nothing about the limits.
        ASSERT_FALSE(c.codestream.empty());
        CScratchDir dir;
        const Bytes dg2 = Dg2With(100, c.codestream);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), FACE_IMAGE_NONE);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists("ImageDG2.bmp"));
    }
}

// SOC and a SIZ marker segment (no image offset) with 8-bit components.
Bytes Siz(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth, std::uint32_t tileHeight,
          unsigned components)
{
    // The segment length is 38 bytes and 3 for each component. Only its low byte is computed, so
    // this helper holds for up to 72 components (38 + 216 = 254). The last two bytes are the
    // capabilities field.
    Bytes siz = {0xFF, 0x4F, 0xFF, 0x51, 0x00, static_cast<unsigned char>(38 + 3 * components), 0x00, 0x00};
    // Eight big-endian 32-bit fields in the order of the standard: image size, image offset, tile
    // size, tile offset. Both offsets are 0.
    for (std::uint32_t field : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u})
        for (int shift = 24; shift >= 0; shift -= 8)
            siz.push_back(static_cast<unsigned char>(field >> shift));
    siz.push_back(static_cast<unsigned char>(components >> 8));
    siz.push_back(static_cast<unsigned char>(components));
    // The three bytes of a component: the precision less one (0x07 for 8 unsigned bits), then a
    // sampling step of 1 in each direction.
    for (unsigned i = 0; i < components; ++i)
        siz.insert(siz.end(), {0x07, 0x01, 0x01});
    return siz;
}

// Found by fuzzing the passport read: the main header of a face whose SIZ
// announces 240 x 16,712,000 pixels in 240 x 320 tiles, 52,225 of them, in
// a DG2 cut off after a few hundred bytes. Reading that header made the
// decoder allocate about 600 MB (every tile's coding parameters) and take
// seconds before the tile limit was looked at.
const char* const kManyTilesHeader =
    "FF4FFF51002F0000000000F000FF01400000000000000000000000F00000014000000000000000000003070101070101070101"
    "FF52000C00000001010504040001FF5C00134040484850484850484850";

// What SIZ announces is checked before the decoder reads the header.
TEST(FaceImageLimits, SizAnnouncementsBeforeTheHeaderIsRead)
{
    const Bytes found = Hex(kManyTilesHeader);
    // Tiles are counted by rounding up in each direction: 4097 pixels in tiles of 2 make 2049
    // columns, and with 2 rows that is 4098 tiles. Rounding down would give 2048 x 2 = 4096 and
    // let it pass. A tile width of 0 must be refused before anything is divided by it. Csiz lies
    // in bytes 40 and 41, so a cut at 41 bytes leaves only half of it.
    const struct {
        const char* name;
        Bytes codestream;
        bool within;
    } cases[] = {
        {"a face in one tile", Siz(480, 640, 480, 640, 3), true},
        {"4096 tiles", Siz(64, 64, 1, 1, 1), true},
        {"4097 tiles", Siz(4097, 1, 1, 1, 1), false},
        {"a partly covered tile counts: 2049 x 2", Siz(4097, 2, 2, 1, 1), false},
        {"65,535 tiles, the decoder's own maximum", Siz(65535, 1, 1, 1, 3), false},
        {"52,225 tiles (found by fuzzing)", found, false},
        {"4 components", Siz(8, 8, 8, 8, 4), true},
        {"5 components", Siz(8, 8, 8, 8, 5), false},
        {"no components", Siz(8, 8, 8, 8, 0), false},
        {"tile width 0", Siz(8, 8, 0, 8, 1), false},
        {"cut off before Csiz", Bytes(found.begin(), found.begin() + 41), false},
        {"no SOC", Bytes(found.begin() + 2, found.end()), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FaceSizWithinLimits(c.codestream.data(), c.codestream.size()), c.within) << c.name;
}

// The fuzz-found face, in the DG2 as the interrupted read left it (zeros
// after what arrived), is no image.
TEST(SaveFaceImage, ManyTilesAnnouncedIsNoImage)
{
    CScratchDir dir;
    Bytes codestream = Hex(kManyTilesHeader);
    codestream.resize(19000, 0x00);
    const Bytes dg2 = Dg2With(100, codestream);
    EXPECT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), FACE_IMAGE_NONE);
    EXPECT_FALSE(fs::exists("ImageDG2.bmp"));
}

// Permission bits without the file type, with the set-id and sticky bits included. A file that
// cannot be examined gives 0, which fails a comparison with 0600 too.
unsigned ModeOf(const char* path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(SaveFaceImage, ImageFilesAreTheOwnersOnly)
{
    CScratchDir dir;
    const Bytes jpeg = Dg2With(90, JFIF);
    const Bytes j2k = Dg2With(100, GreyCodestream());
    ASSERT_EQ(SaveFaceImage(jpeg.data(), jpeg.size(), "./ImageDG2"), FACE_IMAGE_JPEG);
    ASSERT_EQ(SaveFaceImage(j2k.data(), j2k.size(), "./ImageDG2"), FACE_IMAGE_BMP);
    EXPECT_EQ(ModeOf("ImageDG2.jpg"), 0600u);
    EXPECT_EQ(ModeOf("ImageDG2.bmp"), 0600u);
    // Nothing but the two images is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

// Files may grow to `bytes` while it lives; a longer write fails (EFBIG).
class FileSizeLimit {
public:
    // The limit applies to the whole process, including files the test itself writes, so an object
    // of this class should live only around the call under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered,
        // so that the write returns an error instead; the destructor goes the other way round and
        // lifts the limit first.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. An unprivileged process can raise that again up to the
        // hard limit, but could not undo a lowered hard limit.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int);
};

// A face that cannot be written whole is no image: the picture stays hidden
// and the file of the earlier read is neither shown nor half overwritten.
TEST(ShowFaceImage, FailedWriteShowsNoImageAndKeepsTheEarlierFile)
{
    const Bytes j2k = Dg2With(100, GreyCodestream());
    Bytes longJpeg = Dg2With(90, JFIF);
    // Both faces exceed the 64 bytes allowed below: the JPEG would take 3910 bytes and the bitmap
    // 1090. The earlier files are written before the limit is set.
    longJpeg.resize(4000, 0x42);
    for (const Bytes* dg2 : std::vector<const Bytes*>{&longJpeg, &j2k}) {
        CScratchDir dir;
        WriteWhole("ImageDG2.jpg", "earlier face");
        WriteWhole("ImageDG2.bmp", "earlier face");
        CMemoryView view;
        testing::internal::CaptureStderr();
        {
            FileSizeLimit limit(64);
            ShowFaceImage(static_cast<std::uint32_t>(dg2->size()), view, dg2->data());
        }
        testing::internal::GetCapturedStderr();
        // A single entry: the control was hidden and not shown again, although files with both
        // names are in the folder.
        EXPECT_EQ(view.Shown(), (std::vector<std::pair<int, bool>>{{IDC_PICTURE, false}}));
        EXPECT_TRUE(view.PictureLoads().empty());
        EXPECT_EQ(ReadWhole("ImageDG2.jpg"), "earlier face");
        EXPECT_EQ(ReadWhole("ImageDG2.bmp"), "earlier face");
        // Only the two earlier files remain, so the failed write has cleaned up whatever it began.
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
    }
}

TEST(SaveFaceImage, JpegThatCannotBeCreatedIsNoImage)
{
    CScratchDir dir;
    const Bytes jpeg = Dg2With(90, JFIF);
    EXPECT_EQ(SaveFaceImage(jpeg.data(), jpeg.size(), "./missing/ImageDG2"), FACE_IMAGE_NONE);
}

// A face already on disk exactly as this read would write it, in a regular
// owner-only file, is left as it is; anything else there is replaced by a
// new owner-only file: other bytes, a wider mode, a link (whose target is
// never touched) or a FIFO (never waited on).
TEST(SaveFaceImage, AFileHoldingTheFaceAlreadyIsKept)
{
    const Bytes dg2 = Dg2With(90, JFIF);
    const std::string face(JFIF.begin(), JFIF.end());
    struct Case {
        const char* name;
        // Sets up the folder before the save. It uses relative paths, so it must run after the
        // scratch folder of its case is made, not when the table is built.
        std::function<void()> before;
        bool kept;
    };
    const Case cases[] = {
        {"the same face", [&] { ASSERT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), FACE_IMAGE_JPEG); },
         true},
        {"other bytes of its length",
         [&] {
             // Same length and same mode as the face, so only a comparison of the bytes can tell
             // them apart.
             WriteWhole("ImageDG2.jpg", std::string(face.size(), 'x'));
             ::chmod("ImageDG2.jpg", 0600);
         },
         false},
        {"the face readable by others",
         [&] {
             // The bytes are right and only the mode is wrong. It is set by chmod because the mode
             // of a newly created file depends on the umask.
             WriteWhole("ImageDG2.jpg", face);
             ::chmod("ImageDG2.jpg", 0644);
         },
         false},
        {"a link to the face",
         [&] {
             // The target has the right bytes and the right mode, so a check that follows the link
             // would find nothing to replace.
             WriteWhole("target", face);
             ::chmod("target", 0600);
             fs::create_symlink("target", "ImageDG2.jpg");
         },
         false},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("ImageDG2.jpg", 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        CScratchDir dir;
        c.before();
        // lstat describes the entry itself. For the link case that is the inode of the link, not
        // of its target.
        struct stat earlier {};
        ::lstat("ImageDG2.jpg", &earlier);
        EXPECT_EQ(SaveFaceImage(dg2.data(), dg2.size(), "./ImageDG2"), FACE_IMAGE_JPEG) << c.name;
        struct stat now {};
        ASSERT_EQ(::lstat("ImageDG2.jpg", &now), 0) << c.name;
        // The inode number tells a kept file from a new one with the same content. A number that
        // has been freed may be given out again, so this comparison relies on the new file being
        // created while the old entry still exists.
        EXPECT_EQ(now.st_ino == earlier.st_ino, c.kept) << c.name;
        EXPECT_TRUE(S_ISREG(now.st_mode)) << c.name;
        EXPECT_EQ(now.st_mode & 07777, 0600u) << c.name;
        EXPECT_EQ(ReadWhole("ImageDG2.jpg"), face) << c.name;
        if (fs::exists("target")) {
            EXPECT_EQ(ReadWhole("target"), face) << c.name;
        }
    }
}
