/*
 * Decodes one narrow kind of bitmap, uncompressed 8-bit palette pixels stored bottom row first.
 * The header fields are checked before a pixel is read, and a mismatch returns early with ok still
 * false. A failure in the pixel loop can leave grey values in rowsTopDown, so callers must look at
 * ok first.
 */
#include "tests/idcard/BmpReader.h"

namespace {

std::uint32_t Le(const Bytes& b, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

GreyBitmap ReadGreyBitmap(const Bytes& file)
{
    GreyBitmap bitmap;
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || Le(file, 2, 4) != file.size())
        return bitmap;
    const std::uint32_t pixels = Le(file, 10, 4);
    const std::uint32_t infoSize = Le(file, 14, 4);
    const auto width = static_cast<std::int32_t>(Le(file, 18, 4));
    const auto height = static_cast<std::int32_t>(Le(file, 22, 4));
    if (infoSize != 40 || Le(file, 26, 2) != 1 || Le(file, 28, 2) != 8 || Le(file, 30, 4) != 0)
        return bitmap;
    if (width <= 0 || height <= 0)
        return bitmap;
    std::uint32_t colours = Le(file, 46, 4);
    // Zero in the header stands for the full 256 entries of an 8-bit palette.
    if (colours == 0)
        colours = 256;
    const std::size_t palette = 14 + infoSize;
    // Rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    if (palette + 4 * colours > pixels || pixels + stride * height > file.size())
        return bitmap;
    // The last stored row is the top of the image, so counting down yields top-down order.
    for (std::int32_t row = height - 1; row >= 0; --row) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t index = file[pixels + row * stride + x];
            if (index >= colours)
                return bitmap;
            const unsigned char* entry = &file[palette + 4 * index];
            if (entry[0] != entry[1] || entry[1] != entry[2])
                return bitmap;
            bitmap.rowsTopDown.push_back(entry[0]);
        }
    }
    bitmap.width = width;
    bitmap.height = height;
    bitmap.ok = true;
    return bitmap;
}
