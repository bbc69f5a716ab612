// The Loops and Outputs codecs and close-up rules on the working copies, without a window.
#include "switchPairs.h"
#include "testImages.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

// The expected cell texts are compared as whole strings, so they must match the page's wording
// letter for letter.
const QString Off = QStringLiteral(u"Выключен");
const QString Fire1 = QStringLiteral(u"Пожарный 1");
const QString Fire2 = QStringLiteral(u"Пожарный 2");
const QString Guarded = QStringLiteral(u"Охранный");
const QString Unknown = QStringLiteral(u"Неизвестный");
const QString NA = QStringLiteral("---");

// Stands for a list closed without an entry being picked. The choose methods answer it with false
// and leave the working copy as it was, so a data row can pass it for any step it wants skipped.
constexpr int NoChoice = -1;

// What decode-then-encode must give: the image with bit 1 of the loop modes cleared, and
// bit 7 of byte 99 and bytes 101..103, which no relay owns, cleared too.
ImageBytes withModeBit1Cleared(ImageBytes image)
{
    // Bit 1 of a mode byte has no place on the page, so encoding writes it as 0: 0x03 comes back
    // as 0x01. The mask is cast because ~ widens its operand to int.
    for (int loop = 0; loop < LoopCount; ++loop)
        image[LoopModesAddress + loop] &= quint8(~0x02);
    image[99] &= quint8(~0x80);
    image[101] = image[102] = image[103] = 0;
    return image;
}

} // namespace

// Each test drives a SharedData or a bare working copy by the same steps: decode an image into
// cells, make choices as a closing list would, encode back and compare bytes. A slot ending in
// _data fills the rows for the slot of the same name, which then runs once per row. The tests
// share no members, and the one thing that outlives a test, the default locale, is reset by
// init().
class TestPageCodecs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row. Norm texts use the decimal separator of the
    // default locale, so without this the locale left by normText() or set on the machine would
    // break expectations such as "0.97656".
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void startupPages();
    void loopBytes_data();
    void loopBytes();
    void eachLoopHasItsOwnBytes();
    void normText_data();
    void normText();
    void modeDelayRule();
    void delaysOfUnguardedLoopCannotBeChosen();
    void outputsDecode_data();
    void outputsDecode();
    void outputsEncode_data();
    void outputsEncode();
    void decodeEncodeIsFixedPointButBit1_data();
    void decodeEncodeIsFixedPointButBit1();
};

void TestPageCodecs::startupPages()
{
    // Nothing is decoded here, so the cells checked below are the ones the constructor alone
    // gives.
    SharedData data;
    for (const LoopCells &loop : data.copies.loops.loops) {
        QCOMPARE(loop.mode, LoopModeFire1);
        QCOMPARE(loop.modeText, Fire1);
        QCOMPARE(loop.entryText, NA);
        QCOMPARE(loop.exitText, NA);
        QVERIFY(!loop.delaysEnabled);
        QCOMPARE(loop.normText, QStringLiteral("0"));
    }
    for (const OutputCells &output : data.copies.outputs.outputs)
        QCOMPARE(output.text, QStringLiteral(u"Подключен"));

    // Encoding the start-up pages over an image of ones: every output connected, every loop
    // "Пожарный 1" (bit 6 cleared) and bound to no relay (bits 2..5 cleared), delays and norms
    // untouched.
    data.SettingsImage.fill(0xFF);
    // The order matters: filling the image first gives each bit the encoder should clear a 1 to
    // clear. 0xFF becomes 0x81 in a mode byte because bits 0 and 7 stay set while bits 1 to 6 go.
    EncodeAll(data);
    QCOMPARE(data.SettingsImage[OutputsAddress], quint8(0x00));
    QCOMPARE(data.SettingsImage[LoopModesAddress + 9], quint8(0x81));
    QCOMPARE(data.SettingsImage[LoopDelaysAddress + 9], quint8(0xFF));
    QCOMPARE(data.SettingsImage[LoopNormsAddress + 9], quint8(0xFF));

    // A reset brings the pages back to this state.
    data.copies.loops.chooseMode(4, LoopModeGuarded);
    data.copies.outputs.chooseConnection(2, OutputDisconnected);
    // One loop and one output were moved off their start-up values above, so the comparison with
    // freshly built copies would fail if the reset skipped either page.
    data.resetToStartup();
    QCOMPARE(data.copies.loops.loops, LoopsWorkingCopy().loops);
    QCOMPARE(data.copies.outputs.outputs, OutputsWorkingCopy().outputs);
}

