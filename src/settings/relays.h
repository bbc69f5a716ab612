// The Relay page ("Реле"): the panel's nine relays with their working mode and active time,
// and for the last four the loops that drive them and how those loops are combined.
#pragma once

#include "bindings.h"
#include "loops.h"
#include "untTables.h"

#include <array>

namespace kliro {

// Bytes 96..99 hold two relays each (mode bits and 3-bit activity codes), byte 100 the binding
// modes of Реле 1..3 in bits 0..2; 101..103 travel with them and are written 0. The loop
// bindings are bits 2..5 of the loop mode bytes 32..63.
inline constexpr int RelaySettingsAddress = 96;
inline constexpr int RelayBindingModesAddress = 100;
inline constexpr AddressRange RelayLoopBitsRange{LoopModesAddress,
                                                 LoopModesAddress + LoopCount - 1};
inline constexpr AddressRange RelaySettingsRange{RelaySettingsAddress, RelaySettingsAddress + 7};

QString RelayTabCaption(); // "Реле"

// The rows of the page, top to bottom.
inline constexpr int RelayCount = 9;
inline constexpr int RelayCentralStation = 5; // "ПЦН (18 КГц)": the first row with a binding list
inline constexpr int Relay1 = 6;              // "Реле 1": the first row with a binding mode
inline constexpr int Relay3 = 8;

// Codes of the lists.
inline constexpr int RelayModeNormal = 0;
inline constexpr int RelayModeInverse = 1;
inline constexpr int RelayActivityCodes = 8; // 0..7, "Н.О." the last
inline constexpr int RelayBindingAnd = 0;
inline constexpr int RelayBindingOr = 1;

const ChoiceList &RelayModeChoices();
const ChoiceList &RelayActivityChoices();
const ChoiceList &RelayBindingModeChoices();

const QStringList &RelayTitles();         // "Пожар:" .. "Реле 3:"
const QStringList &RelayColumnCaptions(); // relay, mode, activity, binding mode, binding list
QString RelayBindingListHint();           // "Привязка ШС к реле"
QString RelayNoBindingListText();         // "--- --- ---": a row without a binding list
QString RelayPickerCaption(int row);      // "Привязка ШС к ..." for rows 5..8

// Which cells of a row exist; the others are "---" labels that never change.
bool RelayHasMode(int row);
bool RelayHasActivity(int row);
bool RelayHasBindingMode(int row); // rows 6..8
bool RelayHasBindingList(int row); // rows 5..8

// The PickerTag of a row's binding list is the row itself (5..8); its RelayLoopBindings row
// is the tag - 5.
inline constexpr int RelayBindingRow(int row)
{
    return row - RelayCentralStation;
}

// One relay as the page shows it. The codes are the lists' selections, which the encoder
// writes back; the texts are what the labels show.
struct RelayCells
{
    int mode = RelayModeNormal;
    int activity = 0;
    int bindingMode = RelayBindingAnd;
    QString modeText;
    QString activityText;
    QString bindingModeText;
    QString bindingText; // the binding list: "нет ", "1--3, 5 ", or "--- --- ---"

    bool operator==(const RelayCells &) const = default;
};

struct RelaysWorkingCopy
{
    RelaysWorkingCopy(); // start-up: "Нормальный", "01м.", "\"И\"", no loop bound

    std::array<RelayCells, RelayCount> relays;

    // Each returns whether the relay changed. A code outside the list (the list closed
    // without a choice) or a cell the row does not have changes nothing.
    bool chooseMode(int row, int code);
    bool chooseActivity(int row, int code);
    bool chooseBindingMode(int row, int code);
};

// The columns of a relay's item, left to right; a row without a setting shows "---" (or
// "--- --- ---") in its column.
enum class RelayColumn
{
    Mode,
    Activity,
    BindingMode,
    BindingList,
};
inline constexpr int RelayColumnCount = 4;
using RelayColumnTable = ColumnTable<RelayColumn, RelaysWorkingCopy, RelayColumnCount>;
const RelayColumnTable &RelayColumns();

// Bytes 96..100 and bits 2..5 of 32..63 into the page and RelayLoopBindings; back into
// 96..103 and those bits only.
void DecodeRelays(const ImageBytes &image, RelaysWorkingCopy &relays, BindingTables &bindings);
void EncodeRelays(ImageBytes &image, const RelaysWorkingCopy &relays,
                  const BindingTables &bindings);

// Each relay in words: its title, then its columns.
QList<ShownItem> RelaysShownItems(const RelaysWorkingCopy &relays);

// What to check on the panel after a change: one line per relay whose mode, activity or
// binding differs, in the words of `after` and its binding tables ("Реле 1: проверить
// срабатывание от ШС02, ШС07").
QStringList RelaysChangeChecks(const RelaysWorkingCopy &before, const RelaysWorkingCopy &after,
                               const BindingTables &afterBindings);

// Taking back from other settings: cells `cells` (RelayColumn) of relay `relay` chosen as
// theirs, the binding list as its picker would store theirs into `bindings`. Returns whether
// the relay changed.
bool RelaysTakeCells(RelaysWorkingCopy &mine, BindingTables &bindings,
                     const RelaysWorkingCopy &theirs, const BindingTables &theirBindings, int relay,
                     const QList<int> &cells);

} // namespace kliro
