/*
 * Converts numbers, bytes and times to text, parses bit strings and sums image bytes. HexText
 * wraps AppendHex, which extends the caller's buffer, and BinStrToInt reverses IntToBinStr.
 * Nothing is kept between calls except the codec that PanelCharactersText looks up once.
 */
#include "untFunc.h"

#include <QTextCodec>
#include <algorithm>

namespace kliro {

quint8 ImageChecksum(const ImageBytes &image, int first, int last)
{
    unsigned sum = 0;
    for (int address = first; address <= last; ++address)
        sum += image[address];
    // The cast drops the carry: 0xFF + 0x02 = 0x101 gives 0x01.
    return quint8(sum);
}

void AppendHex(QByteArray &text, unsigned value, int digits)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    // Starts at 1 so that zero still counts as one digit. For 0x1A3 the loop runs twice and gives
    // 3, so a value wider than `digits` is not cut.
    int needed = 1;
    for (unsigned rest = value >> 4; rest != 0; rest >>= 4)
        ++needed;
    text.resize(text.size() + std::max(digits, needed), '0');
    // Fills from the last digit backwards and stops when the value runs out, leaving the zeros
    // from resize as padding: 0xA with two digits becomes "0A".
    for (char *digit = text.data() + text.size() - 1; value != 0; --digit, value >>= 4)
        *digit = hexDigits[value & 0xF];
}

QByteArray HexText(unsigned value, int digits)
{
    QByteArray text;
    AppendHex(text, value, digits);
    return text;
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
        // Digits above 1 are accepted and weighted too: "12" gives 2 * 1 + 1 * 2 = 4.
        sum += quint32(c.unicode() - u'0') * weight;
        weight <<= 1; // weights past bit 31 wrap to 0, like the panel software's 32-bit sum
    }
    return sum;
}

QString PanelCharactersText(QByteArrayView bytes)
{
    static QTextCodec *const codec = QTextCodec::codecForName("windows-1251");
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test,
        // turning Cyrillic letters into "?".
        const auto byte = quint8(c);
        if (byte < 0x20 || byte == 0x7F)
            text += u'?';
        else
            text += codec->toUnicode(&c, 1);
    }
    return text;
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

QString CountedNoun(qsizetype count, const QString &one, const QString &few, const QString &many)
{
    // The last two digits are tested first because 11 to 14 break the last-digit rule: 112 takes
    // `many`, while 122 takes `few`.
    const qsizetype tens = count % 100;
    const qsizetype ones = count % 10;
    const QString &noun = (tens >= 11 && tens <= 14) ? many
                          : ones == 1                ? one
                          : (ones >= 2 && ones <= 4) ? few
                                                     : many;
    return QStringLiteral(u"%1 %2").arg(count).arg(noun);
}

} // namespace kliro
