// The switch picker's rules, without its window: the check list of the sixteen switch outputs
// loaded from one row of SwitchOrSwitchBindings, the technician's toggles, and the store with
// the text of the page label that shows the row.
#pragma once

#include "bindings.h"

#include <optional>

namespace kliro {

// The switch output whose "ИЛИ" switches a switch picker's PickerTag names: the tag itself,
// 0..15; none for any other value.
std::optional<int> SwitchPickerRow(int tag);

struct SwitchCheck
{
    bool checked = false;
    bool enabled = true;

    bool operator==(const SwitchCheck &) const = default;
};

// The picker's state: item m of the check list is switch output ОК(m + 1).
struct SwitchChecks
{
    std::array<SwitchCheck, SwitchCount> items{};

    QList<int> checkedNumbers() const; // switch output numbers, ascending
    QString text() const;              // FormatRangeList of the checked switch outputs

    bool operator==(const SwitchChecks &) const = default;
};

// Item m is checked when the row binds ОК(m + 1); every item is enabled but the row's own,
// which keeps its loaded state: a switch output is neither added to nor removed from its own
// list.
void LoadChecks(SwitchChecks &checks, const BindingTables &bindings, int row);

// The technician toggles item `item`; a disabled item does not toggle: returns false.
bool ToggleCheck(SwitchChecks &checks, int item, bool checked);

// "ОК": every item's check into the row, the row's text into `label`, the text of the page
// label that shows the row. Returns whether the row or the label changed.
bool StoreChecks(BindingTables &bindings, int row, const SwitchChecks &checks, QString &label);

// Why item `item` is greyed, in words for its hint (the row's own switch output). Empty for an
// enabled item.
QString HeldItemHint(const SwitchChecks &checks, int row, int item);

// Takes row `row` from other binding tables as the picker would store it: every item toggled
// as theirs is, the row's own refusing. Returns whether the row or `label` changed.
bool TakeSwitchBinding(BindingTables &bindings, QString &label, const BindingTables &theirBindings,
                       int row);

// What the decoder does to show a row: LoadChecks, then StoreChecks, without a window.
void RenderSwitchBinding(BindingTables &bindings, int row, QString &label);

} // namespace kliro
