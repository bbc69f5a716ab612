// The relay codec: the bytes of the Relay page through the decoder, kliro-tool show and
// resave, the close-up rules, and what each encoder may write.
#include "loopPicker.h"
#include "pageCatalog.h"
#include "testImages.h"
#include "toolProcess.h"
#include "untSettingsFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

using ByteValues = QList<std::pair<int, int>>; // address, value
// The ByteValues alias is what makes this legal: written out, the comma inside std::pair<int, int>
// would split the macro's argument in two.
Q_DECLARE_METATYPE(ByteValues)

namespace {

// A code that matches no entry. editsReachTheirBits expects each choose method to refuse it and
// return false.
constexpr int NoChoice = -1;

// These texts are compared exactly with what the page and the tool show, so the quotes, dashes and
// spaces in them count.
const QString Normal = u"Нормальный"_qs;
const QString Inverse = u"Инверсный"_qs;
const QString And = u"\"И\""_qs;
const QString Or = u"\"ИЛИ\""_qs;
const QString NA = u"---"_qs;
// NoList and None are different states. NoList stands in rows 0..4, which have no binding list at
// all; None stands in rows 5..8 when the list exists but no loop is bound.
const QString NoList = u"--- --- ---"_qs;
// The trailing space belongs to the text: filled lists end in one as well, as in "1--3, 5 ".
const QString None = u"нет "_qs;

// One relay as kliro-tool show prints it.
QString line(const QString &title, const QString &mode, const QString &activity,
             const QString &bindingMode, const QString &list)
{
    // The fields are joined by tabs in this fixed order, and a cell the relay lacks still takes
    // its column as "---".
    return QStringList{u"Реле"_qs, title, mode, activity, bindingMode, list}.join(u'\t');
}

// The page after start-up, and after decoding an image of zeros.
QStringList startupLines()
{
    // The position in this list is the row number used throughout the tests. Rows 0..2 have a mode
    // and an activity, row 3 lacks the activity, rows 4 and 5 lack the mode, and rows 6..8 alone
    // have a binding mode. Reordering the lines would break every case that names rows by index.
    return {line(u"Пожар:"_qs, Normal, u"01м."_qs, NA, NoList),
            line(u"Охрана:"_qs, Normal, u"01м."_qs, NA, NoList),
            line(u"Неисправность:"_qs, Normal, u"01м."_qs, NA, NoList),
            line(u"Свет:"_qs, Normal, NA, NA, NoList),
            line(u"Звук:"_qs, NA, u"01м."_qs, NA, NoList),
            line(u"ПЦН (18 КГц):"_qs, NA, u"01м."_qs, NA, None),
            line(u"Реле 1:"_qs, Normal, u"01м."_qs, And, None),
            line(u"Реле 2:"_qs, Normal, u"01м."_qs, And, None),
            line(u"Реле 3:"_qs, Normal, u"01м."_qs, And, None)};
}

} // namespace

class TestRelays : public QObject
{
    Q_OBJECT

private slots:
    // relayBytes writes its files into this directory, so a failure to create it has to stop the
    // run here and not show up later as a codec error.
    void initTestCase() { QVERIFY(dir.isValid()); }
    void startupPage();
    void relayBytes_data();
    void relayBytes();
    void editsReachTheirBits_data();
    void editsReachTheirBits();
    void closeUpsOnCellsThatDoNotExist();
    void pickerCaptions();
    void encodersWriteOnlyTheirRanges_data();
    void encodersWriteOnlyTheirRanges();

private:
    // Removed with its contents when the test object is destroyed. The cases reuse the names
    // in.kls and out.kls, each run writing them anew.
    QTemporaryDir dir;
};

