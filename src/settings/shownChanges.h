// What the pages show differently from other settings (the panel's, a file's), cell by cell,
// through the items in words of the page catalogue: the marks on changed cells and the
// question before edits would be lost are both made of this, for every page alike.
#pragma once

#include "pageCatalog.h"

#include <QList>
#include <memory>

namespace kliro {

// One cell of a page's items in words: item `item` (top to bottom), its cell `cell` (left to
// right).
struct CellAt
{
    int item = 0;
    int cell = 0;

    bool operator==(const CellAt &) const = default;
};

// Settings as the pages would show `image`: DecodeAll into settings of their own, with no one
// to hear a checksum that does not hold.
std::unique_ptr<SharedData> DecodedSettings(const ImageBytes &image);

// The pages whose shown settings a write can change: those "Записать" sends and that have
// items in words.
QList<PageId> ComparedPages();

// The cells of `page` whose text differs between `shown` and `other`, both seen as `compared`
// shows them (with the passwords in the open, passwords that differ behind the same mask); none
// for a page without items in words.
QList<CellAt> DifferingCells(const SharedData &shown, const SharedData &other, PageId page,
                             const ShownOptions &compared = {});

// One difference between two settings as the pages show them: the cells of one item that
// stand under one column caption, with the texts each side shows there (cells under one
// caption joined by "/": "60/150").
struct ShownDifference
{
    PageId page;
    int item = 0;      // the item's place on its page, top to bottom
    QList<int> cells;  // the cells under the caption, left to right
    QString itemTitle; // "ШС04:"
    QString caption;   // "Задержки - вход/выход:"; empty for a row of one value
    QString first;     // as `first` shows it
    QString second;    // as `second` shows it
};

// Every difference between `first` and `second` on the pages with items in words, in the
// order kliro-tool lists them. Passwords are compared as they are; unless `passwordsShown`,
// a differing password is reported masked on both sides.
QList<ShownDifference> ShownDifferences(const SharedData &first, const SharedData &second,
                                        bool passwordsShown = false);

// Where a difference is, in the pages' words, as one line names it: "Реле / Пожар / Активность".
QString ShownDifferencePlace(const ShownDifference &difference);

// A difference as a line of text, fields separated by tabs: page, item, caption, first,
// second.
QString DifferenceLine(const ShownDifference &difference);

} // namespace kliro
