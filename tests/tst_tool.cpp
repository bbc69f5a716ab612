// kliro-tool as a technician runs it: real files, real process, exit statuses and messages.
#include "communicatorCases.h"
#include "settingsChecks.h"
#include "shownChanges.h"
#include "switchPairs.h"
#include "testImages.h"
#include "toolProcess.h"
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

// ImageBytes is a data column of resaveChangesOnlyTheCodecsBits, and Qt Test keeps column values
// by meta-type.
Q_DECLARE_METATYPE(kliro::ImageBytes)

namespace {

// Byte values fall by one per address and wrap at 256: address 0 holds 0xFF, 32 holds 0xDF, 255
// holds 0x00 and 256 holds 0xFF again. Neighbouring settings bytes therefore differ, so a shift by
// one address shows up in a comparison.
ImageBytes sampleImage()
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(255 - address);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// A settings file holding `image` (byte 334 made its checksum).
// What "Загрузить" then "Сохранить" must make of an image the pages can show: the loop mode
// bytes lose bit 1, which the panel keeps 0; bit 7 of byte 99 and bytes 101..103, which no
// relay owns, become 0; the switch outputs' "И" pairs are stored in ascending order; nothing
// else changes but the checksum.
ImageBytes resaved(ImageBytes image)
{
    image = test::withSwitchPairsAscending(image);
    for (int loop = 0; loop < LoopCount; ++loop)
        image[LoopModesAddress + loop] &= quint8(~0x02);
    image[99] &= quint8(~0x80);
    image[101] = image[102] = image[103] = 0;
    // Has to follow the edits above, since it covers the bytes they change.
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// Two upper-case digits per byte, with leading zeros and no separators, in the form dump --hex
// prints; callers add the newline. The checksum byte is included, so 335 bytes give 670
// characters.
QString hexOf(const ImageBytes &image)
{
    QString text;
    for (int address = 0; address <= ChecksumAddress; ++address)
        text += QStringLiteral("%1").arg(image[address], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace

// Qt Test runs initTestCase once before the tests; a slot ending in _data supplies the rows for
// the test of the same name. The tests share one temporary directory, so a new test should pick
// file names that no other test uses.
class TestTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkAcceptsAndRejects_data();
    void checkAcceptsAndRejects();
    void checkPrintsWarnings();
    void dumpHexIsTheImage();
    void dumpListsBytesTimeAndDescription();
    void resaveKeepsDescriptionAndAllButBit1();
    void resaveChangesOnlyTheCodecsBits_data();
    void resaveChangesOnlyTheCodecsBits();
    void showListsLoopsAndOutputs_data();
    void showListsLoopsAndOutputs();
    void showAndResaveCommunicator_data();
    void showAndResaveCommunicator();
    void showMasksPasswordsUnlessAsked_data();
    void showMasksPasswordsUnlessAsked();
    void usageErrors_data();
    void usageErrors();

private:
    QTemporaryDir dir;
    QString good;
    // Same text as good with two characters altered, for the commands that have to refuse their
    // input.
    QString bad;
};

// Builds the good file's text in memory and derives the bad one from it. The time and the two-line
// description given here are looked for again in the dump and resave tests.
void TestTool::initTestCase()
{
    QVERIFY(dir.isValid());
    good = dir.filePath(QStringLiteral("good.kls"));
    bad = dir.filePath(QStringLiteral("bad.kls"));
    QByteArray text = SettingsFileText(sampleImage(), QStringLiteral("12:00:00,  02.02.2026"),
                                       QStringLiteral(u"Пост охраны\nвторой этаж"));
    QFile file(good);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closed so that the buffered text is written out before another process reads it; broken gets
    // the same from its destructor at the end of the function.
    file.close();
    // Picks a digit that differs from the present one, '0' becoming '1' and anything else '0', so
    // the character changes whatever the sample holds. The two hits lie on separate lines, which
    // gives check two regions to report.
    text[3] = text[3] == '0' ? '1' : '0';     // line 1
    text[200] = text[200] == '0' ? '1' : '0'; // line 4
    QFile broken(bad);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(text);
}

void TestTool::checkAcceptsAndRejects_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("accepted") << "good.kls" << 0 << QStringList();
    QTest::newRow("two bad regions") << "bad.kls" << 1
                                     << QStringList{QStringLiteral(u"Файл испорчен! Строка "),
                                                    QStringLiteral(u"Файл испорчен! Строка ")};
}

void TestTool::checkAcceptsAndRejects()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(QStringList, messages);
    const ToolRun run = runTool({QStringLiteral("check"), dir.filePath(file)});
    QCOMPARE(run.status, status);
    // One line per message, each beginning as given.
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    // Must come before the loop: QCOMPARE leaves the function on a mismatch, which keeps
    // messages[i] within its list.
    QCOMPARE(lines.size(), messages.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(QStringLiteral(u"kliro-tool: ") + messages[i]),
                 qPrintable(lines[i]));
    if (status != 0) // an accepted file may have warnings to print
        QCOMPARE(run.out, QString());

    // A file that cannot be opened gives the same status 1 as a damaged one; status 2 stands for
    // wrong arguments, see usageErrors.
    const ToolRun missing =
        runTool({QStringLiteral("check"), dir.filePath(QStringLiteral("none.kls"))});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.startsWith(QStringLiteral(u"kliro-tool: Не удалось открыть файл")));
}

