/*
 * Turns a decoded OpenJPEG image into a complete Windows bitmap with 8-bit grey or 24-bit colour
 * pixels. imagetobmp checks the components first, since the helpers index the samples without
 * checks of their own. It then opens a CReplacingFile, writes the headers, and lets WritePixels
 * add the palette and the rows. Write results are ignored on the way, because Commit looks at the
 * stream's error state and decides between success and no file. The only shared state is the
 * atomic stream for conversion notes.
 */
#include "mrtd/FaceBitmap.h"

#include "mrtd/FaceImageFile.h"

#include <openjpeg.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Null stands for standard output. Only the pointer is atomic: a stream set here has to stay open
// while a conversion may still write to it.
std::atomic<std::FILE*> g_infoStream{nullptr};

std::FILE* InfoStream()
{
    std::FILE* stream = g_infoStream.load();
    return stream != nullptr ? stream : stdout;
}

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteSize = 256 * 4;
constexpr std::uint32_t kPixelsPerMetre = 7834;

bool IsColour(const opj_image_t& image)
{
    if (image.numcomps < 3)
        return false;
    const opj_image_comp_t* c = image.comps;
    for (int i = 1; i < 3; ++i) {
        // Component 0 supplies the width, height and sample index for all three planes, so an
        // image with halved chroma (dx 2 against 1) has to fall back to grey.
        if (c[i].dx != c[0].dx || c[i].dy != c[0].dy || c[i].prec != c[0].prec || c[i].sgnd != c[0].sgnd)
            return false;
        // Equal sub-sampling gives equal sizes; a codestream that claims
        // otherwise must not make us read past a smaller component.
        if (c[i].w < c[0].w || c[i].h < c[0].h)
            return false;
    }
    return true;
}

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void Put16(std::vector<unsigned char>& out, std::uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A 5 x 2 colour image has rows of 16 bytes, so its pixels start at 54 and the file size is 54 +
// 32 = 86. In grey, the palette moves the start to 1078.
std::vector<unsigned char> Headers(std::uint32_t width, std::uint32_t height, std::uint32_t rowSize, bool colour)
{
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize + (colour ? 0 : kPaletteSize);
    const std::uint32_t pixelBytes = height * rowSize;
    std::vector<unsigned char> out{'B', 'M'};
    Put32(out, offset + pixelBytes);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, kInfoHeaderSize);
    Put32(out, width);
    // A positive height declares the rows bottom-up, which is the order WritePixels produces.
    Put32(out, height);
    Put16(out, 1);
    Put16(out, colour ? 24 : 8);
    Put32(out, 0);
    Put32(out, pixelBytes);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, colour ? 0 : 256);
    Put32(out, colour ? 0 : 256);
    return out;
}

// One component's mapping of samples to 8 bits.
struct SampleMap {
    const OPJ_INT32* data;
    std::int64_t bias;   // added to signed samples
    unsigned shift;      // precision above 8 bits

    unsigned char Byte(std::size_t index) const
    {
        std::int64_t v = static_cast<std::int64_t>(data[index]) + bias;
        // Adds back the highest bit shifted out, which rounds half up: at 12 bits, 0x7F8 gives
        // 0x7F + 1 = 0x80. The top value 0xFFF becomes 256, so the clamp below is needed for
        // unsigned samples too.
        if (shift > 0)
            v = (v >> shift) + ((v >> (shift - 1)) & 1);
        if (v < 0)
            return 0;
        return v > 255 ? 255 : static_cast<unsigned char>(v);
    }
};

SampleMap MapOf(const opj_image_comp_t& comp, int index)
{
    SampleMap map{comp.data, 0, 0};
    // Moves the signed range up to start at zero: at 8 bits, -128 to 127 becomes 0 to 255.
    if (comp.sgnd)
        map.bias = std::int64_t{1} << (comp.prec - 1);
    if (comp.prec > 8) {
        map.shift = comp.prec - 8;
        std::fprintf(InfoStream(), "BMP CONVERSION: Truncating component %d from %d bits to 8 bits\n", index,
                     static_cast<int>(comp.prec));
    }
    return map;
}

void WritePixels(std::FILE* file, const opj_image_t& image, bool colour, std::uint32_t rowSize)
{
    const std::uint32_t w = image.comps[0].w;
    const std::uint32_t h = image.comps[0].h;
    const int used = colour ? 3 : 1;
    // Grey fills only the first map; the other two stay uninitialised and must not be read.
    SampleMap maps[3];
    for (int i = 0; i < used; ++i)
        maps[i] = MapOf(image.comps[i], i);
    if (!colour) {
        unsigned char palette[kPaletteSize];
        for (unsigned i = 0; i < 256; ++i) {
            // Entry i is the grey of brightness i, so a sample byte serves as its own palette
            // index.
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
            palette[4 * i + 3] = 0;
        }
        std::fwrite(palette, 1, sizeof palette, file);
    }
    // The loop never touches the padding at the end of the row, so this one fill keeps it zero in
    // every row.
    std::vector<unsigned char> row(rowSize, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        // The file stores the bottom row first.
        const std::size_t base = static_cast<std::size_t>(h - 1 - y) * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            if (colour) {
                // The format stores blue, green, red, so the components go in reverse order.
                row[3 * x] = maps[2].Byte(base + x);
                row[3 * x + 1] = maps[1].Byte(base + x);
                row[3 * x + 2] = maps[0].Byte(base + x);
            } else {
                row[x] = maps[0].Byte(base + x);
            }
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
}

} // namespace

void SetBmpInfoStream(std::FILE* stream)
{
    g_infoStream.store(stream);
}

int imagetobmp(const opj_image_t* image, const char* path)
{
    if (image == nullptr || image->numcomps == 0 || image->comps == nullptr)
        return 1;
    const opj_image_comp_t& first = image->comps[0];
    if (first.prec < 8) {
        std::fprintf(stderr, "imagetobmp: Unsupported precision: %d\n", static_cast<int>(first.prec));
        return 1;
    }
    const bool colour = IsColour(*image);
    // Only the components that will be written have to hold data. The limit of 31 bits bounds the
    // shifts in MapOf and SampleMap.
    for (int i = 0; i < (colour ? 3 : 1); ++i) {
        if (image->comps[i].data == nullptr || image->comps[i].prec > 31)
            return 1;
    }
    // Rows are padded to a multiple of four bytes: 5 colour pixels take 15 bytes and become 16.
    const std::uint64_t rowSize = ((colour ? 3ull : 1ull) * first.w + 3) / 4 * 4;
    if (rowSize * first.h > 0xFFFFFFFFull - kFileHeaderSize - kInfoHeaderSize - kPaletteSize)
        return 1;

    // Written whole or not at all, readable by its owner only.
    CReplacingFile output(path);
    std::FILE* file = output.Open();
    if (file == nullptr) {
        std::fprintf(stderr, "ERROR -> failed to open %s for writing\n", path);
        return 1;
    }
    if (!colour && image->numcomps > 1)
        std::fprintf(stderr, "imagetobmp: only first component of %d is used.\n", static_cast<int>(image->numcomps));
    const auto headers = Headers(first.w, first.h, static_cast<std::uint32_t>(rowSize), colour);
    std::fwrite(headers.data(), 1, headers.size(), file);
    WritePixels(file, *image, colour, static_cast<std::uint32_t>(rowSize));
    return output.Commit() ? 0 : 1;
}
