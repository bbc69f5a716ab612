#include "dialogCell.h"

#include "style.h"

#include <QKeyEvent>
#include <QMouseEvent>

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

void DialogCell::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    ShowFocusFrame(this);
}

void DialogCell::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    ShowFocusFrame(this);
}

} // namespace kliro
