/*
 * Words a transfer for the user: its caption, how far a stopped write came, what the read-back
 * found, and the gauge's position and percentage. The functions keep no state and work only on
 * their arguments. After a write the engine asks for the byte-by-byte mismatch first, and turns to
 * the checksum text only when that comes back empty and the checksum does not hold.
 */
#include "transferText.h"

#include "shownChanges.h"
#include "untFunc.h"

#include <QStringList>
#include <QtGlobal>
#include <algorithm>

namespace kliro {

namespace {

// Only the digits are upper-cased, so the prefix keeps its small x: 10 gives 0x0A.
QString hex(int value)
{
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString TransferCaption(TransferKind kind)
{
    switch (kind) {
    case TransferKind::Read:
        return QStringLiteral(u"Считывание данных с прибора");
    case TransferKind::ReadToCompare:
        return QStringLiteral(u"Чтение прибора для сравнения");
    case TransferKind::Verify:
        return QStringLiteral(u"Проверка записи");
    case TransferKind::Write:
    case TransferKind::ReadBeforeWrite: // a part of the write
        break;
    }
    return QStringLiteral(u"Запись данных в прибор");
}

QString WrittenBlocksText(int written, int planned)
{
    // The genitive after "из": 1, 21, 31 ... блока; every other count блоков.
    return QStringLiteral(u"Записано %1 из %2")
        .arg(written)
        .arg(CountedNoun(planned, QStringLiteral(u"блока"), QStringLiteral(u"блоков"),
                         QStringLiteral(u"блоков")));
}

namespace {

// The settings a byte holds, as the pages name them: " (Реле / Пожар / Активность)"; empty for
// a byte no page shows.
QString settingsOfByte(const ImageBytes &sent, int address, quint8 held)
{
    // Just this one byte is replaced in a copy of the sent image, so the differences found are its
    // own and not those of other mismatching bytes.
    ImageBytes other = sent;
    other[address] = held;
    QStringList places;
    for (const ShownDifference &difference :
         ShownDifferences(*DecodedSettings(sent), *DecodedSettings(other)))
        places << ShownDifferencePlace(difference);
    // Several settings changed by the byte may share one place, which is then named once.
    places.removeDuplicates();
    return places.isEmpty() ? QString()
                            : QStringLiteral(" (") + places.join(QStringLiteral("; ")) + u')';
}

} // namespace

QString VerifyMismatchText(const ImageBytes &panel, const ImageBytes &sent,
                           const QList<int> &blocks)
{
    // The first few bytes name the fault well enough; the rest is counted.
    constexpr int ShownBytes = 3;
    QStringList shown;
    int differing = 0;
    for (const int block : blocks) {
        // The size test cuts short a block that runs past the image's end.
        for (int address = block; address < block + 8 && address < int(sent.size()); ++address) {
            if (panel[address] == sent[address])
                continue;
            // Counting goes on past the third byte while the wording stops: 5 differing bytes give
            // three entries and a remainder of 2.
            if (++differing > ShownBytes)
                continue;
            // A block's first byte has the block's own address, so it is not repeated: byte 96 is
            // told as block 96, byte 99 as block 96 with address 99.
            const QString where =
                address == block ? QStringLiteral(u"блок %1").arg(block)
                                 : QStringLiteral(u"блок %1, адрес %2").arg(block).arg(address);
            shown << QStringLiteral(u"%1 — в приборе %2, записано %3")
                             .arg(where, hex(panel[address]), hex(sent[address])) +
                         settingsOfByte(sent, address, panel[address]);
        }
    }
    // Empty is the caller's sign that every compared byte matches.
    if (shown.isEmpty())
        return {};
    QString text = QStringLiteral(u"Проверка записи: ") + shown.join(QStringLiteral("; "));
    if (differing > ShownBytes)
        text += QStringLiteral(u" и ещё ") +
                CountedNoun(differing - ShownBytes, QStringLiteral(u"байт"),
                            QStringLiteral(u"байта"), QStringLiteral(u"байт"));
    return text + QStringLiteral(u". Прибор хранит не то, что было записано: повторите запись "
                                 u"или проверьте прибор.");
}

QString VerifyChecksumText(const ImageBytes &panel)
{
    // The sum is kept whole and cut to its low byte only for the text: a total of 0x276 is shown
    // as 0x76.
    int sum = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address)
        sum += panel[address];
    return QStringLiteral(u"Проверка записи: контрольная сумма прибора неверна — байт %1 хранит "
                          u"%2, сумма байтов 0..%3 равна %4. Прибор хранит не то, что было "
                          u"записано: повторите запись или проверьте прибор.")
        .arg(ChecksumAddress)
        .arg(hex(panel[ChecksumAddress]))
        .arg(LastSettingsAddress)
        .arg(hex(sum & 0xFF));
}

QString VerifyIncompleteText(const QString &cause)
{
    // `cause` is appended as it stands, so it brings its own closing punctuation; an empty one
    // means the reading back was cancelled.
    const QString written =
        QStringLiteral(u"Все блоки записаны и подтверждены прибором, но проверка записи (чтение "
                       u"обратно) не выполнена");
    return cause.isEmpty() ? written + QStringLiteral(u": отменена.")
                           : written + QStringLiteral(u": ") + cause;
}

QString ReadDescription()
{
    return QStringLiteral(u"Считано с прибора");
}

int GaugePosition(int minimum, int maximum, int position)
{
    // std::clamp needs ordered bounds, hence the inner max: a reversed range yields `minimum`. The
    // engine's last step overshoots, and 336 in a range of 0..334 is held at 334.
    return std::clamp(position, minimum, std::max(minimum, maximum));
}

int GaugePercent(int minimum, int maximum, int position)
{
    if (maximum <= minimum)
        return 0;
    // Widened before subtracting, so neither the difference nor the product by 100 overflows an
    // int. The division rounds down, so 100 appears only at the maximum: in 0..334, position 328
    // gives 98 and 336 gives 100.
    const qint64 done = qint64(GaugePosition(minimum, maximum, position)) - minimum;
    return int(done * 100 / (qint64(maximum) - minimum));
}

} // namespace kliro
