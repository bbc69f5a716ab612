// Constant tables of the settings memory: its size, its regions, the binding tables' shapes.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace kliro {

// The panel's settings memory as the configurator keeps it: bytes 0..333 are settings,
// 334 is their checksum, 335 travels with the last block of a read, 336 is never used.
inline constexpr int ImageSize = 337;
inline constexpr int ChecksumAddress = 334;
inline constexpr int LastSettingsAddress = 333;

// Boundaries that cut bytes 0..333 into the 14 regions a settings file writes one per line.
inline constexpr std::array<int, 15> ImageRegions = {0,   32,  64,  96,  104, 136, 148, 152,
                                                     184, 192, 256, 288, 320, 328, 334};
inline constexpr int RegionCount = int(ImageRegions.size()) - 1;

inline constexpr int RegionFirst(int region)
{
    return ImageRegions[region];
}
inline constexpr int RegionLast(int region)
{
    return ImageRegions[region + 1] - 1;
}

// Start-up contents of bytes 328..332; no page shows them.
inline constexpr int DefaultsAddress = 328;
inline constexpr std::array<quint8, 5> StartupDefaults = {10, 40, 183, 10, 180};

inline constexpr int LoopCount = 32;
inline constexpr int SwitchCount = 16;
inline constexpr int RelayBindingRows = 4;

// Bytes 256..287: for each loop, the switch output it is bound to by "ИЛИ" (16 = none).
inline constexpr int LoopOrSwitchAddress = 256;
inline constexpr quint8 LoopOrSwitchNone = 16;

// ---- Page rows, shared by every page ----------------------------------------------------

// Row r of a page has its base line at y = 30 * r + 30. The row's band, a rounded rectangle
// 770 x 31, lies at (2, y - 10) behind the row; value labels sit at y - 2, their drop-down
// lists a little higher so that the list's text lines up with the label's.
namespace PageRows {
inline constexpr int Pitch = 30;
inline constexpr int FirstBaseLine = 30;
inline constexpr int BandLeft = 2;
inline constexpr int BandTopOffset = -10;
inline constexpr int BandWidth = 770;
inline constexpr int BandHeight = 31;
inline constexpr int LabelTopOffset = -2;
inline constexpr int ListTopOffset = -5;
inline constexpr int CaptionTop = 5; // the column captions above the first row

inline constexpr int baseLine(int row)
{
    return Pitch * row + FirstBaseLine;
}
} // namespace PageRows

// A fixed caption of a page (navy, transparent) at the top of a column.
struct Caption
{
    QString text;
    int left = 0;
};

// An editable cell: a value label over a hidden drop-down list of fixed choices. The index
// of a choice is the code the image stores; the label shows the choice's text.
struct ChoiceColumn
{
    QStringList choices;
    QString hint; // of the label and of the list
    int labelLeft = 0;
    int labelWidth = 0; // fixed, the text centred
    int listLeft = 0;
    int listWidth = 0;
    int listTopOffset = PageRows::ListTopOffset;

    QString text(int code) const
    {
        return code >= 0 && code < choices.size() ? choices[code] : QString();
    }
};

// What a cell that does not apply shows, disabled.
QString NotApplicableText(); // "---"

// ---- Loops page ("Шлейфы") --------------------------------------------------------------

QString LoopsTabCaption(); // "Шлейфы"

// Three tables of one byte per loop: norm current (read only), mode bits, delay codes.
inline constexpr int LoopNormsAddress = 0;
inline constexpr int LoopModesAddress = 32;
inline constexpr int LoopDelaysAddress = 64;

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

const ChoiceColumn &LoopModeColumn();
const ChoiceColumn &LoopEntryDelayColumn();
const ChoiceColumn &LoopExitDelayColumn();

QString LoopName(int loop);     // "ШС01:" .. "ШС32:" for loop index 0..31
QString LoopNameHint(int loop); // only the right column's names have one
QString LoopNormHint();

// Loops 1..16 on the left, 17..32 on the right; row r holds loops r + 1 and r + 17.
namespace LoopsLayout {
inline constexpr int Rows = 16;
inline constexpr int ColumnShift = 400; // the right column repeats the left one this far right
inline constexpr int NameShift = 399;   // ... except the name, one pixel less
inline constexpr int NameLeft = 15;
inline constexpr int SeparatorLeft = 210;
inline constexpr int SeparatorTopOffset = -5;
inline constexpr int SeparatorPointSize = 12;
inline constexpr int NormLeft = 305;
inline constexpr int NormWidth = 54;
inline constexpr int DividerLeft = 388; // the vertical line between the columns
inline constexpr int DividerTop = 2;
inline constexpr int DividerLength = 497;

inline constexpr int row(int loop)
{
    return loop % Rows;
}
inline constexpr int shift(int loop)
{
    return loop < Rows ? 0 : ColumnShift;
}
} // namespace LoopsLayout

const QList<Caption> &LoopsCaptions(); // both columns

QString LoopSeparatorText(); // "/"

// ---- Outputs page ("Выходы") ------------------------------------------------------------

QString OutputsTabCaption(); // "Выходы"

// Byte 320: bit i is output i, 0 = connected. Bytes 321..327 travel with it untouched.
inline constexpr int OutputsAddress = 320;
inline constexpr int OutputCount = 8;

inline constexpr int OutputDisconnected = 0;
inline constexpr int OutputConnected = 1;

const ChoiceColumn &OutputConnectionColumn();
const QStringList &OutputTitles(); // row titles, also the order of the bits
const QList<Caption> &OutputsCaptions();

namespace OutputsLayout {
inline constexpr int TitleLeft = 8;
} // namespace OutputsLayout

// Texts the core hands to the error sink.
QString ChecksumMismatchText();                  // "Несоответствие чек-суммы"
QString FileCorruptText();                       // "Файл испорчен!"
QString InvalidIntegerText(const QString &text); // "'%s' is not a valid integer value"

} // namespace kliro