// Compares the page twice, before any decoding and after it, so the initial values of the working
// copy and the decoder's reading of zero bytes cannot drift apart.
void TestRelays::startupPage()
{
    SharedData data;
    QCOMPARE(shownLines(data, PageId::Relays), startupLines());
    DecodeAll(data); // an image of zeros but the defaults of 328..332
    QCOMPARE(shownLines(data, PageId::Relays), startupLines());
    QCOMPARE(CatalogEntry(PageId::Relays).caption, u"Реле"_qs);
    // The page owns two separate ranges: the 32 loop bytes, which it shares with the loops' own
    // bits, and the relay bytes proper.
    QCOMPARE(CatalogEntry(PageId::Relays).writeRanges, (QList<AddressRange>{{32, 63}, {96, 103}}));
}

// Each case: bytes set in an image of zeros, the rows that then differ from the start-up page
// (by index, as kliro-tool show prints them), and the bytes resaving changes (all others stay).
void TestRelays::relayBytes_data()
{
    // "rows" and "lines" run in parallel: lines[i] replaces the start-up line at rows[i], so both
    // need the same length. An empty "resaved" means the image must come back unchanged.
    QTest::addColumn<ByteValues>("bytes");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<ByteValues>("resaved");

    QTest::newRow("96 = 0xFF: Пожар and Охрана inverse, Н.О.")
        << ByteValues{{96, 0xFF}} << QList<int>{0, 1}
        << QStringList{line(u"Пожар:"_qs, Inverse, u"Н.О."_qs, NA, NoList),
                       line(u"Охрана:"_qs, Inverse, u"Н.О."_qs, NA, NoList)}
        << ByteValues{};
    // Each nibble is one relay: three bits of activity code, then the mode bit. 0x4A has the low
    // nibble 1010, so code 2 (05м.) and inverse, and the high nibble 0100, so code 4 (20м.) and
    // normal.
    QTest::newRow("96 = 0x4A: 3-bit fields lowest bit lowest")
        << ByteValues{{96, 0x4A}} << QList<int>{0, 1}
        << QStringList{line(u"Пожар:"_qs, Inverse, u"05м."_qs, NA, NoList),
                       line(u"Охрана:"_qs, Normal, u"20м."_qs, NA, NoList)}
        << ByteValues{};
    // Byte 97's mixed pair: Звук's activity in bits 4..6, Свет's mode in bit 7.
    QTest::newRow("97 = 0x9A: Свет inverse, Звук 03м., Неисправность inverse 05м.")
        << ByteValues{{97, 0x9A}} << QList<int>{2, 3, 4}
        << QStringList{line(u"Неисправность:"_qs, Inverse, u"05м."_qs, NA, NoList),
                       line(u"Свет:"_qs, Inverse, NA, NA, NoList),
                       line(u"Звук:"_qs, NA, u"03м."_qs, NA, NoList)}
        << ByteValues{};
    // The low nibble 5 is activity code 5 (30м.) with the mode bit clear. The high nibble 6 is
    // code 6 (60м.), and bit 7 is clear, so Свет stays normal and its row is not listed.
    QTest::newRow("97 = 0x65: Звук 60м., Неисправность 30м.")
        << ByteValues{{97, 0x65}} << QList<int>{2, 4}
        << QStringList{line(u"Неисправность:"_qs, Normal, u"30м."_qs, NA, NoList),
                       line(u"Звук:"_qs, NA, u"60м."_qs, NA, NoList)}
        << ByteValues{};
    // The low nibble 1 is code 1 (03м.), normal. The high nibble F is code 7 (Н.О.) plus the mode
    // bit.
    QTest::newRow("98 = 0xF1: Реле 1 03м., Реле 2 inverse Н.О.")
        << ByteValues{{98, 0xF1}} << QList<int>{6, 7}
        << QStringList{line(u"Реле 1:"_qs, Normal, u"03м."_qs, And, None),
                       line(u"Реле 2:"_qs, Inverse, u"Н.О."_qs, And, None)}
        << ByteValues{};
    // Bit 7 of byte 99 belongs to no relay: not read, written 0.
    QTest::newRow("99 = 0xC7: ПЦН 20м., Реле 3 Н.О., bit 7 dropped")
        << ByteValues{{99, 0xC7}} << QList<int>{5, 8}
        << QStringList{line(u"ПЦН (18 КГц):"_qs, NA, u"20м."_qs, NA, None),
                       line(u"Реле 3:"_qs, Normal, u"Н.О."_qs, And, None)}
        << ByteValues{{99, 0x47}};
    // With nothing but the stray bit set, the page must look as at start-up, yet resaving still
    // clears the byte.
    QTest::newRow("99 = 0x80: bit 7 alone shows nothing")
        << ByteValues{{99, 0x80}} << QList<int>{} << QStringList{} << ByteValues{{99, 0x00}};
    // Реле 3 sits in the low nibble of byte 99 and ПЦН in the high one, the reverse of their row
    // order: 0x0F leaves row 5 alone and changes row 8.
    QTest::newRow("99 = 0x0F: Реле 3 inverse Н.О.")
        << ByteValues{{99, 0x0F}} << QList<int>{8}
        << QStringList{line(u"Реле 3:"_qs, Inverse, u"Н.О."_qs, And, None)} << ByteValues{};
    // Byte 100: bits 0..2 the binding modes of Реле 1..3, bits 3..7 kept.
    QTest::newRow("100 = 0xFA: only Реле 2 by ИЛИ, high bits kept")
        << ByteValues{{100, 0xFA}} << QList<int>{7}
        << QStringList{line(u"Реле 2:"_qs, Normal, u"01м."_qs, Or, None)} << ByteValues{};
    // 0x05 sets bits 0 and 2, which are Реле 1 and Реле 3; the clear bit 1 leaves Реле 2 by "И".
    QTest::newRow("100 = 0x05: Реле 1 and Реле 3 by ИЛИ")
        << ByteValues{{100, 0x05}} << QList<int>{6, 8}
        << QStringList{line(u"Реле 1:"_qs, Normal, u"01м."_qs, Or, None),
                       line(u"Реле 3:"_qs, Normal, u"01м."_qs, Or, None)}
        << ByteValues{};
    QTest::newRow("101..103 not read, written 0")
        << ByteValues{{101, 0x11}, {102, 0x80}, {103, 0xFF}} << QList<int>{} << QStringList{}
        << ByteValues{{101, 0}, {102, 0}, {103, 0}};
    // Bits 2..5 of the loop mode bytes: ПЦН, Реле 1, Реле 2, Реле 3.
    QTest::newRow("ШС01..03 and ШС05 to Реле 1, the loops' own bits around them")
        << ByteValues{{32, 0x08}, {33, 0xC9}, {34, 0x49}, {36, 0x0A}} << QList<int>{6}
        << QStringList{line(u"Реле 1:"_qs, Normal, u"01м."_qs, And, u"1--3, 5 "_qs)}
        << ByteValues{{36, 0x08}}; // bit 1 is the loops codec's, which clears it
    // Address 63 is 32 + 31, the last loop, and 0x3C sets bits 2..5 together, one for each relay
    // that has a list.
    QTest::newRow("ШС32 to all four relays")
        << ByteValues{{63, 0x3C}} << QList<int>{5, 6, 7, 8}
        << QStringList{line(u"ПЦН (18 КГц):"_qs, NA, u"01м."_qs, NA, u"32 "_qs),
                       line(u"Реле 1:"_qs, Normal, u"01м."_qs, And, u"32 "_qs),
                       line(u"Реле 2:"_qs, Normal, u"01м."_qs, And, u"32 "_qs),
                       line(u"Реле 3:"_qs, Normal, u"01м."_qs, And, u"32 "_qs)}
        << ByteValues{};
    // Both values have bit 2, the ПЦН bit, set. They alternate 0xC5 and 0x04 so that the loops'
    // own bits 0, 6 and 7 differ from loop to loop and must not disturb the binding.
    ByteValues everyLoop;
    for (int loop = 0; loop < LoopCount; ++loop)
        everyLoop.append({LoopModesAddress + loop, loop % 2 ? 0x04 : 0xC5});
    QTest::newRow("every loop to ПЦН")
        << everyLoop << QList<int>{5}
        << QStringList{line(u"ПЦН (18 КГц):"_qs, NA, u"01м."_qs, NA, u"1--32 "_qs)} << ByteValues{};
    // One relay's row is gathered from three places here: byte 98 for mode and activity, bit 0 of
    // byte 100 for the binding mode, and bit 3 of four loop bytes for the list.
    QTest::newRow("Реле 1 inverse, Н.О., ИЛИ, 1--3, 5")
        << ByteValues{{98, 0x0F}, {100, 0x01}, {32, 0x08}, {33, 0x08}, {34, 0x08}, {36, 0x08}}
        << QList<int>{6}
        << QStringList{line(u"Реле 1:"_qs, Inverse, u"Н.О."_qs, Or, u"1--3, 5 "_qs)}
        << ByteValues{};
}

