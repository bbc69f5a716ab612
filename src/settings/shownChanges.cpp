/*
 * Compares two sets of settings by the texts their pages would show, not by raw bytes. An image is
 * first decoded into a SharedData of its own; the shownItems function of a catalogue entry then
 * turns settings into rows of cells, and the two sides are matched by position. One path yields
 * bare cell positions for a single page, the other yields grouped differences with both texts,
 * which the last two functions put into words.
 */
#include "shownChanges.h"

namespace kliro {

std::unique_ptr<SharedData> DecodedSettings(const ImageBytes &image)
{
    auto settings = std::make_unique<SharedData>();
    // The image has to be in place before DecodeAll, which gets nothing but this object to decode
    // from.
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

QList<CellAt> DifferingCells(const SharedData &shown, const SharedData &other, PageId page,
                             const ShownOptions &compared)
{
    const PageEntry &entry = CatalogEntry(page);
    if (!entry.shownItems)
        return {};
    const QList<ShownItem> mine = entry.shownItems(shown, compared);
    const QList<ShownItem> theirs = entry.shownItems(other, compared);
    QList<CellAt> cells;
    for (qsizetype item = 0; item < mine.size(); ++item) {
        const QStringList &a = mine[item].cells;
        // An item missing on the other side becomes an empty list, so all its cells count as
        // differing. Extra items or cells of `other` are not reported: the positions returned are
        // those of `shown`.
        const QStringList b = item < theirs.size() ? theirs[item].cells : QStringList();
        for (qsizetype cell = 0; cell < a.size(); ++cell)
            if (cell >= b.size() || a[cell] != b[cell])
                cells.append({int(item), int(cell)});
    }
    return cells;
}

QList<ShownDifference> ShownDifferences(const SharedData &first, const SharedData &second,
                                        bool passwordsShown)
{
    // Compared with every password in the open, reported as asked.
    const ShownOptions open{.passwordsShown = true};
    const ShownOptions asked{.passwordsShown = passwordsShown};

    QList<ShownDifference> differences;
    // shownItems is called below without a null check, so ShownPages() must yield only pages that
    // have it.
    for (const PageId id : ShownPages()) {
        const PageEntry &page = CatalogEntry(id);
        const QList<ShownItem> a = page.shownItems(first, open);
        const QList<ShownItem> b = page.shownItems(second, open);
        const QList<ShownItem> aShown = page.shownItems(first, asked);
        const QList<ShownItem> bShown = page.shownItems(second, asked);
        for (qsizetype item = 0; item < a.size() && item < b.size(); ++item) {
            const ShownItem &mine = a[item];
            // Cells under one caption are one difference when any of them differs.
            for (qsizetype cell = 0; cell < mine.cells.size();) {
                // value() gives an empty string past the end of the captions, so neighbouring
                // cells without captions form one group. With captions A, A, B the first pass
                // takes cells 0 and 1, the second takes cell 2.
                const QString caption = mine.captions.value(cell);
                qsizetype end = cell + 1;
                while (end < mine.cells.size() && mine.captions.value(end) == caption)
                    ++end;
                ShownDifference difference{id, int(item), {}, mine.title, caption, {}, {}};
                QStringList firstTexts;
                QStringList secondTexts;
                bool differs = false;
                for (qsizetype c = cell; c < end; ++c) {
                    // Only the open texts decide; the texts as asked are gathered for the whole
                    // group, so an equal neighbour still appears in the joined value.
                    differs = differs || mine.cells[c] != b[item].cells.value(c);
                    difference.cells.append(int(c));
                    firstTexts << aShown[item].cells.value(c);
                    secondTexts << bShown[item].cells.value(c);
                }
                if (differs) {
                    difference.first = firstTexts.join(u'/');
                    difference.second = secondTexts.join(u'/');
                    differences.append(difference);
                }
                cell = end;
            }
        }
    }
    return differences;
}

QString DifferenceLine(const ShownDifference &difference)
{
    // An empty caption keeps its place between two tabs, so the line has five fields in either
    // case.
    return QStringList{CatalogEntry(difference.page).caption, difference.itemTitle,
                       difference.caption, difference.first, difference.second}
        .join(u'\t');
}

QString ShownDifferencePlace(const ShownDifference &difference)
{
    // Drops the closing colons a title carries on its page: "ШС04:" becomes "ШС04".
    const auto bare = [](QString text) {
        text = text.trimmed();
        while (text.endsWith(u':'))
            text.chop(1);
        return text.trimmed();
    };
    QStringList parts{CatalogEntry(difference.page).caption, bare(difference.itemTitle)};
    if (!difference.caption.isEmpty())
        parts << bare(difference.caption);
    return parts.join(QStringLiteral(" / "));
}

} // namespace kliro
