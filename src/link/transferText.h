// How a transfer shows itself: its caption and its share done, for the progress window and
// for kliro-tool's progress line alike.
#pragma once

#include "untTables.h"

#include <QList>
#include <QString>

namespace kliro {

enum class TransferKind
{
    Read,
    Write,
    ReadBeforeWrite, // a write to a panel not read yet reads it first
    ReadToCompare,   // the shown settings compared with a panel not read yet
    Verify,          // the blocks just written, read back and compared with what was sent
};

// "Считывание данных с прибора" / "Запись данных в прибор" / "Чтение прибора перед записью" /
// "Чтение прибора для сравнения" / "Проверка записи"
QString TransferCaption(TransferKind kind);

// How far a write that stopped had come: "Записано 11 из 29 блоков" ("из 21 блока").
QString WrittenBlocksText(int written, int planned);

// A write read back with other bytes than were sent, block by block (`blocks`: the addresses
// read back): "Проверка записи: блок 96 — в приборе 0x12, записано 0x13"; empty when every
// block holds what was sent.
QString VerifyMismatchText(const ImageBytes &panel, const ImageBytes &sent,
                           const QList<int> &blocks);

// A write whose every block was confirmed, but whose reading back stopped (`cause`: the link's
// message, or empty for "Отмена").
QString VerifyIncompleteText(const QString &cause);

// The provenance description of settings read from the panel: "Считано с прибора".
QString ReadDescription();

// The progress gauge: the position held inside minimum..maximum, and the share of the way done
// in whole percent (0 for an empty range).
int GaugePosition(int minimum, int maximum, int position);
int GaugePercent(int minimum, int maximum, int position);

} // namespace kliro
