// JPEG 2000 through OpenJPEG's encoder, into a temporary file and back.
#include "sim/datagen/Raster.h"

#include <openjpeg.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

opj_image_t* ToOpjImage(const Raster& r)
{
    std::vector<opj_image_cmptparm_t> params(static_cast<std::size_t>(r.components));
    for (auto& c : params) {
        // Clearing the struct sets the component's origin to 0, 0; a step of 1 means no
        // subsampling.
        c = opj_image_cmptparm_t{};
        c.dx = c.dy = 1;
        c.w = static_cast<OPJ_UINT32>(r.width);
        c.h = static_cast<OPJ_UINT32>(r.height);
        c.prec = static_cast<OPJ_UINT32>(r.precision);
        c.sgnd = 0;
    }
    const OPJ_COLOR_SPACE space = r.components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(r.components), params.data(), space);
    if (image == nullptr)
        return nullptr;
    // opj_image_create allocates the components but does not set the image area, which the encoder
    // takes from x1 and y1.
    image->x1 = static_cast<OPJ_UINT32>(r.width);
    image->y1 = static_cast<OPJ_UINT32>(r.height);
    // Both sides store whole planes, so the samples are copied without interleaving.
    const std::size_t plane = std::size_t(r.width) * r.height;
    for (int c = 0; c < r.components; ++c)
        for (std::size_t i = 0; i < plane; ++i)
            image->comps[c].data[i] = r.samples[std::size_t(c) * plane + i];
    return image;
}

bool EncodeToFile(opj_image_t* image, float ratio, bool jp2, const char* path)
{
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // The rate is a compression ratio and takes effect through cp_disto_alloc. A 240 by 320 RGB
    // face has 230400 raw bytes, so ratio 12 aims at about 19200.
    parameters.tcp_rates[0] = ratio;
    parameters.cp_disto_alloc = 1;
    // The colour transform works on three components together, so grey images must leave it off.
    parameters.tcp_mct = image->numcomps == 3 ? 1 : 0;
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_stream_t* stream = nullptr;
    bool ok = codec != nullptr && opj_setup_encoder(codec, &parameters, image);
    if (ok)
        stream = opj_stream_create_default_file_stream(path, OPJ_FALSE);
    ok = ok && stream != nullptr && opj_start_compress(codec, image, stream) &&
         opj_encode(codec, stream) && opj_end_compress(codec, stream);
    // Destroying the stream closes the file, so this must come before the caller reads the file
    // back.
    if (stream != nullptr)
        opj_stream_destroy(stream);
    if (codec != nullptr)
        opj_destroy_codec(codec);
    return ok;
}

}  // namespace

ByteString EncodeJpeg2000(const Raster& r, float ratio, bool jp2)
{
    char path[] = "/tmp/kovalen-datagen-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    // mkstemp has created the file and put its name into path; OpenJPEG opens it again by that
    // name. From here each way out passes the removal below, and bytes stays empty if encoding
    // fails.
    close(fd);
    ByteString bytes;
    opj_image_t* image = ToOpjImage(r);
    if (image != nullptr && EncodeToFile(image, ratio, jp2, path))
        ReadBytes(path, &bytes);
    if (image != nullptr)
        opj_image_destroy(image);
    std::remove(path);
    return bytes;
}
