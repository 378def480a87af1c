// JPEG through Qt's writer (libjpeg), which starts the file with a JFIF
// APP0 segment: the face-image finder looks for exactly that signature.
#include "sim/datagen/Raster.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace {

QImage ToQImage(const Raster& r)
{
    QImage image(r.width, r.height, QImage::Format_RGB32);
    // Reads three planes, so r must have 3 components of 8 bits: pixel i has its red at i, green
    // at plane + i and blue at 2 * plane + i.
    const std::size_t plane = std::size_t(r.width) * r.height;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const std::size_t i = std::size_t(y) * r.width + x;
            image.setPixel(x, y, qRgb(r.samples[i], r.samples[plane + i], r.samples[2 * plane + i]));
        }
    return image;
}

ByteString Encode(const QImage& image, int quality)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    const QByteArray& bytes = buffer.data();
    return ByteString(bytes.begin(), bytes.end());
}

}  // namespace

ByteString EncodeJpeg(const Raster& rgb, std::size_t targetBytes)
{
    const QImage image = ToQImage(rgb);
    ByteString best;
    // Going down from 100, the first file that fits has the highest quality of those tried. A
    // failed encoding counts as not fitting. If none fits, the last attempt, at quality 10, is
    // returned whatever its size.
    for (int quality = 100; quality >= 10; quality -= 2) {
        best = Encode(image, quality);
        if (!best.empty() && best.size() <= targetBytes)
            break;
    }
    return best;
}
