// Images for the codec tests: what a panel or a file may hold.
#pragma once

#include "pageCatalog.h"
#include "untData.h"
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QFile>
#include <QRandomGenerator>

namespace kliro::test {

// Settings the checks before a write find nothing in: every loop "Пожарный 1" and bound to
// nothing, the relays "И" with no loop, no "И" pair, no loop bound by "ИЛИ", no modem, and
// eight users with passwords of their own, none of them digits. The checksum holds.
inline ImageBytes imageWithoutWarnings()
{
    ImageBytes image{};
    for (int loop = 0; loop < LoopCount; ++loop) {
        image[LoopModesAddress + loop] = 0x81;
        image[LoopOrSwitchAddress + loop] = LoopOrSwitchNone;
    }
    image[CommunicatorSpeedAddress] = 0x36;
    image[CommunicatorNumberAddress] = 1;
    for (int user = 0; user < UserCount; ++user)
        for (int i = 0; i < PasswordSize; ++i)
            image[PasswordsAddress + PasswordSize * user + i] = quint8('a' + user);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// Every byte set from a seed; the checksum byte is as random as the rest.
inline ImageBytes scrambledImage(quint32 seed)
{
    ImageBytes image{};
    QRandomGenerator random(seed);
    for (auto &byte : image)
        byte = quint8(random.bounded(256));
    return image;
}

// The images every page of the catalogue is tried on: a few fixed patterns (all bits clear,
// all set, alternating) beside 64 scrambled ones.
inline QList<ImageBytes> catalogImages()
{
    QList<ImageBytes> images;
    for (const quint8 fill : {quint8(0x00), quint8(0xFF), quint8(0x55), quint8(0xAA)}) {
        ImageBytes image{};
        image.fill(fill);
        images << image;
    }
    for (quint32 seed = 1; seed <= 64; ++seed)
        images << scrambledImage(seed);
    return images;
}

// `image` decoded into `data` as a read would, with no one to hear a checksum that does not
// hold: a scrambled image seldom adds up to its checksum.
inline void decodeQuietly(SharedData &data, const ImageBytes &image)
{
    data.SettingsImage = image;
    data.errorSink = {};
    DecodeAll(data);
}

// A settings file holding `image` with its checksum made true, as the program would save it.
inline bool writeSettingsFile(const QString &path, ImageBytes image,
                              const QString &description = {})
{
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(
               SettingsFileText(image, QStringLiteral("12:00:00,  02.02.2026"), description)) > 0;
}

inline QString hex(int value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

// The first byte up to `last` that differs, named, or nothing.
inline QString firstDifference(const ImageBytes &actual, const ImageBytes &expected, int last)
{
    for (int address = 0; address <= last; ++address)
        if (actual[address] != expected[address])
            return QStringLiteral("byte %1 is %2, expected %3")
                .arg(address)
                .arg(hex(actual[address]), hex(expected[address]));
    return {};
}

// A page's items as kliro-tool show prints them: tab caption, title, cells, tab-separated.
inline QStringList shownLines(const SharedData &data, PageId page)
{
    const PageEntry &entry = CatalogEntry(page);
    QStringList lines;
    for (const ShownItem &item : entry.shownItems(data, {}))
        lines << QStringList{entry.caption, item.title, item.cells.join(u'\t')}.join(u'\t');
    return lines;
}

} // namespace kliro::test