// Takes one image through three routes, the decoder in this process, the tool's "show" and the
// tool's "resave", and expects the same nine rows from each.
void TestRelays::relayBytes()
{
    QFETCH(ByteValues, bytes);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, lines);
    QFETCH(ByteValues, resaved);

    ImageBytes image{};
    for (const auto &[address, value] : bytes)
        image[address] = quint8(value);
    QStringList expected = startupLines();
    // Indexes lines by the position in rows, so a case with fewer lines than rows would read past
    // the end of the list.
    for (qsizetype i = 0; i < rows.size(); ++i)
        expected[rows[i]] = lines[i];

    // In the program: the decoder never writes the image, the page shows the rows.
    SharedData data;
    data.SettingsImage = image;
    DecodeAll(data);
    QCOMPARE(data.SettingsImage, image);
    QCOMPARE(shownLines(data, PageId::Relays), expected);

    // kliro-tool show prints the same rows between the loops and the outputs.
    const QString in = dir.filePath(QStringLiteral("in.kls"));
    QVERIFY(writeSettingsFile(in, image));
    const ToolRun show = runTool({QStringLiteral("show"), in});
    QCOMPARE(show.status, 0);
    QCOMPARE(show.err, QString());
    const QStringList printed = show.out.split(u'\n', Qt::SkipEmptyParts);
    // The output has one line per loop first, so skipping LoopCount lines lands on the first
    // relay.
    QCOMPARE(printed.mid(LoopCount, RelayCount), expected);

    // Resaved: the bytes the case names change, every other byte stays.
    const QString out = dir.filePath(QStringLiteral("out.kls"));
    QCOMPARE(runTool({QStringLiteral("resave"), in, out}).status, 0);
    SharedData reloaded;
    QVERIFY(LoadSettingsFile(reloaded, out));
    ImageBytes after = image;
    for (const auto &[address, value] : resaved)
        after[address] = quint8(value);
    // The comparison ends at LastSettingsAddress and not at the end of the image: the input was
    // built from zeros without setting a checksum, so bytes past the settings are not held to it.
    const QString difference = firstDifference(reloaded.SettingsImage, after, LastSettingsAddress);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Bits dropped by resaving must be ones the page does not show, so the rows read the same as
    // before.
    QCOMPARE(shownLines(reloaded, PageId::Relays), expected);
}

