/*
 * Paints the application icon with vector shapes, so no image file is needed. Shapes are placed as
 * fractions of the icon's side, the card first and the waves over it, and the same drawing is
 * repeated for each size in the icon.
 */
#include "res/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

void DrawCard(QPainter& painter, double s)
{
    const QRectF card(0.06 * s, 0.30 * s, 0.70 * s, 0.52 * s);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0.0, QColor(66, 133, 214));
    fill.setColorAt(1.0, QColor(26, 76, 150));
    // The minimum keeps the outline visible on small icons: at 16 pixels 0.03 * s is only 0.48, so
    // 1 is used.
    painter.setPen(QPen(QColor(18, 52, 110), qMax(1.0, 0.03 * s)));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, 0.07 * s, 0.07 * s);

    // The contact chip and a stripe of text lines.
    const QRectF chip(0.14 * s, 0.44 * s, 0.16 * s, 0.13 * s);
    painter.setPen(QPen(QColor(140, 100, 20), qMax(1.0, 0.015 * s)));
    painter.setBrush(QColor(235, 190, 70));
    painter.drawRoundedRect(chip, 0.02 * s, 0.02 * s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(245, 250, 255, 200));
    painter.drawRect(QRectF(0.14 * s, 0.66 * s, 0.48 * s, 0.04 * s));
}

void DrawWaves(QPainter& painter, double s)
{
    const QPointF centre(0.66 * s, 0.34 * s);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // At size 100 the three radii are 12, 22 and 32.
        const double radius = (0.12 + 0.10 * i) * s;
        painter.setPen(QPen(QColor(230, 110, 30), qMax(1.2, 0.05 * s), Qt::SolidLine, Qt::RoundCap));
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: the arc
        // runs from 5 to 85 degrees, towards the upper right.
        painter.drawArc(box, 5 * 16, 80 * 16);
    }
}

} // namespace

QImage DrawAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawCard(painter, size);
    DrawWaves(painter, size);
    return image;
}

QIcon LoadAppIcon()
{
    QIcon icon;
    // Pixmaps need a running GUI application, so call this after it is created.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return icon;
}
