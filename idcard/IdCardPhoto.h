// The identity photo: the record's photo block goes to the decoder plug-in
// WltRS.so of the working directory through id.wlt, the bitmap it writes
// (id.bmp) goes into the picture control.
#pragma once

#include <cstddef>

class CKovalenView;

// Plug-in export: decodes the .wlt file at wltPath to a .bmp beside it;
// 1 means the bitmap was written. mode is always 1.
using GetBmpFunction = int (*)(const char* wltPath, int mode);

// Without a loadable plug-in exporting GetBmp nothing is written or shown; a
// plug-in that others could have replaced (CheckPluginFile) is not loaded
// and one log line says so. id.wlt and id.bmp are readable by their owner only.
void ShowIDCardPhoto(CKovalenView& view, const unsigned char* photo, std::size_t length);
