#include "mrtd/FaceImageLimits.h"

bool FaceImageWithinLimits(const opj_image_t& image, std::uint64_t tiles)
{
    if (image.numcomps == 0 || image.numcomps > kFaceMaxComponents || image.comps == nullptr)
        return false;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        if (image.comps[i].prec > kFaceMaxPrecision)
            return false;
    }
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
