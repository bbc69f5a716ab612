// How a transfer shows itself: its caption and its share done, for the progress window and
// for kliro-tool's progress line alike.
#pragma once

#include <QString>

namespace kliro {

enum class TransferKind
{
    Read,
    Write,
    ReadBeforeWrite, // a write to a panel not read yet reads it first
    ReadToCompare,   // the shown settings compared with a panel not read yet
};

// "Считывание данных с прибора" / "Запись данных в прибор" / "Чтение прибора перед записью" /
// "Чтение прибора для сравнения"
QString TransferCaption(TransferKind kind);

// How far a write that stopped had come: "Записано 11 из 29 блоков" ("из 21 блока").
QString WrittenBlocksText(int written, int planned);

// The provenance description of settings read from the panel: "Считано с прибора".
QString ReadDescription();

// The progress gauge: the position held inside minimum..maximum, and the share of the way done
// in whole percent (0 for an empty range).
int GaugePosition(int minimum, int maximum, int position);
int GaugePercent(int minimum, int maximum, int position);

} // namespace kliro
