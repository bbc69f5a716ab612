#include "dialogCell.h"

#include "cellSpeech.h"
#include "style.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kliro {

DialogCell::DialogCell(int tag, const QString &hint, QWidget *page)
    : QLabel(page), cellTag(tag), cellHint(hint)
{
    // The text comes from settings files and the panel: never read as markup.
    setTextFormat(Qt::PlainText);
    SetTextColour(this, Qt::black);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hint);
    setProperty("tag", tag);
    setFocusPolicy(Qt::StrongFocus);
    ShowFocusFrame(this);
}

void DialogCell::render(const QString &text, bool enabled, bool fitText, int widthLimit)
{
    setEnabled(enabled);
    const bool renamed = cellText != text;
    cellText = text;
    if (renamed)
        CellNameChanged(this);
    if (fitText) {
        setText(text);
        adjustSize();
        if (widthLimit <= 0 || width() <= widthLimit) {
            setToolTip(cellHint);
            return;
        }
        resize(widthLimit, height());
    }
    // A cell of fixed width shows what fits; whatever the panel sent in a field (bytes that
    // are no digits) is read whole in the hint. The focus frame may cover trailing spaces: a
    // list's "31, 32 " stays whole in its frame.
    const QFontMetrics metrics = fontMetrics();
    const int room = width() - 2 * FocusFrameRoom;
    QStringView visible(text);
    while (visible.endsWith(u' '))
        visible.chop(1);
    const bool fits = metrics.horizontalAdvance(text) <= room ||
                      (metrics.horizontalAdvance(visible.toString()) <= room &&
                       metrics.horizontalAdvance(text) <= width());
    const QString shown = fits ? text : metrics.elidedText(text, Qt::ElideRight, room);
    setText(shown);
    setToolTip(shown == text ? cellHint : cellHint + u'\n' + text);
}

void DialogCell::openCell()
{
    if (isEnabled())
        emit opened(cellTag);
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
