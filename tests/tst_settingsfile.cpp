/*
 * Checks how a settings image is written to a .kls file and read back: the exact layout of the
 * text, the round trip, the messages for damaged files and the behaviour when a load or save
 * fails. Most cases start from one valid file built in memory, in which a helper changes single
 * characters or lines before the parser gets it. Such a file has fourteen lines of hex data, each
 * ending in its own sum, then a line with the checksum of the image, the time, and the description
 * in windows-1251. Tests that go through SharedData use real files in one temporary directory,
 * which all of them share, so they keep to different names.
 */
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <csignal>
#include <sys/resource.h>

using namespace kliro;

namespace {

// An image in which every byte 0..333 differs from its neighbours, with its checksum.
ImageBytes varied()
{
    ImageBytes image{};
    // The step of 37 is kept modulo 256: bytes 0, 1 and 2 are 11, 48 and 85, and byte 7 wraps from
    // 270 to 14. A byte read from a neighbouring place therefore shows up in a comparison.
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 37 + 11);
    // Computed after the loop, as it covers the bytes just filled. Byte 335 and any after it stay
    // 0, which is also what a parsed file gives for them.
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// Has Cyrillic letters and №, which test the encoding, and an empty line in the middle that must
// survive.
const QString russianDescription =
    QStringLiteral(u"Объект: склад №3\nПроверено 01.12.2026\n\nИнженер Петров");

QByteArray validFile(const QString &description = russianDescription)
{
    return SettingsFileText(varied(), QStringLiteral("10:20:30,  01.12.2026"), description);
}

// Splits at LF only, so each line keeps its CR at the end, and a file that ends with CR LF gives
// one more, empty, element. joinLines() then restores exactly the same bytes.
QList<QByteArray> linesOf(const QByteArray &file)
{
    return file.split('\n');
}

QByteArray joinLines(const QList<QByteArray> &lines)
{
    return lines.join('\n');
}

// Replaces one character of line `line` (1-based) at `pos` with `c`.
QByteArray withChar(const QByteArray &file, int line, int pos, char c)
{
    QList<QByteArray> lines = linesOf(file);
    lines[line - 1][pos] = c;
    return joinLines(lines);
}

struct Recorder
{
    QStringList errors;
    QList<ErrorKind> kinds;
    // The returned function holds a pointer to this object, so the Recorder must outlive the sink.
    // Texts and kinds are added together and match by index.
    ErrorSink sink()
    {
        return [this](ErrorKind kind, const QString &text) {
            errors << text;
            kinds << kind;
        };
    }
};

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void saveNameRule_data();
    void saveNameRule();
    void fileLayout();
    void regionFourteenExample();
    void saveLoadRoundTrip();
    void saveRunsChecksumAndKeepsProvenance();
    void descriptionLines_data();
    void descriptionLines();
    void rejections_data();
    void rejections();
    void acceptedVariants_data();
    void acceptedVariants();
    void rejectedLoadChangesNothing();
    void failedSaveKeepsOldFile();

private:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // QVERIFY leaves only this helper when the file can't be opened; the calling test goes on,
    // though it is already marked as failed. The file is closed on return, before anyone loads it.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

void TestSettingsFile::init()
{
    QVERIFY(dir.isValid());
}

// A name that ends in exactly ".kls" is kept; to any other the extension is added and nothing is
// taken away. The comparison minds the case, so "settings.KLS" becomes "settings.KLS.kls".
void TestSettingsFile::saveNameRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("used");
    QTest::newRow("no extension") << "settings"
                                  << "settings.kls";
    QTest::newRow("exact extension") << "settings.kls"
                                     << "settings.kls";
    QTest::newRow("upper-case extension") << "settings.KLS"
                                          << "settings.KLS.kls";
    QTest::newRow("other extension") << "settings.txt"
                                     << "settings.txt.kls";
    QTest::newRow("just the extension") << ".kls"
                                        << ".kls";
}

void TestSettingsFile::saveNameRule()
{
    QFETCH(QString, typed);
    QFETCH(QString, used);
    QCOMPARE(SettingsFileName(typed), used);

    SharedData data;
    const auto saved = SaveSettingsFile(data, path(typed));
    // The save returns the name it really used, which may differ from the typed one.
    QCOMPARE(saved, std::optional<QString>(path(used)));
    QVERIFY(QFileInfo::exists(path(used)));
}

