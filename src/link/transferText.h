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
    ReadBeforeWrite, // every write reads the whole panel first, under the write's caption
    ReadToCompare,   // the shown settings compared with a panel not read yet
    Verify,          // the blocks just written, read back and compared with what was sent
};

// "Считывание данных с прибора" / "Запись данных в прибор" (also the read before it) /
// "Чтение прибора для сравнения" / "Проверка записи"
QString TransferCaption(TransferKind kind);

// How far a write that stopped had come: "Записано 11 из 29 блоков" ("из 21 блока").
QString WrittenBlocksText(int written, int planned);

// A write read back with other bytes than were sent, block by block (`blocks`: the addresses
// read back): "Проверка записи: блок 96 — в приборе 0x12, записано 0x13"; empty when every
// block holds what was sent.
QString VerifyMismatchText(const ImageBytes &panel, const ImageBytes &sent,
                           const QList<int> &blocks);

// A write read back with every block as it was sent, but whose bytes 0..333 do not sum to its
// byte 334 (`panel`: the whole memory read back): "Проверка записи: контрольная сумма
// прибора неверна — байт 334 хранит 0x74, сумма байтов 0..333 равна 0x76…".
QString VerifyChecksumText(const ImageBytes &panel);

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
