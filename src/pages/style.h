// The look every window shares: the standard font, the colours of the panel software's
// windows, and the small helpers that apply them.
#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QScreen;
class QWidget;

namespace kliro {

namespace Colors {
inline const QColor navy{0x00, 0x00, 0x80};
inline const QColor silver{0xC0, 0xC0, 0xC0};
inline const QColor buttonFace{0xF0, 0xF0, 0xF0};
inline const QColor blue{0x00, 0x00, 0xFF};
inline const QColor grayText{0x80, 0x80, 0x80};
} // namespace Colors

// The program's standard font: a stand-in for "MS Sans Serif" 8 pt that Debian ships.
QFont StandardFont();

// A font of the given pixel height on the standard family (labels whose size the windows fix
// in pixels, not points).
QFont PixelFont(int pixels, bool bold = false);

// The text colour of a label while it is enabled; disabled, it is grey.
void SetTextColour(QWidget *widget, const QColor &colour);

// A cell label with the keyboard focus is framed; without it, it has no frame but keeps the
// frame's room, so the text neither moves nor meets the frame when the focus comes.
void ShowFocusFrame(QLabel *label);
// The room the focus frame takes at each side of a cell label's text: its line and a clear
// pixel between the line and the text.
inline constexpr int FocusFrameLine = 1;
inline constexpr int FocusFrameRoom = FocusFrameLine + 1;

// Puts a top-level window in the middle of the free area of `screen` (the primary screen
// where none is given), whole on it where it fits.
void CentreOnScreen(QWidget *window, const QScreen *screen = nullptr);

} // namespace kliro
