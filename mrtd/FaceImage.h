// The holder's face image from DG2: found by its format signature and
// stored as a JPEG file as found or a bitmap decoded from JPEG 2000.
#pragma once

#include <cstddef>

constexpr int FACE_IMAGE_NONE = 0;
constexpr int FACE_IMAGE_BMP = 1;
constexpr int FACE_IMAGE_JPEG = 2;

// Stores the image found in DG2 as basePath + ".jpg" or ".bmp".
// FACE_IMAGE_NONE when nothing was found or decoded.
int SaveFaceImage(const unsigned char* data, std::size_t length, const char* basePath);
