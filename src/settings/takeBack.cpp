/*
 * Copies chosen cells of one settings set, `source`, into another, `shown`, through the same
 * choices and check lists the pages use, so that the pages' own rules still apply. TakeCells drops
 * the cells that cannot be taken and hands the rest to the helper for the page. TakeDifferences
 * runs it over a list, compares the two sides again and repeats while something still changes,
 * returning what is left. `source` is only read; taking a cell may touch the working copies, the
 * binding tables and the settings image of `shown`.
 */
#include "takeBack.h"

#include "switchPicker.h"

namespace kliro {

namespace {

bool has(const QList<int> &cells, auto column)
{
    // Column enumerators double as cell positions: SwitchColumn::OrLoops is cell 4. Reordering an
    // enum without its column table would take the wrong cells.
    return cells.contains(int(column));
}

bool takeLoop(LoopsWorkingCopy &mine, const LoopsWorkingCopy &theirs, int loop,
              const QList<int> &cells)
{
    if (loop < 0 || loop >= LoopCount)
        return false;
    const LoopCells &from = theirs.loops[size_t(loop)];
    // In each step below the call stands before "|| changed"; the other way round, an earlier
    // change would short-circuit it and the cell would not be taken.
    bool changed = false;
    // The mode first: becoming "Охранный" enables the delays, which are then taken.
    if (has(cells, LoopColumn::Mode))
        changed = mine.chooseMode(loop, from.mode) || changed;
    // Where the other side has its delays disabled, its delay codes are not copied.
    if (from.delaysEnabled) {
        if (has(cells, LoopColumn::EntryDelay))
            changed = mine.chooseEntryDelay(loop, from.entryDelay) || changed;
        if (has(cells, LoopColumn::ExitDelay))
            changed = mine.chooseExitDelay(loop, from.exitDelay) || changed;
    }
    return changed;
}

// A binding row as its picker would store it: the technician's checks are those of `source`,
// on the items the picker lets the technician change in `shown`.
bool takeLoopBinding(SharedData &shown, const SharedData &source, LoopPickerRow row)
{
    LoopChecks mine;
    LoadChecks(mine, shown.SettingsImage, shown.bindings, row);
    LoopChecks theirs;
    LoadChecks(theirs, source.SettingsImage, source.bindings, row);
    // In Exclusive mode an item disabled in `shown` keeps its own check. In the other modes the
    // checks are copied whole, disabled items included, and ApplyOkRule then judges the finished
    // set.
    const bool exclusive = row.mode == PickerTag::LoopPickerMode::Exclusive;
    for (int item = 0; item < LoopCount; ++item)
        if (!exclusive || mine.items[size_t(item)].enabled)
            mine.items[size_t(item)].checked = theirs.items[size_t(item)].checked;
    ApplyOkRule(mine, row.mode);
    // A set the picker would not accept is dropped before the store, so the row, the image and the
    // label all stay as they were.
    if (!mine.okEnabled)
        return false;
    QString &label = shown.copies.loopBindingLabel(row);
    bool changed = StoreChecks(shown.SettingsImage, shown.bindings, row, mine, label);
    // The decoder words a pair of "И" loops in the panel's own order ("8, 3", "нет"); where the
    // same loops are bound, the label says it as the other side does.
    if (row.mode == PickerTag::LoopPickerMode::Pair &&
        mine.checkedNumbers() == theirs.checkedNumbers()) {
        // Only the wording is at stake here, since both sides bind the same loops. Left as the
        // picker words it, the label could still differ as text and the difference would never
        // clear.
        const QString &words = source.copies.switches.switches[size_t(row.row)].andLoopsText;
        changed = changed || label != words;
        label = words;
    }
    return changed;
}

bool takeRelay(SharedData &shown, const SharedData &source, int row, const QList<int> &cells)
{
    // The item number comes from a difference, so it is checked before it indexes the relays.
    if (row < 0 || row >= RelayCount)
        return false;
    RelaysWorkingCopy &mine = shown.copies.relays;
    const RelayCells &from = source.copies.relays.relays[size_t(row)];
    bool changed = false;
    if (has(cells, RelayColumn::Mode))
        changed = mine.chooseMode(row, from.mode) || changed;
    if (has(cells, RelayColumn::Activity))
        changed = mine.chooseActivity(row, from.activity) || changed;
    if (has(cells, RelayColumn::BindingMode))
        changed = mine.chooseBindingMode(row, from.bindingMode) || changed;
    // Rows without a binding list are skipped before the tag is built, since the tag is
    // dereferenced unchecked.
    if (has(cells, RelayColumn::BindingList) && RelayHasBindingList(row))
        changed = takeLoopBinding(
                      shown, source,
                      *LoopPickerRow::fromTag(PickerTag::RelayFirst + RelayBindingRow(row))) ||
                  changed;
    return changed;
}

bool takeSwitchBinding(SharedData &shown, const SharedData &source, int k)
{
    SwitchChecks mine;
    LoadChecks(mine, shown.bindings, k);
    SwitchChecks theirs;
    LoadChecks(theirs, source.bindings, k);
    // The row's own item refuses the toggle, as in the picker.
    for (int m = 0; m < SwitchCount; ++m)
        ToggleCheck(mine, m, theirs.items[size_t(m)].checked);
    // The row's own item keeps the check it has in `shown`, so a difference in that one bit
    // survives the store and can come back from TakeDifferences as left over.
    return StoreChecks(shown.bindings, k, mine, shown.copies.switchBindingLabel(k));
}

bool takeSwitch(SharedData &shown, const SharedData &source, int k, const QList<int> &cells)
{
    if (k < 0 || k >= SwitchCount)
        return false;
    SwitchesWorkingCopy &mine = shown.copies.switches;
    const SwitchCells &from = source.copies.switches.switches[size_t(k)];
    bool changed = false;
    if (has(cells, SwitchColumn::Mode))
        changed = mine.chooseMode(k, from.mode) || changed;
    if (has(cells, SwitchColumn::Delay))
        changed = mine.chooseDelay(k, from.delay) || changed;
    // The three binding columns go through the pickers' check lists rather than copying label
    // text, so tables and labels change together.
    if (has(cells, SwitchColumn::AndLoops))
        changed = takeLoopBinding(shown, source, *LoopPickerRow::fromTag(SwitchAndLoopsTag(k))) ||
                  changed;
    if (has(cells, SwitchColumn::OrSwitches))
        changed = takeSwitchBinding(shown, source, k) || changed;
    if (has(cells, SwitchColumn::OrLoops))
        changed =
            takeLoopBinding(shown, source, *LoopPickerRow::fromTag(SwitchOrLoopsTag(k))) || changed;
    return changed;
}

// The settings rows first (the modem's choice brings its rule with it), then one item per
// phone field with a cell per entry.
bool takeCommunicator(CommunicatorWorkingCopy &mine, const CommunicatorWorkingCopy &theirs,
                      int item, const QList<int> &cells)
{
    if (item >= 0 && item < CommunicatorRowCount) {
        const auto row = CommunicatorRow(item);
        // A settings row has a single value cell; without it in `cells` nothing is chosen.
        return has(cells, CommunicatorColumn::Value) && mine.choose(row, theirs.row(row).code);
    }
    // Items after the settings rows are phone fields: item CommunicatorRowCount is field 0. For
    // these a cell number is a phone entry, not a CommunicatorColumn.
    const int field = item - CommunicatorRowCount;
    if (field < 0 || field >= PhoneFieldCount)
        return false;
    bool changed = false;
    for (int entry = 0; entry < PhoneEntryCount; ++entry)
        if (cells.contains(entry))
            changed =
                mine.choosePhoneField(entry, field, theirs.phoneText(entry, field)) || changed;
    return changed;
}

bool sameCells(const ShownDifference &a, const ShownDifference &b)
{
    // The texts are left out on purpose: taking part of a difference can change them, while page,
    // item and cells still identify it.
    return a.page == b.page && a.item == b.item && a.cells == b.cells;
}

QString withoutColon(QString text)
{
    // Trimmed first, so that a colon followed by spaces is found too: "ШС04: " becomes "ШС04".
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

} // namespace

bool TakableCell(PageId page, int cell)
{
    switch (page) {
    case PageId::Loops:
        // Norm is the one loop column that takeLoop has no choice for.
        return cell != int(LoopColumn::Norm);
    case PageId::Outputs:
    case PageId::Relays:
    case PageId::Switches:
    case PageId::Communicator:
        return true;
    case PageId::Provenance:
    case PageId::Users:
        return false;
    }
    return false;
}

bool TakeCells(SharedData &shown, const SharedData &source, PageId page, int item,
               const QList<int> &cells)
{
    // Filtering goes cell by cell, so a difference that mixes takable and other cells is still
    // taken in part.
    QList<int> takable;
    for (const int cell : cells)
        if (TakableCell(page, cell))
            takable.append(cell);
    if (takable.isEmpty())
        return false;
    switch (page) {
    case PageId::Loops:
        return takeLoop(shown.copies.loops, source.copies.loops, item, takable);
    case PageId::Outputs:
        // The range test has to come first in this chain, as the item then indexes the source's
        // outputs.
        return item >= 0 && item < OutputCount && has(takable, OutputColumn::Connection) &&
               shown.copies.outputs.chooseConnection(
                   item, source.copies.outputs.outputs[size_t(item)].code);
    case PageId::Relays:
        return takeRelay(shown, source, item, takable);
    case PageId::Switches:
        return takeSwitch(shown, source, item, takable);
    case PageId::Communicator:
        return takeCommunicator(shown.copies.communicator, source.copies.communicator, item,
                                takable);
    case PageId::Provenance:
    case PageId::Users:
        return false;
    }
    return false;
}

QList<ShownDifference> TakeDifferences(SharedData &shown, const SharedData &source,
                                       const QList<ShownDifference> &differences)
{
    // Starts as the differences asked for and can only shrink: differences that appear while
    // taking are not added.
    QList<ShownDifference> left = differences;
    // Each pass can clear the way for one more: a handful is plenty for any page.
    for (int pass = 0; pass < 4 && !left.isEmpty(); ++pass) {
        bool changed = false;
        for (const ShownDifference &difference : std::as_const(left))
            changed =
                TakeCells(shown, source, difference.page, difference.item, difference.cells) ||
                changed;
        // The comparison is made afresh after each pass, because one choice can change other
        // cells. Passing true keeps password texts unmasked in the result.
        const QList<ShownDifference> now = ShownDifferences(shown, source, true);
        QList<ShownDifference> still;
        for (const ShownDifference &difference : std::as_const(left))
            for (const ShownDifference &current : now)
                if (sameCells(difference, current)) {
                    // The fresh entry is kept instead of the old one, so the returned texts are
                    // those both sides show now.
                    still.append(current);
                    break;
                }
        // Updated before the test for a quiet pass, so the result is current even when the loop
        // ends there.
        left = still;
        if (!changed)
            break;
    }
    return left;
}

QList<ShownDifference> PageDifferences(const SharedData &shown, const SharedData &other,
                                       PageId page)
{
    QList<ShownDifference> onPage;
    // Both settings are compared in full and then filtered, which keeps the order of
    // ShownDifferences.
    for (const ShownDifference &difference : ShownDifferences(shown, other, true))
        if (difference.page == page)
            onPage.append(difference);
    return onPage;
}

QList<ShownDifference> TakePage(SharedData &shown, const SharedData &source, PageId page)
{
    // An empty result means that none of the differences the page had beforehand remains.
    return TakeDifferences(shown, source, PageDifferences(shown, source, page));
}

QString DifferenceName(const ShownDifference &difference)
{
    const QString item = withoutColon(difference.itemTitle);
    QString column = withoutColon(difference.caption);
    if (column.isEmpty())
        return item;
    // "Режим работы" reads "режим работы" after the item; "ШС по "И"" keeps its capitals.
    if (column.size() > 1 && column[0].isUpper() && column[1].isLower())
        column[0] = column[0].toLower();
    // "ШС04:" with "Задержки - вход/выход:" gives "ШС04 — задержки - вход/выход".
    return QStringLiteral(u"%1 — %2").arg(item, column);
}

} // namespace kliro
