// Page 3, "Реле": the nine relays, one row each: working mode, active time, and for the last
// rows the loops that drive the relay and how they are combined.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class RelayPage : public PageWidget
{
    Q_OBJECT

public:
    explicit RelayPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;
    void editAccepted(CellEditor editor, int tag, const QString &text, bool changed) override;

private:
    // The loop picker stored the row `tag` names; the rows of this page are shown again.
    void loopBindingStored(int tag, bool changed);
    void buildRow(int row);
    void refreshRow(int row);
    void lblBindingListClick(int row, const QWidget *list);

    ColumnCells<RelayColumn, RelaysWorkingCopy, RelayColumnCount> cells;
    // The ")" after each row's binding list, which follows the list's text.
    std::array<QLabel *, RelayCount> closeBrackets{};
};

} // namespace kliro