void TestSettingsFile::fileLayout()
{
    const QList<QByteArray> lines = linesOf(validFile());
    // Two digits for each byte and two for the line's sum: 66 is 32 bytes, 18 is 8, 130 is 64 and
    // 14 is 6. The first fourteen lines hold 334 bytes together, addresses 0 to 333. The 2 is the
    // checksum byte, which has no sum of its own, and 21 is the length of the time.
    const QList<int> lengths = {66, 66, 66, 18, 66, 26, 10, 66, 18, 130, 66, 66, 18, 14, 2, 21};
    for (int i = 0; i < lengths.size(); ++i) {
        QVERIFY2(lines[i].endsWith('\r'), qPrintable(QString::number(i + 1)));
        QCOMPARE(lines[i].size() - 1, lengths[i]);
        QCOMPARE(lines[i], lines[i].toUpper()); // hex is written in upper case
    }
    QCOMPARE(lines.last(), QByteArray()); // the file ends with CR LF
    QCOMPARE(lines[16],
             QTextCodec::codecForName("windows-1251")->fromUnicode(u"Объект: склад №3") + '\r');
}

void TestSettingsFile::regionFourteenExample()
{
    SharedData data; // start-up image: 328..333 = 10, 40, 183, 10, 180, 0
    const QByteArray file = SettingsFileText(data.SettingsImage, FormatNow(), QString());
    // The last two digits are the low byte of the sum: 10 + 40 + 183 + 10 + 180 + 0 = 423, and 423
    // - 256 = 167, which is A7.
    QCOMPARE(linesOf(file)[13], QByteArray("0A28B70AB400A7\r"));
}

void TestSettingsFile::saveLoadRoundTrip()
{
    SharedData source;
    source.SettingsImage = varied();
    source.SettingsImage[335] = 0x77; // not stored in files
    source.provenance.description = russianDescription;
    // A fixed time with one-digit parts, so that the leading zeros of "09:08:07" are checked as
    // well.
    const QDateTime when(QDate(2026, 12, 1), QTime(9, 8, 7));
    QVERIFY(SaveSettingsFile(source, path("round"), when));

    SharedData target;
    QStringList errors;
    target.errorSink = [&errors](ErrorKind, const QString &text) { errors << text; };
    QVERIFY(LoadSettingsFile(target, path("round.kls")));
    QCOMPARE(errors, QStringList());
    // Compared with the source as it is after the save, not with varied(): saving encodes the
    // pages into the image first and may change bytes.
    for (int address = 0; address <= ChecksumAddress; ++address)
        QCOMPARE(target.SettingsImage[address], source.SettingsImage[address]);
    QCOMPARE(target.SettingsImage[335], quint8(0));
    QCOMPARE(target.provenance.fileName, QFileInfo(path("round.kls")).absoluteFilePath());
    QCOMPARE(target.provenance.changed, QStringLiteral("09:08:07,  01.12.2026"));
    QCOMPARE(target.provenance.description, russianDescription);
    QVERIFY(target.dataPresent);
}

void TestSettingsFile::saveRunsChecksumAndKeepsProvenance()
{
    SharedData data;
    // Written straight into the image. It must outlast the encoding of the pages, so the save may
    // replace only the bytes that the pages own.
    data.SettingsImage[5] = 200;
    data.provenance.fileName = QStringLiteral("/old/place.kls");
    data.provenance.changed = QStringLiteral("01:02:03,  04.05.2006");
    QVERIFY(SaveSettingsFile(data, path("sum")));
    // The start-up pages are encoded first (the Loops page: every mode byte 0x81), then byte
    // 334 becomes the sum of what was encoded.
    QCOMPARE(data.SettingsImage[LoopModesAddress + 31], quint8(0x81));
    QCOMPARE(data.SettingsImage[5], quint8(200));
    QCOMPARE(data.SettingsImage[334], ImageChecksum(data.SettingsImage, 0, LastSettingsAddress));
    // Saving a copy elsewhere doesn't change where the data in memory is said to come from.
    QCOMPARE(data.provenance.fileName, QStringLiteral("/old/place.kls"));
    QCOMPARE(data.provenance.changed, QStringLiteral("01:02:03,  04.05.2006"));
}

// The number of lines is the number of line breaks plus one, so an empty description still takes
// one line, and "а\nб\n" takes three, the last of them empty.
void TestSettingsFile::descriptionLines_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("fileLines"); // lines from 17 on
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("one line") << QStringLiteral(u"Считано с прибора") << 1;
    QTest::newRow("several lines with an empty one") << russianDescription << 4;
    QTest::newRow("ends with a line break") << QStringLiteral(u"а\nб\n") << 3;
}

void TestSettingsFile::descriptionLines()
{
    QFETCH(QString, description);
    QFETCH(int, fileLines);
    const QByteArray file = validFile(description);
    // Sixteen lines come before the description, and every line ends with CR LF, the last
    // included.
    QCOMPARE(file.count("\r\n"), 16 + fileLines);
    Recorder recorder;
    const auto contents = ParseSettingsFile(file, recorder.sink());
    QVERIFY(contents);
    // The line end that closes the file must not be taken for part of the description, while a
    // line break the description itself ends with must come back.
    QCOMPARE(contents->description, description);
}

