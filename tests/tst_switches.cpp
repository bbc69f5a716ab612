// The switches codec and the switch picker's rules: the bytes of the Switches page through the
// decoder, kliro-tool show and resave; LoopOrSwitch in every switch output's loop picker; the
// switch picker's own item; edits reaching their bits.
#include "loopPicker.h"
#include "pageCatalog.h"
#include "switchPicker.h"
#include "testImages.h"
#include "toolProcess.h"
#include "untSettingsFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

using ByteValues = QList<std::pair<int, int>>; // address, value
Q_DECLARE_METATYPE(ByteValues)

namespace {

const QString Direct = u"Прямой"_qs;
const QString Inverse = u"Инверсный"_qs;
const QString NoPair = u"нет"_qs; // the decoder's text for no "И" pair
const QString None = u"нет "_qs;

// One switch output as kliro-tool show prints it.
QString line(int k, const QString &mode, const QString &delay, const QString &andLoops,
             const QString &orSwitches, const QString &orLoops)
{
    return QStringList{u"Ключи"_qs, QStringLiteral(u"ОК%1:").arg(k + 1, 2, 10, QLatin1Char('0')),
                       mode,        delay,
                       andLoops,    orSwitches,
                       orLoops}
        .join(u'\t');
}

// The image the byte cases start from: every loop free of "ИЛИ" bindings, all else zero.
ImageBytes baseImage()
{
    ImageBytes image{};
    for (int loop = 0; loop < LoopCount; ++loop)
        LoopOrSwitch(image, loop) = LoopOrSwitchNone;
    return image;
}

QStringList baseLines()
{
    QStringList lines;
    for (int k = 0; k < SwitchCount; ++k)
        lines << line(k, Direct, u"0"_qs, NoPair, None, None);
    return lines;
}

QList<int> numbersWhere(const SwitchChecks &checks, bool SwitchCheck::*state)
{
    QList<int> numbers;
    for (int item = 0; item < SwitchCount; ++item)
        if (checks.items[size_t(item)].*state)
            numbers << item + 1;
    return numbers;
}

QList<int> allSwitches()
{
    QList<int> numbers;
    for (int n = 1; n <= SwitchCount; ++n)
        numbers << n;
    return numbers;
}

SwitchRow switchRowOf(const QList<int> &numbers)
{
    SwitchRow row{};
    for (int n : numbers)
        row[size_t(n - 1)] = 1;
    return row;
}

} // namespace

class TestSwitches : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void startupPage();
    void switchBytes_data();
    void switchBytes();
    void loopOrSwitchInEveryLoopPicker();
    void orLoopsPickedReachTheFile();
    void switchPickerRows_data();
    void switchPickerRows();
    void switchPickerTags();
    void editsReachTheirBits();
    void encoderKeepsLoopOrSwitch();

private:
    QTemporaryDir dir;
};

void TestSwitches::startupPage()
{
    // At start-up every binding reads "нет "; decoded, an absent pair reads "нет".
    SharedData data;
    QStringList startup;
    for (int k = 0; k < SwitchCount; ++k)
        startup << line(k, Direct, u"0"_qs, None, None, None);
    QCOMPARE(shownLines(data, PageId::Switches), startup);
    data.SettingsImage = baseImage();
    DecodeAll(data);
    QCOMPARE(shownLines(data, PageId::Switches), baseLines());

    const PageEntry &page = CatalogEntry(PageId::Switches);
    QCOMPARE(page.caption, u"Ключи"_qs);
    QCOMPARE(page.writeRanges, (QList<AddressRange>{{104, 135}, {256, 319}}));
    QCOMPARE(SwitchDelayChoices().choices,
             (QStringList{u"0"_qs, u"30"_qs, u"60"_qs, u"90"_qs, u"120"_qs, u"150"_qs, u"180"_qs,
                          u"210"_qs}));
    QCOMPARE(SwitchLoopPickerCaption(0), u"Привязка ШС к ОК01"_qs);
    QCOMPARE(SwitchLoopPickerCaption(15), u"Привязка ШС к ОК16"_qs);
    QCOMPARE(SwitchSwitchPickerCaption(8), u"Привязка ОК к ОК09"_qs);
    QCOMPARE(SwitchSwitchPickerCaption(9), u"Привязка ОК к ОК10"_qs);
}

