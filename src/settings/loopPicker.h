// The loop picker's rules, without its window: which binding row a PickerTag names, how the
// check list of the 32 loops is loaded from that row, what the technician's toggles do to it,
// and how it is stored back with the text of the page label that shows the row.
#pragma once

#include "bindings.h"

#include <optional>

namespace kliro {

// The binding row a loop picker's PickerTag names.
struct LoopPickerRow
{
    PickerTag::LoopPickerMode mode = PickerTag::LoopPickerMode::Free;
    // Free: RelayLoopBindings row 0..3. Exclusive: the switch output 0..15 whose "ИЛИ" loops
    // are the LoopOrSwitch bytes holding it. Pair: SwitchAndLoopBindings row 0..15.
    int row = 0;

    // None for a tag that names no loop binding row (9..39, 56..79, above 95, negative).
    static std::optional<LoopPickerRow> fromTag(int tag);
    int tag() const;

    bool operator==(const LoopPickerRow &) const = default;
};

struct LoopCheck
{
    bool checked = false;
    bool enabled = true;

    bool operator==(const LoopCheck &) const = default;
};

// The picker's state: item k of the check list is loop k + 1 (ШС01..ШС32), and its "ОК".
struct LoopChecks
{
    std::array<LoopCheck, LoopCount> items{};
    bool okEnabled = true;

    int checkedCount() const;
    QList<int> checkedNumbers() const; // loop numbers, ascending
    QString text() const;              // FormatRangeList of the checked loops

    bool operator==(const LoopChecks &) const = default;
};

// The checked and enabled state of every item from the row; "ОК" is left as it is.
//  - free, pair: an item is checked when its flag is set; in the pair mode, once any item is
//    checked, every unchecked item is disabled;
//  - exclusive: a loop of this switch output is checked, a free loop (16) unchecked, a loop of
//    another switch output (or above 16) unchecked and disabled.
void LoadChecks(LoopChecks &checks, const BindingTables &bindings, LoopPickerRow row);

// On every showing, after LoadChecks: "ОК" is disabled only in the pair mode with exactly one
// loop checked.
void ApplyOkRule(LoopChecks &checks, PickerTag::LoopPickerMode mode);

// The technician toggles item `item`; in the pair mode the pair rule follows, so that only no
// loop or exactly two can be confirmed. A disabled item does not toggle: returns false.
bool ToggleCheck(LoopChecks &checks, PickerTag::LoopPickerMode mode, int item, bool checked);

// "ОК": the checks into the row (free, pair: all 32 flags; exclusive: the owners of the enabled
// items only), and the row's text into `label`, the text of the page label that shows the row.
// Returns whether the row or the label changed.
bool StoreChecks(BindingTables &bindings, LoopPickerRow row, const LoopChecks &checks,
                 QString &label);

// Why item `item` is greyed, in words for its hint: "ШС05 привязан к ОК03" (a loop of another
// switch output by "ИЛИ"), or the pair of "И" already chosen. Empty for an enabled item.
QString HeldItemHint(const LoopChecks &checks, const BindingTables &bindings, LoopPickerRow row,
                     int item);

// Takes row `row` from other settings as the picker would store it there: the technician's
// checks are theirs (`theirBindings`), on the items the picker lets the technician change
// here; a pair the rules refuse is not taken. A pair of "И" loops that binds the same loops is
// worded as `theirLabel` words it (the panel's own order, "8, 3"). Returns whether the row or
// `label` changed.
bool TakeLoopBinding(BindingTables &bindings, QString &label, const BindingTables &theirBindings,
                     const QString &theirLabel, LoopPickerRow row);

// What the decoders do to show a row: LoadChecks, then StoreChecks, without a window. The row
// stays as it was (a flag row comes back as 0s and 1s); its label gets its text.
void RenderLoopBinding(BindingTables &bindings, LoopPickerRow row, QString &label);

} // namespace kliro