void TestPageCodecs::loopBytes_data()
{
    QTest::addColumn<int>("mode");          // byte 32 + i
    QTest::addColumn<int>("delay");         // byte 64 + i
    QTest::addColumn<QStringList>("shown"); // mode, entry, exit
    QTest::addColumn<int>("chooseMode");    // close-ups after the decode, NoChoice for none
    QTest::addColumn<int>("chooseEntry");
    QTest::addColumn<int>("chooseExit");
    QTest::addColumn<int>("encodedMode");
    QTest::addColumn<int>("encodedDelay");

    const int none = NoChoice;
    QTest::newRow("0x00 off") << 0x00 << 0x2A << QStringList{Off, NA, NA} << none << none << none
                              << 0x00 << 0x2A;
    // With bit 0 clear the loop shows as off whatever its type bits say, and encoding leaves those
    // bits alone.
    QTest::newRow("0x80 off keeps its type bits")
        << 0x80 << 0x00 << QStringList{Off, NA, NA} << none << none << none << 0x80 << 0x00;
    // Choosing a type replaces both type bits and sets bit 0, so the old bit 7 does not survive:
    // 0x80 becomes 0x41, not 0xC1.
    QTest::newRow("0x80 then Пожарный 2")
        << 0x80 << 0x00 << QStringList{Off, NA, NA} << 2 << none << none << 0x41 << 0x00;
    QTest::newRow("0x81 Пожарный 1, delay byte not read nor written")
        << 0x81 << 0xD5 << QStringList{Fire1, NA, NA} << none << none << none << 0x81 << 0xD5;
    QTest::newRow("0x41 Пожарный 2")
        << 0x41 << 0xFF << QStringList{Fire2, NA, NA} << none << none << none << 0x41 << 0xFF;
    // 0xD5 is 11 010 101 in binary: entry code 2 gives 60, exit code 5 gives 150, and the top two
    // bits belong to neither delay.
    QTest::newRow("0xD5 delays 60/150 unchanged")
        << 0x01 << 0xD5 << QStringList{Guarded, "60", "150"} << none << none << none << 0x01
        << 0xD5;
    // Codes 0 and 7 replace the low six bits with 000 111, and the 11 above them stays, giving
    // 0xC7.
    QTest::newRow("0xD5 delays to 0/210 keep bits 6..7")
        << 0x01 << 0xD5 << QStringList{Guarded, "60", "150"} << none << 0 << 7 << 0x01 << 0xC7;
    QTest::newRow("0x3D relay bits kept")
        << 0x3D << 0x00 << QStringList{Guarded, "0", "0"} << none << none << none << 0x3D << 0x00;
    QTest::newRow("0x03 bit 1 dropped") << 0x03 << 0x3F << QStringList{Guarded, "210", "210"}
                                        << none << none << none << 0x01 << 0x3F;
    // Switching off clears bit 0 alone. A loop that is not guarded has no delays to write, so 0xD5
    // stays even though the cells now show "---".
    QTest::newRow("guarded switched off keeps the delay byte")
        << 0x01 << 0xD5 << QStringList{Guarded, "60", "150"} << 0 << none << none << 0x00 << 0xD5;
    // Becoming guarded clears bit 7 but keeps relay bits 2..5, so 0xBD turns into 0x3D. Both delay
    // codes restart at 0 while bits 6..7 are kept, so 0xD5 turns into 0xC0.
    QTest::newRow("Пожарный 1 made guarded: delays reset to 0")
        << 0xBD << 0xD5 << QStringList{Fire1, NA, NA} << 3 << none << none << 0x3D << 0xC0;
    // The mode does not change here, so the reset of the delays must not happen: 0x2D holds codes
    // 5 and 5 and must come back whole.
    QTest::newRow("guarded chosen again: delays kept")
        << 0x01 << 0x2D << QStringList{Guarded, "150", "150"} << 3 << none << none << 0x01 << 0x2D;
    QTest::newRow("(1, 1) unknown kept")
        << 0xC1 << 0x2D << QStringList{Unknown, NA, NA} << none << none << none << 0xC1 << 0x2D;
    QTest::newRow("(1, 1) all ones: only bit 1 cleared")
        << 0xFF << 0xFF << QStringList{Unknown, NA, NA} << none << none << none << 0xFD << 0xFF;
    // Leaving the unknown mode resets both delays, then entry code 1 is chosen: 11 001 000 is
    // 0xC8. The mode byte loses bits 1, 6 and 7 and keeps its relay bits, giving 0x3D.
    QTest::newRow("(1, 1) then Охранный")
        << 0xFF << 0xFF << QStringList{Unknown, NA, NA} << 3 << 1 << none << 0x3D << 0xC8;
    QTest::newRow("(1, 1) switched off keeps type bits")
        << 0xC1 << 0x00 << QStringList{Unknown, NA, NA} << 0 << none << none << 0xC0 << 0x00;
}

