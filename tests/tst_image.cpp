/*
 * Checks the in-memory settings image and the helpers that turn its bytes into checksums, hex
 * text, bit strings and bit fields, with no panel or file involved. The bit strings serve as a
 * reference: one case pins them to written-out texts, and another then compares ByteBits with them
 * for all byte values. If both fail, look at the bit strings first. The start-up image plays a
 * similar part, since its five non-zero bytes give the sums expected by the checksum rows.
 */
#include "pageCatalog.h"
#include "untFunc.h"

#include <QTest>

using namespace kliro;

// A slot ending in _data supplies the rows for the slot of the same name. The class has no fields,
// so the cases share no state and can run in any order or alone.
class TestImage : public QObject
{
    Q_OBJECT

private slots:
    void startupContents();
    void checksum_data();
    void checksum();
    void hexText_data();
    void hexText();
    void bitStrings_data();
    void bitStrings();
    void byteBitsAsBitStrings();
    void binStrToIntRejectsNonDigits_data();
    void binStrToIntRejectsNonDigits();
    void decodeAllReportsChecksumOnce_data();
    void decodeAllReportsChecksumOnce();
    void formatNow_data();
    void formatNow();
};

void TestImage::startupContents()
{
    SharedData data;
    const ImageBytes &image = data.SettingsImage;
    // Everything outside 328..332 must be zero, and the five defaults are then checked one by one.
    // A new default has to be added in both places.
    for (int address = 0; address < ImageSize; ++address) {
        const bool isDefault = address >= 328 && address <= 332;
        if (!isDefault)
            QCOMPARE(image[address], quint8(0));
    }
    QCOMPARE(image[328], quint8(10));
    QCOMPARE(image[329], quint8(40));
    QCOMPARE(image[330], quint8(183));
    QCOMPARE(image[331], quint8(10));
    QCOMPARE(image[332], quint8(180));
    QVERIFY(!data.dataPresent);

    // A later reset restores exactly the same start-up state.
    data.SettingsImage.fill(0x5A);
    // Changes a decoded copy as well as the image, so a reset that restored the image alone would
    // fail below.
    data.copies.bindings.RelayLoopBindings[2][7] = 1;
    data.dataPresent = true;
    data.resetToStartup();
    QCOMPARE(data.SettingsImage, SharedData().SettingsImage);
    QCOMPARE(data.copies.bindings.RelayLoopBindings[2][7], quint8(0));
    QVERIFY(!data.dataPresent);
}

// The sum is kept modulo 256 and both ends of the range are included.
void TestImage::checksum_data()
{
    QTest::addColumn<int>("fill"); // -1: start-up image
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected");
    // The start-up defaults give 10 + 40 + 183 + 10 + 180 = 423, and 423 - 256 = 167.
    QTest::newRow("start-up image 0..333") << -1 << 0 << 333 << 167;
    // 334 bytes of 255 add up to 85170, which leaves 178 after division by 256.
    QTest::newRow("all 255 over 0..333") << 255 << 0 << 333 << 178;
    // A range whose end lies before its start sums nothing and gives 0, whatever the image holds.
    QTest::newRow("empty range (5, 4)") << 7 << 5 << 4 << 0;
    QTest::newRow("single byte (7, 7)") << 7 << 7 << 7 << 7;
    // The same 167 as for the whole image, because all of its non-zero bytes lie in this range.
    QTest::newRow("region 14 of the start-up image") << -1 << 328 << 333 << 167;
    QTest::newRow("all 1 over one region") << 1 << 0 << 31 << 32;
}

void TestImage::checksum()
{
    QFETCH(int, fill);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, expected);
    SharedData data;
    if (fill >= 0)
        data.SettingsImage.fill(quint8(fill));
    QCOMPARE(int(ImageChecksum(data.SettingsImage, first, last)), expected);
}

