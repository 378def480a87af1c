/*
 * Searches DG2 for an image signature instead of parsing the records around it, and stores what
 * starts there. SaveFaceImage looks for JPEG first and writes those bytes unchanged. Otherwise it
 * looks for JPEG 2000, which DecodeToBitmap checks against the limits, decodes and passes to
 * imagetobmp. No image length is read, so everything up to the end of the data goes along.
 */
#include "mrtd/FaceImage.h"

#include "mrtd/FaceBitmap.h"
#include "mrtd/FaceImageFile.h"
#include "mrtd/FaceImageLimits.h"
#include "mrtd/MemoryStream.h"

#include <algorithm>
#include <string>

namespace {

// DG2 headers before any image are longer than this.
constexpr std::size_t kMinimumDg2Length = 85;

constexpr unsigned char kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};
constexpr unsigned char kJ2kCodestream[] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr unsigned char kJp2File[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A};

// Gives the offset of the first match, or length when there is none; a real match is always
// smaller than length.
template <std::size_t N>
std::size_t Find(const unsigned char* data, std::size_t length, const unsigned char (&signature)[N])
{
    const unsigned char* end = data + length;
    const unsigned char* at = std::search(data, end, signature, signature + N);
    return at == end ? length : static_cast<std::size_t>(at - data);
}

// Decodes a raw JPEG 2000 codestream and writes it as a bitmap.
int DecodeToBitmap(const unsigned char* bytes, std::size_t length, const std::string& path)
{
    if (!FaceSizWithinLimits(bytes, length))
        return FACE_IMAGE_NONE;
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_stream_t* stream = OpenMemoryStream(bytes, length);
    if (stream == nullptr)
        return FACE_IMAGE_NONE;
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_image_t* image = nullptr;
    bool decoded = false;
    if (codec != nullptr && opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image)) {
        // The order matters: the limits are checked on the header just read, before opj_decode
        // allocates the samples. Four zeros select the whole image.
        decoded = FaceCodestreamWithinLimits(codec, *image) && opj_set_decode_area(codec, image, 0, 0, 0, 0) &&
                  opj_decode(codec, stream, image);
        // The result is not taken, so an image that has been decoded still counts when finishing
        // the stream fails.
        opj_end_decompress(codec, stream);
    }
    int result = FACE_IMAGE_NONE;
    if (decoded && imagetobmp(image, path.c_str()) == 0)
        result = FACE_IMAGE_BMP;
    // Failures after the stream was opened come through here too, so codec and image may still be
    // null.
    if (codec != nullptr)
        opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    if (image != nullptr)
        opj_image_destroy(image);
    return result;
}

} // namespace

int SaveFaceImage(const unsigned char* data, std::size_t length, const char* basePath)
{
    if (data == nullptr || length < kMinimumDg2Length)
        return FACE_IMAGE_NONE;
    const std::string base = basePath;
    std::size_t at = Find(data, length, kJfif);
    if (at < length) {
        // JPEG is written as found. A file that cannot be written whole is
        // no image: the file of an earlier read must not be shown instead.
        return WriteFileUnlessHeld(base + ".jpg", data + at, length - at) ? FACE_IMAGE_JPEG : FACE_IMAGE_NONE;
    }
    // A JP2 file wraps a codestream in its boxes, so this search lands inside the wrapper, where
    // the raw decoder can start.
    at = Find(data, length, kJ2kCodestream);
    if (at == length)
        at = Find(data, length, kJp2File);
    if (at == length)
        return FACE_IMAGE_NONE;
    return DecodeToBitmap(data + at, length - at, base + ".bmp");
}