void TestPageCodecs::loopBytes()
{
    QFETCH(int, mode);
    QFETCH(int, delay);
    QFETCH(QStringList, shown);
    QFETCH(int, chooseMode);
    QFETCH(int, chooseEntry);
    QFETCH(int, chooseExit);
    QFETCH(int, encodedMode);
    QFETCH(int, encodedDelay);

    // Every loop holds the same bytes, so a loop index mixed up anywhere shows.
    SharedData data;
    ImageBytes &image = data.SettingsImage;
    // The rest of the image gets varied contents, so a write outside the two loop ranges has
    // something to disturb and is caught by the byte-by-byte comparison at the end.
    image = scrambledImage(7);
    for (int loop = 0; loop < LoopCount; ++loop) {
        image[LoopModesAddress + loop] = quint8(mode);
        image[LoopDelaysAddress + loop] = quint8(delay);
    }
    const ImageBytes before = image;

    DecodeLoops(data.SettingsImage, data.copies.loops);
    QCOMPARE(image, before); // the decoder never writes
    for (int loop = 0; loop < LoopCount; ++loop) {
        const LoopCells &cells = data.copies.loops.loops[loop];
        QCOMPARE((QStringList{cells.modeText, cells.entryText, cells.exitText}), shown);
        QCOMPARE(cells.delaysEnabled, shown[0] == Guarded);
        // The mode has to be chosen before the delays, because a delay is refused while the loop
        // is not guarded. The row that goes from unknown to Охранный with entry code 1 depends on
        // this order.
        data.copies.loops.chooseMode(loop, chooseMode);
        data.copies.loops.chooseEntryDelay(loop, chooseEntry);
        data.copies.loops.chooseExitDelay(loop, chooseExit);
    }

    EncodeLoops(data.SettingsImage, data.copies.loops);
    // Walks the whole image, not just the loop bytes: an address outside the mode and delay ranges
    // must still hold what it held before the decode.
    for (int address = 0; address < ImageSize; ++address) {
        int expected = before[address];
        if (address >= LoopModesAddress && address < LoopModesAddress + LoopCount)
            expected = encodedMode;
        if (address >= LoopDelaysAddress && address < LoopDelaysAddress + LoopCount)
            expected = encodedDelay;
        // Stops at the first wrong byte and names its address with both values in hex, which a
        // comparison of whole images would not tell.
        if (image[address] != expected)
            QFAIL(qPrintable(QStringLiteral("byte %1 is 0x%2, expected 0x%3")
                                 .arg(address)
                                 .arg(image[address], 2, 16, QLatin1Char('0'))
                                 .arg(expected, 2, 16, QLatin1Char('0'))));
    }
}