// After the file's messages, the warnings the program would give before a write, one line
// each: page, item, text. They change the exit status only with --strict.
void TestTool::checkPrintsWarnings()
{
    // Starts from an image that gives no warnings, so the two bytes set below account for the two
    // lines expected later. The clean file has to be written before those edits.
    ImageBytes image = imageWithoutWarnings();
    const QString clean = dir.filePath(QStringLiteral("clean.kls"));
    QVERIFY(writeSettingsFile(clean, image));
    image[LoopModesAddress + 2] = 0x10;     // ШС03 off, bound to Реле 2
    image[CommunicatorFlagsAddress] = 0x80; // a modem, no phone number
    const QString warned = dir.filePath(QStringLiteral("warned.kls"));
    QVERIFY(writeSettingsFile(warned, image));

    const QString check = QStringLiteral("check");
    const QString strict = QStringLiteral("--strict");
    for (const QStringList &args : {QStringList{check, clean}, QStringList{check, strict, clean}}) {
        const ToolRun run = runTool(args);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QString());
    }

    // The expected lines come from the program's own functions, called in this process on the same
    // image. The literal beginnings checked below keep the comparison from resting on those
    // functions alone.
    const auto settings = DecodedSettings(image);
    QStringList lines;
    for (const SettingsWarning &warning : SettingsWarnings(*settings, FactoryDefaultPassword()))
        lines << WarningLine(warning);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral(u"Шлейфы\tШС03:\tШлейф в режиме \"Выключен\"")));
    QVERIFY(lines[1].startsWith(QStringLiteral(u"БСПК\tМодем:\tМодем \"Подключен\"")));
    const ToolRun run = runTool({check, warned});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, lines.join(u'\n') + u'\n');
    QCOMPARE(run.err, QString());
    const ToolRun strictRun = runTool({check, strict, warned});
    QCOMPARE(strictRun.status, 1);
    QCOMPARE(strictRun.out, run.out);

    // A rejected file has nothing to check: its messages, status 1, with --strict or not.
    const ToolRun rejected = runTool({check, strict, bad});
    QCOMPARE(rejected.status, 1);
    QCOMPARE(rejected.out, QString());
    QVERIFY(rejected.err.startsWith(QStringLiteral(u"kliro-tool: Файл испорчен!")));
}

void TestTool::dumpHexIsTheImage()
{
    const ToolRun run = runTool({QStringLiteral("dump"), QStringLiteral("--hex"), good});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, hexOf(sampleImage()) + u'\n');
    QCOMPARE(run.out.size(), 671);

    const ToolRun rejected = runTool({QStringLiteral("dump"), QStringLiteral("--hex"), bad});
    QCOMPARE(rejected.status, 1);
    QCOMPARE(rejected.out, QString());
}

void TestTool::dumpListsBytesTimeAndDescription()
{
    const ToolRun run = runTool({QStringLiteral("dump"), good});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains(QStringLiteral("12:00:00,  02.02.2026")));
    QVERIFY(run.out.contains(QStringLiteral(u"Пост охраны\nвторой этаж")));
    QVERIFY(run.out.contains(
        QStringLiteral("0000   FF FE FD FC FB FA F9 F8 F7 F6 F5 F4 F3 F2 F1 F0\n")));
    // The last row ends with the checksum byte at 334 (0x14E).
    QVERIFY(run.out.contains(QStringLiteral("0140   BF BE BD BC BB BA B9 B8 B7 B6 B5 B4 B3 B2 %1\n")
                                 .arg(sampleImage()[334], 2, 16, QLatin1Char('0'))
                                 .toUpper()));
}

