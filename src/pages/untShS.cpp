/*
 * Builds the cells of all 32 loops once and then only draws them again from the loops working copy
 * in SharedData. A loop index gives both its row and its column of the page, so buildLoop() and
 * buildCell() work the same for either half. A choice from a list goes through closeUp() into the
 * working copy, and the whole loop is then drawn from there. refresh() does the same for every
 * loop without reporting a change.
 */
#include "untShS.h"

#include "choiceCell.h"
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
    {LoopColumn::Mode, {68, 70, 68, 90}},
    {LoopColumn::EntryDelay, {155, 50, 155, 50}},
    {LoopColumn::ExitDelay, {220, 50, 220, 50}},
    {LoopColumn::Norm, {305, 54}},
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

ShSPage::ShSPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    for (const int shift : {0, Layout::ColumnShift})
        AddColumnCaptions(this, LoopsColumnCaptions(), Layout::CaptionLefts, shift);
    // The page owns the line as its parent, so no pointer is kept.
    new Bevel(Bevel::Shape::LeftLine,
              QRect(Layout::DividerLeft, Layout::DividerTop, 2, Layout::DividerLength), this);

    // One band lies behind both halves: row 3 carries loop indexes 3 and 19.
    for (int row = 0; row < LoopsPerColumn; ++row) {
        AddRowBand(this, row);
        buildLoop(row);
        buildLoop(row + LoopsPerColumn);
    }
}

void ShSPage::buildLoop(int loop)
{
    const int row = Layout::row(loop);
    const int shift = Layout::shift(loop);

    // The name does not use the cells' shift. For loop index 16 it stands at 15 + 399 = 414, while
    // that loop's "/" stands at 210 + 400 = 610.
    QLabel *name =
        AddCaption(this, LoopName(loop), Layout::NameLeft + (shift ? Layout::NameShift : 0),
                   PageRows::labelTop(row));
    name->setToolTip(LoopNameHint(loop));
    lblShSName[loop] = name;

    // The cells left to right, as the loop's item reads.
    for (const auto &column : LoopColumns())
        shown.set(loop, column.id, buildCell(column.id, loop));
}

QWidget *ShSPage::buildCell(LoopColumn column, int loop)
{
    const int row = Layout::row(loop);
    const int shift = Layout::shift(loop);
    const CellPlace &place = Layout::Cells[column];
    const auto cell = [&](const ChoiceList &choices, bool (LoopsWorkingCopy::*choose)(int, int)) {
        auto *cell = new ChoiceCell(choices, place, row, shift, loop, this);
        // `loop` and `choose` are captured by value: the slot runs long after buildCell() has
        // returned, when references to its locals would dangle.
        connect(cell, &ChoiceCell::chosen, this,
                [this, loop, choose](int code) { closeUp(loop, choose, code); });
        return cell;
    };

    switch (column) {
    case LoopColumn::Mode:
        cellMode[loop] = cell(LoopModeChoices(), &LoopsWorkingCopy::chooseMode);
        return cellMode[loop]->label;
    case LoopColumn::EntryDelay:
        cellEntryDelay[loop] = cell(LoopEntryDelayChoices(), &LoopsWorkingCopy::chooseEntryDelay);
        return cellEntryDelay[loop]->label;
    // The separator is no column of its own, so it is created along with the exit delay and is not
    // the widget returned.
    case LoopColumn::ExitDelay: {
        // The "/" between the two delays comes first.
        QLabel *separator = AddCaption(this, LoopSeparatorText(), Layout::SeparatorLeft + shift,
                                       PageRows::baseLine(row) + Layout::SeparatorTopOffset);
        QFont font = separator->font();
        font.setPointSize(Layout::SeparatorPointSize);
        separator->setFont(font);
        // The label must be measured again in its new font size.
        separator->adjustSize();
        lblSeparator[loop] = separator;
        cellExitDelay[loop] = cell(LoopExitDelayChoices(), &LoopsWorkingCopy::chooseExitDelay);
        return cellExitDelay[loop]->label;
    }
    case LoopColumn::Norm: {
        QLabel *norm =
            AddCaption(this, QString(), place.labelLeft + shift, PageRows::labelTop(row));
        norm->setAlignment(Qt::AlignCenter);
        // With a fixed width, refreshLoop() can change the text without resizing the label, and it
        // stays centred under its caption.
        norm->setFixedWidth(place.labelWidth);
        norm->setToolTip(LoopNormHint());
        lblNorm[loop] = norm;
        return norm;
    }
    }
    return nullptr;
}

QWidget *ShSPage::shownCell(int item, ColumnId column) const
{
    return shown.at(item, column);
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
    const LoopCells &cells = data.copies.loops.loops[loop];
    // The pointers are used unchecked, so LoopColumns() has to list all four columns for
    // buildLoop() to fill them.
    cellMode[loop]->render(cells.mode, cells.modeText);
    cellEntryDelay[loop]->render(cells.entryDelay, cells.entryText, cells.delaysEnabled);
    // The "/" follows the same flag as the two delays, so the three grey out together.
    lblSeparator[loop]->setEnabled(cells.delaysEnabled);
    cellExitDelay[loop]->render(cells.exitDelay, cells.exitText, cells.delaysEnabled);
    lblNorm[loop]->setText(cells.normText);
}

void ShSPage::closeUp(int loop, bool (LoopsWorkingCopy::*choose)(int, int), int code)
{
    const bool changed = (data.copies.loops.*choose)(loop, code);
    // The whole loop is drawn again, not just the chosen cell, so a mode that switches the delays
    // on or off shows its effect at once.
    refreshLoop(loop);
    if (changed)
        emit modified();
}

} // namespace kliro
