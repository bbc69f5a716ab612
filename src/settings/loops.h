// The Loops page ("Шлейфы"): the 32 alarm loops with their mode, the entry and exit delays of
// guarded loops, and the norm current the panel measured.
#pragma once

#include "untTables.h"

#include <array>

namespace kliro {

// Three tables of one byte per loop: norm current (read only), mode bits, delay codes.
inline constexpr int LoopNormsAddress = 0;
inline constexpr int LoopModesAddress = 32;
inline constexpr int LoopDelaysAddress = 64;
inline constexpr AddressRange LoopsWriteRange{LoopModesAddress, LoopDelaysAddress + LoopCount - 1};

QString LoopsTabCaption(); // "Шлейфы"

// Codes of the mode list.
inline constexpr int LoopModeOff = 0;
inline constexpr int LoopModeFire1 = 1;
inline constexpr int LoopModeFire2 = 2;
inline constexpr int LoopModeGuarded = 3;
// A switched-on loop whose type bits are (1, 1): no entry of the list. The page says so
// instead of pretending to a mode, and the encoder keeps those bits.
inline constexpr int LoopModeUnknown = -1;
QString LoopModeUnknownText(); // "Неизвестный"

inline constexpr int LoopDelayCodes = 8; // 0..7, shown as 30 * code

const ChoiceList &LoopModeChoices();
const ChoiceList &LoopEntryDelayChoices();
const ChoiceList &LoopExitDelayChoices();

// Loops 1..16 in the left column, 17..32 in the right one.
inline constexpr int LoopsPerColumn = 16;

QString LoopName(int loop);     // "ШС01:" .. "ШС32:" for loop index 0..31
QString LoopNameHint(int loop); // only the right column's names have one
QString LoopNormHint();
QString LoopSeparatorText(); // "/" between the two delays

// The column captions of one column of loops, left to right: names, mode, delays, norm.
const QStringList &LoopsColumnCaptions();

// One loop as the Loops page shows it. The texts are what the labels show; the codes are
// the lists' selections, which the encoder writes back.
struct LoopCells
{
    int mode = LoopModeFire1; // LoopModeUnknown: type bits (1, 1), kept by the encoder
    int entryDelay = 0;       // 0..7
    int exitDelay = 0;        // 0..7
    QString modeText;
    QString entryText;
    QString exitText;
    bool delaysEnabled = false; // both delay labels and the separator between them
    QString normText;

    bool operator==(const LoopCells &) const = default;
};

// The Loops page between a decode and the next encode, and the page's close-up rules, so
// that a widget only forwards what the technician chose.
struct LoopsWorkingCopy
{
    LoopsWorkingCopy(); // start-up: "Пожарный 1", delays "---", norm "0"

    std::array<LoopCells, LoopCount> loops;

    // Each returns whether the loop changed. A code outside the list (the list closed
    // without a choice) changes nothing.

    // The delay rule: a loop that becomes "Охранный" from another mode gets both delays
    // enabled and reset to "0"; a loop that was guarded already keeps them; any other mode
    // shows "---" and disables them, keeping their codes.
    bool chooseMode(int loop, int code);
    // A delay of a loop that is not guarded cannot be chosen.
    bool chooseEntryDelay(int loop, int code);
    bool chooseExitDelay(int loop, int code);

    // What the decoder sets: the mode with its text and delay cells; for a guarded loop the
    // delay codes as given, otherwise the delays are left as they are and shown "---".
    void showMode(int loop, int mode, int entryDelay, int exitDelay);

private:
    bool chooseDelay(int loop, int code, int LoopCells::*delay, QString LoopCells::*text,
                     const ChoiceList &choices);
};

// The columns of a loop's item, left to right: both delays stand under the one caption
// "Задержки - вход/выход:".
enum class LoopColumn
{
    Mode,
    EntryDelay,
    ExitDelay,
    Norm,
};
inline constexpr int LoopColumnCount = 4;
using LoopColumnTable = ColumnTable<LoopColumn, LoopsWorkingCopy, LoopColumnCount>;
const LoopColumnTable &LoopColumns();

// Bytes 0..95 into the working copy; the working copy into bytes 32..95 (norms and the relay
// binding bits 2..5 are never written, nor the delay byte of a loop that is not guarded).
void DecodeLoops(const ImageBytes &image, LoopsWorkingCopy &loops);
void EncodeLoops(ImageBytes &image, const LoopsWorkingCopy &loops);

// A norm byte as the page shows it: value * 125 / 1024 mA in its shortest decimal form, with
// the user's decimal separator, cut (not rounded) to 7 characters.
QString LoopNormText(quint8 value);

// Each loop in words: its name, then its columns.
QList<ShownItem> LoopsShownItems(const LoopsWorkingCopy &loops);

// Loops by their 1-based numbers, ascending, as a sentence names them: "ШС02, ШС07", a run of
// three or more as "ШС01–ШС05"; empty for none.
QString LoopListText(const QList<int> &numbers);

// What to check on the panel after a change: one line per loop whose mode or delays differ,
// in the words of `after` ("ШС09: проверить срабатывание; задержки вход/выход 30/60 с"). The
// norm is the panel's measurement, never written: a new one calls for no check.
QStringList LoopsChangeChecks(const LoopsWorkingCopy &before, const LoopsWorkingCopy &after);

// Taking back from other settings: cells `cells` (LoopColumn) of loop `loop` chosen as theirs,
// the mode first, since becoming "Охранный" enables the delays, which are then taken. The norm
// is what the panel measured: never taken. Returns whether the loop changed.
bool LoopsTakableCell(int cell);
bool LoopsTakeCells(LoopsWorkingCopy &mine, const LoopsWorkingCopy &theirs, int loop,
                    const QList<int> &cells);

} // namespace kliro
