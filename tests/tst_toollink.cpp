// kliro-tool read and write as a technician runs them, against the emulated panel on a
// pseudo-terminal: files, exit statuses and the program's messages.
#include "emulatedPanel.h"
#include "fingerprint.h"
#include "journal.h"
#include "journalAct.h"
#include "pageCatalog.h"
#include "toolProcess.h"
#include "untSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace kliro;
using namespace kliro::test;

class TestToolLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readSavesWhatThePanelHolds();
    void readReportsAChecksumMismatch();
    void writeSendsTheFile();
    void writeOnePage();
    void diffSaysThePanelIsPartlyWritten();
    void writeThatStopsSaysHowFarItCame();
    void failures_data();
    void failures();
    void writeIsCheckedByReadingBack_data();
    void writeIsCheckedByReadingBack();
    void fingerprintOfFileAndPanel();
    void transfersAreJournaled();
    void writeOverWarningsOnlyWhenForced_data();
    void writeOverWarningsOnlyWhenForced();
    void cutWriteContinuedByTheNextRun_data();
    void cutWriteContinuedByTheNextRun();

private:
    std::unique_ptr<EmulatedPanel> emulated;
    QString port;
};

// Qt Test calls this before each test function and each data row. The new panel replaces the old
// one, so the port path has to be fetched again along with it.
void TestToolLink::init()
{
    emulated = std::make_unique<EmulatedPanel>();
    port = emulated->panel.portPath();
}

void TestToolLink::readSavesWhatThePanelHolds()
{
    const QString out = emulated->dir.filePath(QStringLiteral("read.kls"));
    const ToolRun run = runTool({QStringLiteral("read"), QStringLiteral("--port"), port, out});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(out), qPrintable(run.err));

    // QFAIL returns from the lambda alone, not from the test. The QVERIFY after it is what stops
    // the test before an empty result is dereferenced.
    const auto saved =
        ReadSettingsFile(out, [](ErrorKind, const QString &text) { QFAIL(qPrintable(text)); });
    QVERIFY(saved);
    for (int address = 0; address <= ChecksumAddress; ++address)
        QCOMPARE(saved->image[address], emulated->panel.memory()[address]);
    QCOMPARE(saved->description, QStringLiteral(u"Считано с прибора"));
    // Bytes 0..335 in blocks of eight make 42 requests, so nothing is asked for twice.
    QCOMPARE(emulated->panel.requestCount(), 42);
}

void TestToolLink::readReportsAChecksumMismatch()
{
    PanelMemory memory = emulated->panel.memory();
    ++memory[ChecksumAddress];
    emulated->panel.setMemory(memory);
    const QString out = emulated->dir.filePath(QStringLiteral("read.kls"));
    const QString journal = emulated->dir.filePath(QStringLiteral("journal.sqlite"));
    const ToolRun run = runTool({QStringLiteral("read"), QStringLiteral("--port"), port,
                                 QStringLiteral("--journal"), journal, out});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"Несоответствие чек-суммы")), qPrintable(run.err));
    QVERIFY(QFile::exists(out)); // the program keeps what it read, and so does the tool
    // The journal does not call it a plain "Считано".
    const ToolRun listed =
        runTool({QStringLiteral("journal"), QStringLiteral("--journal"), journal});
    QCOMPARE(listed.status, 0);
    const QStringList fields = listed.out.split(u'\n').first().split(u'\t');
    QCOMPARE(fields.value(3), QStringLiteral(u"Считывание"));
    QCOMPARE(fields.value(5), QStringLiteral(u"Считано, контрольная сумма неверна"));
}