void TestSettingsFile::rejections_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("errors");
    // Builds the full message, with the line counted from 1.
    const auto corrupt = [](int line, const QString &what) {
        return QStringLiteral(u"Файл испорчен! Строка %1: %2").arg(line).arg(what);
    };
    const QString badSum = QStringLiteral(u"контрольная сумма строки не совпадает с её данными");
    const QString badChecksum = QStringLiteral(u"контрольная сумма не совпадает с данными файла");
    // The message quotes both characters of the byte, even if only one of them is wrong.
    const auto notHex = [&](int line, const QString &chars) {
        return corrupt(line, QStringLiteral(u"«%1» — не шестнадцатеричное число").arg(chars));
    };
    const QByteArray good = validFile();

    // Line 5 holds region 5; one digit changed breaks its sum only.
    const char line5 = linesOf(good)[4][3];
    QTest::newRow("one digit in line 5")
        << withChar(good, 5, 3, line5 == '0' ? '1' : '0') << QStringList{corrupt(5, badSum)};
    // A wrong sum doesn't stop the reading, so each bad region gets its message, in file order.
    QByteArray twoBad = withChar(good, 5, 3, line5 == '0' ? '1' : '0');
    const char line9 = linesOf(good)[8][0];
    twoBad = withChar(twoBad, 9, 0, line9 == '0' ? '1' : '0');
    QTest::newRow("two bad regions, two messages")
        << twoBad << QStringList{corrupt(5, badSum), corrupt(9, badSum)};
    const char line15 = linesOf(good)[14][1];
    // All regions are intact here, so the checksum is what fails, with a text of its own.
    QTest::newRow("one digit on line 15") << withChar(good, 15, 1, line15 == '0' ? '1' : '0')
                                          << QStringList{corrupt(15, badChecksum)};
    // A changed region sum on its own line is a bad region too.
    const char sum1 = linesOf(good)[0][65];
    QTest::newRow("region sum digit")
        << withChar(good, 1, 65, sum1 == '0' ? '1' : '0') << QStringList{corrupt(1, badSum)};
    // Positions 10 and 11 are the sixth byte of the line. The pair is quoted as typed, with its
    // case kept.
    QTest::newRow("non-hex in a byte")
        << withChar(withChar(good, 3, 10, 'Z'), 3, 11, 'q') << QStringList{notHex(3, u"Zq"_qs)};
    QTest::newRow("non-hex in line 15")
        << withChar(good, 15, 0, 'G')
        << QStringList{notHex(15, QStringLiteral("G%1").arg(QChar(linesOf(good)[14][1])))};
    // The two bytes are А and Б in windows-1251, and the message must show them as letters.
    QTest::newRow("Russian letters")
        << withChar(withChar(good, 2, 0, '\xC0'), 2, 1, '\xC1') << QStringList{notHex(2, u"АБ"_qs)};

    const auto cut = [&](int line) {
        return corrupt(line, QStringLiteral(u"не хватает данных, файл оборван"));
    };
    QTest::newRow("empty file") << QByteArray() << QStringList{cut(1)};
    QTest::newRow("cut inside line 7")
        << joinLines(linesOf(good).mid(0, 6)) + '\n' + linesOf(good)[6].left(4)
        << QStringList{cut(7)};
    QList<QByteArray> shortLine = linesOf(good);
    shortLine[9].chop(5); // line 10 loses its sum digits and CR
    QTest::newRow("short line 10") << joinLines(shortLine) << QStringList{cut(10)};
    QTest::newRow("only 14 lines") << joinLines(linesOf(good).mid(0, 14)) + '\n'
                                   << QStringList{cut(15)};
    QTest::newRow("line 15 with one digit")
        << joinLines(linesOf(good).mid(0, 14)) + "\nA" << QStringList{cut(15)};
    // The line is shorter than the 66 digits due, yet the message is about its first two
    // characters: bad characters are noticed before the missing length.
    QTest::newRow("a file of another kind")
        << QByteArray("<html><body>hello</body></html>\r\n") << QStringList{notHex(1, u"<h"_qs)};
}

void TestSettingsFile::rejections()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, errors);
    Recorder recorder;
    QVERIFY(!ParseSettingsFile(file, recorder.sink()));
    // Compares the whole list, so an additional message fails as well as a missing one.
    QCOMPARE(recorder.errors, errors);
    // Every message of a rejected file says it is corrupt: the tool's and the program's
    // callers tell that from a file they could not open.
    QCOMPARE(recorder.kinds, QList<ErrorKind>(errors.size(), ErrorKind::FileCorrupt));
}

