// The travel-document data sets (JPEG, J2K and JP2 faces) and the bare
// face images for the decoder tests.
#include "sim/datagen/Generators.h"

#include "sim/datagen/PassportLds.h"
#include "sim/datagen/Raster.h"
#include "sim/datagen/TestPki.h"

#include <cstdio>

namespace {

constexpr int kFaceWidth = 240;
constexpr int kFaceHeight = 320;
constexpr std::size_t kJpegTarget = 20000;
// A face large enough that its DG2 reaches past offset 0x7FFF, which only
// READ BINARY with the odd INS can address.
constexpr int kLargeFaceWidth = 480;
// Twice the normal face in each direction, which gives the encoder enough picture to fill the
// larger target.
constexpr int kLargeFaceHeight = 640;
constexpr std::size_t kLargeJpegTarget = 42000;
// 40960 bytes, above 0x7FFF (32767) and below the 42000 allowed for the JPEG alone.
constexpr std::size_t kLargeDg2Minimum = 40 * 1024;

bool WriteDataSet(const std::string& dir, const ByteString& dg2)
{
    // The same map feeds the files and SignedSod, so the signed digests match the bytes on disk.
    // EF.COM stays outside the map because the security object covers data groups only.
    const std::map<int, ByteString> groups = {{1, Dg1()}, {2, dg2}, {11, Dg11()}, {12, Dg12()}, {15, ChipDg15()}};
    const std::pair<const char*, ByteString> files[] = {
        {"011E", EfCom()}, {"0101", groups.at(1)}, {"0102", dg2},          {"010B", groups.at(11)},
        {"010C", groups.at(12)}, {"010F", groups.at(15)}, {"011D", SignedSod(groups)}};
    if (!MakeDirs(dir))
        return false;
    // Empty content marks a failed step, such as signing. EF.SOD comes last, so in that case the
    // files before it have already been written.
    for (const auto& [name, content] : files)
        if (content.empty() || !WriteBytes(dir + "/" + name, content))
            return false;
    return WriteText(dir + "/MRZ.txt", SpecimenMrzKey() + "\n") && WriteTrustFiles(dir);
}

// passport-large: the specimen with a DG2 of some 40 KiB.
bool WriteLargeSet(const std::string& root)
{
    const ByteString jpeg = EncodeJpeg(SpecimenFace(kLargeFaceWidth, kLargeFaceHeight), kLargeJpegTarget);
    const ByteString dg2 = Dg2(jpeg, kLargeFaceWidth, kLargeFaceHeight, 0, false);
    // The target only limits the JPEG from above, so the lower bound is checked here. It also
    // catches a failed encoding, since an empty image leaves just the DG2 headers.
    if (dg2.size() < kLargeDg2Minimum) {
        std::fprintf(stderr, "kovalen-datagen: the large DG2 has only %zu bytes\n", dg2.size());
        return false;
    }
    return WriteDataSet(root + "/passport-large", dg2);
}

bool NotEmpty(const ByteString& bytes, const char* what)
{
    if (bytes.empty())
        std::fprintf(stderr, "kovalen-datagen: encoding %s failed\n", what);
    return !bytes.empty();
}

}  // namespace

bool WritePassportSets(const std::string& root)
{
    const Raster face = SpecimenFace(kFaceWidth, kFaceHeight);
    const ByteString jpeg = EncodeJpeg(face, kJpegTarget);
    // The ratios even out the raw sizes: 230400 / 12 for RGB, 76800 / 4 for 8-bit grey and 115200
    // / 6 for 12-bit grey all aim at about 19200 bytes, close to the JPEG target.
    const ByteString rgb8 = EncodeJpeg2000(face, 12.0f, false);
    const ByteString grey8 = EncodeJpeg2000(ToGrey(face, 8), 4.0f, false);
    const ByteString grey12 = EncodeJpeg2000(ToGrey(face, 12), 6.0f, false);
    const ByteString jp2 = EncodeJpeg2000(face, 12.0f, true);
    // All encodings are checked before anything is written, and the first empty one ends the run
    // with its message.
    if (!NotEmpty(jpeg, "face.jpg") || !NotEmpty(rgb8, "face-rgb8.j2k") ||
        !NotEmpty(grey8, "face-grey8.j2k") || !NotEmpty(grey12, "face-grey12.j2k") ||
        !NotEmpty(jp2, "face.jp2"))
        return false;

    const std::string faces = root + "/faces";
    // The order matters: WriteEcdsaDataSet reads DG1, DG2 and DG11 back from the passport folder,
    // so that set has to be complete first.
    return MakeDirs(faces) && WriteBytes(faces + "/face.jpg", jpeg) &&
           WriteBytes(faces + "/face-rgb8.j2k", rgb8) && WriteBytes(faces + "/face-grey8.j2k", grey8) &&
           WriteBytes(faces + "/face-grey12.j2k", grey12) && WriteBytes(faces + "/face.jp2", jp2) &&
           WriteDataSet(root + "/passport", Dg2(jpeg, kFaceWidth, kFaceHeight, 0, false)) &&
           WriteDataSet(root + "/passport-j2k", Dg2(rgb8, kFaceWidth, kFaceHeight, 1, false)) &&
           WriteDataSet(root + "/passport-jp2", Dg2(jp2, kFaceWidth, kFaceHeight, 1, false)) &&
           WriteEcdsaDataSet(root + "/passport-ecdsa", root + "/passport") && WriteCscaInputs(root + "/pki") &&
           WriteLargeSet(root);
}