// The digit count is a minimum: shorter numbers are padded with zeros on the left, and longer ones
// are kept whole, so 0x1F2 asked for with 2 digits gives three.
void TestImage::hexText_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero byte") << 0u << 2 << QByteArray("00");
    QTest::newRow("one digit padded") << 0xAu << 2 << QByteArray("0A");
    QTest::newRow("upper case") << 0xBEu << 2 << QByteArray("BE");
    QTest::newRow("address") << 0x148u << 4 << QByteArray("0148");
    QTest::newRow("zero address") << 0u << 4 << QByteArray("0000");
    QTest::newRow("wider than asked") << 0x1F2u << 2 << QByteArray("1F2");
    QTest::newRow("no padding asked") << 0u << 0 << QByteArray("0");
    QTest::newRow("largest") << 0xFFFFFFFFu << 4 << QByteArray("FFFFFFFF");
}

void TestImage::hexText()
{
    QFETCH(uint, value);
    QFETCH(int, digits);
    QFETCH(QByteArray, text);
    QCOMPARE(HexText(value, digits), text);
    // Appended, the digits follow what is there and leave it as it was.
    QByteArray frame("\x0C"
                     "12");
    AppendHex(frame, value, digits);
    // The literal is split after \x0C because a hex escape takes in all hex digits that follow;
    // joined, "12" would become part of that character.
    QCOMPARE(frame, QByteArray("\x0C"
                               "12") +
                        text);
}

// The text has 32 characters with the highest bit first, so 165 = 128 + 32 + 4 + 1 ends in
// 10100101. Negative numbers appear in two's complement, which makes -1 all ones.
void TestImage::bitStrings_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("bits");
    QTest::newRow("0") << 0 << QString(32, u'0');
    QTest::newRow("5") << 5 << QString(29, u'0') + QStringLiteral("101");
    QTest::newRow("165") << 165 << QString(24, u'0') + QStringLiteral("10100101");
    QTest::newRow("255") << 255 << QString(24, u'0') + QStringLiteral("11111111");
    QTest::newRow("bit 31") << int(0x80000000u) << u'1' + QString(31, u'0');
    QTest::newRow("-1") << -1 << QString(32, u'1');
}

void TestImage::bitStrings()
{
    QFETCH(int, value);
    QFETCH(QString, bits);
    QCOMPARE(IntToBinStr(value), bits);
    QString error;
    // The way back is compared unsigned: the text for -1 gives 4294967295, the same 32 bits.
    QCOMPARE(BinStrToInt(bits, &error), quint32(value));
    QVERIFY(error.isEmpty());
    // A byte lives in characters 25..32: character 32 - k is bit k.
    for (int bit = 0; bit < 8; ++bit)
        QCOMPARE(bits[BitCharIndex(bit)] == u'1', bool(value & (1 << bit)));
}

// ByteBits gives what the bit strings give, for every byte and every field within it: a bit
// read or set, a field read, and a field written with values wider than it or negative.
void TestImage::byteBitsAsBitStrings()
{
    for (int value = 0; value < 256; ++value) {
        const auto byte = quint8(value);
        const QString text = IntToBinStr(value);
        for (int bit = 0; bit < 8; ++bit) {
            QCOMPARE(ByteBits(byte).bit(bit), text[BitCharIndex(bit)] == u'1');
            for (const bool on : {false, true}) {
                // Starts from the original byte for both values, so setting a bit that already has
                // that value is covered too.
                ByteBits bits(byte);
                bits.setBit(bit, on);
                QString expected = text;
                expected[BitCharIndex(bit)] = on ? u'1' : u'0';
                QCOMPARE(bits.byte(), quint8(BinStrToInt(expected)));
            }
        }
        // Covers the 36 pairs of position and width that fit into a byte; fields reaching past bit
        // 7 are not tried.
        for (int low = 0; low < 8; ++low)
            for (int width = 1; low + width <= 8; ++width) {
                // The highest bit of a field is its leftmost character. For low 2 and width 3 that
                // is bit 4 at index 27, and the field is characters 27..29; in 165 they read 001,
                // so the field is 1.
                const int first = BitCharIndex(low + width - 1);
                QCOMPARE(ByteBits(byte).field(low, width),
                         int(BinStrToInt(QStringView(text).mid(first, width))));
                for (const int written : {0, 1, 5, 0x7F, 0x1FF, -1, -6}) {
                    ByteBits bits(byte);
                    bits.setField(low, width, written);
                    QString expected = text;
                    // Only the lowest bits of the written value are kept, and the bits around the
                    // field stay. Writing 5 to the 3 bits from bit 2 turns 165 into 181; -6 would
                    // write 010 there, which is 2.
                    expected.replace(first, width, IntToBinStr(written).right(width));
                    QCOMPARE(bits.byte(), quint8(BinStrToInt(expected)));
                    QCOMPARE(bits.field(low, width),
                             int(BinStrToInt(QStringView(expected).mid(first, width))));
                }
            }
    }
}

