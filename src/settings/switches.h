// The Switches page ("Ключи"): the panel's sixteen switch outputs ОК01..ОК16 with their mode,
// their switch-on delay, the pair of loops bound to each by "И", the switch outputs bound to
// each by "ИЛИ" and the loops bound to each by "ИЛИ".
#pragma once

#include "bindings.h"
#include "untTables.h"

#include <array>

namespace kliro {

// Bytes 104..135, two per switch output k: 104 + 2k holds the mode (bit 7), whether the first
// and the second "И" loop are present (bits 6, 5) and the first loop's index (bits 4..0);
// 105 + 2k the delay code (bits 7..5) and the second loop's index (bits 4..0).
inline constexpr int SwitchSettingsAddress = 104;
// Bytes 288..319, two per switch output k: the switch outputs bound to it by "ИЛИ" as a word
// whose high byte comes first (288 + 2k: ОК09..ОК16, 289 + 2k: ОК01..ОК08).
inline constexpr int SwitchOrSwitchesAddress = 288;

inline constexpr AddressRange SwitchSettingsRange{SwitchSettingsAddress,
                                                  SwitchSettingsAddress + 2 * SwitchCount - 1};
// "Записать" sends LoopOrSwitch (256..287) with the "ИЛИ" words.
inline constexpr AddressRange SwitchBindingsRange{LoopOrSwitchAddress,
                                                  SwitchOrSwitchesAddress + 2 * SwitchCount - 1};

QString SwitchesTabCaption(); // "Ключи"

// Codes of the lists.
inline constexpr int SwitchModeDirect = 0;
inline constexpr int SwitchModeInverse = 1;
inline constexpr int SwitchDelayCodes = 8; // 0..7: 0, 30, ... 210

const ChoiceList &SwitchModeChoices();
const ChoiceList &SwitchDelayChoices();

QString SwitchTitle(int k);                  // "ОК01:" .. "ОК16:"
const QStringList &SwitchesColumnCaptions(); // switch, mode, delay, "И" loops, "ИЛИ" ...
QString SwitchAndLoopsHint();                // of the "И" label
QString SwitchAndBracketsHint();             // of its brackets
QString SwitchOrSwitchesHint();              // of the "ИЛИ" switches label and its brackets
QString SwitchOrLoopsHint();                 // of the "ИЛИ" loops label and its brackets
QString SwitchNoAndLoopsText();              // "нет": the decoder's text for no pair

// The pickers' captions: "Привязка ШС к ОК01", "Привязка ОК к ОК16".
QString SwitchLoopPickerCaption(int k);
QString SwitchSwitchPickerCaption(int k);

// The tags by which the page names the rows its three binding labels show.
inline constexpr int SwitchAndLoopsTag(int k)
{
    return PickerTag::AndLoopsBase + k;
}
inline constexpr int SwitchOrLoopsTag(int k)
{
    return PickerTag::OrLoopsBase + k;
}
inline constexpr int SwitchOrSwitchesTag(int k)
{
    return k;
}

// One switch output as the page shows it. The codes are the lists' selections, which the
// encoder writes back; the texts are what the labels show. The bindings themselves live in
// the binding tables and in LoopOrSwitch.
struct SwitchCells
{
    int mode = SwitchModeDirect;
    int delay = 0;
    QString modeText;
    QString delayText;
    QString andLoopsText;   // "нет " at start-up and from the picker, "нет" or "8, 3" decoded
    QString orSwitchesText; // FormatRangeList of its SwitchOrSwitchBindings row
    QString orLoopsText;    // FormatRangeList of the loops whose LoopOrSwitch byte is k

    bool operator==(const SwitchCells &) const = default;
};

struct SwitchesWorkingCopy
{
    SwitchesWorkingCopy(); // start-up: "Прямой", "0", nothing bound ("нет ")

    std::array<SwitchCells, SwitchCount> switches;

    // Each returns whether the switch output changed; a code outside the list (the list
    // closed without a choice) changes nothing.
    bool chooseMode(int k, int code);
    bool chooseDelay(int k, int code);
};

// The columns of a switch output's item, left to right.
enum class SwitchColumn
{
    Mode,
    Delay,
    AndLoops,
    OrSwitches,
    OrLoops,
};
inline constexpr int SwitchColumnCount = 5;
using SwitchColumnTable = ColumnTable<SwitchColumn, SwitchesWorkingCopy, SwitchColumnCount>;
const SwitchColumnTable &SwitchColumns();

// Bytes 104..135, 256..287 (LoopOrSwitch) and 288..319 into the page and the switch tables,
// with the "ИЛИ" loops labels; back into the same bytes.
void DecodeSwitches(const ImageBytes &image, SwitchesWorkingCopy &switches,
                    BindingTables &bindings);
void EncodeSwitches(ImageBytes &image, const SwitchesWorkingCopy &switches,
                    const BindingTables &bindings);

// Each switch output in words: its title, then its columns.
QList<ShownItem> SwitchesShownItems(const SwitchesWorkingCopy &switches);

// What to check on the panel after a change: one line per switch output whose mode, delay or
// bindings differ, in the words of `after` and its binding tables ("ОК05: проверить
// срабатывание от ШС03 и ШС08 по \"И\"").
QStringList SwitchesChangeChecks(const SwitchesWorkingCopy &before,
                                 const SwitchesWorkingCopy &after,
                                 const BindingTables &afterBindings);

// Taking back from other settings: cells `cells` (SwitchColumn) of switch output `k` chosen as
// theirs, the bindings as their pickers would store theirs into `bindings`. Returns whether the
// switch output changed.
bool SwitchesTakeCells(SwitchesWorkingCopy &mine, BindingTables &bindings,
                       const SwitchesWorkingCopy &theirs, const BindingTables &theirBindings, int k,
                       const QList<int> &cells);

} // namespace kliro
