#include "untShS.h"

#include "shapes.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

namespace {

// Loops 1..16 on the left, 17..32 on the right; row r holds loops r + 1 and r + 17.
namespace Layout {
constexpr int ColumnShift = 400; // the right column repeats the left one this far right
constexpr int NameShift = 399;   // ... except the name, one pixel less
constexpr int NameLeft = 15;
constexpr int SeparatorLeft = 210;
constexpr int SeparatorTopOffset = -5;
constexpr int SeparatorPointSize = 12;
constexpr int DividerLeft = 388; // the vertical line between the columns
constexpr int DividerTop = 2;
constexpr int DividerLength = 497;

// The cells of one column of loops; the norm is a label only.
constexpr ColumnPlaces<LoopColumn, CellPlace, LoopColumnCount> Cells{{{
    {LoopColumn::Mode, u"Mode", {68, 70, 68, 90}},
    {LoopColumn::EntryDelay, u"EntryDelay", {155, 50, 155, 50}, u"задержка на вход"},
    {LoopColumn::ExitDelay, u"ExitDelay", {220, 50, 220, 50}, u"задержка на выход"},
    {LoopColumn::Norm, u"Norm", {305, 54}, u"норма, мА"},
}}};
static_assert(Cells.inIdOrder());

// Left edges of the captions of one column, in the order of LoopsColumnCaptions().
constexpr std::array<int, 4> CaptionLefts = {8, 65, 155, 303};

constexpr int row(int loop)
{
    // Loop index 20 is in row 20 % 16 = 4 and, being past the first 16, in the right column with a
    // shift of 400.
    return loop % LoopsPerColumn;
}
constexpr int shift(int loop)
{
    return loop < LoopsPerColumn ? 0 : ColumnShift;
}
} // namespace Layout

} // namespace

ShSPage::ShSPage(SharedData &data, QWidget *parent)
    : PageWidget(parent), cells(this, QStringLiteral("ShS"), LoopColumns(), Layout::Cells,
                                data.copies.loops, LoopCount, &LoopName)
{
    for (const int shift : {0, Layout::ColumnShift})
        AddColumnCaptions(this, LoopsColumnCaptions(), Layout::CaptionLefts, shift);
    new Bevel(Bevel::Shape::LeftLine,
              QRect(Layout::DividerLeft, Layout::DividerTop, 2, Layout::DividerLength), this);

    cells.shownAgain = [this](int loop) { refreshLoop(loop); };
    for (int row = 0; row < LoopsPerColumn; ++row)
        AddRowBand(this, row);
    // Made in the loops' order, so that Tab goes down the left column, then down the right.
    for (int loop = 0; loop < LoopCount; ++loop)
        buildLoop(loop);
}

void ShSPage::buildLoop(int loop)
{
    const int row = Layout::row(loop);
    const int shift = Layout::shift(loop);

    QLabel *name =
        AddCaption(this, LoopName(loop), Layout::NameLeft + (shift ? Layout::NameShift : 0),
                   PageRows::labelTop(row));
    name->setToolTip(LoopNameHint(loop));
    name->setObjectName(CellName(u"lbl", u"ShS", u"Name", loop));

    // The cells left to right, as the loop's item reads; the "/" between the two delays comes
    // before the exit delay.
    for (const auto &column : LoopColumns()) {
        if (column.id == LoopColumn::ExitDelay) {
            QLabel *separator = AddCaption(this, LoopSeparatorText(), Layout::SeparatorLeft + shift,
                                           PageRows::baseLine(row) + Layout::SeparatorTopOffset);
            QFont font = separator->font();
            font.setPointSize(Layout::SeparatorPointSize);
            separator->setFont(font);
            separator->adjustSize();
            separator->setObjectName(CellName(u"lbl", u"ShS", u"Separator", loop));
            separators[loop] = separator;
        }
        cells.build(column.id, loop, row, shift);
    }
}

QWidget *ShSPage::shownCell(int item, ColumnId column) const
{
    return cells.shown(item, column);
}

void ShSPage::refresh()
{
    // Only this page's own signals are blocked, and only until refresh() returns.
    const QSignalBlocker blocker(this);
    for (int loop = 0; loop < LoopCount; ++loop)
        refreshLoop(loop);
}

void ShSPage::refreshLoop(int loop)
{
    cells.render(loop);
    separators[loop]->setEnabled(cells.enabled(loop, LoopColumn::ExitDelay));
}

} // namespace kliro
