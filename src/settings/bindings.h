// The binding tables beside the image, the tag by which pages, pickers and decoders name one
// binding row, and the text form of a row.
#pragma once

#include "untTables.h"

#include <QList>
#include <QString>
#include <array>
#include <span>

namespace kliro {

// The loops (columns) bound to a relay or a switch output; 1 = bound, 0 = not bound.
using LoopRow = std::array<quint8, LoopCount>;
using SwitchRow = std::array<quint8, SwitchCount>;

inline constexpr int RelayBindingRows = 4;

// Bytes 256..287: for each loop, the switch output it is bound to by "ИЛИ" (16 = none).
inline constexpr int LoopOrSwitchAddress = 256;
inline constexpr quint8 LoopOrSwitchNone = 16;

// The tables themselves: loop bindings of the four relays with a binding list, loops bound
// to each switch output by "И", switch outputs bound to each switch output by "ИЛИ", and for
// each loop the switch output it is bound to by "ИЛИ". The decoders fill them from the image
// and the encoders write them back; the pickers change only the tables.
struct BindingTables
{
    std::array<LoopRow, RelayBindingRows> RelayLoopBindings{};
    std::array<LoopRow, SwitchCount> SwitchAndLoopBindings{};
    std::array<SwitchRow, SwitchCount> SwitchOrSwitchBindings{};
    // Bytes 256..287 as the panel keeps them: a switch output 0..15, LoopOrSwitchNone, or a
    // value no switch output has, kept as it is.
    std::array<quint8, LoopCount> LoopOrSwitchOwners{};

    void clear() { *this = BindingTables(); }
    bool operator==(const BindingTables &) const = default;
};

// A binding row as the pages show it: "нет " for none, runs of three or more as "a--b",
// everything joined with ", " and closed by one space. Numbers are 1-based, ascending.
QString FormatRangeList(const QList<int> &numbers);

// The 1-based numbers of the set entries of a binding row.
QList<int> BoundNumbers(std::span<const quint8> row);

// The byte of LoopOrSwitch that belongs to loop index i (0..31).
template <typename Image> inline auto &LoopOrSwitch(Image &image, int loop)
{
    return image[LoopOrSwitchAddress + loop];
}

// PickerTag: the integer by which a page, a picker and a decoder name one binding row. The
// values are the panel software's; the loop picker tells its three ranges apart by the
// bounds 40 and 80.
namespace PickerTag {
inline constexpr int RelayFirst = 5; // 5..8: RelayLoopBindings row tag - 5
inline constexpr int RelayLast = 8;
inline constexpr int OrLoopsBase = 40;  // 40 + k: loops bound by "ИЛИ" to switch output k
inline constexpr int AndLoopsBase = 80; // 80 + k: SwitchAndLoopBindings row k

enum class LoopPickerMode
{
    Free,      // any set of loops: a relay's list
    Exclusive, // loops bound by "ИЛИ" to one switch output, each loop to one output at most
    Pair,      // at most two loops bound by "И"
};

inline constexpr LoopPickerMode loopPickerMode(int tag)
{
    if (tag < OrLoopsBase)
        return LoopPickerMode::Free;
    if (tag < AndLoopsBase)
        return LoopPickerMode::Exclusive;
    return LoopPickerMode::Pair;
}
} // namespace PickerTag

} // namespace kliro
