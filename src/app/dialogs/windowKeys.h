// A key a window keeps for itself where the main window has a shortcut on it too (F5 is
// "Обновить" in the comparison and journal windows, "Считать" in the main window).
#pragma once

#include <QEvent>
#include <QKeyEvent>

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