void TestPageCodecs::eachLoopHasItsOwnBytes()
{
    SharedData data;
    ImageBytes &image = data.SettingsImage;
    for (int loop = 0; loop < LoopCount; ++loop) {
        // Norms rise by 8 from loop to loop, so a norm read from a neighbour's address gives
        // another text. Loop 1 holds 8 and shows 0.97656.
        image[LoopNormsAddress + loop] = quint8(8 * loop);
        image[LoopModesAddress + loop] = loop == 3 ? 0x01 : 0x00; // only ШС04 guarded
        // Loop 3 gets delay byte 3, which is entry code 0 and exit code 3, so its exit cell must
        // read 90.
        image[LoopDelaysAddress + loop] = quint8(loop & 7);       // exit code = loop % 8
    }
    // Replaces the 248 written by the loop above, so that the last loop also covers the largest
    // value a byte can hold.
    image[LoopNormsAddress + 31] = 255;
    DecodeLoops(data.SettingsImage, data.copies.loops);
    QCOMPARE(data.copies.loops.loops[0].normText, QStringLiteral("0"));
    QCOMPARE(data.copies.loops.loops[1].normText, QStringLiteral("0.97656"));
    QCOMPARE(data.copies.loops.loops[31].normText, QStringLiteral("31.1279"));
    QCOMPARE(data.copies.loops.loops[3].modeText, Guarded);
    QCOMPARE(data.copies.loops.loops[3].exitText, QStringLiteral("90"));
    // Loops 2 and 4 enclose the one guarded loop, so a mode address off by one in either direction
    // shows up here.
    QCOMPARE(data.copies.loops.loops[2].modeText, Off);
    QCOMPARE(data.copies.loops.loops[4].modeText, Off);
}

// The texts follow value * 125 / 1024, cut rather than rounded to six digits with the leading zero
// counted: 82 gives 10.00976..., shown as 10.0097, and 1 gives 0.12207.... Trailing zeros are
// dropped, so 128 shows 15.625.
void TestPageCodecs::normText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << "C" << 0 << "0";
    QTest::newRow("1") << "C" << 1 << "0.12207";
    QTest::newRow("8") << "C" << 8 << "0.97656";
    QTest::newRow("82") << "C" << 82 << "10.0097";
    QTest::newRow("128") << "C" << 128 << "15.625";
    QTest::newRow("255") << "C" << 255 << "31.1279";
    QTest::newRow("4 is exact: no trailing zeros") << "C" << 4 << "0.48828";
    QTest::newRow("64 whole half") << "C" << 64 << "7.8125";
    QTest::newRow("Russian separator") << "ru_RU" << 82 << "10,0097";
    QTest::newRow("Russian 128") << "ru_RU" << 128 << "15,625";
    QTest::newRow("German separator") << "de_DE" << 1 << "0,12207";
    QTest::newRow("Arabic separator, Latin digits") << "ar_EG" << 128 << u"15٫625"_qs;
}

void TestPageCodecs::normText()
{
    QFETCH(QString, locale);
    QFETCH(int, value);
    QFETCH(QString, text);
    // LoopNormText() takes no locale argument, so the row's locale has to be made the default
    // first. init() puts the C locale back before the next row.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(LoopNormText(quint8(value)), text);
}

