// Images of the communicator's bytes 148..183 and what the "БСПК" page shows for them: one
// table for the codec test, kliro-tool show and the resave round trip.
#pragma once

#include "communicator.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

namespace kliro::test {

// An entry's 16 bytes: `text` followed by 0x00 fill.
inline QByteArray phoneEntry(const QByteArray &text)
{
    // Cutting to the entry size first keeps the fill count from going negative. An empty text
    // gives an entry made entirely of 0x00.
    QByteArray entry = text.left(PhoneEntrySize);
    entry.append(PhoneEntrySize - entry.size(), '\0');
    return entry;
}

// Bytes 148..183.
inline QByteArray communicatorBytes(quint8 flags, quint8 speed, quint8 number, quint8 spare,
                                    const QByteArray &entry1, const QByteArray &entry2)
{
    // Four single bytes at 148..151, then the two entries at 152..167 and 168..183: 4 + 16 + 16 =
    // 36 bytes.
    QByteArray bytes;
    bytes += char(flags);
    bytes += char(speed);
    bytes += char(number);
    bytes += char(spare);
    bytes += phoneEntry(entry1);
    bytes += phoneEntry(entry2);
    return bytes;
}

// Columns "bytes" (148..183) and "shown" (each item as title, tab, cells joined by tabs).
// Every case is a fixed point: nothing edited, encoding gives the same bytes back.
inline void addCommunicatorCases()
{
    // Columns must exist before the first row, and tests fetch them by these names and types.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("shown");

    // W separates the parts of an entry: "123W9W8" gives 123, 9 and 8, while the empty second
    // entry leaves the second cells blank. Across the rows, the top flag bit goes with a connected
    // modem and the next one with pulse dialling: 0xC5 has both, 0x3F neither, 0x80 and 0x40 one
    // each.
    QTest::newRow("0xC5: modem, pulse; 123 / 9 / 8")
        << communicatorBytes(0xC5, 0x36, 1, 0xA5, "123W9W8", "")
        << QStringList{u"Номер:\t1"_qs,
                       u"Скорость:\t19200"_qs,
                       u"Модем:\tПодключен"_qs,
                       u"Тип набора:\tИмпульсный"_qs,
                       u"Номер телефона:\t123\t"_qs,
                       u"Выход на линию:\t9\t"_qs,
                       u"Выход на межгород:\t8\t"_qs};
    // "W9W" has nothing before the first W or after the second, so only the middle part is shown.
    // The other entry takes 10 + 1 + 2 + 1 + 2 = 16 bytes, leaving no 0x00 to mark its end.
    QTest::newRow("0x3F: no modem, tone; line code only; 10 + 2 + 2 digits fill 16 bytes")
        << communicatorBytes(0x3F, 0x3F, 255, 0x00, "W9W", "1234567890W12W34")
        << QStringList{u"Номер:\t255"_qs,
                       u"Скорость:\t115200"_qs,
                       u"Модем:\tНе подключен"_qs,
                       u"Тип набора:\tТоновый"_qs,
                       u"Номер телефона:\t\t1234567890"_qs,
                       u"Выход на линию:\t9\t12"_qs,
                       u"Выход на межгород:\t\t34"_qs};
    // The explicit length 5 keeps the bytes after the leading 0x00, where a plain literal would
    // stop. The literal is split because "\02" would be read as one octal escape. In the second
    // entry the part after the third W, 5, is not shown.
    QTest::newRow("speed 0x40 and number 0 shown as they are; entry after 0x00 ignored")
        << communicatorBytes(0x80, 0x40, 0, 0xFF,
                             QByteArray("\0"
                                        "2W34",
                                        5),
                             "12W3W4W5")
        << QStringList{u"Номер:\t0"_qs,
                       u"Скорость:\t"_qs,
                       u"Модем:\tПодключен"_qs,
                       u"Тип набора:\tТоновый"_qs,
                       u"Номер телефона:\t\t12"_qs,
                       u"Выход на линию:\t\t3"_qs,
                       u"Выход на межгород:\t\t4"_qs};
    // The length 11 again carries the bytes past the 0x00. Between the two W, byte 0x01 is shown
    // as "?", "*" as itself and 0xC0 as the Cyrillic "А"; after the second W only 7 appears, since
    // 0x00 ends the entry.
    QTest::newRow("speed 0x2F; 16 digits without W; foreign bytes and bytes after the end")
        << communicatorBytes(0x40, 0x2F, 100, 0x57, "1234567890123456",
                             QByteArray("5W\x01*\xC0W7\0\xFFzz", 11))
        << QStringList{u"Номер:\t100"_qs,
                       u"Скорость:\t"_qs,
                       u"Модем:\tНе подключен"_qs,
                       u"Тип набора:\tИмпульсный"_qs,
                       u"Номер телефона:\t1234567890123456\t5"_qs,
                       u"Выход на линию:\t\t?*А"_qs,
                       u"Выход на межгород:\t\t7"_qs};
    // With no W and no 0x00 in either entry, all 16 bytes fall into the first part, each shown as
    // "я", and the other two parts stay empty.
    QTest::newRow("all ones: 255 and an empty speed; no separator in 16 bytes of 0xFF")
        << QByteArray(36, '\xFF')
        << QStringList{u"Номер:\t255"_qs,
                       u"Скорость:\t"_qs,
                       u"Модем:\tПодключен"_qs,
                       u"Тип набора:\tИмпульсный"_qs,
                       u"Номер телефона:\tяяяяяяяяяяяяяяяя\tяяяяяяяяяяяяяяяя"_qs,
                       u"Выход на линию:\t\t"_qs,
                       u"Выход на межгород:\t\t"_qs};
}

} // namespace kliro::test
