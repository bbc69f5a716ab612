#include "secondaryWindow.h"

#include "style.h"

#include <QHideEvent>
#include <QShowEvent>

namespace kliro {

SecondaryWindow::SecondaryWindow(QWidget *mainWindow, const QSize &clientSize, Layer layer,
                                 Placement placement)
    : QDialog(nullptr), owner(mainWindow), placement(placement)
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
    // The window system's own show and hide events come with restoring and minimising.
    if (!event->spontaneous()) {
        if (placement == Placement::Centred)
            CentreOnScreen(this);
        if (owner)
            owner->setEnabled(false);
    }
    QDialog::showEvent(event);
}

void SecondaryWindow::hideEvent(QHideEvent *event)
{
    if (owner && !event->spontaneous())
        owner->setEnabled(true);
    QDialog::hideEvent(event);
}

} // namespace kliro
