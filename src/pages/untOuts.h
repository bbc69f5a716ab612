// Page 1, "Выходы": the eight outputs, each connected or disconnected.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class ChoiceCell;

class OutsPage : public PageWidget
{
    Q_OBJECT

public:
    explicit OutsPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;

    std::array<QLabel *, OutputCount> lblOutTitle{};
    std::array<ChoiceCell *, OutputCount> cellConnection{};

private:
    // Builds the cell of `column` of `output`; returns the widget that shows its text.
    QWidget *buildCell(OutputColumn column, int output);
    void cbxConnectionCloseUp(int output, int code);

    SharedData &data;
    ShownCells<OutputColumnCount> shown{OutputCount};
};

} // namespace kliro
