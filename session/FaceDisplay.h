// The holder's face from DG2 in picture control 1044: stored beside the
// program as ImageDG2.jpg or ImageDG2.bmp (mrtd/FaceImage.h), then shown.
#pragma once

#include <cstdint>

class CKovalenView;

// Base path of the image files, relative to the working directory.
constexpr const char* kFaceImageBase = "./ImageDG2";

// Hides the picture, stores the image found in data[0 .. length), and shows
// it again when a file was produced. Runs on the read worker thread.
void ShowFaceImage(std::uint32_t length, CKovalenView& view, const unsigned char* data);
