// The holder's face image from DG2: found by its format signature, stored
// as ImageDG2.jpg (JPEG as found) or ImageDG2.bmp (JPEG 2000, decoded),
// and shown in picture control 1044.
#pragma once

#include <cstddef>
#include <cstdint>

class CKovalenView;

constexpr int FACE_IMAGE_NONE = 0;
constexpr int FACE_IMAGE_BMP = 1;
constexpr int FACE_IMAGE_JPEG = 2;

// Base path of the image files, relative to the working directory.
constexpr const char* kFaceImageBase = "./ImageDG2";

// Hides the picture, stores the image found in data[0 .. length), and shows
// it again when a file was produced. Runs on the read worker thread.
void ShowFaceImage(std::uint32_t length, CKovalenView& view, const unsigned char* data);

// Stores the image found in DG2 as basePath + ".jpg" or ".bmp".
// FACE_IMAGE_NONE when nothing was found or decoded.
int SaveFaceImage(const unsigned char* data, std::size_t length, const char* basePath);
