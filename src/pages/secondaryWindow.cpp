#include "secondaryWindow.h"

#include "style.h"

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
    if (owner)
        owner->setEnabled(true);
    QDialog::hideEvent(event);
}

} // namespace kliro
