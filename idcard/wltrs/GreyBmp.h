// A grey image as a Windows bitmap file: 8 bits per pixel with a 256-entry
// grey palette, rows bottom-up, each padded to 4 bytes.
#pragma once

#include "idcard/wltrs/KwlBlock.h"

#include <vector>

std::vector<unsigned char> EncodeGreyBmp(const KwlImage& image);