void TestToolLink::writeSendsTheFile()
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 5 + 1);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    const QString in = emulated->dir.filePath(QStringLiteral("in.kls"));
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SettingsFileText(image, FormatNow(), QStringLiteral(u"Объект 7")));
    file.close();
    const PanelMemory before = emulated->panel.memory();
    // What goes out is the file as the pages show it: loaded, then encoded back.
    SharedData expected;
    QVERIFY(LoadSettingsFile(expected, in));
    EncodeAll(expected);
    expected.SettingsImage[ChecksumAddress] =
        ImageChecksum(expected.SettingsImage, 0, LastSettingsAddress);

    const QString backups = emulated->dir.filePath(QStringLiteral("backups"));
    const ToolRun run =
        runTool({QStringLiteral("write"), QStringLiteral("--force"), QStringLiteral("--port"), port,
                 QStringLiteral("--backup-dir"), backups, in});
    QCOMPARE(run.status, 0);
    QCOMPARE(emulated->panel.requestCount(), 42 + 29 + 42); // read first, written, read back
    const PanelMemory after = emulated->panel.memory();
    quint8 sum = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address) {
        const bool sent = (address >= 32 && address <= 183) || address >= 256;
        QCOMPARE(after[address], sent ? expected.SettingsImage[address] : before[address]);
        sum += after[address];
    }
    QCOMPARE(after[ChecksumAddress], sum);
    QCOMPARE(after[335], before[335]);

    // The panel as it was, kept where the technician asked, and named in the output.
    const QStringList kept = QDir(backups).entryList({QStringLiteral("*.kls")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(run.err.contains(kept.first()), qPrintable(run.err));
    const auto backup = ReadSettingsFile(QDir(backups).filePath(kept.first()), {});
    QVERIFY(backup);
    for (int address = 0; address <= ChecksumAddress; ++address)
        QCOMPARE(backup->image[address], before[address]);
}

// A panel whose sum is wrong differs from any file, even one with all its settings: the first
// line says so and diff exits 1; the same panel adding up is the same as the file.
void TestToolLink::diffSaysThePanelIsPartlyWritten()
{
    PanelMemory memory = emulated->panel.memory();
    ImageBytes image{};
    std::copy(memory.begin(), memory.end(), image.begin());
    const QString file = emulated->dir.filePath(QStringLiteral("same.kls"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(SettingsFileText(image, FormatNow(), {}));
    out.close();

    ++memory[ChecksumAddress];
    emulated->panel.setMemory(memory);
    const QString partly =
        QStringLiteral(u"Прибор записан не полностью: контрольная сумма неверна");
    ToolRun run = runTool({QStringLiteral("diff"), QStringLiteral("--port"), port, file});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out.split(u'\n').first(), partly);
    QCOMPARE(run.out.trimmed(), partly);

    --memory[ChecksumAddress];
    emulated->panel.setMemory(memory);
    run = runTool({QStringLiteral("diff"), file, QStringLiteral("--port"), port});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QString());

    // Each read of the panel is journaled as the comparison's, newest first, the one that found
    // the sum wrong as such.
    const ToolRun listed = runTool({QStringLiteral("journal")});
    QCOMPARE(listed.status, 0);
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    const QStringList newest = lines[0].split(u'\t');
    const QStringList before = lines[1].split(u'\t');
    QCOMPARE(newest.value(3), QStringLiteral(u"Считывание для сравнения"));
    QCOMPARE(newest.value(5), QStringLiteral(u"Считано"));
    QCOMPARE(before.value(3), QStringLiteral(u"Считывание для сравнения"));
    QCOMPARE(before.value(5), QStringLiteral(u"Считано, контрольная сумма неверна"));
}

// The panel goes silent after five blocks of "Записать все": the tool says how far the write
// came and that the panel is left half-written, and exits 1.
void TestToolLink::writeThatStopsSaysHowFarItCame()
{
    const QString sample = emulated->dir.filePath(QStringLiteral("sample.kls"));
    QVERIFY(QFile::copy(QStringLiteral(":/samples/sample.kls"), sample));
    PanelMemory memory{};
    for (int address = 0; address < int(memory.size()); ++address)
        memory[address] = quint8(address * 7 + 3);
    memory[ChecksumAddress] = panelSum(memory);
    emulated->panel.setMemory(memory);
    PanelFaults silent;
    silent.faultFrom = 42 + 5;
    silent.noReply = true;
    emulated->panel.setFaults(silent);
    const ToolRun run = runTool({QStringLiteral("write"), QStringLiteral("--port"), port,
                                 QStringLiteral("--backup-dir"),
                                 emulated->dir.filePath(QStringLiteral("backups")), sample});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"Устройство не ответило на запрос!")),
             qPrintable(run.err));
    // The stop names the port, so that a log of several panels tells which one was cut.
    QVERIFY2(
        run.err.contains(QStringLiteral(u"kliro-tool: Записано 5 из 29 блоков: прибор на порту %1 "
                                        u"записан частично.")
                             .arg(port)),
        qPrintable(run.err));
    QVERIFY2(
        run.err.contains(QStringLiteral(u"Прибор записан не полностью: контрольная сумма неверна")),
        qPrintable(run.err));
}

