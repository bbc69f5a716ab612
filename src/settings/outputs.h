// The Outputs page ("Выходы"): whether each of the panel's eight outputs is connected.
#pragma once

#include "untTables.h"

#include <array>

namespace kliro {

// Byte 320: bit i is output i, 0 = connected. Bytes 321..327 travel with it untouched.
inline constexpr int OutputsAddress = 320;
inline constexpr int OutputCount = 8;
inline constexpr AddressRange OutputsWriteRange{OutputsAddress, OutputsAddress + 7};

QString OutputsTabCaption(); // "Выходы"

inline constexpr int OutputDisconnected = 0;
inline constexpr int OutputConnected = 1;

const ChoiceList &OutputConnectionChoices();
const QStringList &OutputTitles();          // row titles, also the order of the bits
const QStringList &OutputsColumnCaptions(); // titles, connection

// The Outputs page: one connection code (and its text) per output.
struct OutputCells
{
    int code = OutputConnected;
    QString text;

    bool operator==(const OutputCells &) const = default;
};

struct OutputsWorkingCopy
{
    OutputsWorkingCopy(); // start-up: every output "Подключен"

    std::array<OutputCells, OutputCount> outputs;

    // Returns whether the output changed; a code outside the list changes nothing.
    bool chooseConnection(int output, int code);
};

// The one column of an output's item.
enum class OutputColumn
{
    Connection,
};
inline constexpr int OutputColumnCount = 1;
using OutputColumnTable = ColumnTable<OutputColumn, OutputsWorkingCopy, OutputColumnCount>;
const OutputColumnTable &OutputColumns();

void DecodeOutputs(const ImageBytes &image, OutputsWorkingCopy &outputs);
void EncodeOutputs(ImageBytes &image, const OutputsWorkingCopy &outputs);

// Each output in words: its title, then its columns.
QList<ShownItem> OutputsShownItems(const OutputsWorkingCopy &outputs);

// What to check on the panel after a change: one line per output connected or disconnected,
// in the words of `after` ("Звук (З): проверить работу выхода").
QStringList OutputsChangeChecks(const OutputsWorkingCopy &before, const OutputsWorkingCopy &after);

// Taking back from other settings: output `output`'s connection chosen as theirs, when
// `cells` name it. Returns whether the output changed.
bool OutputsTakeCells(OutputsWorkingCopy &mine, const OutputsWorkingCopy &theirs, int output,
                      const QList<int> &cells);

} // namespace kliro