// Refused text gives 0 together with an error that quotes it whole, while empty text gives 0 and
// no error. The value alone therefore does not tell the two apart.
void TestImage::binStrToIntRejectsNonDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("expected");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QString() << 0u << QString();
    // Digits other than 0 and 1 are accepted and weighed by their place: 2 * 2 + 1 = 5.
    QTest::newRow("digit 2 weighs twice") << QStringLiteral("21") << 5u << QString();
    QTest::newRow("letter") << QStringLiteral("10x1") << 0u
                            << QStringLiteral("'10x1' is not a valid integer value");
    QTest::newRow("space") << QStringLiteral(" 1") << 0u
                           << QStringLiteral("' 1' is not a valid integer value");
}

void TestImage::binStrToIntRejectsNonDigits()
{
    QFETCH(QString, text);
    QFETCH(quint32, expected);
    QFETCH(QString, error);
    QString reported;
    QCOMPARE(BinStrToInt(text, &reported), expected);
    QCOMPARE(reported, error);
}

void TestImage::decodeAllReportsChecksumOnce_data()
{
    QTest::addColumn<bool>("matching");
    QTest::newRow("byte 334 matches") << true;
    QTest::newRow("byte 334 differs") << false;
}

void TestImage::decodeAllReportsChecksumOnce()
{
    QFETCH(bool, matching);
    SharedData data;
    QStringList errors;
    data.errorSink = [&errors](ErrorKind, const QString &text) { errors << text; };
    data.SettingsImage[100] = 9;
    // Byte 100 is set before the sum is taken. The start-up bytes and the 9 give 167 + 9 = 176, so
    // the matching row stores 176 and the other 177.
    data.SettingsImage[334] =
        quint8(ImageChecksum(data.SettingsImage, 0, 333) + (matching ? 0 : 1));
    const ImageBytes before = data.SettingsImage;
    DecodeAll(data);
    // The whole list is compared, so a second report of the same mismatch would fail as well.
    QCOMPARE(errors,
             matching ? QStringList() : QStringList{QStringLiteral(u"Несоответствие чек-суммы")});
    QCOMPARE(data.SettingsImage, before); // decoding never writes the image
}

void TestImage::formatNow_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading zeros")
        << QDateTime(QDate(2026, 1, 5), QTime(7, 3, 9)) << QStringLiteral("07:03:09,  05.01.2026");
    QTest::newRow("two-digit fields") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58))
                                      << QStringLiteral("23:59:58,  31.12.2025");
}

void TestImage::formatNow()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(FormatNow(when), text);
    // 8 characters of time, a comma, two spaces and 10 characters of date make 21.
    QCOMPARE(text.size(), 21);
    // The current time cannot be known beforehand, so only the length is checked here.
    QCOMPARE(FormatNow().size(), 21);
}

QTEST_GUILESS_MAIN(TestImage)
#include "tst_image.moc"
