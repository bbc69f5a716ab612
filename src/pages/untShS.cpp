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
constexpr int NormLeft = 305;
constexpr int NormWidth = 54;
constexpr int DividerLeft = 388; // the vertical line between the columns
constexpr int DividerTop = 2;
constexpr int DividerLength = 497;

constexpr CellPlace Mode{68, 70, 68, 90};
constexpr CellPlace EntryDelay{155, 50, 155, 50};
constexpr CellPlace ExitDelay{220, 50, 220, 50};

// Left edges of the captions of one column, in the order of LoopsColumnCaptions().
constexpr std::array<int, 4> CaptionLefts = {8, 65, 155, 303};

constexpr int row(int loop)
{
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
    new Bevel(Bevel::Shape::LeftLine,
              QRect(Layout::DividerLeft, Layout::DividerTop, 2, Layout::DividerLength), this);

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
    const int y = PageRows::baseLine(row);

    QLabel *name =
        AddCaption(this, LoopName(loop), Layout::NameLeft + (shift ? Layout::NameShift : 0),
                   PageRows::labelTop(row));
    name->setToolTip(LoopNameHint(loop));
    lblShSName[loop] = name;

    const auto cell = [&](const ChoiceList &choices, const CellPlace &place,
                          bool (LoopsWorkingCopy::*choose)(int, int)) {
        auto *cell = new ChoiceCell(choices, place, row, shift, loop, this);
        connect(cell, &ChoiceCell::chosen, this,
                [this, loop, choose](int code) { closeUp(loop, choose, code); });
        return cell;
    };
    cellMode[loop] = cell(LoopModeChoices(), Layout::Mode, &LoopsWorkingCopy::chooseMode);
    cellEntryDelay[loop] =
        cell(LoopEntryDelayChoices(), Layout::EntryDelay, &LoopsWorkingCopy::chooseEntryDelay);

    QLabel *separator = AddCaption(this, LoopSeparatorText(), Layout::SeparatorLeft + shift,
                                   y + Layout::SeparatorTopOffset);
    QFont font = separator->font();
    font.setPointSize(Layout::SeparatorPointSize);
    separator->setFont(font);
    separator->adjustSize();
    lblSeparator[loop] = separator;

    cellExitDelay[loop] =
        cell(LoopExitDelayChoices(), Layout::ExitDelay, &LoopsWorkingCopy::chooseExitDelay);

    QLabel *norm = AddCaption(this, QString(), Layout::NormLeft + shift, PageRows::labelTop(row));
    norm->setAlignment(Qt::AlignCenter);
    norm->setFixedWidth(Layout::NormWidth);
    norm->setToolTip(LoopNormHint());
    lblNorm[loop] = norm;
}

QWidget *ShSPage::shownCell(int item, int cell) const
{
    // One item per loop: mode, entry delay, exit delay, norm current.
    if (item < 0 || item >= LoopCount)
        return nullptr;
    switch (cell) {
    case 0:
        return cellMode[item]->label;
    case 1:
        return cellEntryDelay[item]->label;
    case 2:
        return cellExitDelay[item]->label;
    case 3:
        return lblNorm[item];
    default:
        return nullptr;
    }
}

void ShSPage::refresh()
{
    const QSignalBlocker blocker(this);
    for (int loop = 0; loop < LoopCount; ++loop)
        refreshLoop(loop);
}

void ShSPage::refreshLoop(int loop)
{
    const LoopCells &cells = data.copies.loops.loops[loop];
    cellMode[loop]->render(cells.mode, cells.modeText);
    cellEntryDelay[loop]->render(cells.entryDelay, cells.entryText, cells.delaysEnabled);
    lblSeparator[loop]->setEnabled(cells.delaysEnabled);
    cellExitDelay[loop]->render(cells.exitDelay, cells.exitText, cells.delaysEnabled);
    lblNorm[loop]->setText(cells.normText);
}

void ShSPage::closeUp(int loop, bool (LoopsWorkingCopy::*choose)(int, int), int code)
{
    const bool changed = (data.copies.loops.*choose)(loop, code);
    refreshLoop(loop);
    if (changed)
        emit modified();
}

} // namespace kliro
