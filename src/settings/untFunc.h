// Functions every page shares: checksum, hex text, bit strings and the time stamp.
#pragma once

#include "untTables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace kliro {

// Sum of image bytes first..last modulo 256; 0 when last < first.
quint8 ImageChecksum(const ImageBytes &image, int first, int last);

// 32 characters "0"/"1": the first is bit 31, the last is bit 0.
QString IntToBinStr(qint32 value);

// Each character's decimal value times its weight (1 for the last, then 2, 4, ...); an empty
// text gives 0. A character that is not a decimal digit gives 0 and, when asked for, the
// conversion error text.
quint32 BinStrToInt(QStringView text, QString *error = nullptr);

// Bit `bit` (0 = least significant) of a byte is this character of its bit string.
inline constexpr int BitCharIndex(int bit)
{
    return 31 - bit;
}

// The codecs' way with bit fields: a byte's bits numbered as in its 32-character bit string
// (IntToBinStr: bit k is character 32 - k), read or overwritten singly or as fields, then the
// byte again, as BinStrToInt would parse the string back. Bits a codec does not write keep
// their value. Held as a number: a string for every byte of every encode costs more than the
// rest of the encode.
class ByteBits
{
public:
    explicit ByteBits(quint8 value) : bits(value) {}

    bool bit(int bit) const { return (bits >> bit) & 1u; }
    void setBit(int bit, bool on) { bits = on ? bits | (1u << bit) : bits & ~(1u << bit); }

    // A field of `width` bits whose least significant bit is `low`.
    int field(int low, int width) const { return int((bits >> low) & mask(width)); }
    void setField(int low, int width, int value)
    {
        bits = (bits & ~(mask(width) << low)) | ((quint32(value) & mask(width)) << low);
    }

    quint8 byte() const { return quint8(bits); }

private:
    static quint32 mask(int width) { return width >= 32 ? ~0u : (1u << width) - 1u; }

    quint32 bits;
};

// A value as upper-case hex digits, at least `digits` of them: how the file and the line
// write bytes and addresses. AppendHex puts them at the end of `text`, with no text of its
// own in between: the frames and the files are built of hundreds of them.
QByteArray HexText(unsigned value, int digits = 2);
void AppendHex(QByteArray &text, unsigned value, int digits = 2);

// Bytes the panel keeps as characters (phone fields, passwords) as a page shows them: each
// byte as its windows-1251 character, a control byte as "?" so that it neither vanishes nor
// breaks a line.
QString PanelCharactersText(QByteArrayView bytes);

// `count` and its noun in the Russian plural the count asks for: `one` (1, 21, ...), `few`
// (2..4, 22..24, ...) or `many` (0, 5..20, 25..30, ...): "1 различие", "3 различия". Every
// count our texts print goes through it; a count in a case other than the nominative passes
// that case's forms ("из 21 блока", "из 22 блоков").
QString CountedNoun(qsizetype count, const QString &one, const QString &few, const QString &many);

// Local time as "hh:mm:ss,  dd.MM.yyyy".
QString FormatNow();
QString FormatNow(const QDateTime &when);

} // namespace kliro
