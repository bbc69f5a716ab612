#include "cellMark.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace kliro {

namespace {

const QColor markBackground{0xFF, 0xF0, 0x9A};
const QColor markCorner{0xC8, 0x3C, 0x00};
constexpr int CornerSize = 7;
constexpr char MarkedProperty[] = "kliroChangedMark";
constexpr char CornerProperty[] = "kliroMarkCorner";
// What a cell shows: digits, capitals, the lists' commas and dashes.
const QString TallestLetters = QStringLiteral(u"0123456789ДЙНОКШС");

// The corner's right angle lies on the cell's left edge, its slanted side ends above the first
// line of text: a short list's first digit ("( 7 )") stays whole. It belongs to the page, not
// to the cell, so that it may stand out above it; it follows the cell's place and visibility
// and lets every click through.
class MarkCorner : public QWidget
{
public:
    explicit MarkCorner(QWidget *cell) : QWidget(cell->parentWidget()), cell(cell)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        cell->installEventFilter(this);
        place();
    }

    void place()
    {
        if (!cell)
            return;
        const QFontMetrics metrics = cell->fontMetrics();
        const QRect room = cell->contentsRect();
        // The top of the tallest digits and capitals of a line centred in the cell, a pixel
        // higher for rounding; the corner ends a clear row above it.
        const int baseLine = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
        const int textTop = baseLine + metrics.tightBoundingRect(TallestLetters).top() - 1;
        setGeometry(cell->x(), cell->y() + textTop - 1 - CornerSize, CornerSize, CornerSize);
        setVisible(marked && !cell->isHidden());
        raise();
    }

    bool marked = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == cell) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::FontChange:
                place();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(markCorner);
        const QPoint corner[] = {{0, 0}, {CornerSize, 0}, {0, CornerSize}};
        painter.drawPolygon(corner, 3);
    }

private:
    QPointer<QWidget> cell;
};

MarkCorner *cornerOf(const QWidget *cell)
{
    return dynamic_cast<MarkCorner *>(cell->property(CornerProperty).value<QObject *>());
}

} // namespace

void SetCellMark(QWidget *cell, bool marked)
{
    if (!cell || CellMarked(cell) == marked)
        return;
    MarkCorner *corner = cornerOf(cell);
    if (marked && !corner && cell->parentWidget()) {
        corner = new MarkCorner(cell);
        // Gone with the cell.
        QObject::connect(cell, &QObject::destroyed, corner, &QObject::deleteLater);
        cell->setProperty(CornerProperty, QVariant::fromValue(static_cast<QObject *>(corner)));
    }
    if (corner) {
        corner->marked = marked;
        corner->place();
    }
    if (marked) {
        QPalette colours = cell->palette();
        colours.setColor(QPalette::Window, markBackground);
        cell->setPalette(colours);
    }
    cell->setAutoFillBackground(marked);
    cell->setProperty(MarkedProperty, marked);
    // A screen reader says "изменено" in the cell's name: tell it the name changed.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

bool CellMarked(const QWidget *cell)
{
    return cell && cell->property(MarkedProperty).toBool();
}

} // namespace kliro