// Each case: bytes set in the base image, the rows that then differ from the base page (by
// index, as kliro-tool show prints them), and the bytes resaving changes (all others stay).
void TestSwitches::switchBytes_data()
{
    QTest::addColumn<ByteValues>("bytes");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<ByteValues>("resaved");

    QTest::newRow("ОК01 inverse, 210")
        << ByteValues{{104, 0x80}, {105, 0xE0}} << QList<int>{0}
        << QStringList{line(0, Inverse, u"210"_qs, NoPair, None, None)} << ByteValues{};
    QTest::newRow("delay codes lowest bit lowest: 30, 60, 150")
        << ByteValues{{107, 0x20}, {109, 0x40}, {111, 0xA0}} << QList<int>{1, 2, 3}
        << QStringList{line(1, Direct, u"30"_qs, NoPair, None, None),
                       line(2, Direct, u"60"_qs, NoPair, None, None),
                       line(3, Direct, u"150"_qs, NoPair, None, None)}
        << ByteValues{};
    // A pair stored 7 then 2 is shown so and stored back in ascending order.
    QTest::newRow("ОК05: pair 7 then 2, ИЛИ ОК01 and ОК16, loops 2..4")
        << ByteValues{{112, 0xE7}, {113, 0x62}, {296, 0x80}, {297, 0x01},
                      {257, 4},    {258, 4},    {259, 4}}
        << QList<int>{4}
        << QStringList{line(4, Inverse, u"90"_qs, u"8, 3"_qs, u"1, 16 "_qs, u"2--4 "_qs)}
        << ByteValues{{112, 0xE2}, {113, 0x67}};
    QTest::newRow("equal pair 4 and 4: one loop, bit 5 cleared")
        << ByteValues{{114, 0x64}, {115, 0x04}} << QList<int>{5}
        << QStringList{line(5, Direct, u"0"_qs, u"5, 5"_qs, None, None)} << ByteValues{{114, 0x44}};
    QTest::newRow("bit 6 without bit 5: still a pair, both bits on resave")
        << ByteValues{{116, 0x42}, {117, 0x27}} << QList<int>{6}
        << QStringList{line(6, Direct, u"30"_qs, u"3, 8"_qs, None, None)}
        << ByteValues{{116, 0x62}};
    QTest::newRow("bit 5 without bit 6: a pair, 10 then 2, sorted on resave")
        << ByteValues{{118, 0x29}, {119, 0x01}} << QList<int>{7}
        << QStringList{line(7, Direct, u"0"_qs, u"10, 2"_qs, None, None)}
        << ByteValues{{118, 0x61}, {119, 0x09}};
    QTest::newRow("no pair: the index bits of both bytes stay")
        << ByteValues{{120, 0x9F}, {121, 0xBF}} << QList<int>{8}
        << QStringList{line(8, Inverse, u"150"_qs, NoPair, None, None)} << ByteValues{};
    QTest::newRow("ИЛИ word high byte first: ОК09 alone, ОК08 alone")
        << ByteValues{{306, 0x01}, {309, 0x80}} << QList<int>{9, 10}
        << QStringList{line(9, Direct, u"0"_qs, NoPair, u"9 "_qs, None),
                       line(10, Direct, u"0"_qs, NoPair, u"8 "_qs, None)}
        << ByteValues{};
    QTest::newRow("ИЛИ every switch output, itself too")
        << ByteValues{{310, 0xFF}, {311, 0xFF}} << QList<int>{11}
        << QStringList{line(11, Direct, u"0"_qs, NoPair, u"1--16 "_qs, None)} << ByteValues{};
    QTest::newRow("ОК16's bytes: 32 and 32, 210, ИЛИ 1, 3, 5, 7")
        << ByteValues{{134, 0xFF}, {135, 0xFF}, {318, 0x00}, {319, 0x55}} << QList<int>{15}
        << QStringList{line(15, Inverse, u"210"_qs, u"32, 32"_qs, u"1, 3, 5, 7 "_qs, None)}
        << ByteValues{{134, 0xDF}};
    // LoopOrSwitch: 0 is ОК01's, 3 ОК04's, 15 ОК16's; 17 and 200 nobody's. Never rewritten.
    QTest::newRow("LoopOrSwitch 3, 200, 0, 15, 17")
        << ByteValues{{256, 3}, {257, 200}, {258, 0}, {286, 15}, {287, 17}} << QList<int>{0, 3, 15}
        << QStringList{line(0, Direct, u"0"_qs, NoPair, None, u"3 "_qs),
                       line(3, Direct, u"0"_qs, NoPair, None, u"1 "_qs),
                       line(15, Direct, u"0"_qs, NoPair, None, u"31 "_qs)}
        << ByteValues{};
}