void TestTool::resaveKeepsDescriptionAndAllButBit1()
{
    // Given without a suffix: the tool has to add .kls, and the file is then loaded under the
    // completed name.
    const QString out = dir.filePath(QStringLiteral("copy"));
    const ToolRun run = runTool({QStringLiteral("resave"), good, out});
    QCOMPARE(run.status, 0);
    SharedData data;
    QVERIFY(LoadSettingsFile(data, out + QStringLiteral(".kls")));
    // Bytes 32..63 of the sample are 0xDF..0xC0: half of them carry bit 1.
    QCOMPARE(hexOf(data.SettingsImage), hexOf(resaved(sampleImage())));
    QCOMPARE(data.provenance.description, QStringLiteral(u"Пост охраны\nвторой этаж"));
    QVERIFY(data.provenance.changed != QStringLiteral("12:00:00,  02.02.2026")); // a new stamp

    // A rejected input must leave no output file behind, so the completed name is looked for as
    // well as the status.
    const ToolRun rejected =
        runTool({QStringLiteral("resave"), bad, dir.filePath(QStringLiteral("never"))});
    QCOMPARE(rejected.status, 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("never.kls"))));
}

void TestTool::resaveChangesOnlyTheCodecsBits_data()
{
    QTest::addColumn<ImageBytes>("image");
    ImageBytes ones{};
    ones.fill(0xFF);
    QTest::newRow("all zero") << ImageBytes{};
    QTest::newRow("all ones") << ones;

    // Every kind of loop byte against delay bytes whose unused bits are set.
    ImageBytes kinds{};
    // The list is cycled over the 32 loops, so each value serves four of them, with differing norm
    // and delay bytes. 0x3F and 0xC3 carry bit 1 and must come back as 0x3D and 0xC1; the other
    // six must come back unchanged.
    const std::array<quint8, 8> modes = {0x00, 0x80, 0x81, 0x41, 0x01, 0x3F, 0xC1, 0xC3};
    for (int loop = 0; loop < LoopCount; ++loop) {
        kinds[LoopNormsAddress + loop] = quint8(7 * loop);
        kinds[LoopModesAddress + loop] = modes[loop % modes.size()];
        // Sets the top two bits while the low six vary: loop 13 gives 65 % 64 = 1, hence 0xC1.
        // These bytes are not touched by resaved, so the top bits must survive the round trip.
        kinds[LoopDelaysAddress + loop] = quint8(0xC0 | (loop * 5 % 64));
    }
    kinds[OutputsAddress] = 0x5A;
    for (int address = OutputsAddress + 1; address < 334; ++address)
        kinds[address] = quint8(address);
    QTest::newRow("every kind of loop") << kinds;

    ImageBytes scrambled{};
    // A linear congruential generator with a fixed start, so the row holds the same bytes in each
    // run and a failure can be repeated. The unsigned arithmetic wraps at 32 bits. Bits 16..23 are
    // taken because the lowest bits of such a generator repeat after short periods; the first step
    // gives 3554416254, hence the byte 0xDC.
    quint32 state = 12345;
    for (int address = 0; address <= LastSettingsAddress; ++address) {
        state = state * 1103515245u + 12345u;
        scrambled[address] = quint8(state >> 16);
    }
    QTest::newRow("scrambled") << scrambled;
}

// Writes the row's image, lets the tool resave it and reads the result back with dump --hex. Here
// the output name already ends in .kls and dump opens it under that same name, so resave must not
// add a second suffix. The rows reuse both names, so an existing output has to be replaced.
void TestTool::resaveChangesOnlyTheCodecsBits()
{
    QFETCH(ImageBytes, image);
    const QString in = dir.filePath(QStringLiteral("in.kls"));
    const QString out = dir.filePath(QStringLiteral("out.kls"));
    QVERIFY(writeSettingsFile(in, image));
    QCOMPARE(runTool({QStringLiteral("resave"), in, out}).status, 0);
    const ToolRun dump = runTool({QStringLiteral("dump"), QStringLiteral("--hex"), out});
    QCOMPARE(dump.status, 0);
    QCOMPARE(dump.out, hexOf(resaved(image)) + u'\n');
}

void TestTool::showListsLoopsAndOutputs_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("norm");
    QTest::newRow("C") << "C"
                       << "10.0097";
    QTest::newRow("Russian") << "ru_RU.UTF-8"
                             << "10,0097";
}

