#include "secondaryWindow.h"

#include "cellSpeech.h"
#include "style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace kliro {

SecondaryWindow::SecondaryWindow(QWidget *mainWindow, const QSize &clientSize, Layer layer,
                                 Placement placement)
    : QDialog(nullptr), owner(mainWindow), placement(placement)
{
    SetSpokenWindow(this, SpokenWindow::Dialog);
    Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (layer == Layer::StayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // Only the main window's closing ends the program; these windows never keep it alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(StandardFont());
    setFixedSize(clientSize);
    // It blocks the main window it pops up over, and that one only.
    setWindowModality(Qt::WindowModal);
    if (owner)
        owner->installEventFilter(this);
    bevel = new Bevel(Bevel::Shape::RaisedFrame, QRect(QPoint(0, 0), clientSize), this);
}

void SecondaryWindow::showEvent(QShowEvent *event)
{
    // The window system's own show and hide events come with restoring and minimising.
    if (!event->spontaneous()) {
        if (placement == Placement::Centred)
            CentreOnScreen(this, owner ? owner->screen() : nullptr);
        tieToOwner();
        if (owner) {
            // Disabling the main window takes the focus off its widgets: remember where it was.
            ownerFocus = owner->focusWidget();
            owner->setEnabled(false);
        }
    }
    QDialog::showEvent(event);
}

void SecondaryWindow::hideEvent(QHideEvent *event)
{
    if (owner && !event->spontaneous() && !isMinimized()) {
        owner->setEnabled(true);
        // The keyboard goes back to where it was in the main window, not to whatever window
        // the system would pick.
        if (owner->isVisible()) {
            owner->activateWindow();
            if (ownerFocus && ownerFocus->isVisible() && ownerFocus->isEnabled())
                ownerFocus->setFocus(Qt::OtherFocusReason);
        }
    }
    QDialog::hideEvent(event);
}

void SecondaryWindow::tieToOwner()
{
    if (!owner)
        return;
    // The window manager reads the tie when this window appears: the main window's window on
    // the screen must exist by then, even where the main window is not shown yet (the port
    // dialog at start-up).
    QWidget *ownerWindow = owner->window();
    ownerWindow->winId();
    if (windowHandle())
        windowHandle()->setTransientParent(ownerWindow->windowHandle());
}

bool SecondaryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The main window's window on the screen was made anew: the tie goes to the new one.
    if (watched == owner && event->type() == QEvent::WinIdChange && isVisible())
        tieToOwner();
    // A click on the greyed main window makes it the active one; the keyboard belongs to the
    // pop-up, so it goes back there.
    if (watched == owner && event->type() == QEvent::WindowActivate && isVisible() &&
        !isMinimized())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible() && owner && owner->isActiveWindow()) {
                    raise();
                    activateWindow();
                }
            },
            Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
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

QPoint KeptOnScreen(const QPoint &place, const QSize &size)
{
    const QScreen *screen = QGuiApplication::screenAt(place);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return place;
    const QRect free = screen->availableGeometry();
    return {qBound(free.left(), place.x(), qMax(free.left(), free.right() + 1 - size.width())),
            qBound(free.top(), place.y(), qMax(free.top(), free.bottom() + 1 - size.height()))};
}

} // namespace kliro

namespace kliro {

void FitOnScreen(QWidget *window, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A frame not known yet is taken as a title bar and thin borders.
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = QMargins(4, window->fontMetrics().height() + 14, 4, 4);
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
}

void PlaceOverOwner(QWidget *window)
{
    const QWidget *parent = window->parentWidget();
    if (window->isVisible() || !parent)
        return;
    FitOnScreen(window, parent->screen());
    QMargins margins = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (margins.isNull())
        margins = QMargins(4, window->fontMetrics().height() + 14, 4, 4);
    const QSize framed = window->size().grownBy(margins);
    const QPoint centre = parent->frameGeometry().center();
    // A window's place is its frame's.
    window->move(KeptOnScreen(centre - QPoint(framed.width() / 2, framed.height() / 2), framed));
}

namespace {

// What the scroll area holds: as tall as the window lets it be, its lists sharing the height,
// scrolled only below its smallest size (wrapped labels would keep it at the height they like
// best, and push the commands under the lists out of sight).
class FittedContent : public QWidget
{
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return -1; }
};

} // namespace

ScrollingLayouts ScrollingContent(QWidget *window, const QString &areaName)
{
    auto *area = new QScrollArea(window);
    area->setObjectName(areaName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new FittedContent(area);
    area->setWidget(content);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    return {outer, new QVBoxLayout(content)};
}

} // namespace kliro
