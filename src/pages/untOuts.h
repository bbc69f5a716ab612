// Page 1, "Выходы": the eight outputs, each connected or disconnected.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

namespace kliro {

class OutsPage : public PageWidget
{
    Q_OBJECT

public:
    explicit OutsPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;

private:
    ColumnCells<OutputColumn, OutputsWorkingCopy, OutputColumnCount> cells;
};

} // namespace kliro