// "--page" writes one page by its tab caption: its blocks and the checksum's, nothing else.
void TestToolLink::writeOnePage()
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 5 + 1);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    const QString in = emulated->dir.filePath(QStringLiteral("in.kls"));
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SettingsFileText(image, FormatNow(), {}));
    file.close();
    const PanelMemory before = emulated->panel.memory();
    SharedData expected;
    QVERIFY(LoadSettingsFile(expected, in));
    EncodePage(expected, PageId::Outputs);

    const QString backups = emulated->dir.filePath(QStringLiteral("backups"));
    const ToolRun run =
        runTool({QStringLiteral("write"), QStringLiteral("--page"), QStringLiteral(u"выходы"),
                 QStringLiteral("--port"), port, QStringLiteral("--backup-dir"), backups, in});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(QStringLiteral(u"«Выходы»")), qPrintable(run.err));
    QCOMPARE(emulated->panel.requestCount(), 42 + 2 + 42); // read, written, read back
    const PanelMemory after = emulated->panel.memory();
    PanelMemory wanted = before;
    for (int address = 320; address <= 327; ++address)
        wanted[address] = expected.SettingsImage[address];
    wanted[ChecksumAddress] = panelSum(wanted);
    QCOMPARE(after, wanted);
    QCOMPARE(QDir(backups).entryList({QStringLiteral("*.kls")}, QDir::Files).size(), 1);

    // A page "Записать" never writes, or no page at all: wrong arguments, nothing sent.
    for (const QString &page : {QStringLiteral(u"Пользователи"), QStringLiteral(u"Реле2")}) {
        const ToolRun refused = runTool({QStringLiteral("write"), QStringLiteral("--page"), page,
                                         QStringLiteral("--port"), port, in});
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QStringLiteral(u"Шлейфы")), qPrintable(refused.err));
    }
    QCOMPARE(emulated->panel.requestCount(), 42 + 2 + 42); // read, written, read back
}

// Arguments that begin with @ stand for paths that failures() fills in, because Qt Test builds the
// rows before init() creates the panel and directory for each of them.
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
        emulated->panel.setFaults(faults);
    }
    const QString out = emulated->dir.filePath(QStringLiteral("out.kls"));
    const QString bad = emulated->dir.filePath(QStringLiteral("bad.kls"));
    QFile::copy(QStringLiteral(":/samples/sample.kls"), bad);
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::ReadWrite));
    QByteArray text = badFile.readAll();
    text[70] = text[70] == '0' ? '1' : '0'; // a digit of the second region
    // The text is already in memory, so the file can be emptied and written again from its start.
    badFile.resize(0);
    badFile.write(text);
    badFile.close();
    const QString sample = emulated->dir.filePath(QStringLiteral("sample.kls"));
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
    // Rows without a port get the emulated one right after the command: write @sample becomes
    // write --port, the port, then the sample's path. The row with a missing port keeps its own.
    if (!resolved.contains(QStringLiteral("--port")))
        resolved =
            resolved.mid(0, 1) + QStringList{QStringLiteral("--port"), port} + resolved.mid(1);

    const ToolRun run = runTool(resolved);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(out));
    // A silent panel has to be asked before its silence is noticed, so the count is checked just
    // for the rows that must fail without sending anything.
    if (!silentPanel)
        QCOMPARE(emulated->panel.requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestToolLink)
