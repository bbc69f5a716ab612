/*
 * Turns one binding row into a check list of 32 loops and back. LoadChecks fills the list,
 * ToggleCheck changes it under the rules of the mode, and StoreChecks writes the row together with
 * its label text. Free and pair rows hold 32 flags of their own, while exclusive rows share one
 * owner byte per loop; flagRow returning null is what sends the code down the owner path.
 * LoadChecks does not touch okEnabled, so ApplyOkRule has to run after it wherever that state is
 * used.
 */
#include "loopPicker.h"

#include <algorithm>

namespace kliro {

using PickerTag::LoopPickerMode;

namespace {

// The rows of each mode: four relays, sixteen switch outputs.
constexpr int rowCount(LoopPickerMode mode)
{
    return mode == LoopPickerMode::Free ? RelayBindingRows : SwitchCount;
}

constexpr int tagBase(LoopPickerMode mode)
{
    switch (mode) {
    case LoopPickerMode::Free:
        return PickerTag::RelayFirst;
    case LoopPickerMode::Exclusive:
        return PickerTag::OrLoopsBase;
    case LoopPickerMode::Pair:
        return PickerTag::AndLoopsBase;
    }
    return PickerTag::RelayFirst;
}

// Null for an exclusive row, which has no flags and lives in LoopOrSwitchOwners instead. The row
// number indexes the table unchecked, so it must already be in range, as fromTag ensures.
const LoopRow *flagRow(const BindingTables &tables, LoopPickerRow row)
{
    switch (row.mode) {
    case LoopPickerMode::Free:
        return &tables.RelayLoopBindings[size_t(row.row)];
    case LoopPickerMode::Pair:
        return &tables.SwitchAndLoopBindings[size_t(row.row)];
    case LoopPickerMode::Exclusive:
        break;
    }
    return nullptr;
}

// The const_cast only takes off the const that std::as_const put on; the caller passed mutable
// tables.
LoopRow *flagRow(BindingTables &tables, LoopPickerRow row)
{
    return const_cast<LoopRow *>(flagRow(std::as_const(tables), row));
}

// Free, pair: all 32 flags from the checks.
bool storeFlags(LoopRow &flags, const LoopChecks &checks)
{
    bool changed = false;
    for (int item = 0; item < LoopCount; ++item) {
        const quint8 flag = checks.items[item].checked ? 1 : 0;
        // The raw byte is compared, so a stored flag of 5, which loads as checked, becomes 1 and
        // counts as a change.
        changed = changed || flags[item] != flag;
        flags[item] = flag;
    }
    return changed;
}

void applyPairRule(LoopChecks &checks)
{
    const int count = checks.checkedCount();
    if (count > 2)
        return; // only stored data holds three or more: left as loaded
    // With no loop or one checked, every item opens up for choosing; with two, only those two stay
    // enabled, so one must be unchecked before a third can be chosen.
    for (LoopCheck &item : checks.items)
        item.enabled = count < 2 || item.checked;
    checks.okEnabled = count != 1;
}

} // namespace

std::optional<LoopPickerRow> LoopPickerRow::fromTag(int tag)
{
    if (tag < PickerTag::RelayFirst)
        return std::nullopt;
    const LoopPickerMode mode = PickerTag::loopPickerMode(tag);
    // The offset within the mode's block. The row count check below rejects tags in the gaps
    // between blocks: in the free mode an offset of 3 is the last relay, and 4 names nothing.
    const int row = tag - tagBase(mode);
    if (row >= rowCount(mode))
        return std::nullopt;
    return LoopPickerRow{mode, row};
}

int LoopPickerRow::tag() const
{
    return tagBase(mode) + row;
}

int LoopChecks::checkedCount() const
{
    return int(std::count_if(items.begin(), items.end(),
                             [](const LoopCheck &item) { return item.checked; }));
}

QList<int> LoopChecks::checkedNumbers() const
{
    QList<int> numbers;
    for (int item = 0; item < LoopCount; ++item)
        if (items[item].checked)
            numbers << item + 1;
    return numbers;
}

QString LoopChecks::text() const
{
    return FormatRangeList(checkedNumbers());
}

void LoadChecks(LoopChecks &checks, const BindingTables &bindings, LoopPickerRow row)
{
    bool anyChecked = false;
    for (int item = 0; item < LoopCount; ++item) {
        LoopCheck &check = checks.items[item];
        check.enabled = true;
        if (const LoopRow *flags = flagRow(bindings, row)) {
            check.checked = (*flags)[item] != 0;
            anyChecked = anyChecked || check.checked;
        } else {
            // For switch output row 2, an owner of 2 gives a checked, enabled item, 16 an
            // unchecked, enabled one, and 5 an unchecked, disabled one.
            const int owner = bindings.LoopOrSwitchOwners[size_t(item)];
            check.checked = owner == row.row;
            check.enabled = owner == row.row || owner == LoopOrSwitchNone;
        }
    }
    // A pair row loaded with a single flag opens with the other 31 items disabled; unchecking that
    // one brings the count to 0, and applyPairRule enables them all.
    if (row.mode == LoopPickerMode::Pair && anyChecked)
        for (LoopCheck &check : checks.items)
            check.enabled = check.checked;
}

void ApplyOkRule(LoopChecks &checks, LoopPickerMode mode)
{
    // Three or more stored loops leave "ОК" enabled, since only a count of exactly one is refused.
    checks.okEnabled = !(mode == LoopPickerMode::Pair && checks.checkedCount() == 1);
}

bool ToggleCheck(LoopChecks &checks, LoopPickerMode mode, int item, bool checked)
{
    if (item < 0 || item >= LoopCount || !checks.items[item].enabled)
        return false;
    checks.items[item].checked = checked;
    if (mode == LoopPickerMode::Pair)
        applyPairRule(checks);
    return true;
}

bool StoreChecks(BindingTables &bindings, LoopPickerRow row, const LoopChecks &checks,
                 QString &label)
{
    const QString text = checks.text();
    bool changed = label != text;
    label = text;

    // storeFlags stands first in the || below: the other way round, a changed label would
    // short-circuit it and the flags would not be written.
    if (LoopRow *flags = flagRow(bindings, row))
        return storeFlags(*flags, checks) || changed;

    // Loops of other switch outputs are disabled and keep their owner.
    for (int item = 0; item < LoopCount; ++item) {
        if (!checks.items[item].enabled)
            continue;
        quint8 &owner = bindings.LoopOrSwitchOwners[size_t(item)];
        // An enabled item is free or already owned by this row, so unchecking it can only release
        // the row's own loop: for row 2, checked writes 2 and unchecked writes 16.
        const quint8 value = checks.items[item].checked ? quint8(row.row) : LoopOrSwitchNone;
        changed = changed || owner != value;
        owner = value;
    }
    return changed;
}

void RenderLoopBinding(BindingTables &bindings, LoopPickerRow row, QString &label)
{
    LoopChecks checks;
    LoadChecks(checks, bindings, row);
    label = checks.text();
    // Stored as loaded: an exclusive row would write every owner back as it is.
    if (LoopRow *flags = flagRow(bindings, row))
        storeFlags(*flags, checks);
}

QString HeldItemHint(const LoopChecks &checks, const BindingTables &bindings, LoopPickerRow row,
                     int item)
{
    if (item < 0 || item >= LoopCount || checks.items[size_t(item)].enabled)
        return {};
    const QString loop = QStringLiteral(u"ШС%1").arg(item + 1, 2, 10, QLatin1Char('0'));
    switch (row.mode) {
    case LoopPickerMode::Exclusive: {
        const int owner = bindings.LoopOrSwitchOwners[size_t(item)];
        // A free loop is never disabled by LoadChecks, so an owner that fails this test is a code
        // above 16, which no switch output has. An owner of 2 is shown as "ОК03".
        if (owner < SwitchCount)
            return QStringLiteral(u"%1 привязан к ОК%2")
                .arg(loop)
                .arg(owner + 1, 2, 10, QLatin1Char('0'));
        return QStringLiteral(u"%1 привязан к несуществующему ОК (код %2) и не меняется")
            .arg(loop)
            .arg(owner);
    }
    case LoopPickerMode::Pair:
        return QStringLiteral(u"%1: по \"И\" уже выбраны два ШС; снимите один из них").arg(loop);
    case LoopPickerMode::Free:
        break;
    }
    return {};
}

// Loads the same row from both sides, lays their checks over ours and stores the result through
// StoreChecks. In the exclusive mode a loop held here by another switch output keeps its owner,
// even if the other settings bind it to this row.
bool TakeLoopBinding(BindingTables &bindings, QString &label, const BindingTables &theirBindings,
                     const QString &theirLabel, LoopPickerRow row)
{
    LoopChecks mine;
    LoadChecks(mine, bindings, row);
    LoopChecks theirs;
    LoadChecks(theirs, theirBindings, row);
    const bool exclusive = row.mode == LoopPickerMode::Exclusive;
    for (int item = 0; item < LoopCount; ++item)
        if (!exclusive || mine.items[size_t(item)].enabled)
            mine.items[size_t(item)].checked = theirs.items[size_t(item)].checked;
    // Must follow the copying of checks, as it judges the merged list: a pair row with exactly one
    // loop on their side is refused before anything is written, leaving row and label as they
    // were.
    ApplyOkRule(mine, row.mode);
    if (!mine.okEnabled)
        return false;
    bool changed = StoreChecks(bindings, row, mine, label);
    // The decoder words a pair of "И" loops in the panel's own order ("8, 3", "нет"); where the
    // same loops are bound, the label says it as the other side does.
    if (row.mode == LoopPickerMode::Pair && mine.checkedNumbers() == theirs.checkedNumbers()) {
        // StoreChecks has just put its own wording into the label, so theirs must be set after it,
        // or it would be overwritten.
        changed = changed || label != theirLabel;
        label = theirLabel;
    }
    return changed;
}

} // namespace kliro