void TestRelays::editsReachTheirBits_data()
{
    // "byte" is the code shifted to its field: code 3 for Охрана goes to bits 4..6 of byte 96, 3
    // << 4 = 0x30, and a mode of 1 for Свет goes to bit 7 of byte 97, 0x80.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("column"); // mode, activity, binding
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("byte"); // from 0x00

    QTest::newRow("Пожар inverse") << 0 << "mode" << 1 << 96 << 0x08;
    QTest::newRow("Охрана 10м.") << 1 << "activity" << 3 << 96 << 0x30;
    QTest::newRow("Неисправность Н.О.") << 2 << "activity" << 7 << 97 << 0x07;
    QTest::newRow("Свет inverse: bit 7 of 97") << 3 << "mode" << 1 << 97 << 0x80;
    QTest::newRow("Звук 60м.: bits 4..6 of 97") << 4 << "activity" << 6 << 97 << 0x60;
    QTest::newRow("ПЦН 05м.: bits 4..6 of 99") << 5 << "activity" << 2 << 99 << 0x20;
    QTest::newRow("Реле 1 inverse") << 6 << "mode" << 1 << 98 << 0x08;
    QTest::newRow("Реле 2 20м.") << 7 << "activity" << 4 << 98 << 0x40;
    QTest::newRow("Реле 3 inverse") << 8 << "mode" << 1 << 99 << 0x08;
    QTest::newRow("Реле 1 by ИЛИ") << 6 << "binding" << 1 << 100 << 0x01;
    QTest::newRow("Реле 3 by ИЛИ") << 8 << "binding" << 1 << 100 << 0x04;
}

