// kliro-tool as a technician runs it: real files, real process, exit statuses and messages.
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run runTool(const QStringList &args)
{
    QProcess process;
    process.start(qEnvironmentVariable("KLIRO_TOOL"), args);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

ImageBytes sampleImage()
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(255 - address);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

QString hexOf(const ImageBytes &image)
{
    QString text;
    for (int address = 0; address <= ChecksumAddress; ++address)
        text += QStringLiteral("%1").arg(image[address], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace

class TestTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkAcceptsAndRejects_data();
    void checkAcceptsAndRejects();
    void dumpHexIsTheImage();
    void dumpListsBytesTimeAndDescription();
    void resaveKeepsEveryByteAndDescription();
    void usageErrors_data();
    void usageErrors();

private:
    QTemporaryDir dir;
    QString good;
    QString bad;
};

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
    file.close();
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
    QTest::newRow("two bad regions")
        << "bad.kls" << 1
        << QStringList{QStringLiteral(u"Файл испорчен!"), QStringLiteral(u"Файл испорчен!")};
}

void TestTool::checkAcceptsAndRejects()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(QStringList, messages);
    const Run run = runTool({QStringLiteral("check"), dir.filePath(file)});
    QCOMPARE(run.status, status);
    QCOMPARE(run.err.split(u'\n', Qt::SkipEmptyParts), messages);
    QCOMPARE(run.out, QString());

    const Run missing =
        runTool({QStringLiteral("check"), dir.filePath(QStringLiteral("none.kls"))});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.startsWith(QStringLiteral(u"Не удалось открыть файл")));
}

void TestTool::dumpHexIsTheImage()
{
    const Run run = runTool({QStringLiteral("dump"), QStringLiteral("--hex"), good});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, hexOf(sampleImage()) + u'\n');
    QCOMPARE(run.out.size(), 671);

    const Run rejected = runTool({QStringLiteral("dump"), QStringLiteral("--hex"), bad});
    QCOMPARE(rejected.status, 1);
    QCOMPARE(rejected.out, QString());
}

void TestTool::dumpListsBytesTimeAndDescription()
{
    const Run run = runTool({QStringLiteral("dump"), good});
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

void TestTool::resaveKeepsEveryByteAndDescription()
{
    const QString out = dir.filePath(QStringLiteral("copy"));
    const Run run = runTool({QStringLiteral("resave"), good, out});
    QCOMPARE(run.status, 0);
    SharedData data;
    QVERIFY(LoadSettingsFile(data, out + QStringLiteral(".kls")));
    QCOMPARE(hexOf(data.SettingsImage), hexOf(sampleImage()));
    QCOMPARE(data.provenance.description, QStringLiteral(u"Пост охраны\nвторой этаж"));
    QVERIFY(data.provenance.changed != QStringLiteral("12:00:00,  02.02.2026")); // a new stamp

    const Run rejected =
        runTool({QStringLiteral("resave"), bad, dir.filePath(QStringLiteral("never"))});
    QCOMPARE(rejected.status, 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("never.kls"))));
}

void TestTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("check without file") << QStringList{"check"};
    QTest::newRow("check with two files") << QStringList{"check", "a", "b"};
    QTest::newRow("dump with unknown option") << QStringList{"dump", "--bin", "a"};
    QTest::newRow("resave with one file") << QStringList{"resave", "a"};
}

void TestTool::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = runTool(args);
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.isEmpty());
    const Run help = runTool({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(QStringLiteral("kliro-tool check")));
}

QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
