/*
 * Builds one titled row per output, each with a choice cell, over the working copy in the shared
 * data. A choice travels from the cell's signal into that copy, and refresh() then renders the
 * rows from it, so the cells never feed each other directly.
 */
#include "untOuts.h"

#include "choiceCell.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int TitleLeft = 8;
constexpr ColumnPlaces<OutputColumn, CellPlace, OutputColumnCount> Cells{{{
    {OutputColumn::Connection, {155, 70, 155, 90}},
}}};
static_assert(Cells.inIdOrder());
constexpr std::array<int, 2> CaptionLefts = {8, 155}; // in the order of OutputsColumnCaptions()
} // namespace Layout

} // namespace

OutsPage::OutsPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    AddColumnCaptions(this, OutputsColumnCaptions(), Layout::CaptionLefts);

    for (int output = 0; output < OutputCount; ++output) {
        AddRowBand(this, output);
        lblOutTitle[output] =
            AddCaption(this, OutputTitles()[output], Layout::TitleLeft, PageRows::labelTop(output));
        for (const auto &column : OutputColumns())
            shown.set(output, column.id, buildCell(column.id, output));
    }
}

// Stores the cell for refresh() but returns its label, the widget that shownCell() later hands out
// for this row and column.
QWidget *OutsPage::buildCell(OutputColumn column, int output)
{
    switch (column) {
    case OutputColumn::Connection: {
        auto *cell = new ChoiceCell(OutputConnectionChoices(), Layout::Cells[column], output, 0,
                                    output, this);
        connect(cell, &ChoiceCell::chosen, this,
                [this, output](int code) { cbxConnectionCloseUp(output, code); });
        cellConnection[output] = cell;
        return cell->label;
    }
    }
    return nullptr;
}

QWidget *OutsPage::shownCell(int item, ColumnId column) const
{
    return shown.at(item, column);
}

void OutsPage::refresh()
{
    // Silences only this page's own signals, and only until refresh() returns, so the modified()
    // emitted after it in cbxConnectionCloseUp() still gets out.
    const QSignalBlocker blocker(this);
    for (int output = 0; output < OutputCount; ++output) {
        const OutputCells &cells = data.copies.outputs.outputs[output];
        cellConnection[output]->render(cells.code, cells.text);
    }
}

void OutsPage::cbxConnectionCloseUp(int output, int code)
{
    const bool changed = data.copies.outputs.chooseConnection(output, code);
    // Runs even when nothing changed, so the cell shows the stored value whatever was picked.
    refresh();
    if (changed)
        emit modified();
}

} // namespace kliro
