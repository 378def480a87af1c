// The virtual reader's photo block: "KWL1", width (1 byte), height (1 byte),
// then width x height 8-bit grey samples, row by row from the top.
#pragma once

#include <cstddef>

struct KwlImage {
    unsigned width = 0;
    unsigned height = 0;
    const unsigned char* samples = nullptr;   // points into the parsed bytes
};

constexpr std::size_t KWL_HEADER_SIZE = 6;
// Largest block: the header and 255 x 255 samples. Bytes after the samples
// (padding to a fixed block size) are ignored.
constexpr std::size_t KWL_MAX_BLOCK = KWL_HEADER_SIZE + 255 * 255;

// False for a bad magic, a zero width or height, or fewer samples than the
// header announces.
bool ParseKwlBlock(const unsigned char* bytes, std::size_t size, KwlImage* image);