void TestSettingsFile::acceptedVariants_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("description");
    const QByteArray good = validFile();
    QTest::newRow("as saved") << good << "10:20:30,  01.12.2026" << russianDescription;

    QList<QByteArray> lower = linesOf(good);
    // Only the fifteen hex lines are changed; the time and the description must stay as they were
    // to be compared.
    for (int i = 0; i < 15; ++i)
        lower[i] = lower[i].toLower();
    QTest::newRow("lower-case hex")
        << joinLines(lower) << "10:20:30,  01.12.2026" << russianDescription;

    QList<QByteArray> extra = linesOf(good);
    extra[14].insert(2, " 1234 и прочее");
    extra[3].insert(18, "XYZ");
    QTest::newRow("extra characters after the data of a line")
        << joinLines(extra) << "10:20:30,  01.12.2026" << russianDescription;

    QByteArray lf = good;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF line ends") << lf << "10:20:30,  01.12.2026" << russianDescription;

    // The hex lines are enough for a valid file; the time and the description are then empty.
    QTest::newRow("no time or description")
        << joinLines(linesOf(good).mid(0, 15)) << QString() << QString();
    QTest::newRow("no final line end")
        << good.chopped(2) << "10:20:30,  01.12.2026" << russianDescription;
}

void TestSettingsFile::acceptedVariants()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, changed);
    QFETCH(QString, description);
    Recorder recorder;
    const auto contents = ParseSettingsFile(file, recorder.sink());
    QCOMPARE(recorder.errors, QStringList());
    QVERIFY(contents);
    // Compares every byte of the image, including those after the checksum, which a file doesn't
    // hold.
    QCOMPARE(contents->image, varied());
    QCOMPARE(contents->changed, changed);
    QCOMPARE(contents->description, description);
}

void TestSettingsFile::rejectedLoadChangesNothing()
{
    const QByteArray good = validFile();
    const char c = linesOf(good)[4][3];
    write(QStringLiteral("bad-sum.kls"), withChar(good, 5, 3, c == '0' ? '1' : '0'));
    write(QStringLiteral("bad-hex.kls"), withChar(good, 12, 40, 'x'));
    write(QStringLiteral("cut.kls"), good.left(500));

    // Three damaged files, one that doesn't exist and a directory. Each must give exactly one
    // message and leave the data alone.
    for (const QString name : {"bad-sum.kls", "bad-hex.kls", "cut.kls", "missing.kls", "."}) {
        SharedData data;
        data.SettingsImage[7] = 42;
        // Byte 335 is not stored in files, but a failed load must not clear it either.
        data.SettingsImage[335] = 1;
        data.provenance.description = QStringLiteral(u"прежнее");
        const ImageBytes before = data.SettingsImage;
        QStringList errors;
        data.errorSink = [&errors](ErrorKind, const QString &text) { errors << text; };
        QVERIFY2(!LoadSettingsFile(data, path(name)), qPrintable(name));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(data.SettingsImage, before);
        QVERIFY(!data.dataPresent);
        QCOMPARE(data.provenance.description, QStringLiteral(u"прежнее"));
        QCOMPARE(data.provenance.fileName, ProvenancePage::unknownText());
    }
}

void TestSettingsFile::failedSaveKeepsOldFile()
{
    SharedData data;
    // Makes the file long enough to hit the limit set below. The first sixteen lines take only 751
    // bytes, so with a short description the save would fit into 1000 and succeed; 4000 letters of
    // one byte each go well beyond it.
    data.provenance.description = QString(4000, u'ж');
    QVERIFY(SaveSettingsFile(data, path("keep.kls")));
    QFile old(path("keep.kls"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();

    // A disk that fills up half-way: writes beyond 1000 bytes fail, whoever runs the test.
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises this signal, which by default ends the process. Ignored, it lets
    // the write return an error instead, as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // afterwards.
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QStringList errors;
    data.errorSink = [&errors](ErrorKind, const QString &text) { errors << text; };
    data.SettingsImage[0] = 99;
    const bool savedOk = SaveSettingsFile(data, path("keep.kls")).has_value();
    // Restored before the first check, because a failing check leaves the function and the limit
    // would then hold for the rest of the run.
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!savedOk);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(
                 QStringLiteral(u"Не удалось сохранить файл «%1»").arg(path("keep.kls"))),
             qPrintable(errors.first()));
    // Opens the file by its name again, so it reads what is at that path after the failed save.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), before);
    // No half-written temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("keep*")}, QDir::Files),
             QStringList{QStringLiteral("keep.kls")});
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
