#include "untOuts.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr int TitleLeft = 8;
constexpr ColumnPlaces<OutputColumn, CellPlace, OutputColumnCount> Cells{{{
    {OutputColumn::Connection, u"Connection", {155, 70, 155, 90}},
}}};
static_assert(Cells.inIdOrder());
constexpr std::array<int, 2> CaptionLefts = {8, 155}; // in the order of OutputsColumnCaptions()
} // namespace Layout

} // namespace

OutsPage::OutsPage(SharedData &data, QWidget *parent)
    : PageWidget(parent),
      cells(this, QStringLiteral("Outs"), OutputColumns(), Layout::Cells, data.copies.outputs,
            OutputCount, [](int output) { return OutputTitles()[output]; })
{
    AddColumnCaptions(this, OutputsColumnCaptions(), Layout::CaptionLefts);

    for (int output = 0; output < OutputCount; ++output) {
        AddRowBand(this, output);
        AddCaption(this, OutputTitles()[output], Layout::TitleLeft, PageRows::labelTop(output))
            ->setObjectName(CellName(u"lbl", u"Outs", u"Title", output));
        for (const auto &column : OutputColumns())
            cells.build(column.id, output, output);
    }
}

QWidget *OutsPage::shownCell(int item, ColumnId column) const
{
    return cells.shown(item, column);
}

void OutsPage::refresh()
{
    const QSignalBlocker blocker(this);
    cells.renderAll();
}

} // namespace kliro
