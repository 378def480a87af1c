// Small JPEG 2000 images made with the library's encoder, so the decoding
// path is tested against codestreams we did not write by hand.
#pragma once

#include <openjpeg.h>

#include <memory>
#include <vector>

struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

struct ComponentShape {
    unsigned dx, dy, precision;
    bool isSigned;
};

// An image of width x height whose samples are given per component (row
// by row from the top); sub-sampled components get the smaller size.
ImagePtr MakeImage(unsigned width, unsigned height, const std::vector<ComponentShape>& components,
                   const std::vector<std::vector<int>>& samples);

// A lossless raw codestream (FF 4F FF 51 ...) of the image: one tile, or
// square tiles of tileSize samples a side.
std::vector<unsigned char> EncodeJ2k(opj_image_t* image, unsigned tileSize = 0);
