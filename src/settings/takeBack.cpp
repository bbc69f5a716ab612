/*
 * Copies chosen cells from one set of settings into another and works out what still differs.
 * TakePage gathers a page's differences and hands them to TakeDifferences, which passes each to
 * TakeCells and compares the two states again after every pass. TakeCells filters the cells and
 * leaves the change itself to the page's catalogue entry.
 */
#include "takeBack.h"

namespace kliro {

namespace {

// Compares position only, so a difference is still recognised after a pass has altered its texts.
bool sameCells(const ShownDifference &a, const ShownDifference &b)
{
    return a.page == b.page && a.item == b.item && a.cells == b.cells;
}

QString withoutColon(QString text)
{
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

} // namespace

bool TakableCell(PageId page, int cell)
{
    const PageEntry &entry = CatalogEntry(page);
    // An entry without takeCells allows no cell, which also keeps TakeCells from calling an empty
    // function; one without takableCell allows every cell.
    return entry.takeCells && (!entry.takableCell || entry.takableCell(cell));
}

bool TakeCells(SharedData &shown, const SharedData &source, PageId page, int item,
               const QList<int> &cells)
{
    QList<int> takable;
    for (const int cell : cells)
        if (TakableCell(page, cell))
            takable.append(cell);
    return !takable.isEmpty() && CatalogEntry(page).takeCells(shown, source, item, takable);
}

QList<ShownDifference> TakeDifferences(SharedData &shown, const SharedData &source,
                                       const QList<ShownDifference> &differences)
{
    QList<ShownDifference> left = differences;
    // Each pass can clear the way for one more: a handful is plenty for any page.
    for (int pass = 0; pass < 4 && !left.isEmpty(); ++pass) {
        bool changed = false;
        // TakeCells stands left of || so that it runs for each difference; the other way round,
        // the first success would skip the rest of the pass.
        for (const ShownDifference &difference : std::as_const(left))
            changed =
                TakeCells(shown, source, difference.page, difference.item, difference.cells) ||
                changed;
        const QList<ShownDifference> now = ShownDifferences(shown, source, true);
        QList<ShownDifference> still;
        for (const ShownDifference &difference : std::as_const(left))
            for (const ShownDifference &current : now)
                if (sameCells(difference, current)) {
                    // The fresh entry is kept, not the old one, so the caller gets its details as
                    // they are after this pass.
                    still.append(current);
                    break;
                }
        left = still;
        if (!changed)
            break;
    }
    return left;
}

QList<ShownDifference> PageDifferences(const SharedData &shown, const SharedData &other,
                                       PageId page)
{
    QList<ShownDifference> onPage;
    for (const ShownDifference &difference : ShownDifferences(shown, other, true))
        if (difference.page == page)
            onPage.append(difference);
    return onPage;
}

QList<ShownDifference> TakePage(SharedData &shown, const SharedData &source, PageId page)
{
    return TakeDifferences(shown, source, PageDifferences(shown, source, page));
}

QString DifferenceName(const ShownDifference &difference)
{
    const QString item = withoutColon(difference.itemTitle);
    QString column = withoutColon(difference.caption);
    if (column.isEmpty())
        return item;
    // "Режим работы" reads "режим работы" after the item; "ШС по "И"" keeps its capitals.
    if (column.size() > 1 && column[0].isUpper() && column[1].isLower())
        column[0] = column[0].toLower();
    // Both texts go in through one arg() call, so a "%2" inside an item title is not taken for a
    // placeholder.
    return QStringLiteral(u"%1 — %2").arg(item, column);
}

} // namespace kliro
