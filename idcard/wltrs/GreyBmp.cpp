/*
 * Builds a complete bitmap file in memory: EncodeGreyBmp sizes one zero-filled buffer, PutHeaders
 * fills in the headers and the grey palette, and the sample rows are then copied in upside down.
 */
#include "idcard/wltrs/GreyBmp.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint32_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t INFO_HEADER_SIZE = 40;
constexpr std::uint32_t PALETTE_SIZE = 256 * 4;
// 14 + 40 + 1024, so the pixels begin at byte 1078.
constexpr std::uint32_t PIXEL_OFFSET = FILE_HEADER_SIZE + INFO_HEADER_SIZE + PALETTE_SIZE;
constexpr std::int32_t PIXELS_PER_METRE = 3780;   // 96 dpi

// Writes the low byte first whatever the host's byte order, at any alignment.
void Put16(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, std::uint32_t value)
{
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

// out must arrive zeroed: the reserved and compression fields and the fourth byte of each palette
// entry are not written here and have to be 0.
void PutHeaders(unsigned char* out, const KwlImage& image, std::uint32_t pixelBytes)
{
    out[0] = 'B';
    out[1] = 'M';
    Put32(out + 2, PIXEL_OFFSET + pixelBytes);
    Put32(out + 10, PIXEL_OFFSET);
    unsigned char* info = out + FILE_HEADER_SIZE;
    Put32(info, INFO_HEADER_SIZE);
    Put32(info + 4, image.width);
    Put32(info + 8, image.height);   // positive: bottom-up rows
    Put16(info + 12, 1);             // planes
    Put16(info + 14, 8);             // bits per pixel
    Put32(info + 20, pixelBytes);
    Put32(info + 24, PIXELS_PER_METRE);
    Put32(info + 28, PIXELS_PER_METRE);
    Put32(info + 32, 256);           // palette entries used
    unsigned char* palette = info + INFO_HEADER_SIZE;
    for (std::uint32_t grey = 0; grey < 256; ++grey) {
        unsigned char* entry = palette + 4 * grey;
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(grey);
    }
}

} // namespace

std::vector<unsigned char> EncodeGreyBmp(const KwlImage& image)
{
    // Rounds up to a multiple of 4: width 5 gives 8, width 8 stays 8.
    const std::uint32_t stride = (image.width + 3) & ~3u;
    const std::uint32_t pixelBytes = stride * image.height;
    std::vector<unsigned char> out(PIXEL_OFFSET + pixelBytes, 0);
    PutHeaders(out.data(), image, pixelBytes);
    for (unsigned row = 0; row < image.height; ++row) {
        const unsigned char* source = image.samples + static_cast<std::size_t>(row) * image.width;
        // Row 0 lands at the end of the file: in a 3-row image it goes to slot 2. Padding bytes
        // keep their zero.
        unsigned char* target = out.data() + PIXEL_OFFSET + (image.height - 1 - row) * stride;
        std::memcpy(target, source, image.width);
    }
    return out;
}
