// Page 4, "Ключи": the sixteen switch outputs, one row each: mode, switch-on delay, the pair of
// loops bound by "И", the switch outputs and the loops bound by "ИЛИ".
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class OKPage : public PageWidget
{
    Q_OBJECT

public:
    explicit OKPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;
    void editAccepted(CellEditor editor, int tag, const QString &text, bool changed) override;

private:
    // A picker stored the row `tag` names; the row is shown again.
    void loopBindingStored(int tag, bool changed);
    void switchBindingStored(int tag, bool changed);
    void buildRow(int k);
    void refreshRow(int k);
    void bindingLabelClick(SwitchColumn column, int k, const DialogCell *label);

    ColumnCells<SwitchColumn, SwitchesWorkingCopy, SwitchColumnCount> cells;
    // The ")" after each "ИЛИ" list, which follows the list's text.
    std::array<QLabel *, SwitchCount> orSwitchesClose{};
    std::array<QLabel *, SwitchCount> orLoopsClose{};
};

} // namespace kliro