namespace {

QString sampleFile(const QString &folder, const QString &name, const QString &description)
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 5 + 1);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(SettingsFileText(image, FormatNow(), description));
    return path;
}

} // namespace

// kliro-tool write says what the program says: "Записано и проверено" when every block read
// back as sent, the check's error and exit status 1 when the panel kept another byte.
void TestToolLink::writeIsCheckedByReadingBack_data()
{
    QTest::addColumn<int>("storeWrong");
    QTest::newRow("kept as sent") << -1;
    QTest::newRow("byte 96 kept wrong") << 96;
}

void TestToolLink::writeIsCheckedByReadingBack()
{
    QFETCH(int, storeWrong);
    PanelFaults faults;
    faults.storeWrongAddress = storeWrong;
    emulated->panel.setFaults(faults);
    const QString in =
        sampleFile(emulated->dir.path(), QStringLiteral("in.kls"), QStringLiteral(u"Объект 7"));
    const ToolRun run = runTool({QStringLiteral("write"), QStringLiteral("--force"),
                                 QStringLiteral("--port"), port, QStringLiteral("--backup-dir"),
                                 emulated->dir.filePath(QStringLiteral("backups")), in});
    if (storeWrong < 0) {
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.contains(QStringLiteral(u"Записано и проверено: ") + in),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral(u"Отпечаток настроек в приборе: ")),
                 qPrintable(run.err));
        return;
    }
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"Проверка записи: блок 96 — в приборе 0x")),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral(u"Записано и проверено")), qPrintable(run.err));
}

// The fingerprint is the same for two files that differ only in description and time, the
// same for the panel once one of them is written, and another for other settings.
void TestToolLink::fingerprintOfFileAndPanel()
{
    const QString folder = emulated->dir.path();
    const QString first = sampleFile(folder, QStringLiteral("a.kls"), QStringLiteral(u"Объект 7"));
    const QString second = sampleFile(folder, QStringLiteral("b.kls"),
                                      QStringLiteral(u"Другое описание\nв две строки"));
    const ToolRun a = runTool({QStringLiteral("fingerprint"), first});
    const ToolRun b = runTool({QStringLiteral("fingerprint"), second});
    QCOMPARE(a.status, 0);
    QCOMPARE(b.status, 0);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}\n$")).match(a.out).hasMatch(),
        qPrintable(a.out));
    QCOMPARE(a.out, b.out);

    const ToolRun panelBefore =
        runTool({QStringLiteral("fingerprint"), QStringLiteral("--port"), port});
    QCOMPARE(panelBefore.status, 0);
    QVERIFY(panelBefore.out != a.out);
    QCOMPARE(runTool({QStringLiteral("write"), QStringLiteral("--force"), QStringLiteral("--port"),
                      port, QStringLiteral("--backup-dir"),
                      QDir(folder).filePath(QStringLiteral("backups")), first})
                 .status,
             0);
    const ToolRun panelAfter =
        runTool({QStringLiteral("fingerprint"), QStringLiteral("--port"), port});
    QCOMPARE(panelAfter.out, a.out);

    QCOMPARE(runTool({QStringLiteral("fingerprint")}).status, 2);
    QCOMPARE(
        runTool({QStringLiteral("fingerprint"), QDir(folder).filePath(QStringLiteral("none.kls"))})
            .status,
        1);
}

