#include "dialogCell.h"

#include "style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace kliro {

DialogCell::DialogCell(int tag, const QString &hint, QWidget *page) : QLabel(page), cellTag(tag)
{
    // The text comes from settings files and the panel: never read as markup.
    setTextFormat(Qt::PlainText);
    SetTextColour(this, Qt::black);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hint);
    setProperty("tag", tag);
    setFocusPolicy(Qt::StrongFocus);
}

void DialogCell::render(const QString &text, bool enabled, bool fitText)
{
    setText(text);
    setEnabled(enabled);
    if (fitText)
        adjustSize();
}

void DialogCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit opened(cellTag);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void DialogCell::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit opened(cellTag);
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void DialogCell::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // A label draws no focus of its own: without this mark the keyboard's place is unseen.
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace kliro
