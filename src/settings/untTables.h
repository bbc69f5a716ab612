// Constant tables of the settings memory: its size, its regions, the binding tables' shapes.
#pragma once

#include <QString>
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

// Texts the core hands to the error sink.
QString ChecksumMismatchText();                  // "Несоответствие чек-суммы"
QString FileCorruptText();                       // "Файл испорчен!"
QString InvalidIntegerText(const QString &text); // "'%s' is not a valid integer value"

} // namespace kliro