void TestSwitches::switchBytes()
{
    QFETCH(ByteValues, bytes);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, lines);
    QFETCH(ByteValues, resaved);

    ImageBytes image = baseImage();
    for (const auto &[address, value] : bytes)
        image[address] = quint8(value);
    QStringList expected = baseLines();
    for (qsizetype i = 0; i < rows.size(); ++i)
        expected[rows[i]] = lines[i];

    // In the program: the decoder never writes the image, the page shows the rows.
    SharedData data;
    data.SettingsImage = image;
    DecodeAll(data);
    QCOMPARE(data.SettingsImage, image);
    QCOMPARE(shownLines(data, PageId::Switches), expected);

    // kliro-tool show prints the same rows.
    const QString in = dir.filePath(QStringLiteral("in.kls"));
    QVERIFY(writeSettingsFile(in, image));
    const ToolRun show = runTool({QStringLiteral("show"), in});
    QCOMPARE(show.status, 0);
    QCOMPARE(show.err, QString());
    const QStringList printed = show.out.split(u'\n', Qt::SkipEmptyParts)
                                    .filter(QRegularExpression(QStringLiteral(u"^Ключи\t")));
    QCOMPARE(printed, expected);

    // Resaved: the bytes the case names change, every other byte stays.
    const QString out = dir.filePath(QStringLiteral("out.kls"));
    QCOMPARE(runTool({QStringLiteral("resave"), in, out}).status, 0);
    SharedData reloaded;
    QVERIFY(LoadSettingsFile(reloaded, out));
    ImageBytes after = image;
    for (const auto &[address, value] : resaved)
        after[address] = quint8(value);
    const QString difference = firstDifference(reloaded.SettingsImage, after, LastSettingsAddress);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Read back, the page shows the same settings; only a pair comes back in ascending order.
    QStringList ascending = expected;
    ascending.replaceInStrings(u"\t8, 3\t"_qs, u"\t3, 8\t"_qs);
    ascending.replaceInStrings(u"\t10, 2\t"_qs, u"\t2, 10\t"_qs);
    QCOMPARE(shownLines(reloaded, PageId::Switches), ascending);
}

// A loop free for all (16), ОК04's (3) and nobody's (200), in the "ИЛИ" loop picker of every
// switch output: shown, stored with every open item checked, and shown again.
void TestSwitches::loopOrSwitchInEveryLoopPicker()
{
    for (int k = 0; k < SwitchCount; ++k) {
        SharedData data;
        data.SettingsImage = baseImage();
        LoopOrSwitch(data.SettingsImage, 0) = 16;
        LoopOrSwitch(data.SettingsImage, 1) = 3;
        LoopOrSwitch(data.SettingsImage, 2) = 200;
        DecodeAll(data);
        const QString label = data.copies.switches.switches[size_t(k)].orLoopsText;
        QCOMPARE(label, k == 3 ? u"2 "_qs : None);

        const LoopPickerRow row = *LoopPickerRow::fromTag(SwitchOrLoopsTag(k));
        QCOMPARE(row.mode, PickerTag::LoopPickerMode::Exclusive);
        LoopChecks checks;
        LoadChecks(checks, data.copies.bindings, row);
        ApplyOkRule(checks, row.mode);
        QVERIFY(checks.okEnabled);
        QCOMPARE(checks.items[0], (LoopCheck{false, true}));
        QCOMPARE(checks.items[1], (LoopCheck{k == 3, k == 3}));
        QCOMPARE(checks.items[2], (LoopCheck{false, false}));

        for (int item = 0; item < LoopCount; ++item)
            ToggleCheck(checks, row.mode, item, true);
        QVERIFY(StoreChecks(data.copies.bindings, row, checks, data.copies.loopBindingLabel(row)));
        const ImageBytes sent = EncodedPageImage(data, PageId::Switches);
        QCOMPARE(LoopOrSwitch(sent, 0), quint8(k));
        QCOMPARE(LoopOrSwitch(sent, 1), quint8(3));
        QCOMPARE(LoopOrSwitch(sent, 2), quint8(200));
        QCOMPARE(data.copies.switches.switches[size_t(k)].orLoopsText,
                 k == 3 ? u"1, 2, 4--32 "_qs : u"1, 4--32 "_qs);

        // The "И" picker of the same switch output offers every loop, whoever has it by "ИЛИ".
        LoopChecks pair;
        LoadChecks(pair, data.copies.bindings, *LoopPickerRow::fromTag(SwitchAndLoopsTag(k)));
        QVERIFY(std::all_of(pair.items.begin(), pair.items.end(),
                            [](const LoopCheck &item) { return item.enabled && !item.checked; }));
    }
}