// Every read and write of the tool is entered in the journal, whatever its end; a write whose
// entry cannot be made sends nothing; the act of an entry prints.
void TestToolLink::transfersAreJournaled()
{
    const QString folder = emulated->dir.path();
    const QString journal = QDir(folder).filePath(QStringLiteral("journal.sqlite"));
    const QString backups = QDir(folder).filePath(QStringLiteral("backups"));
    const QString in =
        sampleFile(folder, QStringLiteral("in.kls"), QStringLiteral(u"Объект 7\nщит"));
    const auto write = [&](const QString &journalPath) {
        return runTool({QStringLiteral("write"), QStringLiteral("--force"),
                        QStringLiteral("--port"), port, QStringLiteral("--backup-dir"), backups,
                        QStringLiteral("--journal"), journalPath, in});
    };

    // No journal can be made inside a file: not one block goes out.
    const QString notAFolder = QDir(folder).filePath(QStringLiteral("in.kls/journal.sqlite"));
    const ToolRun refused = write(notAFolder);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral(u"Запись в прибор не выполнена")),
             qPrintable(refused.err));
    for (const QByteArray &request : emulated->panel.requests())
        QCOMPARE(request.front(), char(0x0B)); // reads only

    QCOMPARE(runTool({QStringLiteral("read"), QStringLiteral("--port"), port,
                      QStringLiteral("--journal"), journal, QStringLiteral("--site"),
                      QStringLiteral(u"Склад"), QDir(folder).filePath(QStringLiteral("r.kls"))})
                 .status,
             0);
    QCOMPARE(write(journal).status, 0);
    PanelFaults keptWrong;
    keptWrong.storeWrongAddress = 96;
    emulated->panel.setFaults(keptWrong);
    QCOMPARE(write(journal).status, 1);

    const ToolRun listed =
        runTool({QStringLiteral("journal"), QStringLiteral("--journal"), journal});
    QCOMPARE(listed.status, 0);
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const auto fields = [&](int line) { return lines.at(line).split(u'\t'); };
    // Newest first: the write the panel kept wrong, the verified one, the read.
    QCOMPARE(fields(0).at(3), QStringLiteral(u"Запись всех настроек"));
    QCOMPARE(fields(0).at(5), QStringLiteral(u"Проверка не пройдена"));
    QCOMPARE(fields(0).at(2), QStringLiteral(u"Объект 7"));
    QCOMPARE(fields(1).at(5), QStringLiteral(u"Записано и проверено"));
    QCOMPARE(fields(2).at(3), QStringLiteral(u"Считывание"));
    QCOMPARE(fields(2).at(2), QStringLiteral(u"Склад"));

    const QString act = QDir(folder).filePath(QStringLiteral("акт.pdf"));
    const ToolRun printed = runTool(
        {QStringLiteral("act"), QStringLiteral("--journal"), journal, fields(0).at(0), act});
    QCOMPARE(printed.status, 0);
    QVERIFY(QFileInfo(act).size() > 0);
    // The act of the write the panel kept wrong says so first, sets what was written beside what
    // the panel holds in the pages' words, and is not signed as checked.
    const QString actHtml = QDir(folder).filePath(QStringLiteral("акт.html"));
    QCOMPARE(runTool({QStringLiteral("act"), QStringLiteral("--journal"), journal, fields(0).at(0),
                      actHtml})
                 .status,
             0);
    QFile htmlFile(actHtml);
    QVERIFY(htmlFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(htmlFile.readAll())
                             .remove(QRegularExpression(QStringLiteral("<[^>]*>")))
                             .simplified();
    QVERIFY2(text.contains(
                 QStringLiteral(u"Проверка записи не пройдена: прибор хранит не то, что записано")),
             qPrintable(text));
    QVERIFY(text.indexOf(QStringLiteral(u"Проверка записи не пройдена")) <
            text.indexOf(QStringLiteral(u"Объект:")));
    QVERIFY2(text.contains(QRegularExpression(
                 QStringLiteral(u"Реле / Пожар / Активность: записано \\S+, в приборе \\S+"))),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral(u"функции проверены")));
    QCOMPARE(runTool({QStringLiteral("act"), QStringLiteral("--journal"), journal,
                      QStringLiteral("ffffffff"), act})
                 .status,
             1);
}