// Exercises the working copy alone, with no image: the delays reset to 0 only on the way from
// another mode into guarded. The choose methods return whether anything changed.
void TestPageCodecs::modeDelayRule()
{
    LoopsWorkingCopy page;
    const auto shown = [&page](int loop) {
        const LoopCells &c = page.loops[loop];
        return QStringList{c.modeText, c.entryText, c.exitText};
    };

    // Guarded with delays 60/150 as a decode leaves it.
    page.showMode(6, LoopModeGuarded, 2, 5);
    QCOMPARE(shown(6), (QStringList{Guarded, "60", "150"}));

    // Choosing "Охранный" again keeps the delays the technician set.
    QVERIFY(!page.chooseMode(6, LoopModeGuarded));
    QCOMPARE(shown(6), (QStringList{Guarded, "60", "150"}));
    QCOMPARE(page.loops[6].entryDelay, 2);

    // Away and back: "---" in between, then "0", not the earlier values.
    QVERIFY(page.chooseExitDelay(6, 4));
    QVERIFY(page.chooseMode(6, LoopModeFire2));
    QCOMPARE(shown(6), (QStringList{Fire2, NA, NA}));
    QVERIFY(!page.loops[6].delaysEnabled);
    QCOMPARE(page.loops[6].exitDelay, 4); // the lists keep their codes
    QVERIFY(page.chooseMode(6, LoopModeGuarded));
    QCOMPARE(shown(6), (QStringList{Guarded, "0", "0"}));

    // A list closed without a choice changes nothing, the unknown mode included.
    page.showMode(7, LoopModeUnknown, 0, 0);
    // The whole cell record is saved, so the refused choices are checked against the codes and the
    // enabled flag as well as the texts.
    const LoopCells before = page.loops[7];
    QVERIFY(!page.chooseMode(7, NoChoice));
    QVERIFY(!page.chooseMode(7, 4));
    QCOMPARE(page.loops[7], before);
    QCOMPARE(page.loops[7].modeText, Unknown);

    // Only the loop chosen changes.
    for (int loop : {5, 8, 22})
        QCOMPARE(page.loops[loop], LoopsWorkingCopy().loops[loop]);
}

void TestPageCodecs::delaysOfUnguardedLoopCannotBeChosen()
{
    LoopsWorkingCopy page;
    // Code 5 is a valid delay and differs from the stored 3, so a refusal here can come only from
    // the mode.
    for (int mode : {LoopModeOff, LoopModeFire1, LoopModeFire2, LoopModeUnknown}) {
        page.showMode(0, mode, 3, 3);
        const LoopCells before = page.loops[0];
        QVERIFY(!page.chooseEntryDelay(0, 5));
        QVERIFY(!page.chooseExitDelay(0, 5));
        QCOMPARE(page.loops[0], before);
    }
    page.showMode(0, LoopModeGuarded, 3, 3);
    // Delay codes run from 0 to 7, so 8 is the first one out of range, and it is refused even for
    // a guarded loop.
    QVERIFY(!page.chooseEntryDelay(0, 8)); // no such entry
    QVERIFY(page.chooseEntryDelay(0, 7));
    QCOMPARE(page.loops[0].entryText, QStringLiteral("210"));
    // The exit delay still shows its code 3, so choosing the entry delay did not touch it.
    QCOMPARE(page.loops[0].exitText, QStringLiteral("90"));
}

// Bit n of the byte belongs to output n, and a set bit means disconnected. 0x05 has bits 0 and 2
// set, so the first and third outputs are off.
void TestPageCodecs::outputsDecode_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QList<bool>>("connected");
    QTest::newRow("0x00 all connected") << 0x00 << QList<bool>(8, true);
    QTest::newRow("0xFF none connected") << 0xFF << QList<bool>(8, false);
    QTest::newRow("0x05 Звук and Пожар off")
        << 0x05 << QList<bool>{false, true, false, true, true, true, true, true};
    QTest::newRow("0x80 Оповещение off")
        << 0x80 << QList<bool>{true, true, true, true, true, true, true, false};
}

