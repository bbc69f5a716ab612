#include "untOuts.h"

#include "choiceCell.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int TitleLeft = 8;
constexpr CellPlace Connection{155, 70, 155, 90};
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
        auto *cell =
            new ChoiceCell(OutputConnectionChoices(), Layout::Connection, output, 0, output, this);
        connect(cell, &ChoiceCell::chosen, this,
                [this, output](int code) { cbxConnectionCloseUp(output, code); });
        cellConnection[output] = cell;
    }
}

QWidget *OutsPage::shownCell(int item, int cell) const
{
    // One item per output, its connection the only cell.
    if (item < 0 || item >= OutputCount || cell != 0)
        return nullptr;
    return cellConnection[item]->label;
}

void OutsPage::refresh()
{
    const QSignalBlocker blocker(this);
    for (int output = 0; output < OutputCount; ++output) {
        const OutputCells &cells = data.copies.outputs.outputs[output];
        cellConnection[output]->render(cells.code, cells.text);
    }
}

void OutsPage::cbxConnectionCloseUp(int output, int code)
{
    const bool changed = data.copies.outputs.chooseConnection(output, code);
    refresh();
    if (changed)
        emit modified();
}

} // namespace kliro
