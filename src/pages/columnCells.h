// How a page widget holds its rows to the core's column tables: its pixel places keyed by the
// page's column ids, and the widget that shows each column of each item, for shownCell.
#pragma once

#include "untTables.h"

#include <QWidget>
#include <array>
#include <cstddef>
#include <vector>

namespace kliro {

// A page's pixel table of its columns: one place per column, in the order of the column ids,
// looked up by the id.
template <typename Column, typename Place, std::size_t Count> struct ColumnPlaces
{
    struct Entry
    {
        Column column;
        Place place;
    };
    std::array<Entry, Count> entries;

    constexpr const Place &operator[](Column id) const { return entries[std::size_t(id)].place; }

    constexpr bool inIdOrder() const
    {
        for (std::size_t place = 0; place < Count; ++place)
            if (std::size_t(entries[place].column) != place)
                return false;
        return true;
    }
};

// The widget that shows each cell of each item of a page's items in words, at most
// `ColumnCount` cells an item: set while the rows are built, read by shownCell.
template <int ColumnCount> class ShownCells
{
public:
    explicit ShownCells(int items) : cells(std::size_t(items)) {}

    void set(int item, ColumnId column, QWidget *widget)
    {
        cells[std::size_t(item)][std::size_t(column.cell())] = widget;
    }
    // None for an item or a column the page does not have.
    QWidget *at(int item, ColumnId column) const
    {
        if (item < 0 || item >= int(cells.size()) || column.cell() < 0 ||
            column.cell() >= ColumnCount)
            return nullptr;
        return cells[std::size_t(item)][std::size_t(column.cell())];
    }

private:
    std::vector<std::array<QWidget *, ColumnCount>> cells;
};

} // namespace kliro
