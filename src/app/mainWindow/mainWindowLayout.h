// The main window's full-size layout, shared by the units that build and place it: the pages'
// canvas and the command row under it, and the status line between the row's two parts.
#pragma once

#include <QSize>

class QLabel;

namespace kliro::mainWindow {

// The pages' layout and the command row under it, at full size.
inline constexpr QSize DesignSize(791, 562);
inline constexpr int CommandRowTop = 532;
// The command row's right-hand part, from "Показать" on, keeps to the right edge of a narrower
// window; the status line between the two parts takes the room the shown commands leave.
inline constexpr int RightCommandsLeft = 305;
inline constexpr int StatusLeft = 165;
inline constexpr int StatusWidth = 135;
inline constexpr int StatusWidest = 400;
// Narrow enough for a 1366 x 768 screen at twice the size, wide enough for the whole row.
inline constexpr QSize SmallestSize(StatusLeft + DesignSize.width() - RightCommandsLeft, 160);
inline constexpr char DesignPlace[] = "kliroDesignPlace";

} // namespace kliro::mainWindow

namespace kliro {

// `label`'s text, wrapped at its words, in the largest bold font (up to the window's own) that
// shows all of it within the label.
void FitWrappedText(QLabel &label);

} // namespace kliro
