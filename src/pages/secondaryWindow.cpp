#include "secondaryWindow.h"

#include "style.h"

#include <QEvent>

namespace kliro {

SecondaryWindow::SecondaryWindow(QWidget *mainWindow, const QSize &clientSize, Layer layer)
    : QDialog(nullptr), owner(mainWindow)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (layer == Layer::StayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // Only the main window's closing ends the program; these windows never keep it alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(StandardFont());
    setFixedSize(clientSize);
    bevel = new Bevel(Bevel::Shape::RaisedFrame, QRect(QPoint(0, 0), clientSize), this);
}

void SecondaryWindow::showEvent(QShowEvent *event)
{
    CentreOnScreen(this);
    if (owner)
        owner->setEnabled(false);
    QDialog::showEvent(event);
}

void SecondaryWindow::hideEvent(QHideEvent *event)
{
    if (owner && !isMinimized())
        owner->setEnabled(true);
    QDialog::hideEvent(event);
}

void SecondaryWindow::changeEvent(QEvent *event)
{
    // These windows have no minimise button; a window manager that minimises them anyway
    // gets them back at once, so the disabled main window is never left without its pop-up.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); },
            Qt::QueuedConnection);
    QDialog::changeEvent(event);
}

} // namespace kliro
