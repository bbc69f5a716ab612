/*
 * Paints the decorations that lie among a window's controls. Both widgets take their place in the
 * parent's coordinates on construction and let mouse events through; a band keeps its own fill
 * colour, while a bevel reads its two colours from the palette at each painting.
 */
#include "shapes.h"

#include <QPainter>

namespace kliro {

Band::Band(const QRect &place, const QColor &fill, QWidget *parent)
    : QWidget(parent), fillColour(fill)
{
    setGeometry(place);
    // A band is only a background: clicks go to the labels and lists above it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Puts the band below siblings that already exist, not only those created later.
    lower();
}

void Band::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColour);
    // The corner radius of the classic rounded-rectangle shape: a quarter of the shorter side.
    const qreal radius = std::min(width(), height()) / 4.0;
    // A band 760 by 24 gets corners of radius 6.
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

Bevel::Bevel(Shape shape, const QRect &place, QWidget *parent) : QWidget(parent), bevelShape(shape)
{
    setGeometry(place);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const int w = width();
    const int h = height();
    switch (bevelShape) {
    case Shape::BottomLine:
        painter.setPen(shadow);
        // Dark above light makes the line look sunken; it takes the last two pixel rows, 18 and 19
        // in a height of 20.
        painter.drawLine(0, h - 2, w - 1, h - 2);
        painter.setPen(light);
        painter.drawLine(0, h - 1, w - 1, h - 1);
        break;
    case Shape::LeftLine:
        painter.setPen(shadow);
        painter.drawLine(0, 0, 0, h - 1);
        painter.setPen(light);
        painter.drawLine(1, 0, 1, h - 1);
        break;
    case Shape::RaisedFrame:
        painter.setPen(light);
        painter.drawLine(0, 0, w - 1, 0);
        painter.drawLine(0, 0, 0, h - 1);
        // Drawn last, the shadow wins the top right and bottom left corner pixels, which both
        // pairs of lines cover.
        painter.setPen(shadow);
        painter.drawLine(0, h - 1, w - 1, h - 1);
        painter.drawLine(w - 1, 0, w - 1, h - 1);
        break;
    }
}

} // namespace kliro
