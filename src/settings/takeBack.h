// Taking values back from other settings (the panel's as the mirror holds them, a file's) into
// the shown ones: one item's cells, several differences, or a whole page. Every value goes
// through the page's own rules, as if the technician had chosen it: the lists' close-up rules,
// the pickers' rules and the modem rule, each page's registered in its catalogue entry. Nothing
// here writes a byte of the image itself; where a picker keeps its row in the image, the picker's
// own store does.
#pragma once

#include "shownChanges.h"

namespace kliro {

// Whether a value of this cell can be taken at all, as the page's catalogue entry says: the users
// page edits nothing, and a loop's norm is what the panel measured.
bool TakableCell(PageId page, int cell);

// Takes cells `cells` (left to right, as ShownItem::cells) of item `item` of `page` from
// `source`; returns whether the shown settings changed. A value the rules refuse stays as it
// is: a loop another switch output holds, a phone field longer than its entry leaves room for,
// a byte no choice of the list stands for, a pair of "И" loops that is not a pair.
bool TakeCells(SharedData &shown, const SharedData &source, PageId page, int item,
               const QList<int> &cells);

// Takes what `differences` name, trying again while that changes something, since one value
// may clear the way for another (a loop released by one switch output for another, a shorter
// phone field leaving room for a longer one). Returns those that still differ.
QList<ShownDifference> TakeDifferences(SharedData &shown, const SharedData &source,
                                       const QList<ShownDifference> &differences);

// Every value of `page` that differs; returns those that still differ.
QList<ShownDifference> TakePage(SharedData &shown, const SharedData &source, PageId page);

// What differs between the two on `page`, passwords compared as they are.
QList<ShownDifference> PageDifferences(const SharedData &shown, const SharedData &other,
                                       PageId page);

// A difference's cell in words, for the history of edits: "ШС09 — режим работы"; only the
// item ("Номер") for a row of one value.
QString DifferenceName(const ShownDifference &difference);

} // namespace kliro
