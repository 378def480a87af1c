// A decoded JPEG 2000 image written as an uncompressed Windows bitmap.
#pragma once

#include <cstdio>

// OpenJPEG's image record; its header stays with the decoding code.
struct opj_image;
typedef struct opj_image opj_image_t;

// Writes the image to path: 24-bit colour from components 0-2 when they
// agree in sub-sampling, size, precision and signedness, else 8-bit grey
// from component 0. Samples above 8 bits are rounded to 8. 0 written, 1 not.
// The file is replaced whole, readable by its owner only, or not at all.
// Errors go to standard error; conversion notes go to the info stream.
int imagetobmp(const opj_image_t* image, const char* path);

// Where imagetobmp writes its conversion notes: standard output unless a
// program that keeps standard output for other text redirects them.
void SetBmpInfoStream(std::FILE* stream);
