#include "secondaryWindow.h"

#include "pageWidget.h"

#include <QGuiApplication>
#include <QScreen>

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
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(0, 0), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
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
