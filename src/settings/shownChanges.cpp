#include "shownChanges.h"

#include "untFunc.h"

namespace kliro {

std::unique_ptr<SharedData> DecodedSettings(const ImageBytes &image)
{
    auto settings = std::make_unique<SharedData>();
    settings->SettingsImage = image;
    DecodeAll(*settings);
    return settings;
}

QList<PageId> ComparedPages()
{
    QList<PageId> pages;
    for (const PageEntry &page : PageCatalog())
        if (!page.writeRanges.isEmpty() && page.shownItems)
            pages.append(page.id);
    return pages;
}

QList<CellAt> DifferingCells(const SharedData &shown, const SharedData &other, PageId page)
{
    const PageEntry &entry = CatalogEntry(page);
    if (!entry.shownItems)
        return {};
    const QList<ShownItem> mine = entry.shownItems(shown);
    const QList<ShownItem> theirs = entry.shownItems(other);
    QList<CellAt> cells;
    for (qsizetype item = 0; item < mine.size(); ++item) {
        const QStringList &a = mine[item].cells;
        const QStringList b = item < theirs.size() ? theirs[item].cells : QStringList();
        for (qsizetype cell = 0; cell < a.size(); ++cell)
            if (cell >= b.size() || a[cell] != b[cell])
                cells.append({int(item), int(cell)});
    }
    return cells;
}

} // namespace kliro
