/*
 * Holds the check list for one row of SwitchOrSwitchBindings apart from any window. A row is
 * loaded into SwitchChecks, toggled there, and stored back together with its label text; decoding
 * and taking a row from other settings run through the same load and store. The row index is used
 * unchecked, so callers must pass 0..15.
 */
#include "switchPicker.h"

namespace kliro {

std::optional<int> SwitchPickerRow(int tag)
{
    if (tag < 0 || tag >= SwitchCount)
        return std::nullopt;
    return tag;
}

QList<int> SwitchChecks::checkedNumbers() const
{
    QList<int> numbers;
    for (int item = 0; item < SwitchCount; ++item)
        if (items[size_t(item)].checked)
            numbers << item + 1;
    return numbers;
}

QString SwitchChecks::text() const
{
    return FormatRangeList(checkedNumbers());
}

void LoadChecks(SwitchChecks &checks, const BindingTables &bindings, int row)
{
    const SwitchRow &bound = bindings.SwitchOrSwitchBindings[size_t(row)];
    for (int item = 0; item < SwitchCount; ++item) {
        SwitchCheck &check = checks.items[size_t(item)];
        check.checked = bound[size_t(item)] != 0;
        // The row's own item is locked but keeps its loaded check, so StoreChecks writes that
        // state back instead of clearing it.
        check.enabled = item != row;
    }
}

bool ToggleCheck(SwitchChecks &checks, int item, bool checked)
{
    // The range test comes first because the item indexes the array right after it.
    if (item < 0 || item >= SwitchCount || !checks.items[size_t(item)].enabled)
        return false;
    checks.items[size_t(item)].checked = checked;
    return true;
}

bool StoreChecks(BindingTables &bindings, int row, const SwitchChecks &checks, QString &label)
{
    const QString text = checks.text();
    // Compared before the label is overwritten; a stale label alone is enough to report a change.
    bool changed = label != text;
    label = text;

    SwitchRow &bound = bindings.SwitchOrSwitchBindings[size_t(row)];
    for (int item = 0; item < SwitchCount; ++item) {
        const quint8 flag = checks.items[size_t(item)].checked ? 1 : 0;
        // The old flag is compared before the next line replaces it.
        changed = changed || bound[size_t(item)] != flag;
        bound[size_t(item)] = flag;
    }
    return changed;
}

void RenderSwitchBinding(BindingTables &bindings, int row, QString &label)
{
    SwitchChecks checks;
    LoadChecks(checks, bindings, row);
    StoreChecks(bindings, row, checks, label);
}

QString HeldItemHint(const SwitchChecks &checks, int row, int item)
{
    if (item < 0 || item >= SwitchCount || checks.items[size_t(item)].enabled)
        return {};
    const QString number = QStringLiteral(u"ОК%1").arg(item + 1, 2, 10, QLatin1Char('0'));
    if (item == row)
        return QStringLiteral(u"%1 — этот же ОК: его привязка к себе не меняется").arg(number);
    return {};
}

bool TakeSwitchBinding(BindingTables &bindings, QString &label, const BindingTables &theirBindings,
                       int row)
{
    SwitchChecks mine;
    // Starting from our own row matters: the item that refuses the toggle keeps our state, not
    // theirs.
    LoadChecks(mine, bindings, row);
    SwitchChecks theirs;
    LoadChecks(theirs, theirBindings, row);
    // The row's own item refuses the toggle, as in the picker.
    for (int m = 0; m < SwitchCount; ++m)
        ToggleCheck(mine, m, theirs.items[size_t(m)].checked);
    return StoreChecks(bindings, row, mine, label);
}

} // namespace kliro