// Makes a single edit in the working copy, encodes, and compares the whole image, so an edit that
// reaches the right bit but also touches another byte fails too.
void TestRelays::editsReachTheirBits()
{
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(int, code);
    QFETCH(int, address);
    QFETCH(int, byte);

    SharedData data;
    // Scrambled bytes around the relay settings make a stray write visible, which an image of
    // zeros could hide.
    data.SettingsImage = scrambledImage(5);
    // Zeroing the relay bytes makes every mode, activity and binding code start at 0, so the
    // edited byte can be stated as a plain value.
    for (int a = RelaySettingsAddress; a <= RelayBindingModesAddress; ++a)
        data.SettingsImage[a] = 0;
    DecodeAll(data);
    // The three methods share one signature, so a member pointer selects the one under test. Any
    // column name other than "mode" or "activity" falls through to the binding mode.
    const auto choose = column == u"mode"       ? &RelaysWorkingCopy::chooseMode
                        : column == u"activity" ? &RelaysWorkingCopy::chooseActivity
                                                : &RelaysWorkingCopy::chooseBindingMode;
    // The return value reports whether something changed. Every code in the table is nonzero and
    // the decoded code is 0, so the first call must return true.
    QVERIFY((data.copies.relays.*choose)(row, code));
    QVERIFY(!(data.copies.relays.*choose)(row, code)); // the same choice again changes nothing
    QVERIFY(!(data.copies.relays.*choose)(row, NoChoice));

    // Copied before encoding; taken afterwards, it would compare the encoder's result with itself.
    ImageBytes expected = data.SettingsImage;
    expected[address] = quint8(byte);
    expected[101] = expected[102] = expected[103] = 0;
    EncodeRelays(data.SettingsImage, data.copies.relays, data.copies.bindings);
    const QString difference = firstDifference(data.SettingsImage, expected, ImageSize - 1);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Starting from codes of 0, choosing a new value succeeds exactly where the relay has that cell,
// so the return values must match the RelayHas... predicates row by row.
void TestRelays::closeUpsOnCellsThatDoNotExist()
{
    RelaysWorkingCopy page;
    const RelaysWorkingCopy before = page;
    for (int row = 0; row < RelayCount; ++row) {
        QCOMPARE(page.chooseMode(row, 1), RelayHasMode(row));
        QCOMPARE(page.chooseActivity(row, 7), RelayHasActivity(row));
        QCOMPARE(page.chooseBindingMode(row, 1), RelayHasBindingMode(row));
        QVERIFY(!page.chooseActivity(row, RelayActivityCodes)); // no such entry
    }
    // Refused choices must leave the placeholder texts in place.
    QCOMPARE(page.relays[3].activityText, NA);
    QCOMPARE(page.relays[4].modeText, NA);
    QCOMPARE(page.relays[5].modeText, NA);
    QCOMPARE(page.relays[5].bindingModeText, NA);
    QCOMPARE(page.relays[5].bindingText, None);
    QCOMPARE(page.relays[4].bindingText, NoList);
    QCOMPARE(page.relays[8].modeText, Inverse);
    // Also shows that the out-of-range code tried after 7 did not replace it.
    QCOMPARE(page.relays[8].activityText, u"Н.О."_qs);
    QCOMPARE(page.relays[8].bindingModeText, Or);
    QVERIFY(page.relays != before.relays);
}

// The captions carry the row's title without the colon that ends it on the page.
void TestRelays::pickerCaptions()
{
    QCOMPARE(RelayPickerCaption(5), u"Привязка ШС к ПЦН (18 КГц)"_qs);
    QCOMPARE(RelayPickerCaption(6), u"Привязка ШС к Реле 1"_qs);
    QCOMPARE(RelayPickerCaption(8), u"Привязка ШС к Реле 3"_qs);
}

void TestRelays::encodersWriteOnlyTheirRanges_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 42u, 1000u})
        QTest::addRow("seed %u", seed) << seed;
}