// The "ИЛИ" loops picked for ОК03 stay in the settings until a save makes the bytes: the image
// is untouched by "ОК", the saved file holds the new owners and keeps the one no switch output
// has, and loaded again the page shows what was picked.
void TestSwitches::orLoopsPickedReachTheFile()
{
    SharedData data;
    data.SettingsImage = baseImage();
    LoopOrSwitch(data.SettingsImage, 0) = 200;
    LoopOrSwitch(data.SettingsImage, 1) = 2;
    DecodeAll(data);
    const ImageBytes decoded = data.SettingsImage;

    const LoopPickerRow row = *LoopPickerRow::fromTag(SwitchOrLoopsTag(2));
    LoopChecks checks;
    LoadChecks(checks, data.copies.bindings, row);
    QVERIFY(ToggleCheck(checks, row.mode, 1, false));
    QVERIFY(ToggleCheck(checks, row.mode, 5, true));
    QVERIFY(ToggleCheck(checks, row.mode, 31, true));
    QVERIFY(StoreChecks(data.copies.bindings, row, checks, data.copies.loopBindingLabel(row)));
    QCOMPARE(data.SettingsImage, decoded);

    const std::optional<QString> saved =
        SaveSettingsFile(data, dir.filePath(QStringLiteral("picked.kls")));
    QVERIFY(saved);
    SharedData loaded;
    QVERIFY(LoadSettingsFile(loaded, *saved));
    QCOMPARE(LoopOrSwitch(loaded.SettingsImage, 0), quint8(200));
    QCOMPARE(LoopOrSwitch(loaded.SettingsImage, 1), LoopOrSwitchNone);
    QCOMPARE(LoopOrSwitch(loaded.SettingsImage, 5), quint8(2));
    QCOMPARE(LoopOrSwitch(loaded.SettingsImage, 31), quint8(2));
    QCOMPARE(loaded.copies.switches.switches[2].orLoopsText, u"6, 32 "_qs);
    QCOMPARE(shownLines(loaded, PageId::Switches), shownLines(data, PageId::Switches));
}

void TestSwitches::switchPickerRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("bound");   // from the image
    QTest::addColumn<QList<int>>("toggled"); // items the technician clicks, by number
    QTest::addColumn<QList<int>>("stored");  // what "ОК" leaves in the row
    QTest::addColumn<QString>("text");

    QTest::newRow("ОК05 bound to itself: kept, and cannot be taken off")
        << 4 << QList<int>{5} << QList<int>{5, 6} << QList<int>{5, 6} << u"5, 6 "_qs;
    QTest::newRow("ОК05 not bound to itself: cannot be put on")
        << 4 << QList<int>{} << QList<int>{5} << QList<int>{} << None;
    QTest::newRow("nothing: нет and zeros")
        << 0 << QList<int>{3, 9} << QList<int>{3, 9} << QList<int>{} << None;
    const QList<int> all = allSwitches();
    QTest::newRow("ОК01, every item clicked: 2--16")
        << 0 << QList<int>{} << all << all.mid(1) << u"2--16 "_qs;
    QTest::newRow("neighbours 7, 8")
        << 15 << QList<int>{} << QList<int>{8, 7} << QList<int>{7, 8} << u"7, 8 "_qs;
    QTest::newRow("neighbours 7, 8, 9")
        << 15 << QList<int>{7, 9} << QList<int>{8} << QList<int>{7, 8, 9} << u"7--9 "_qs;
}