void TestTool::showListsLoopsAndOutputs()
{
    QFETCH(QString, locale);
    QFETCH(QString, norm);
    ImageBytes image{};
    image[LoopModesAddress + 1] = 0x81;  // ШС02 Пожарный 1
    image[LoopModesAddress + 2] = 0xC1;  // ШС03 type (1, 1)
    image[LoopModesAddress + 3] = 0x01;  // ШС04 guarded ...
    image[LoopDelaysAddress + 3] = 0xD5; // ... 60 / 150
    // The expected 10.0097 for 82 and 31.1279 for 255 both come to about 0.12207 per unit.
    image[LoopNormsAddress + 3] = 82;
    image[LoopModesAddress + 31] = 0x41; // ШС32 Пожарный 2
    image[LoopNormsAddress + 31] = 255;
    image[OutputsAddress] = 0x05;
    const QString path = dir.filePath(QStringLiteral("show.kls"));
    QVERIFY(writeSettingsFile(path, image));

    const ToolRun run = runTool({QStringLiteral("show"), path}, locale);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    // The lines of these three pages, in the order their codecs run: loops, relays, outputs;
    // the other pages have their own tests.
    const QStringList lines =
        run.out.split(u'\n', Qt::SkipEmptyParts)
            .filter(QRegularExpression(QStringLiteral(u"^(Шлейфы|Реле|Выходы)\t")));
    // Guards the fixed indexes below: loop lines take 0..31, relay lines begin at 32, and the
    // output lines follow the relays.
    QCOMPARE(lines.size(), LoopCount + RelayCount + OutputCount);
    QCOMPARE(lines[0], u"Шлейфы\tШС01:\tВыключен\t---\t---\t0"_qs);
    QCOMPARE(lines[1], u"Шлейфы\tШС02:\tПожарный 1\t---\t---\t0"_qs);
    QCOMPARE(lines[2], u"Шлейфы\tШС03:\tНеизвестный\t---\t---\t0"_qs);
    QCOMPARE(lines[3], u"Шлейфы\tШС04:\tОхранный\t60\t150\t"_qs + norm);
    // norm.mid(2, 1) is the row's decimal sign, the third character of 10.0097 or 10,0097, so this
    // value follows the locale too.
    QCOMPARE(lines[31],
             u"Шлейфы\tШС32:\tПожарный 2\t---\t---\t31"_qs + norm.mid(2, 1) + u"1279"_qs);
    QCOMPARE(lines[32], u"Реле\tПожар:\tНормальный\t01м.\t---\t--- --- ---"_qs);
    QCOMPARE(lines[40], u"Реле\tРеле 3:\tНормальный\t01м.\t\"И\"\tнет "_qs);
    const int outputs = LoopCount + RelayCount;
    QCOMPARE(lines[outputs + 0], u"Выходы\tЗвук (З):\tОтключен"_qs);
    QCOMPARE(lines[outputs + 1], u"Выходы\tСвет (С):\tПодключен"_qs);
    QCOMPARE(lines[outputs + 2], u"Выходы\tПожар (П):\tОтключен"_qs);
    QCOMPARE(lines[outputs + 4], u"Выходы\tАвария (А)\tПодключен"_qs);
    QCOMPARE(lines[outputs + 7], u"Выходы\tОповещение (О):\tПодключен"_qs);

    const ToolRun rejected = runTool({QStringLiteral("show"), bad});
    QCOMPARE(rejected.status, 1);
    QCOMPARE(rejected.out, QString());
    QVERIFY(rejected.err.contains(QStringLiteral(u"Файл испорчен!")));
}

// The "БСПК" lines of a file, and what "Загрузить" then "Сохранить" make of its bytes 148..183:
// the same bytes, whatever they hold.
void TestTool::showAndResaveCommunicator_data()
{
    test::addCommunicatorCases();
}

void TestTool::showAndResaveCommunicator()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    ImageBytes image = sampleImage();
    // Overlays the row on the sample. std::copy checks no bounds, so a row's bytes must fit in the
    // image from CommunicatorFlagsAddress on.
    std::copy(bytes.begin(), bytes.end(), image.begin() + CommunicatorFlagsAddress);
    const QString in = dir.filePath(QStringLiteral("bspk.kls"));
    const QString out = dir.filePath(QStringLiteral("bspk-resaved.kls"));
    QVERIFY(writeSettingsFile(in, image));

    const ToolRun run = runTool({QStringLiteral("show"), in});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    QStringList expected;
    for (const QString &line : shown)
        expected << u"БСПК\t"_qs + line;
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression(u"^БСПК\t"_qs)),
             expected);

    QCOMPARE(runTool({QStringLiteral("resave"), in, out}).status, 0);
    const ToolRun dump = runTool({QStringLiteral("dump"), QStringLiteral("--hex"), out});
    QCOMPARE(dump.status, 0);
    QCOMPARE(dump.out, hexOf(resaved(image)) + u'\n');
}

