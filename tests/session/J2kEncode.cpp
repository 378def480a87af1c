/*
 * Turns plain integer samples into JPEG 2000 codestreams held in memory. MakeImage lays the
 * samples out as an OpenJPEG image, and EncodeJ2k compresses such an image through a stream whose
 * callbacks append to a Sink, so no file is touched. The caller keeps the image, and a failed
 * encoding step comes back as an empty vector.
 */
#include "tests/session/J2kEncode.h"

#include <cstring>

namespace {

struct Sink {
    std::vector<unsigned char> bytes;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    sink->bytes.insert(sink->bytes.end(), bytes, bytes + count);
    return count;
}

// Fills the skipped range with zero bytes, so that later writes land at the right offset in a sink
// that only grows at its end.
OPJ_OFF_T SinkSkip(OPJ_OFF_T count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    sink->bytes.resize(sink->bytes.size() + static_cast<std::size_t>(count), 0);
    return count;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T, void*) { return OPJ_FALSE; }

} // namespace

ImagePtr MakeImage(unsigned width, unsigned height, const std::vector<ComponentShape>& components,
                   const std::vector<std::vector<int>>& samples)
{
    std::vector<opj_image_cmptparm_t> parameters(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        opj_image_cmptparm_t& p = parameters[i];
        std::memset(&p, 0, sizeof p);
        p.dx = components[i].dx;
        p.dy = components[i].dy;
        // Rounds up so that a partial last column still has a sample: width 5 with dx 2 gives (5 +
        // 2 - 1) / 2 = 3.
        p.w = (width + components[i].dx - 1) / components[i].dx;
        p.h = (height + components[i].dy - 1) / components[i].dy;
        p.prec = components[i].precision;
        p.sgnd = components[i].isSigned ? 1 : 0;
    }
    const OPJ_COLOR_SPACE space = components.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    ImagePtr image(opj_image_create(static_cast<OPJ_UINT32>(components.size()), parameters.data(), space));
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::size_t count = static_cast<std::size_t>(image->comps[i].w) * image->comps[i].h;
        // Stops at the shorter of the two, so surplus samples are ignored; samples itself must
        // have an entry for every component.
        for (std::size_t k = 0; k < count && k < samples[i].size(); ++k)
            image->comps[i].data[k] = samples[i][k];
    }
    return image;
}

std::vector<unsigned char> EncodeJ2k(opj_image_t* image, unsigned tileSize)
{
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;   // lossless
    parameters.cp_disto_alloc = 1;
    // A single resolution means no wavelet decomposition, so very small images and tiles can be
    // encoded too.
    parameters.numresolution = 1;
    if (tileSize > 0) {
        parameters.tile_size_on = OPJ_TRUE;
        parameters.cp_tdx = static_cast<int>(tileSize);
        parameters.cp_tdy = static_cast<int>(tileSize);
    }
    Sink sink;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_default_create(OPJ_FALSE);
    // The null free function keeps the stream from owning the sink, which is a local here.
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, SinkWrite);
    opj_stream_set_skip_function(stream, SinkSkip);
    opj_stream_set_seek_function(stream, SinkSeek);
    const bool ok = opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return ok ? sink.bytes : std::vector<unsigned char>();
}
