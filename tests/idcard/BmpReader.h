// Just enough of a bitmap file reader to check the plug-in's output: the
// headers' fields and 8-bit palette pixels, independent of the writer.
#pragma once

#include "tests/idcard/IdCardFixtures.h"

#include <cstdint>

struct GreyBitmap {
    bool ok = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes rowsTopDown;   // palette grey of each pixel, row by row from the top
};

GreyBitmap ReadGreyBitmap(const Bytes& file);