void TestPageCodecs::outputsDecode()
{
    QFETCH(int, byte);
    QFETCH(QList<bool>, connected);
    SharedData data;
    data.SettingsImage = scrambledImage(11);
    data.SettingsImage[OutputsAddress] = quint8(byte);
    const ImageBytes before = data.SettingsImage;
    DecodeOutputs(data.SettingsImage, data.copies.outputs);
    for (int output = 0; output < OutputCount; ++output) {
        const OutputCells &cells = data.copies.outputs.outputs[output];
        QCOMPARE(cells.code, connected[output] ? OutputConnected : OutputDisconnected);
        QCOMPARE(cells.text,
                 connected[output] ? QStringLiteral(u"Подключен") : QStringLiteral(u"Отключен"));
    }
    // Encoding the cells just decoded must give back the same image, the outputs byte and
    // everything around it included.
    EncodeOutputs(data.SettingsImage, data.copies.outputs);
    QCOMPARE(data.SettingsImage, before);
}

void TestPageCodecs::outputsEncode_data()
{
    QTest::addColumn<int>("previous"); // byte 320 before: all eight bits come from the page
    QTest::addColumn<QList<int>>("disconnect");
    QTest::addColumn<int>("byte");
    QTest::newRow("all connected over 0xFF") << 0xFF << QList<int>{} << 0x00;
    QTest::newRow("only Оповещение off") << 0x00 << QList<int>{7} << 0x80;
    // Nothing is decoded first, so the page still has its start-up state with every output
    // connected. Outputs 1 and 5 give 0x02 + 0x20 = 0x22, and bits 0 and 7 of the old 0x81 are
    // cleared.
    QTest::newRow("Свет and Реле off over 0x81") << 0x81 << QList<int>{1, 5} << 0x22;
}

void TestPageCodecs::outputsEncode()
{
    QFETCH(int, previous);
    QFETCH(QList<int>, disconnect);
    QFETCH(int, byte);
    SharedData data;
    data.SettingsImage = scrambledImage(13);
    data.SettingsImage[OutputsAddress] = quint8(previous);
    ImageBytes expected = data.SettingsImage;
    expected[OutputsAddress] = quint8(byte);
    for (int output : disconnect)
        QVERIFY(data.copies.outputs.chooseConnection(output, OutputDisconnected));
    // A list closed without a choice reports no change, and the comparison below confirms that
    // output 0 keeps its bit.
    QVERIFY(!data.copies.outputs.chooseConnection(0, NoChoice));
    EncodeOutputs(data.SettingsImage, data.copies.outputs);
    QCOMPARE(data.SettingsImage, expected); // 321..327 and the rest untouched
}

void TestPageCodecs::decodeEncodeIsFixedPointButBit1_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 42u, 1000u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestPageCodecs::decodeEncodeIsFixedPointButBit1()
{
    QFETCH(quint32, seed);
    SharedData data;
    data.SettingsImage = scrambledImage(seed);
    // Taken from the image before EncodeAll() overwrites it. It applies the changes that a decode
    // followed by an encode is allowed to make, so any other differing byte fails the test.
    const ImageBytes expected =
        test::withSwitchPairsAscending(withModeBit1Cleared(data.SettingsImage));
    DecodeAll(data);
    // Keeps the loops as decoded while bit 1 could still be set. The second decode reads the image
    // with that bit cleared, so equal cells show that the bit has no effect on the page.
    const LoopsWorkingCopy shown = data.copies.loops;
    EncodeAll(data);
    QCOMPARE(data.SettingsImage, expected);
    DecodeAll(data);
    QCOMPARE(data.copies.loops.loops, shown.loops); // bit 1 never showed
}

// Starts a QCoreApplication rather than a GUI application, so these tests need no display. Code
// under test here must therefore not create widgets.
QTEST_GUILESS_MAIN(TestPageCodecs)
#include "tst_pagecodecs.moc"