void TestSwitches::switchPickerRows()
{
    QFETCH(int, row);
    QFETCH(QList<int>, bound);
    QFETCH(QList<int>, toggled);
    QFETCH(QList<int>, stored);
    QFETCH(QString, text);

    // The row as the decoder leaves it, from the image's "ИЛИ" word.
    SharedData data;
    data.SettingsImage = baseImage();
    quint16 word = 0;
    for (int n : bound)
        word |= quint16(1u << (n - 1));
    data.SettingsImage[SwitchOrSwitchesAddress + 2 * row] = quint8(word >> 8);
    data.SettingsImage[SwitchOrSwitchesAddress + 2 * row + 1] = quint8(word);
    DecodeAll(data);
    QCOMPARE(data.copies.switches.switches[size_t(row)].orSwitchesText, FormatRangeList(bound));
    const SharedData before = data;

    SwitchChecks checks;
    LoadChecks(checks, data.copies.bindings, row);
    QCOMPARE(numbersWhere(checks, &SwitchCheck::checked), bound);
    QList<int> open = allSwitches();
    open.removeOne(row + 1);
    QCOMPARE(numbersWhere(checks, &SwitchCheck::enabled), open);

    for (int n : toggled) {
        const bool own = n == row + 1;
        QCOMPARE(ToggleCheck(checks, n - 1, !checks.items[size_t(n - 1)].checked), !own);
    }
    QCOMPARE(checks.text(), text);
    QCOMPARE(StoreChecks(data.copies.bindings, row, checks, data.copies.switchBindingLabel(row)),
             stored != bound);
    QCOMPARE(data.copies.switches.switches[size_t(row)].orSwitchesText, text);
    QCOMPARE(data.copies.bindings.SwitchOrSwitchBindings[size_t(row)], switchRowOf(stored));

    // Nothing else moved: no other row, no byte, no other label.
    for (int k = 0; k < SwitchCount; ++k)
        if (k != row)
            QCOMPARE(data.copies.bindings.SwitchOrSwitchBindings[size_t(k)],
                     before.copies.bindings.SwitchOrSwitchBindings[size_t(k)]);
    QCOMPARE(data.SettingsImage, before.SettingsImage);
    for (int k = 0; k < SwitchCount; ++k)
        if (k != row)
            QCOMPARE(data.copies.switches.switches[size_t(k)],
                     before.copies.switches.switches[size_t(k)]);

    // Opened again, the picker shows what was stored.
    LoadChecks(checks, data.copies.bindings, row);
    QCOMPARE(numbersWhere(checks, &SwitchCheck::checked), stored);
}

void TestSwitches::switchPickerTags()
{
    QCOMPARE(SwitchPickerRow(0), std::optional<int>(0));
    QCOMPARE(SwitchPickerRow(15), std::optional<int>(15));
    for (int tag : {-1, 16, 40, 80})
        QCOMPARE(SwitchPickerRow(tag), std::optional<int>());
    for (int k = 0; k < SwitchCount; ++k) {
        QCOMPARE(SwitchOrSwitchesTag(k), k);
        QCOMPARE(LoopPickerRow::fromTag(SwitchOrLoopsTag(k)),
                 (LoopPickerRow{PickerTag::LoopPickerMode::Exclusive, k}));
        QCOMPARE(LoopPickerRow::fromTag(SwitchAndLoopsTag(k)),
                 (LoopPickerRow{PickerTag::LoopPickerMode::Pair, k}));
    }
}

