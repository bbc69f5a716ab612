// Drawn shapes the windows share: the rounded row bands of the pages and the bevels that
// frame secondary windows and separate the main window's buttons.
#pragma once

#include <QColor>
#include <QFrame>
#include <QWidget>

namespace kliro {

namespace Colors {
inline const QColor navy{0x00, 0x00, 0x80};
inline const QColor silver{0xC0, 0xC0, 0xC0};
inline const QColor buttonFace{0xF0, 0xF0, 0xF0};
inline const QColor blue{0x00, 0x00, 0xFF};
} // namespace Colors

// A rounded rectangle filled with one colour, without outline, lying behind a row's labels.
class Band : public QWidget
{
    Q_OBJECT

public:
    Band(const QRect &place, const QColor &fill, QWidget *parent);

    QColor fill() const { return fillColour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fillColour;
};

// A bevel: a lowered line along one edge of its place, or a raised frame around it.
class Bevel : public QWidget
{
    Q_OBJECT

public:
    enum class Shape
    {
        BottomLine,
        LeftLine,
        RaisedFrame,
    };

    Bevel(Shape shape, const QRect &place, QWidget *parent);

    Shape shape() const { return bevelShape; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape bevelShape;
};

} // namespace kliro
