// Page 2, "Шлейфы": the 32 alarm loops in two columns of 16: mode, entry and exit delays of
// guarded loops, and the norm current read from the panel.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class ShSPage : public PageWidget
{
    Q_OBJECT

public:
    explicit ShSPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;

private:
    void buildLoop(int loop);
    void refreshLoop(int loop);

    ColumnCells<LoopColumn, LoopsWorkingCopy, LoopColumnCount> cells;
    // The "/" between a loop's delays, enabled with them.
    std::array<QLabel *, LoopCount> separators{};
};

} // namespace kliro
