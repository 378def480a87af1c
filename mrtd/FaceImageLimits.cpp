/*
 * Checks a JPEG 2000 image at two moments: FaceSizWithinLimits reads the raw bytes before the
 * decoder sees them, and FaceCodestreamWithinLimits asks the codec once the header has been read.
 * The first bounds tiles and components; the second, through FaceImageWithinLimits, also bounds
 * precision and pixel area. Products are formed in 64 bits, so large announced sizes cannot wrap
 * to small ones.
 */
#include "mrtd/FaceImageLimits.h"

namespace {

std::uint64_t BigEndian(const unsigned char* bytes, unsigned count)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

bool FaceImageWithinLimits(const opj_image_t& image, std::uint64_t tiles)
{
    if (image.numcomps == 0 || image.numcomps > kFaceMaxComponents || image.comps == nullptr)
        return false;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        if (image.comps[i].prec > kFaceMaxPrecision)
            return false;
    }
    // The coordinates are unsigned, so a reversed pair would wrap to a huge width or height below.
    if (image.x1 < image.x0 || image.y1 < image.y0)
        return false;
    const std::uint64_t area = static_cast<std::uint64_t>(image.x1 - image.x0) * (image.y1 - image.y0);
    return area <= kFaceMaxPixels && tiles <= kFaceMaxTiles;
}

bool FaceCodestreamWithinLimits(opj_codec_t* codec, const opj_image_t& image)
{
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (info == nullptr)
        return false;
    const std::uint64_t tiles = static_cast<std::uint64_t>(info->tw) * info->th;
    opj_destroy_cstr_info(&info);
    return FaceImageWithinLimits(image, tiles);
}

bool FaceSizWithinLimits(const unsigned char* codestream, std::size_t length)
{
    // SOC, SIZ, Lsiz, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz,
    // XTOsiz, YTOsiz (4 bytes each) and Csiz.
    constexpr std::size_t kSizFields = 42;
    if (codestream == nullptr || length < kSizFields || BigEndian(codestream, 4) != 0xFF4FFF51)
        return false;
    // Offsets count from the SOC marker. Bytes 16 to 23, the image's own origin, are skipped
    // because tiles are counted from the tile origin.
    const std::uint64_t width = BigEndian(codestream + 8, 4);
    const std::uint64_t height = BigEndian(codestream + 12, 4);
    const std::uint64_t tileWidth = BigEndian(codestream + 24, 4);
    const std::uint64_t tileHeight = BigEndian(codestream + 28, 4);
    const std::uint64_t tileX = BigEndian(codestream + 32, 4);
    const std::uint64_t tileY = BigEndian(codestream + 36, 4);
    const std::uint64_t components = BigEndian(codestream + 40, 2);
    // Rules out a division by zero and a wrapped subtraction in the tile count.
    if (tileWidth == 0 || tileHeight == 0 || width <= tileX || height <= tileY)
        return false;
    // Rounds up, as a partial tile counts as one: width 1000 with tiles of 256 from origin 0 gives
    // 1255 / 256 = 4 columns.
    const std::uint64_t tiles = ((width - tileX + tileWidth - 1) / tileWidth) *
                                ((height - tileY + tileHeight - 1) / tileHeight);
    return components >= 1 && components <= kFaceMaxComponents && tiles <= kFaceMaxTiles;
}
