// What a JPEG 2000 face may announce in its header before it is decoded: a
// few hundred bytes of DG2 could otherwise make the decoder allocate
// gigabytes or run for minutes. A face photograph needs far less.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>

constexpr OPJ_UINT32 kFaceMaxComponents = 4;
constexpr OPJ_UINT32 kFaceMaxPrecision = 16;                  // bits per sample
constexpr std::uint64_t kFaceMaxPixels = 16ull * 1024 * 1024;  // 4096 x 4096
constexpr std::uint64_t kFaceMaxTiles = 4096;

// True when the image record of a read header and its tile count stay
// within the limits above.
bool FaceImageWithinLimits(const opj_image_t& image, std::uint64_t tiles);

// The same for a codec whose header has just been read into image.
bool FaceCodestreamWithinLimits(opj_codec_t* codec, const opj_image_t& image);

// The tile count and components a codestream's SIZ marker segment announces
// (ISO/IEC 15444-1, A.5.1: SIZ follows SOC directly), checked before the
// decoder reads the header: OpenJPEG allocates every tile's coding
// parameters while it reads it, some kilobytes per tile and component. False
// also when the segment is cut off or names no tile.
bool FaceSizWithinLimits(const unsigned char* codestream, std::size_t length);
