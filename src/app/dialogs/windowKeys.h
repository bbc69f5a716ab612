// A key a window keeps for itself where the main window has a shortcut on it too (F5 is
// "Обновить" in the comparison and journal windows, "Считать" in the main window).
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace kliro {

// True, with `event` taken, when it asks whether a shortcut may have `key` pressed alone: the
// key then comes to the window as a key press.
inline bool KeepsKeyFromShortcuts(QEvent *event, Qt::Key key)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *press = static_cast<QKeyEvent *>(event);
    if (press->key() != key || press->modifiers() != Qt::NoModifier)
        return false;
    event->accept();
    return true;
}

} // namespace kliro

namespace kliro {

// A key held down repeats: a button or a box's answer that starts a transfer would start it
// again and again. Installed on a button (or on a box, for each of its buttons), it lets through
// the first press of Enter or Space and drops the repeats the keyboard sends while it is held.
class HeldKeysFilter : public QObject
{
public:
    using QObject::QObject;

    // `widget` and its buttons ignore the repeats of a held key; the filter lives as long as
    // `widget`.
    static void installOn(QWidget *widget)
    {
        auto *filter = new HeldKeysFilter(widget);
        widget->installEventFilter(filter);
        for (QWidget *child : widget->findChildren<QWidget *>())
            child->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->isAutoRepeat() && (key->key() == Qt::Key_Return ||
                                        key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace kliro
