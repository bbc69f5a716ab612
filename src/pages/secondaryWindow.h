// The common frame of the small windows that pop up over the main window: no caption bar or
// border of their own, a bevel around the client area, a fixed size, centred on the main
// window's screen unless the caller places it. While one is shown the main window is disabled;
// it is enabled again however the window goes away (its own button, Esc, the window manager,
// the program closing), and the keyboard goes back where it was. Minimised and restored, a
// window has not gone away: it keeps its place and the main window stays disabled.
//
// A window manager keeps each of them above the main window: it is transient for the main
// window and modal to it, so a click on the greyed main window raises it no higher than its
// pop-up, and the pop-up keeps the keyboard.
#pragma once

#include "shapes.h"

#include <QDialog>
#include <QPointer>

class QVBoxLayout;

namespace kliro {

class SecondaryWindow : public QDialog
{
    Q_OBJECT

public:
    enum class Layer
    {
        StayOnTop,
        Normal,
    };

    enum class Placement
    {
        Centred,  // on the screen, on every showing
        ByCaller, // where the caller moved it before showing it
    };

    // `mainWindow` is the window to disable while this one is shown, and the one the window
    // manager keeps it above. It is not the widget parent (a disabled parent would disable this
    // window too): the tie is made between the two windows on the screen.
    SecondaryWindow(QWidget *mainWindow, const QSize &clientSize, Layer layer = Layer::StayOnTop,
                    Placement placement = Placement::Centred);

    QWidget *mainWindow() const { return owner; }
    Bevel *frame() const { return bevel; }

protected:
    void showEvent(QShowEvent *event) override;
    // Minimising is not closing: the main window stays disabled and the window comes back.
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Transient for the main window's window on the screen, as it is now (it is made anew when
    // the main window leaves or joins the stay-on-top layer).
    void tieToOwner();

    QPointer<QWidget> owner;
    QPointer<QWidget> ownerFocus; // the main window's focus when this window was shown
    Bevel *bevel;
    Placement placement;
};

// The place asked for, moved only as far as needed to show a window of `size` whole on the
// screen that holds it, so that a pop-up's "ОК" and "Отмена" can always be reached.
QPoint KeptOnScreen(const QPoint &place, const QSize &size);

// A resizable window made no larger than the free area of `screen` (the primary screen where
// none is given), its window manager's frame allowed for: a small screen shows all of it.
void FitOnScreen(QWidget *window, const QScreen *screen = nullptr);

// A window beside its parent that is about to be shown: on the parent's screen as it is now
// (another screen, another scale), whole, its frame counted (as FitOnScreen allows for it until
// the window manager has framed it), centred over the parent. Nothing for a window shown already.
void PlaceOverOwner(QWidget *window);

// A resizable window's controls in a scroll area (named `areaName`) that fills the window:
// fitted to a small screen, the window scrolls them rather than squeeze them. `outer` is the
// window's own layout, holding the area; what is added to it below the area stays in sight.
struct ScrollingLayouts
{
    QVBoxLayout *outer;
    QVBoxLayout *content;
};
ScrollingLayouts ScrollingContent(QWidget *window, const QString &areaName);

} // namespace kliro
