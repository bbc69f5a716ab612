// Page 2, "Шлейфы": the 32 alarm loops in two columns of 16: mode, entry and exit delays of
// guarded loops, and the norm current read from the panel.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class ChoiceCell;

class ShSPage : public PageWidget
{
    Q_OBJECT

public:
    explicit ShSPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;

    // One entry per loop index 0..31.
    std::array<QLabel *, LoopCount> lblShSName{};
    std::array<ChoiceCell *, LoopCount> cellMode{};
    std::array<ChoiceCell *, LoopCount> cellEntryDelay{};
    std::array<QLabel *, LoopCount> lblSeparator{};
    std::array<ChoiceCell *, LoopCount> cellExitDelay{};
    std::array<QLabel *, LoopCount> lblNorm{};

private:
    void buildLoop(int loop);
    // Builds the cell of `column` of `loop`; returns the widget that shows its text.
    QWidget *buildCell(LoopColumn column, int loop);
    void refreshLoop(int loop);
    // A close-up: the choice goes into the working copy, the loop is shown again from it.
    void closeUp(int loop, bool (LoopsWorkingCopy::*choose)(int, int), int code);

    SharedData &data;
    ShownCells<LoopColumnCount> shown{LoopCount};
};

} // namespace kliro