// Over images of any bytes: each page's encoders write only inside the page's write ranges,
// the relay encoder only bits 2..5 of the loop bytes and the loops encoder never those, and
// decode-then-encode settles after one round.
void TestRelays::encodersWriteOnlyTheirRanges()
{
    QFETCH(quint32, seed);
    SharedData data;
    data.SettingsImage = scrambledImage(seed);
    DecodeAll(data);
    // Edits on the relay page too, so that the encoder has something of its own to write.
    data.copies.relays.chooseMode(3, 1 - data.copies.relays.relays[3].mode);
    // Tag 7 is the row of Реле 2. The result is dereferenced unchecked, so the tag used here has
    // to name a row with a loop list.
    const LoopPickerRow relay2 = *LoopPickerRow::fromTag(7);
    LoopChecks checks;
    LoadChecks(checks, data.copies.bindings, relay2);
    // Inverts whatever the seed gave for item 7, which is ШС08, so there is a real change to
    // encode for every seed.
    ToggleCheck(checks, relay2.mode, 7, !checks.items[7].checked);
    StoreChecks(data.copies.bindings, relay2, checks, data.copies.loopBindingLabel(relay2));

    for (const PageEntry &page : PageCatalog()) {
        // Taken anew for each page, because the encoders run one after another on the same image
        // and each may be charged with its own changes alone.
        const ImageBytes before = data.SettingsImage;
        EncodePage(data, page.id);
        for (int address = 0; address < ImageSize; ++address) {
            // The XOR leaves a 1 for each bit that changed, which the mask check below needs; a
            // plain comparison would tell only that the byte differs.
            const quint8 changed = before[address] ^ data.SettingsImage[address];
            if (!changed)
                continue;
            const bool inside = std::any_of(
                page.writeRanges.begin(), page.writeRanges.end(),
                [address](const AddressRange &range) { return range.contains(address); });
            QVERIFY2(inside, qPrintable(page.caption + QStringLiteral(" wrote %1").arg(address)));
            if (RelayLoopBitsRange.contains(address)) {
                // 0x3C covers bits 2..5. A change of 0x10 passes for the Relay page and fails for
                // any other; a change of 0x01 does the opposite.
                const quint8 relayBits = 0x3C;
                QVERIFY2(page.id == PageId::Relays ? !(changed & ~relayBits)
                                                   : !(changed & relayBits),
                         qPrintable(page.caption + QStringLiteral(" bits of %1").arg(address)));
            }
        }
    }
    // Index 2 is Реле 2, counted from ПЦН as 0, and loop 7 lives at 32 + 7 = 39, where bit 4
    // (0x10) is that relay's. The edit must survive the encoders of the pages that follow.
    QCOMPARE(int(data.copies.bindings.RelayLoopBindings[2][7]),
             data.SettingsImage[39] & 0x10 ? 1 : 0);

    // Decode-then-encode is a fixed point after the first round.
    EncodeAll(data);
    // The first round may still alter the scrambled image, for example by clearing bytes 101..103,
    // so the reference is taken after it.
    const ImageBytes settled = data.SettingsImage;
    // Kept from before the second decode, so the comparison shows that the edited working copy and
    // the one read back from its bytes agree.
    const RelaysWorkingCopy shown = data.copies.relays;
    DecodeAll(data);
    QCOMPARE(data.copies.relays.relays, shown.relays);
    EncodeAll(data);
    QCOMPARE(data.SettingsImage, settled);
}

// Runs with a QCoreApplication and no GUI, which is enough as these tests use data and child
// processes but no widgets.
QTEST_GUILESS_MAIN(TestRelays)
#include "tst_relays.moc"
