// The specimen face: a drawn head and shoulders on a light background,
// with a fixed-seed grain so the picture compresses like a photograph.
#include "sim/datagen/Raster.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Paints from back to front, each shape covering part of those before it, so the order of the
// calls matters. Positions and sizes are fractions of w and h, which keeps the layout at any
// picture size.
QImage DrawFace(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(208, 222, 236));
    sky.setColorAt(1, QColor(170, 190, 212));
    p.fillRect(0, 0, w, h, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 52, 88));                       // shoulders
    p.drawEllipse(QRectF(w * 0.08, h * 0.74, w * 0.84, h * 0.5));
    p.setBrush(QColor(226, 190, 160));                    // neck and face
    p.drawRect(QRectF(w * 0.42, h * 0.58, w * 0.16, h * 0.2));
    p.drawEllipse(QRectF(w * 0.27, h * 0.2, w * 0.46, h * 0.48));
    p.setBrush(QColor(96, 62, 38));                       // hair
    QPainterPath hair;
    hair.moveTo(w * 0.25, h * 0.5);
    // The first curve arches over the head and the second returns lower down, closing a crescent
    // that leaves the face free.
    hair.cubicTo(w * 0.18, h * 0.05, w * 0.82, h * 0.05, w * 0.75, h * 0.5);
    hair.cubicTo(w * 0.72, h * 0.28, w * 0.28, h * 0.28, w * 0.25, h * 0.5);
    p.drawPath(hair);
    p.setBrush(Qt::white);                                // eyes
    p.drawEllipse(QRectF(w * 0.36, h * 0.4, w * 0.1, h * 0.04));
    p.drawEllipse(QRectF(w * 0.54, h * 0.4, w * 0.1, h * 0.04));
    p.setBrush(QColor(60, 90, 120));
    p.drawEllipse(QRectF(w * 0.39, h * 0.405, w * 0.04, h * 0.03));
    p.drawEllipse(QRectF(w * 0.57, h * 0.405, w * 0.04, h * 0.03));
    p.setPen(QPen(QColor(170, 90, 90), w * 0.015));       // mouth
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock; 200 to 340
    // degrees is the bottom of the ellipse, a smile.
    p.drawArc(QRectF(w * 0.42, h * 0.5, w * 0.16, h * 0.07), 200 * 16, 140 * 16);
    p.end();
    return image;
}

}  // namespace

Raster SpecimenFace(int w, int h)
{
    const QImage image = DrawFace(w, h);
    Raster r;
    r.width = w;
    r.height = h;
    r.components = 3;
    // The samples lie in three whole planes, red, green, blue. In a 4 by 2 picture, green at x 1,
    // y 1 is sample 8 + 4 + 1 = 13.
    r.samples.resize(std::size_t(3) * w * h);
    std::uint32_t seed = 0x4B56u;   // fixed: the data is the same on every build
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the grain runs from -16 to 15. One value serves
            // all three colours, and the clamp holds 250 + 15 at 255.
            const int grain = int(seed >> 27) - 16;
            const QRgb px = image.pixel(x, y);
            const int rgb[3] = {qRed(px), qGreen(px), qBlue(px)};
            for (int c = 0; c < 3; ++c)
                r.samples[std::size_t(c) * w * h + std::size_t(y) * w + x] =
                    std::clamp(rgb[c] + grain, 0, 255);
        }
    }
    return r;
}

// Expects three planes of 8-bit samples, as SpecimenFace lays them out, and scales the weighted
// sum to the requested precision.
Raster ToGrey(const Raster& rgb, int precision)
{
    Raster g;
    g.width = rgb.width;
    g.height = rgb.height;
    g.components = 1;
    g.precision = precision;
    const std::size_t plane = std::size_t(rgb.width) * rgb.height;
    g.samples.resize(plane);
    const int max = (1 << precision) - 1;
    for (std::size_t i = 0; i < plane; ++i) {
        const int y8x1000 = 299 * rgb.samples[i] + 587 * rgb.samples[plane + i] +
                            114 * rgb.samples[2 * plane + i];
        // The weights add up to 1000, so white is 255000 and maps to max exactly, 4095 at 12 bits.
        // The product is formed before the division to keep the fraction; in a 32-bit int it fits
        // up to 13 bits of precision.
        g.samples[i] = std::min(max, y8x1000 * max / (255 * 1000));
    }
    return g;
}
