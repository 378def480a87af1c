// A face picture as plain samples, and its encodings: JPEG (JFIF, through
// Qt) and JPEG 2000 (codestream or JP2 file, through OpenJPEG).
#pragma once

#include "sim/datagen/DataWriter.h"

struct Raster {
    int width = 0;
    int height = 0;
    int components = 0;         // 3 RGB or 1 grey
    int precision = 8;          // bits per sample
    std::vector<int> samples;   // component planes one after another, rows from the top
};

// The synthetic specimen face, 8-bit RGB.
Raster SpecimenFace(int width, int height);
// Grey from RGB, at the given precision (8 or 12).
Raster ToGrey(const Raster& rgb, int precision);

// JPEG with quality picked so the file is as close to targetBytes as
// possible without going over. Empty on failure.
ByteString EncodeJpeg(const Raster& rgb, std::size_t targetBytes);
// Lossy JPEG 2000 at the given compression ratio; jp2 selects the JP2 file format.
ByteString EncodeJpeg2000(const Raster& image, float ratio, bool jp2);
