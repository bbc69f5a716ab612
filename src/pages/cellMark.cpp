#include "cellMark.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace kliro {

namespace {

const QColor markBackground{0xFF, 0xF0, 0x9A};
const QColor markCorner{0xC8, 0x3C, 0x00};
constexpr int CornerSize = 7;
constexpr char MarkedProperty[] = "kliroChangedMark";

// The corner lies over its cell, moves and hides with it and lets every click through.
class MarkCorner : public QWidget
{
public:
    explicit MarkCorner(QWidget *cell) : QWidget(cell)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, CornerSize, CornerSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(markCorner);
        const QPoint corner[] = {{0, 0}, {CornerSize, 0}, {0, CornerSize}};
        painter.drawPolygon(corner, 3);
    }
};

} // namespace

void SetCellMark(QWidget *cell, bool marked)
{
    if (!cell || CellMarked(cell) == marked)
        return;
    auto *corner = cell->findChild<MarkCorner *>(QString(), Qt::FindDirectChildrenOnly);
    if (marked && !corner)
        corner = new MarkCorner(cell);
    if (corner) {
        corner->setVisible(marked);
        corner->raise();
    }
    if (marked) {
        QPalette colours = cell->palette();
        colours.setColor(QPalette::Window, markBackground);
        cell->setPalette(colours);
    }
    cell->setAutoFillBackground(marked);
    cell->setProperty(MarkedProperty, marked);
}

bool CellMarked(const QWidget *cell)
{
    return cell && cell->property(MarkedProperty).toBool();
}

} // namespace kliro
