// Drawn shapes the windows share: the rounded row bands of the pages and the bevels that
// frame secondary windows and separate the main window's buttons.
#pragma once

#include "style.h"

#include <QColor>
#include <QFrame>
#include <QWidget>

namespace kliro {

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