void TestTool::showMasksPasswordsUnlessAsked_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("users");
    // The mask has eight stars whatever the password's length, so even the blank password of user
    // 3 looks like the others. The levels follow the bytes the test writes: 3, 0, 2, 1 and 4 are
    // shown as 2A, 4, 2B, 3 and ?.
    const QStringList masked = {
        u"Пользователи\tПользователь 1:\t********\t2A"_qs,
        u"Пользователи\tПользователь 2:\t********\t4"_qs,
        u"Пользователи\tПользователь 3:\t********\t2B"_qs,
        u"Пользователи\tПользователь 4:\t********\t3"_qs,
        u"Пользователи\tПользователь 5:\t********\t?"_qs,
    };
    QTest::newRow("masked") << QStringList() << masked;
    QStringList shown = masked;
    // Shown passwords lose their spaces, and a NUL byte becomes ?: the fourth, which holds 2, NUL,
    // space, 9 and four spaces, gives 2?9, and eight spaces give an empty text.
    shown[0].replace(u"********"_qs, u"1470"_qs);
    shown[1].replace(u"********"_qs, u"12345678"_qs);
    shown[2].replace(u"********"_qs, QString());
    shown[3].replace(u"********"_qs, u"2?9"_qs);
    shown[4].replace(u"********"_qs, u"1"_qs);
    QTest::newRow("--passwords") << QStringList{"--passwords"} << shown;
}

void TestTool::showMasksPasswordsUnlessAsked()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, users);
    ImageBytes image{};
    // The fourth entry needs its explicit length: made from the bare literal, the array would end
    // at the NUL and hold one byte instead of eight, leaving the rest of that user's field zero.
    const std::array<QByteArray, UserCount> passwords = {
        "1470    ", "12345678", "        ", QByteArray("2\0 9    ", 8),
        "   1    ", "        ", "        ", "        "};
    for (int user = 0; user < UserCount; ++user)
        std::copy(passwords[user].begin(), passwords[user].end(),
                  image.begin() + PasswordsAddress + PasswordSize * user);
    // One byte per user. Neither 4 nor 0xFF has a level name, so users 5 and 8 test the ? from
    // just above the known range and from its far end.
    const std::array<quint8, UserCount> levels = {3, 0, 2, 1, 4, 0, 0, 0xFF};
    std::copy(levels.begin(), levels.end(), image.begin() + AccessLevelsAddress);
    const QString path = dir.filePath(QStringLiteral("users.kls"));
    QVERIFY(writeSettingsFile(path, image));

    const ToolRun run = runTool(QStringList{QStringLiteral("show")} + options + QStringList{path});
    QCOMPARE(run.status, 0);
    const QStringList lines =
        run.out.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression(u"^Пользователи\t"_qs));
    QCOMPARE(lines.size(), UserCount);
    QCOMPARE(lines.mid(0, users.size()), users);
    QVERIFY(lines[7].endsWith(u"\t?"_qs));
}

// The file names here are not created by the test. A missing file would give status 1, so the
// expected 2 tells a refusal of the arguments from a failed open.
void TestTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("check without file") << QStringList{"check"};
    QTest::newRow("check with two files") << QStringList{"check", "a", "b"};
    QTest::newRow("check with --strict only") << QStringList{"check", "--strict"};
    QTest::newRow("check with --strict after the file") << QStringList{"check", "a", "--strict"};
    QTest::newRow("check with an unknown option") << QStringList{"check", "--lax", "a"};
    QTest::newRow("dump with unknown option") << QStringList{"dump", "--bin", "a"};
    QTest::newRow("resave with one file") << QStringList{"resave", "a"};
    QTest::newRow("show without file") << QStringList{"show"};
    QTest::newRow("show with an option") << QStringList{"show", "--all"};
    QTest::newRow("show with --passwords only") << QStringList{"show", "--passwords"};
    QTest::newRow("show with --passwords after the file")
        << QStringList{"show", "a", "--passwords"};
}

void TestTool::usageErrors()
{
    QFETCH(QStringList, args);
    const ToolRun run = runTool(args);
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.isEmpty());
    const ToolRun help = runTool({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(QStringLiteral("kliro-tool check [--strict]")));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
