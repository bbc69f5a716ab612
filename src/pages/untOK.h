// Page 4, "Ключи": the sixteen switch outputs, one row each: mode, switch-on delay, the pair of
// loops bound by "И", the switch outputs and the loops bound by "ИЛИ".
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class ChoiceCell;
class DialogCell;

class OKPage : public PageWidget
{
    Q_OBJECT

public:
    explicit OKPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;
    void editAccepted(CellEditor editor, int tag, const QString &text, bool changed) override;

    // One entry per switch output 0..15. Each binding label carries its PickerTag as its tag.
    std::array<QLabel *, SwitchCount> lblOKTitle{};
    std::array<ChoiceCell *, SwitchCount> cellMode{};
    std::array<ChoiceCell *, SwitchCount> cellDelay{};
    std::array<DialogCell *, SwitchCount> lblAndLoops{};   // tag 80 + k, fixed width
    std::array<DialogCell *, SwitchCount> lblOrSwitches{}; // tag k, sized to its text
    std::array<DialogCell *, SwitchCount> lblOrLoops{};    // tag 40 + k, sized to its text
    std::array<QLabel *, SwitchCount> lblAndOpen{};
    std::array<QLabel *, SwitchCount> lblAndClose{};
    std::array<QLabel *, SwitchCount> lblOrSwitchesOpen{};
    std::array<QLabel *, SwitchCount> lblOrSwitchesClose{}; // follows its label's text
    std::array<QLabel *, SwitchCount> lblOrLoopsOpen{};
    std::array<QLabel *, SwitchCount> lblOrLoopsClose{}; // follows its label's text

private:
    // A picker stored the row `tag` names; the row is shown again.
    void loopBindingStored(int tag, bool changed);
    void switchBindingStored(int tag, bool changed);
    void buildRow(int k);
    // Builds the cell of `column` of switch output `k`; returns the widget that shows its text.
    QWidget *buildCell(SwitchColumn column, int k);
    void refreshRow(int k);
    void closeUp(int k, bool (SwitchesWorkingCopy::*choose)(int, int), int code);
    void bindingLabelClick(int k, const QLabel *label, bool loops, int tag);

    SharedData &data;
    ShownCells<SwitchColumnCount> shown{SwitchCount};
};

} // namespace kliro
