// Functions over the settings image: checksum, bit strings, the whole-image passes, the
// binding rows' text, and the time stamp.
#pragma once

#include "untData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <span>

namespace kliro {

// Sum of image bytes first..last modulo 256; 0 when last < first.
quint8 ImageChecksum(const ImageBytes &image, int first, int last);

// 32 characters "0"/"1": the first is bit 31, the last is bit 0.
QString IntToBinStr(qint32 value);

// Each character's decimal value times its weight (1 for the last, then 2, 4, ...); an empty
// text gives 0. A character that is not a decimal digit gives 0 and, when asked for, the
// conversion error text.
quint32 BinStrToInt(QStringView text, QString *error = nullptr);

// The bit-string editing pattern of the codecs: bit `bit` (0 = least significant) of an
// image byte, read and set through IntToBinStr/BinStrToInt.
inline constexpr int BitCharIndex(int bit)
{
    return 31 - bit;
}

// Loops page: bytes 0..95 into its working copy; its working copy into bytes 32..95 (norms
// and the relay binding bits 2..5 are never written, nor the delay byte of a loop that is
// not guarded).
void DecodeLoops(SharedData &data);
void EncodeLoops(SharedData &data);

// A norm byte as the page shows it: value * 125 / 1024 mA in its shortest decimal form, with
// the user's decimal separator, cut (not rounded) to 7 characters.
QString LoopNormText(quint8 value);

// Outputs page: bit i of byte 320 is output i, 0 = connected. Bytes 321..327 are no page's.
void DecodeOutputs(SharedData &data);
void EncodeOutputs(SharedData &data);

// A value as upper-case hex digits, at least `digits` of them: how the file and the line
// write bytes and addresses.
QByteArray HexText(unsigned value, int digits = 2);

// Page encoders (working copies into the image), in the panel's fixed order. The checksum
// byte is left to the callers.
void EncodeAll(SharedData &data);

// Page decoders (image into working copies), then the checksum check, which only reports.
void DecodeAll(SharedData &data);

// Local time as "hh:mm:ss,  dd.MM.yyyy".
QString FormatNow();
QString FormatNow(const QDateTime &when);

// A binding row as the pages show it: "нет " for none, runs of three or more as "a--b",
// everything joined with ", " and closed by one space. Numbers are 1-based, ascending.
QString FormatRangeList(const QList<int> &numbers);

// The 1-based numbers of the set entries of a binding row.
QList<int> BoundNumbers(std::span<const quint8> row);

// The byte of LoopOrSwitch that belongs to loop index i (0..31).
inline quint8 &LoopOrSwitch(ImageBytes &image, int loop)
{
    return image[LoopOrSwitchAddress + loop];
}
inline quint8 LoopOrSwitch(const ImageBytes &image, int loop)
{
    return image[LoopOrSwitchAddress + loop];
}

// PickerTag: the integer by which a page, a picker and a decoder name one binding row.
namespace PickerTag {
inline constexpr int RelayFirst = 5; // 5..8: RelayLoopBindings row tag - 5
inline constexpr int RelayLast = 8;
inline constexpr int OrLoopsBase = 40;  // 40 + k: loops bound by "ИЛИ" to switch output k
inline constexpr int AndLoopsBase = 80; // 80 + k: SwitchAndLoopBindings row k

enum class LoopPickerMode
{
    Free,
    Exclusive,
    Pair
};

// The loop picker tells its three ranges apart by the bounds 40 and 80.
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
