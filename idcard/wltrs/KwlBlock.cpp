/*
 * Checks a block's magic, non-zero dimensions and sample count, then describes it as an image
 * without copying the samples.
 */
#include "idcard/wltrs/KwlBlock.h"

#include <cstring>

bool ParseKwlBlock(const unsigned char* bytes, std::size_t size, KwlImage* image)
{
    if (size < KWL_HEADER_SIZE || std::memcmp(bytes, "KWL1", 4) != 0)
        return false;
    const unsigned width = bytes[4];
    const unsigned height = bytes[5];
    if (width == 0 || height == 0)
        return false;
    if (size - KWL_HEADER_SIZE < static_cast<std::size_t>(width) * height)
        return false;
    image->width = width;
    image->height = height;
    // Points into bytes, which must therefore outlive the image.
    image->samples = bytes + KWL_HEADER_SIZE;
    return true;
}