void TestToolLink::writeOverWarningsOnlyWhenForced_data()
{
    QTest::addColumn<bool>("contradictory"); // the file, not the shipped sample
    QTest::addColumn<bool>("forced");
    QTest::addColumn<int>("status");
    QTest::newRow("warnings, not forced") << true << false << 1;
    QTest::newRow("warnings, --force") << true << true << 0;
    QTest::newRow("no warnings") << false << false << 0;
}

// The checks' warnings are printed as check prints them, and while there are any the panel
// hears nothing unless --force was given.
void TestToolLink::writeOverWarningsOnlyWhenForced()
{
    QFETCH(bool, contradictory);
    QFETCH(bool, forced);
    QFETCH(int, status);
    const QString folder = emulated->dir.path();
    QString in = QDir(folder).filePath(QStringLiteral("shipped.kls"));
    if (contradictory)
        in = sampleFile(folder, QStringLiteral("in.kls"), QStringLiteral(u"Объект 7"));
    else
        QVERIFY(QFile::copy(QStringLiteral(":/samples/sample.kls"), in));
    const ToolRun checked = runTool({QStringLiteral("check"), in});
    QCOMPARE(checked.status, 0);

    QStringList args{QStringLiteral("write"),
                     QStringLiteral("--port"),
                     port,
                     QStringLiteral("--backup-dir"),
                     QDir(folder).filePath(QStringLiteral("b")),
                     QStringLiteral("--journal"),
                     QDir(folder).filePath(QStringLiteral("journal.sqlite")),
                     in};
    if (forced)
        args.insert(1, QStringLiteral("--force"));
    const ToolRun run = runTool(args);
    QCOMPARE(run.status, status);
    const QStringList printed = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.isEmpty(), !contradictory);
    for (const QString &line : printed)
        QVERIFY2(checked.out.split(u'\n').contains(line), qPrintable(line));
    if (status == 0) {
        QCOMPARE(emulated->panel.requestCount(), 42 + 29 + 42); // read, written, read back
        // The journal keeps the warnings the write was made over, one for each printed.
        Journal journal;
        QString error;
        QVERIFY2(journal.open(QDir(folder).filePath(QStringLiteral("journal.sqlite")), &error),
                 qPrintable(error));
        const QStringList kept = journal.entries().value(0).warningsWrittenOver;
        QCOMPARE(kept.size(), printed.size());
        for (qsizetype i = 0; i < kept.size(); ++i)
            QVERIFY2(kept[i].endsWith(printed[i].section(u'\t', 2)), qPrintable(kept[i]));
    } else {
        QCOMPARE(emulated->panel.requestCount(), 0);
        QVERIFY2(run.err.contains(QStringLiteral(u"запись в прибор не выполнена")) &&
                     run.err.contains(QStringLiteral("--force")),
                 qPrintable(run.err));
    }
}

void TestToolLink::cutWriteContinuedByTheNextRun_data()
{
    QTest::addColumn<bool>("panelChanged"); // between the two runs, at its keypad
    QTest::newRow("panel as the cut left it") << false;
    QTest::newRow("panel changed since") << true;
}

