#include "untShS.h"

#include "choiceCell.h"
#include "shapes.h"

#include <QLabel>
#include <QSignalBlocker>

namespace kliro {

ShSPage::ShSPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    for (const Caption &caption : LoopsCaptions())
        AddCaption(this, caption.text, caption.left, PageRows::CaptionTop);
    new Bevel(
        Bevel::Shape::LeftLine,
        QRect(LoopsLayout::DividerLeft, LoopsLayout::DividerTop, 2, LoopsLayout::DividerLength),
        this);

    for (int row = 0; row < LoopsLayout::Rows; ++row) {
        AddRowBand(this, row);
        buildLoop(row);
        buildLoop(row + LoopsLayout::Rows);
    }
}

void ShSPage::buildLoop(int loop)
{
    const int row = LoopsLayout::row(loop);
    const int shift = LoopsLayout::shift(loop);
    const int y = PageRows::baseLine(row);

    QLabel *name = AddCaption(this, LoopName(loop),
                              LoopsLayout::NameLeft + (shift ? LoopsLayout::NameShift : 0),
                              y + PageRows::LabelTopOffset);
    name->setToolTip(LoopNameHint(loop));
    lblShSName[loop] = name;

    const auto cell = [&](const ChoiceColumn &column, bool (LoopsWorkingCopy::*choose)(int, int)) {
        auto *cell = new ChoiceCell(column, row, shift, loop, this);
        connect(cell, &ChoiceCell::chosen, this,
                [this, loop, choose](int code) { closeUp(loop, choose, code); });
        return cell;
    };
    cellMode[loop] = cell(LoopModeColumn(), &LoopsWorkingCopy::chooseMode);
    cellEntryDelay[loop] = cell(LoopEntryDelayColumn(), &LoopsWorkingCopy::chooseEntryDelay);

    QLabel *separator = AddCaption(this, LoopSeparatorText(), LoopsLayout::SeparatorLeft + shift,
                                   y + LoopsLayout::SeparatorTopOffset);
    QFont font = separator->font();
    font.setPointSize(LoopsLayout::SeparatorPointSize);
    separator->setFont(font);
    separator->adjustSize();
    lblSeparator[loop] = separator;

    cellExitDelay[loop] = cell(LoopExitDelayColumn(), &LoopsWorkingCopy::chooseExitDelay);

    QLabel *norm =
        AddCaption(this, QString(), LoopsLayout::NormLeft + shift, y + PageRows::LabelTopOffset);
    norm->setAlignment(Qt::AlignCenter);
    norm->setFixedWidth(LoopsLayout::NormWidth);
    norm->setToolTip(LoopNormHint());
    lblNorm[loop] = norm;
}

void ShSPage::refresh()
{
    const QSignalBlocker blocker(this);
    for (int loop = 0; loop < LoopCount; ++loop)
        refreshLoop(loop);
}

void ShSPage::refreshLoop(int loop)
{
    const LoopCells &cells = data.loops.loops[loop];
    cellMode[loop]->render(cells.mode, cells.modeText);
    cellEntryDelay[loop]->render(cells.entryDelay, cells.entryText, cells.delaysEnabled);
    lblSeparator[loop]->setEnabled(cells.delaysEnabled);
    cellExitDelay[loop]->render(cells.exitDelay, cells.exitText, cells.delaysEnabled);
    lblNorm[loop]->setText(cells.normText);
}

void ShSPage::closeUp(int loop, bool (LoopsWorkingCopy::*choose)(int, int), int code)
{
    const bool changed = (data.loops.*choose)(loop, code);
    refreshLoop(loop);
    if (changed)
        emit modified();
}

} // namespace kliro
