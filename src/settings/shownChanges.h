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

// The cells of `page` whose text differs between `shown` and `other`; none for a page without
// items in words.
QList<CellAt> DifferingCells(const SharedData &shown, const SharedData &other, PageId page);

} // namespace kliro
