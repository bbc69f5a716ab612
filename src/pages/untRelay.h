// Page 3, "Реле": the nine relays, one row each: working mode, active time, and for the last
// rows the loops that drive the relay and how they are combined.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class ChoiceCell;
class DialogCell;

class RelayPage : public PageWidget
{
    Q_OBJECT

public:
    explicit RelayPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;
    void editAccepted(CellEditor editor, int tag, const QString &text, bool changed) override;

    // One entry per row 0..8. A cell pointer is null where the row has no such setting; the
    // label of that column is then a disabled "---" (or "--- --- ---") that never changes.
    std::array<QLabel *, RelayCount> lblRelayTitle{};
    std::array<ChoiceCell *, RelayCount> cellMode{};
    std::array<ChoiceCell *, RelayCount> cellActivity{};
    std::array<ChoiceCell *, RelayCount> cellBindingMode{};
    std::array<DialogCell *, RelayCount> cellBindingList{}; // rows 5..8, tag = row = PickerTag
    std::array<QLabel *, RelayCount> lblMode{};
    std::array<QLabel *, RelayCount> lblActivity{};
    std::array<QLabel *, RelayCount> lblBindingMode{};
    std::array<QLabel *, RelayCount> lblOpenBracket{};
    std::array<QLabel *, RelayCount> lblBindingList{};
    std::array<QLabel *, RelayCount> lblCloseBracket{};

private:
    // The loop picker stored the row `tag` names; the rows of this page are shown again.
    void loopBindingStored(int tag, bool changed);
    void buildRow(int row);
    // Builds the cell of `column` of `row`; returns the widget that shows its text.
    QWidget *buildCell(RelayColumn column, int row);
    void refreshRow(int row);
    void closeUp(int row, bool (RelaysWorkingCopy::*choose)(int, int), int code);
    void lblBindingListClick(int tag);

    SharedData &data;
    ShownCells<RelayColumnCount> shown{RelayCount};
};

} // namespace kliro
