// The cells of a page made from the core's column table and the page's pixel places: one row
// builder for every page. A column with choices becomes a ChoiceCell, a column with an
// editor's tag a DialogCell, any other a label that shows its text; an item without the
// column gets a disabled label with the item's text for good. Every cell is rendered from the
// working copy the same way, and a choice goes through the column's rule into the copy.
#pragma once

#include "cellSpeech.h"
#include "choiceCell.h"
#include "dialogCell.h"
#include "pageRows.h"
#include "pageWidget.h"
#include "untTables.h"

#include <QLabel>
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace kliro {

// A page's pixel table of its columns: one place per column, in the order of the column ids,
// looked up by the id, with the column's name in the cells' object names and, where the
// caption over the column does not tell one column from another, the words a screen reader
// says for it.
template <typename Column, typename Place, std::size_t Count> struct ColumnPlaces
{
    struct Entry
    {
        Column column;
        const char16_t *name;
        Place place;
        const char16_t *spoken = nullptr;
    };
    std::array<Entry, Count> entries;

    constexpr const Place &operator[](Column id) const { return entries[std::size_t(id)].place; }
    constexpr const char16_t *name(Column id) const { return entries[std::size_t(id)].name; }
    constexpr const char16_t *spoken(Column id) const { return entries[std::size_t(id)].spoken; }

    constexpr bool inIdOrder() const
    {
        for (std::size_t place = 0; place < Count; ++place)
            if (std::size_t(entries[place].column) != place)
                return false;
        return true;
    }
};

// The object name of a page's cell: `kind` (cell, lbl, cbx), the page, the column and the
// item's index: "lblShSMode_8" for the mode label of ШС09. Tests and accessibility tools find
// the cells by it.
QString CellName(QStringView kind, QStringView page, QStringView column, int item);

// The generic cells' widgets, made the same way on every page.
ChoiceCell *AddChoiceCell(QWidget *page, const QString &base, const ChoiceList &choices,
                          const CellPlace &place, int row, int shift, int item);
DialogCell *AddDialogCell(QWidget *page, const QString &base, int tag, const QString &hint,
                          const CellPlace &place, int row, int shift);
QLabel *AddShownLabel(QWidget *page, const QString &base, const QString &text, const QString &hint,
                      const CellPlace &place, int row, int shift, int item);
QLabel *AddFixedLabel(QWidget *page, const QString &base, const QString &text,
                      const CellPlace &place, int row, int shift);
void RenderShownLabel(QLabel *label, const QString &text, const CellPlace &place);

template <typename Column, typename Copy, std::size_t Count> class ColumnCells
{
public:
    using Table = ColumnTable<Column, Copy, Count>;
    using Places = ColumnPlaces<Column, CellPlace, Count>;

    // `pageName` starts the cells' object names; `items` is how many items the page shows,
    // `title` each one's title as the page shows it ("ШС03:"), by which a screen reader names
    // its cells.
    ColumnCells(PageWidget *page, const QString &pageName, const Table &table, const Places &places,
                Copy &copy, int items, QString (*title)(int item))
        : page(page), pageName(pageName), table(table), places(places), copy(copy),
          cells(std::size_t(items)), title(title)
    {
    }
    // The cells' connections hold this table: it stays where the page made it.
    ColumnCells(const ColumnCells &) = delete;
    ColumnCells &operator=(const ColumnCells &) = delete;

    // Builds the cell of `column` of `item` on row `row` of the page, moved right by `shift`;
    // returns the widget that shows its text. Widgets are made in the order of the calls, so
    // the page calls in the order Tab is to walk.
    QWidget *build(Column column, int item, int row, int shift = 0)
    {
        return build(column, item, row, shift, places[column]);
    }
    // The same at a place of the item's own, where a column's rows differ.
    QWidget *build(Column column, int item, int row, int shift, const CellPlace &place)
    {
        const PageColumn<Column, Copy> &source = table[column];
        const QString base = CellName(QString(), pageName, QStringView(places.name(column)), item);
        Cell &cell = at(item, column);
        cell.place = place;
        const QString words = places.spoken(column) ? QString::fromUtf16(places.spoken(column))
                                                    : ColumnWords(source.caption);
        if (!source.appliesTo(item)) {
            cell.shown = AddFixedLabel(page, base, source.shown(copy, item, page->shownOptions()),
                                       place, row, shift);
            SetCellSpeech(cell.shown, title(item), words, CellRole::ReadOnly);
        } else if (source.chosen()) {
            cell.choice = AddChoiceCell(page, base, source.choices(item), place, row, shift, item);
            QObject::connect(cell.choice, &ChoiceCell::chosen, page,
                             [this, column, item](int code) { choose(column, item, code); });
            cell.shown = cell.choice->label;
            SetCellSpeech(cell.shown, title(item), words, CellRole::Choice, cell.choice);
        } else if (source.editedInDialog()) {
            cell.dialog = AddDialogCell(page, base, source.tag(item), source.hintFor(item), place,
                                        row, shift);
            QObject::connect(cell.dialog, &DialogCell::opened, page,
                             [this, column, item, dialog = cell.dialog] {
                                 if (opened)
                                     opened(column, item, dialog);
                             });
            cell.shown = cell.dialog;
            SetCellSpeech(cell.shown, title(item), words, CellRole::Dialog);
        } else {
            cell.label = AddShownLabel(page, base, source.shown(copy, item, page->shownOptions()),
                                       source.hintFor(item), place, row, shift, item);
            cell.shown = cell.label;
            SetCellSpeech(cell.shown, title(item), words, CellRole::ReadOnly);
        }
        return cell.shown;
    }

    // Shows every cell of `item` as the working copy holds it.
    void render(int item)
    {
        for (const PageColumn<Column, Copy> &source : table) {
            const Cell &cell = at(item, source.id);
            const QString text = source.shown(copy, item, page->shownOptions());
            const bool enabled = source.enabledFor(copy, item);
            const CellPlace &place = cell.place;
            if (cell.choice)
                cell.choice->render(source.code(copy, item), text, enabled);
            else if (cell.dialog)
                cell.dialog->render(text, enabled, place.labelWidth == 0,
                                    widthLimits[std::size_t(source.id)]);
            else if (cell.label)
                RenderShownLabel(cell.label, text, place);
        }
    }
    void renderAll()
    {
        for (int item = 0; item < int(cells.size()); ++item)
            render(item);
    }

    // The widget that shows the cell's text; none outside the table.
    QWidget *shown(int item, ColumnId column) const
    {
        if (item < 0 || item >= int(cells.size()) || column.cell() < 0 ||
            column.cell() >= int(Count))
            return nullptr;
        return cells[std::size_t(item)][std::size_t(column.cell())].shown;
    }
    // Whether the cell reacts now, as the working copy says: what stands beside it follows.
    bool enabled(int item, Column column) const { return table[column].enabledFor(copy, item); }
    ChoiceCell *choice(int item, Column column) { return at(item, column).choice; }
    DialogCell *dialog(int item, Column column) { return at(item, column).dialog; }

    // A dialog cell of `column` sized to its text grows no wider than `limit`.
    void setWidthLimit(Column column, int limit) { widthLimits[std::size_t(column)] = limit; }

    // After a choice has gone into the working copy: the page shows the item again (and
    // whatever else the choice changed). Unset: the item's cells are rendered.
    std::function<void(int item)> shownAgain;
    // A dialog cell was opened: the page asks for its editor.
    std::function<void(Column column, int item, DialogCell *cell)> opened;

private:
    struct Cell
    {
        QWidget *shown = nullptr;
        ChoiceCell *choice = nullptr;
        DialogCell *dialog = nullptr;
        QLabel *label = nullptr; // a cell that only shows its text
        CellPlace place{};
    };

    Cell &at(int item, Column column) { return cells[std::size_t(item)][std::size_t(column)]; }
    const Cell &at(int item, Column column) const
    {
        return cells[std::size_t(item)][std::size_t(column)];
    }

    void choose(Column column, int item, int code)
    {
        const bool changed = table[column].choose(copy, item, code);
        if (shownAgain)
            shownAgain(item);
        else
            render(item);
        if (changed)
            emit page->modified();
    }

    PageWidget *page;
    QString pageName;
    const Table &table;
    const Places &places;
    Copy &copy;
    std::vector<std::array<Cell, Count>> cells;
    std::array<int, Count> widthLimits{};
    QString (*title)(int item);
};

} // namespace kliro
