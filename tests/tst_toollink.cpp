// kliro-tool read and write as a technician runs them, against the emulated panel on a
// pseudo-terminal: files, exit statuses and the program's messages.
#include "toolProcess.h"
#include "untFunc.h"
#include "untPanelSim.h"
#include "untSettingsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using kliro::sim::PanelFaults;
using kliro::sim::PanelMemory;
using kliro::sim::PanelSim;

namespace {

} // namespace

class TestToolLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readSavesWhatThePanelHolds();
    void readReportsAChecksumMismatch();
    void writeSendsTheFile();
    void failures_data();
    void failures();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PanelSim> panel;
    QString port;
};

void TestToolLink::init()
{
    dir = std::make_unique<QTemporaryDir>();
    panel = std::make_unique<PanelSim>();
    QVERIFY(panel->openPseudoTerminal(dir->filePath(QStringLiteral("panel"))));
    port = panel->portPath();
}

void TestToolLink::readSavesWhatThePanelHolds()
{
    const QString out = dir->filePath(QStringLiteral("read.kls"));
    const ToolRun run = runTool({QStringLiteral("read"), QStringLiteral("--port"), port, out});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(out), qPrintable(run.err));

    const auto saved =
        ReadSettingsFile(out, [](ErrorKind, const QString &text) { QFAIL(qPrintable(text)); });
    QVERIFY(saved);
    for (int address = 0; address <= ChecksumAddress; ++address)
        QCOMPARE(saved->image[address], panel->memory()[address]);
    QCOMPARE(saved->description, QStringLiteral(u"Считано с прибора"));
    QCOMPARE(panel->requestCount(), 42);
}

void TestToolLink::readReportsAChecksumMismatch()
{
    PanelMemory memory = panel->memory();
    ++memory[ChecksumAddress];
    panel->setMemory(memory);
    const QString out = dir->filePath(QStringLiteral("read.kls"));
    const ToolRun run = runTool({QStringLiteral("read"), QStringLiteral("--port"), port, out});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"Несоответствие чек-суммы")), qPrintable(run.err));
    QVERIFY(QFile::exists(out)); // the program keeps what it read, and so does the tool
}

void TestToolLink::writeSendsTheFile()
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 5 + 1);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    const QString in = dir->filePath(QStringLiteral("in.kls"));
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SettingsFileText(image, FormatNow(), QStringLiteral(u"Объект 7")));
    file.close();
    const PanelMemory before = panel->memory();
    // What goes out is the file as the pages show it: loaded, then encoded back.
    SharedData expected;
    QVERIFY(LoadSettingsFile(expected, in));
    EncodeAll(expected);
    expected.SettingsImage[ChecksumAddress] =
        ImageChecksum(expected.SettingsImage, 0, LastSettingsAddress);

    const ToolRun run = runTool({QStringLiteral("write"), QStringLiteral("--port"), port, in});
    QCOMPARE(run.status, 0);
    QCOMPARE(panel->requestCount(), 29);
    const PanelMemory after = panel->memory();
    for (int address = 0; address <= ChecksumAddress; ++address) {
        const bool sent = (address >= 32 && address <= 183) || address >= 256;
        QCOMPARE(after[address], sent ? expected.SettingsImage[address] : before[address]);
    }
}

void TestToolLink::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("silentPanel");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("/nonexistent/kliro-port");
    QTest::newRow("read, no reply") << QStringList{QStringLiteral("read"), QStringLiteral("@out")}
                                    << true << QStringLiteral(u"Устройство не ответило на запрос!");
    QTest::newRow("read, no such port")
        << QStringList{QStringLiteral("read"), QStringLiteral("--port"), missing,
                       QStringLiteral("@out")}
        << false << QStringLiteral(u"Ошибка подключения к порту!");
    QTest::newRow("write, no reply")
        << QStringList{QStringLiteral("write"), QStringLiteral("@sample")} << true
        << QStringLiteral(u"Устройство не ответило на запрос!");
    QTest::newRow("write, damaged file")
        << QStringList{QStringLiteral("write"), QStringLiteral("@bad")} << false
        << QStringLiteral(u"Файл испорчен!");
}

// Each failure says why, exits 1, leaves no file behind and sends nothing it should not.
void TestToolLink::failures()
{
    QFETCH(QStringList, args);
    QFETCH(bool, silentPanel);
    QFETCH(QString, message);
    if (silentPanel) {
        PanelFaults faults;
        faults.noReply = true;
        panel->setFaults(faults);
    }
    const QString out = dir->filePath(QStringLiteral("out.kls"));
    const QString bad = dir->filePath(QStringLiteral("bad.kls"));
    QFile::copy(QStringLiteral(":/samples/sample.kls"), bad);
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::ReadWrite));
    QByteArray text = badFile.readAll();
    text[70] = text[70] == '0' ? '1' : '0'; // a digit of the second region
    badFile.resize(0);
    badFile.write(text);
    badFile.close();
    const QString sample = dir->filePath(QStringLiteral("sample.kls"));
    QFile::copy(QStringLiteral(":/samples/sample.kls"), sample);

    QStringList resolved;
    for (const QString &arg : args) {
        if (arg == u"@out")
            resolved << out;
        else if (arg == u"@bad")
            resolved << bad;
        else if (arg == u"@sample")
            resolved << sample;
        else
            resolved << arg;
    }
    if (!resolved.contains(QStringLiteral("--port")))
        resolved =
            resolved.mid(0, 1) + QStringList{QStringLiteral("--port"), port} + resolved.mid(1);

    const ToolRun run = runTool(resolved);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(out));
    if (!silentPanel)
        QCOMPARE(panel->requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestToolLink)
#include "tst_toollink.moc"