// "kliro-tool write" cut at block 10 of 29, then run again: the second run continues the cut
// job when the panel holds what the cut try left, and its act runs from the panel before the
// first try; a panel changed in between starts a job of its own, and the tool says which. The
// cut try keeps the panel as its blocks left it and has an act that says it was cut.
void TestToolLink::cutWriteContinuedByTheNextRun()
{
    QFETCH(bool, panelChanged);
    const QString folder = emulated->dir.path();
    const QString journalPath = QDir(folder).filePath(QStringLiteral("journal.sqlite"));
    PanelMemory memory{};
    for (int address = 0; address < int(memory.size()); ++address)
        memory[address] = quint8(address * 7 + 3);
    memory[ChecksumAddress] = panelSum(memory);
    emulated->panel.setMemory(memory);
    ImageBytes original{};
    std::copy(memory.begin(), memory.end(), original.begin());
    PanelFaults silentOnce;
    silentOnce.faultFrom = 42 + 10;
    silentOnce.faultCount = 1;
    silentOnce.noReply = true;
    emulated->panel.setFaults(silentOnce);
    const QString in = sampleFile(folder, QStringLiteral("in.kls"), QStringLiteral(u"Объект 7"));
    const QStringList args{QStringLiteral("write"),
                           QStringLiteral("--force"),
                           QStringLiteral("--port"),
                           port,
                           QStringLiteral("--backup-dir"),
                           QDir(folder).filePath(QStringLiteral("b")),
                           QStringLiteral("--journal"),
                           journalPath,
                           in};
    QCOMPARE(runTool(args).status, 1);
    if (panelChanged) {
        PanelMemory changed = emulated->panel.memory();
        changed[300] ^= 0x01;
        emulated->panel.setMemory(changed);
    }
    const ToolRun second = runTool(args);
    QCOMPARE(second.status, 0);

    Journal journal;
    QString error;
    QVERIFY2(journal.open(journalPath, &error), qPrintable(error));
    const QList<JournalEntry> listed = journal.entries();
    QCOMPARE(listed.size(), 2);
    const auto cut = journal.entry(listed[1].id, &error);
    const auto last = journal.entry(listed[0].id, &error);
    QVERIFY2(cut && last, qPrintable(error));
    QCOMPARE(ResultText(*cut), QStringLiteral(u"Прервано: записано 10 из 29 блоков"));
    QCOMPARE(*cut->before, original);
    QVERIFY(cut->after && *cut->after != original);
    QVERIFY(!cut->differences.isEmpty());
    const auto cutAct = EntryModificationRecord(*cut, &error);
    QVERIFY2(cutAct, qPrintable(error));
    QVERIFY(cutAct->notices.value(0).startsWith(
        QStringLiteral(u"Запись прервана: записано 10 из 29 блоков")));
    QVERIFY(!cutAct->writeChecked);

    // The tool's journal show: the cut try's differences, never "Различия: 0".
    const ToolRun shown = runTool({QStringLiteral("journal"), QStringLiteral("--journal"),
                                   journalPath, QStringLiteral("show"), cut->id});
    QVERIFY2(shown.out.contains(QStringLiteral(u"Различия:\t%1").arg(cut->differences.size())),
             qPrintable(shown.out));
    QVERIFY(!shown.out.contains(QStringLiteral(u"Различия:\t0")));

    const auto act = EntryModificationRecord(*last, &error);
    QVERIFY2(act, qPrintable(error));
    QVERIFY(act->writeChecked);
    const ImageBytes &now = *last->after;
    if (panelChanged) {
        QVERIFY2(second.err.contains(QStringLiteral(u"Начата новая запись")),
                 qPrintable(second.err));
        QCOMPARE(JobOf(*last), last->id);
        QCOMPARE(act->fingerprintBefore, ImageFingerprint(*last->before));
        return;
    }
    QVERIFY2(second.err.contains(QStringLiteral(u"Продолжена прерванная запись %1").arg(cut->id)),
             qPrintable(second.err));
    QCOMPARE(JobOf(*last), cut->id);
    QCOMPARE(act->fingerprintBefore, ImageFingerprint(original));
    const ModificationRecord whole =
        MakeModificationRecord(*DecodedSettings(original), *DecodedSettings(now));
    QCOMPARE(act->changes.size(), whole.changes.size());
    QCOMPARE(act->checks, whole.checks);
    QVERIFY(ShownDifferences(*DecodedSettings(*last->before), *DecodedSettings(now)).size() <
            whole.changes.size());
}

#include "tst_toollink.moc"
