#include "untFunc.h"

#include <QLocale>

namespace kliro {

namespace {

// The codecs' way with bit fields: a byte as its 32-character bit string, single characters
// read or overwritten, the string parsed back. Bits a codec does not write keep their value.
class ByteBits
{
public:
    explicit ByteBits(quint8 value) : bits(IntToBinStr(value)) {}

    bool bit(int bit) const { return bits[BitCharIndex(bit)] == u'1'; }
    void setBit(int bit, bool on) { bits[BitCharIndex(bit)] = on ? u'1' : u'0'; }

    // A field of `width` bits whose least significant bit is `low`.
    int field(int low, int width) const
    {
        return int(BinStrToInt(QStringView(bits).mid(BitCharIndex(low + width - 1), width)));
    }
    void setField(int low, int width, int value)
    {
        bits.replace(BitCharIndex(low + width - 1), width, IntToBinStr(value).right(width));
    }

    quint8 byte() const { return quint8(BinStrToInt(bits)); }

private:
    QString bits;
};

// Loop mode byte: bit 0 = switched on, bit 1 always written 0, bits 2..5 belong to the
// relays, bits 7 and 6 the type of a switched-on loop.
constexpr int LoopOnBit = 0;
constexpr int LoopClearedBit = 1;
constexpr int LoopTypeHighBit = 7;
constexpr int LoopTypeLowBit = 6;

struct LoopType
{
    int mode;
    bool high; // bit 7
    bool low;  // bit 6
};
// (1, 1) is no mode of the list; it is kept as it was read.
constexpr std::array<LoopType, 4> LoopTypes = {{{LoopModeFire1, true, false},
                                                {LoopModeFire2, false, true},
                                                {LoopModeGuarded, false, false},
                                                {LoopModeUnknown, true, true}}};

// Loop delay byte: entry code in bits 3..5, exit code in bits 0..2, bits 6..7 not ours.
constexpr int EntryDelayLow = 3;
constexpr int ExitDelayLow = 0;
constexpr int DelayWidth = 3;

} // namespace

void DecodeLoops(SharedData &data)
{
    const ImageBytes &image = data.SettingsImage;
    for (int loop = 0; loop < LoopCount; ++loop) {
        const ByteBits mode(image[LoopModesAddress + loop]);
        const ByteBits delays(image[LoopDelaysAddress + loop]);
        int code = LoopModeOff;
        if (mode.bit(LoopOnBit)) {
            for (const LoopType &type : LoopTypes)
                if (type.high == mode.bit(LoopTypeHighBit) && type.low == mode.bit(LoopTypeLowBit))
                    code = type.mode;
        }
        data.loops.showMode(loop, code, delays.field(EntryDelayLow, DelayWidth),
                            delays.field(ExitDelayLow, DelayWidth));
        data.loops.loops[loop].normText = LoopNormText(image[LoopNormsAddress + loop]);
    }
}

void EncodeLoops(SharedData &data)
{
    ImageBytes &image = data.SettingsImage;
    for (int loop = 0; loop < LoopCount; ++loop) {
        const LoopCells &cells = data.loops.loops[loop];
        ByteBits mode(image[LoopModesAddress + loop]);
        mode.setBit(LoopClearedBit, false);
        mode.setBit(LoopOnBit, cells.mode != LoopModeOff);
        for (const LoopType &type : LoopTypes) {
            if (type.mode == cells.mode) {
                mode.setBit(LoopTypeHighBit, type.high);
                mode.setBit(LoopTypeLowBit, type.low);
            }
        }
        image[LoopModesAddress + loop] = mode.byte();

        // Only a guarded loop's delays mean anything; any other loop's byte stays as read.
        if (cells.mode == LoopModeGuarded) {
            ByteBits delays(image[LoopDelaysAddress + loop]);
            delays.setField(EntryDelayLow, DelayWidth, cells.entryDelay);
            delays.setField(ExitDelayLow, DelayWidth, cells.exitDelay);
            image[LoopDelaysAddress + loop] = delays.byte();
        }
    }
}

QString LoopNormText(quint8 value)
{
    // v * 125 / 1024 is exact in a double and has at most 12 significant digits, so "%g" with
    // 15 gives its exact shortest form. Digits stay ASCII whatever the locale; only the
    // separator is the user's.
    QString text = QString::number(value * 125.0 / 1024.0, 'g', 15);
    text.replace(u'.', QLocale().decimalPoint());
    return text.left(7);
}

void DecodeOutputs(SharedData &data)
{
    const ByteBits bits(data.SettingsImage[OutputsAddress]);
    for (int output = 0; output < OutputCount; ++output) {
        OutputCells &cells = data.outputs.outputs[output];
        cells.code = bits.bit(output) ? OutputDisconnected : OutputConnected;
        cells.text = OutputConnectionColumn().text(cells.code);
    }
}

void EncodeOutputs(SharedData &data)
{
    ByteBits bits(data.SettingsImage[OutputsAddress]);
    for (int output = 0; output < OutputCount; ++output)
        bits.setBit(output, data.outputs.outputs[output].code != OutputConnected);
    data.SettingsImage[OutputsAddress] = bits.byte();
}

quint8 ImageChecksum(const ImageBytes &image, int first, int last)
{
    unsigned sum = 0;
    for (int address = first; address <= last; ++address)
        sum += image[address];
    return quint8(sum);
}

QByteArray HexText(unsigned value, int digits)
{
    return QByteArray::number(value, 16).rightJustified(digits, '0').toUpper();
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
    EncodeLoops(data);
    EncodeOutputs(data);
}

void DecodeAll(SharedData &data)
{
    // Page decoders join here in this order: loops, relays, outputs, switches, communicator,
    // access levels, users, phones.
    DecodeLoops(data);
    DecodeOutputs(data);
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