// Edits through the lists and the pickers, each found in its own bits after an encode; every
// other byte as it was.
void TestSwitches::editsReachTheirBits()
{
    SharedData data;
    data.SettingsImage = scrambledImage(7);
    data.errorSink = {};
    data.SettingsImage[112] = 0xE7; // ОК05: pair 7 then 2 ...
    data.SettingsImage[113] = 0x62; // ... delay 90
    data.SettingsImage[106] = 0x1F; // ОК02: no pair
    data.SettingsImage[107] = 0x10;
    data.SettingsImage[108] = 0x00; // ОК03: direct, 0
    data.SettingsImage[109] = 0x00;
    DecodeAll(data);
    EncodeAll(data); // settled: the pairs of the scrambled bytes in ascending order
    DecodeAll(data);
    ImageBytes expected = data.SettingsImage;

    // ОК03 inverse with delay 150.
    QVERIFY(data.copies.switches.chooseMode(2, SwitchModeInverse));
    QVERIFY(data.copies.switches.chooseDelay(2, 5));
    QVERIFY(!data.copies.switches.chooseDelay(2, 5));                // the same choice again
    QVERIFY(!data.copies.switches.chooseDelay(2, SwitchDelayCodes)); // no such entry
    QVERIFY(!data.copies.switches.chooseMode(2, -1));                // closed without a choice
    QCOMPARE(data.copies.switches.switches[2].modeText, Inverse);
    QCOMPARE(data.copies.switches.switches[2].delayText, u"150"_qs);
    expected[108] = 0x80;
    expected[109] = 0xA0;

    // ОК02: loops 20 and 4 checked in this order are stored in ascending order.
    const LoopPickerRow ok2 = *LoopPickerRow::fromTag(SwitchAndLoopsTag(1));
    LoopChecks pair;
    LoadChecks(pair, data.copies.bindings, ok2);
    QVERIFY(ToggleCheck(pair, ok2.mode, 19, true));
    QVERIFY(ToggleCheck(pair, ok2.mode, 3, true));
    QVERIFY(StoreChecks(data.copies.bindings, ok2, pair, data.copies.loopBindingLabel(ok2)));
    QCOMPARE(data.copies.switches.switches[1].andLoopsText, u"4, 20 "_qs);
    expected[106] = 0x63; // both present, first index 3
    expected[107] = 0x13; // delay 0, second index 19

    // ОК05: the pair cleared keeps its indexes, 7 and 2 as they now stand, ascending.
    const LoopPickerRow ok5 = *LoopPickerRow::fromTag(SwitchAndLoopsTag(4));
    LoadChecks(pair, data.copies.bindings, ok5);
    QCOMPARE(pair.checkedNumbers(), (QList<int>{3, 8}));
    QVERIFY(ToggleCheck(pair, ok5.mode, 2, false));
    QVERIFY(ToggleCheck(pair, ok5.mode, 7, false));
    QVERIFY(StoreChecks(data.copies.bindings, ok5, pair, data.copies.loopBindingLabel(ok5)));
    QCOMPARE(data.copies.switches.switches[4].andLoopsText, None);
    QCOMPARE(expected[112], quint8(0xE2));
    expected[112] = 0x82;

    // ОК10 by "ИЛИ" to ОК01 and ОК16 only.
    SwitchChecks switches;
    LoadChecks(switches, data.copies.bindings, 9);
    for (int item = 0; item < SwitchCount; ++item)
        ToggleCheck(switches, item, item == 0 || item == 15);
    StoreChecks(data.copies.bindings, 9, switches, data.copies.switchBindingLabel(9));
    expected[306] = quint8(0x80 | (data.copies.bindings.SwitchOrSwitchBindings[9][9] ? 0x02 : 0));
    expected[307] = 0x01;

    EncodePage(data, PageId::Switches);
    const QString difference = firstDifference(data.SettingsImage, expected, ImageSize - 1);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Whatever LoopOrSwitch holds (owners above 16 included), the encoder writes it back as decoded;
// it changes nothing but bytes 104..135 and 288..319.
void TestSwitches::encoderKeepsLoopOrSwitch()
{
    for (quint32 seed = 1; seed <= 16; ++seed) {
        SharedData data;
        data.SettingsImage = scrambledImage(seed);
        data.errorSink = {};
        DecodeAll(data);
        for (int k = 0; k < SwitchCount; ++k) {
            data.copies.switches.chooseMode(k, 1 - data.copies.switches.switches[size_t(k)].mode);
            data.copies.bindings.SwitchAndLoopBindings[size_t(k)].fill(
                1); // only the first two count
            data.copies.bindings.SwitchOrSwitchBindings[size_t(k)].fill(0);
        }
        const ImageBytes before = data.SettingsImage;
        EncodeSwitches(data.SettingsImage, data.copies.switches, data.copies.bindings);
        for (int address = 0; address < ImageSize; ++address) {
            const bool owned = SwitchSettingsRange.contains(address) ||
                               (address >= SwitchOrSwitchesAddress && address <= 319);
            if (!owned)
                QVERIFY2(data.SettingsImage[address] == before[address],
                         qPrintable(QString::number(address)));
        }
        for (int k = 0; k < SwitchCount; ++k) {
            QCOMPARE(data.SettingsImage[104 + 2 * k] & 0x7F, 0x60);
            QCOMPARE(data.SettingsImage[105 + 2 * k] & 0x1F, 1);
            QCOMPARE(data.SettingsImage[288 + 2 * k], quint8(0));
        }
    }
}

QTEST_GUILESS_MAIN(TestSwitches)
#include "tst_switches.moc"
