// The mark of a cell whose value differs from what the panel holds: what "Записать" would
// change. A pale band behind the value and a dark corner at its top left, standing above the
// text so that it hides no digit: seen at a glance on either colour of row band, and by its
// shape where colours are hard to tell apart.
#pragma once

class QWidget;

namespace kliro {

void SetCellMark(QWidget *cell, bool marked);
bool CellMarked(const QWidget *cell);

} // namespace kliro
