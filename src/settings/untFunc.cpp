#include "untFunc.h"

namespace kliro {

quint8 ImageChecksum(const ImageBytes &image, int first, int last)
{
    unsigned sum = 0;
    for (int address = first; address <= last; ++address)
        sum += image[address];
    return quint8(sum);
}

QString IntToBinStr(qint32 value)
{
    const auto bits = quint32(value);
    QString text(32, u'0');
    for (int bit = 0; bit < 32; ++bit)
        if (bits & (1u << bit))
            text[BitCharIndex(bit)] = u'1';
    return text;
}

quint32 BinStrToInt(QStringView text, QString *error)
{
    quint32 sum = 0;
    quint32 weight = 1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9') {
            if (error)
                *error = InvalidIntegerText(text.toString());
            return 0;
        }
        sum += quint32(c.unicode() - u'0') * weight;
        weight <<= 1; // weights past bit 31 wrap to 0, like the panel software's 32-bit sum
    }
    return sum;
}

void EncodeAll(SharedData &data)
{
    // Page encoders join here in this order: loops, relays, outputs, switches, communicator,
    // phones.
    Q_UNUSED(data);
}

void DecodeAll(SharedData &data)
{
    // Page decoders join here in this order: loops, relays, outputs, switches, communicator,
    // access levels, users, phones.
    const ImageBytes &image = data.SettingsImage;
    if (ImageChecksum(image, 0, LastSettingsAddress) != image[ChecksumAddress])
        data.ShowError(ChecksumMismatchText());
}

QString FormatNow()
{
    return FormatNow(QDateTime::currentDateTime());
}

QString FormatNow(const QDateTime &when)
{
    // Fixed digits, not the locale's format: the time line of a file is 21 characters.
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("%1:%2:%3,  %4.%5.%6")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

QString FormatRangeList(const QList<int> &numbers)
{
    if (numbers.isEmpty())
        return QStringLiteral(u"нет ");

    QStringList runs;
    qsizetype i = 0;
    while (i < numbers.size()) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        const int first = numbers[i];
        const int last = numbers[j];
        if (j - i >= 2)
            runs << QStringLiteral("%1--%2").arg(first).arg(last);
        else if (j - i == 1)
            runs << QStringLiteral("%1, %2").arg(first).arg(last);
        else
            runs << QString::number(first);
        i = j + 1;
    }
    return runs.join(QStringLiteral(", ")) + u' ';
}

QList<int> BoundNumbers(std::span<const quint8> row)
{
    QList<int> numbers;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i] != 0)
            numbers << int(i) + 1;
    return numbers;
}

} // namespace kliro
