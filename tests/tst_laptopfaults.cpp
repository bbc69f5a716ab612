// What the technician's own computer does to the journal and the files the program saves: a
// disk that fills in the middle of a write, a journal once made read-only, many programs
// making the journal at the same moment, bad journals named to kliro-tool, settings files left
// readable by others, and text from a journal that would steer the terminal.
//
// The full disk is a small tmpfs of the test's own (smallDisk.h), which kliro-tool started from
// here sees too.
#include "journal.h"
#include "journalRecorder.h"
#include "journalSchema.h"
#include "panelLine.h"
#include "programData.h"
#include "smallDisk.h"
#include "testImages.h"
#include "untSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cstdio>
#include <unistd.h>

using namespace kliro;
using namespace kliro::test;

namespace {

JournalEntry entryNamed(const QString &id, const QString &site = u"Пост"_qs)
{
    JournalEntry entry;
    entry.id = id;
    entry.startedUtc = QDateTime::currentDateTimeUtc();
    entry.startedLocal = entry.startedUtc.toLocalTime();
    entry.technician = QStringLiteral(u"Иванов");
    entry.computer = QStringLiteral("host");
    entry.port = QStringLiteral("COM3");
    entry.site = site;
    entry.operation = TransferOperation::WriteAll;
    return entry;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// kliro-tool as a technician starts it, with the test's own data and settings folders.
struct ToolProcess : QProcess
{
    explicit ToolProcess(const QString &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        setProcessEnvironment(environment);
    }
    void run(const QStringList &args) { start(qEnvironmentVariable("KLIRO_TOOL"), args); }
    // Waited for to its end: its status, its standard error.
    int finish()
    {
        if (!waitForFinished(60000))
            return -1;
        err = QString::fromLocal8Bit(readAllStandardError());
        out = QString::fromLocal8Bit(readAllStandardOutput());
        return exitCode();
    }
    QString err;
    QString out;
};

int toolRun(const QString &home, const QStringList &args, QString *err, QString *out = nullptr)
{
    ToolProcess tool(home);
    tool.run(args);
    const int status = tool.finish();
    *err = tool.err;
    if (out)
        *out = tool.out;
    return status;
}

// The children this test starts of itself.

// Waits for the file `go`, then opens the journal at `path` and enters a transfer: many of these
// at once are many programs started at the same moment on a computer with no journal yet.
int openWhenSignalled(const QString &path, const QString &go)
{
    while (!QFile::exists(go))
        sched_yield();
    Journal journal;
    QString error;
    if (!journal.open(path, &error) || !journal.recordStart(entryNamed(newId()), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// As the journal's owner, who is not the superuser where the test runs as one (the superuser
// may write a read-only file): opens the journal, adds an entry and says the modes of the
// journal's companions while it is open.
int writeAsOwner(const QString &path, uid_t owner)
{
    if (getuid() == 0 && owner != 0 && (setgid(owner) != 0 || setuid(owner) != 0)) {
        std::fprintf(stderr, "cannot become %u\n", unsigned(owner));
        return 2;
    }
    Journal journal;
    QString error;
    if (!journal.open(path, &error) || !journal.recordStart(entryNamed(newId()), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%o %o %o\n", unsigned(modeOf(path)), unsigned(modeOf(path + u"-wal"_qs)),
                unsigned(modeOf(path + u"-shm"_qs)));
    return 0;
}

} // namespace

class TestLaptopFaults : public QObject
{
    Q_OBJECT

private slots:
    void endWaitsWhileTheDiskIsFull();
    void toolSaysTheEntryIsIncomplete();
    void onceReadOnlyJournalTakesWrites_data();
    void onceReadOnlyJournalTakesWrites();
    void simultaneousFirstOpens();
    void toolSaysWhyTheJournalDoesNotOpen_data();
    void toolSaysWhyTheJournalDoesNotOpen();
    void savedSettingsArePrivate_data();
    void savedSettingsArePrivate();
    void journalTextIsShownNotObeyed();

private:
    QTemporaryDir home;
};

// A write whose end meets a full disk: the panel is written and checked, the entry waits. While
// the disk is full nothing else goes in ahead of it (a read's start, a reason); once there is
// room, the next thing the journal is given writes it first, then itself.
void TestLaptopFaults::endWaitsWhileTheDiskIsFull()
{
    SmallDisk disk(2048);
    SKIP_WITHOUT(disk);
    const QString path = disk.filePath(QStringLiteral("journal.sqlite"));
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    JournalRecorder recorder(journal);
    Line line;
    line.link.setRecorder(&recorder);

    QStringList events;
    connect(&journal, &Journal::entryStarted, this,
            [&](const QString &id) { events << u"start "_qs + id; });
    connect(&journal, &Journal::entryEnded, this,
            [&](const QString &id) { events << u"end "_qs + id; });
    QSignalSpy notRecorded(&journal, &Journal::endNotRecorded);
    QSignalSpy pendingChanged(&journal, &Journal::pendingChanged);
    // The disk fills once the write's start is in, before its first block goes.
    const auto filling = connect(&journal, &Journal::entryStarted, this, [&] { disk.fill(); });

    line.writeAllWhole();
    disconnect(filling);
    QCOMPARE(events.size(), 1);
    const QString written = events.first().mid(6);
    QCOMPARE(notRecorded.size(), 1);
    QCOMPARE(journal.pendingCount(), 1);
    QVERIFY(pendingChanged.size() >= 1);
    QCOMPARE(journal.pendingTexts().size(), 1);
    const QString waiting = journal.pendingTexts().first();
    for (const QString &part :
         {written.left(8), u"Записано и проверено"_qs, u"на диске нет места"_qs})
        QVERIFY2(waiting.contains(part), qPrintable(waiting));
    QCOMPARE(journal.entry(written, &error)->result, TransferResult::Unfinished);

    // Still full: a reason is refused, naming what waits; a read goes on unrecorded and waits
    // behind the write's end.
    QVERIFY(!journal.setReason(written, u"Замена"_qs, &error));
    QVERIFY2(error.contains(u"не удалось внести раньше"_qs), qPrintable(error));
    line.readWhole();
    QCOMPARE(journal.pendingCount(), 2);
    QVERIFY(!journal.writePending(&error));
    QVERIFY2(error.contains(u"на диске нет места"_qs), qPrintable(error));
    QCOMPARE(events.size(), 1);

    // Room again: the next read is entered after both that waited, in their order.
    disk.free();
    line.readWhole();
    QCOMPARE(journal.pendingCount(), 0);
    QCOMPARE(events.size(), 6);
    QCOMPARE(events[1], u"end "_qs + written);
    for (const int start : {2, 4})
        QVERIFY2(events[start].startsWith(u"start "_qs) &&
                     events[start + 1] == u"end "_qs + events[start].mid(6),
                 qPrintable(events.join(u", ")));

    const std::optional<JournalEntry> write = journal.entry(written, &error);
    QVERIFY2(write, qPrintable(error));
    QCOMPARE(write->result, TransferResult::Verified);
    QVERIFY(write->after && write->written);
    const QList<JournalEntry> entries = journal.entries({}, &error);
    QCOMPARE(entries.size(), 3);
    for (const JournalEntry &entry : entries)
        QCOMPARE(entry.result,
                 entry.id == written ? TransferResult::Verified : TransferResult::Done);
    QVERIFY2(journal.setReason(written, u"Замена"_qs, &error), qPrintable(error));
}

// kliro-tool's write on a disk that fills under it: the panel is written and checked, and the
// tool says so, then that the journal lacks it, and fails.
void TestLaptopFaults::toolSaysTheEntryIsIncomplete()
{
    SmallDisk disk(2048);
    SKIP_WITHOUT(disk);
    EmulatedPanel emulated;
    const QString in = emulated.dir.filePath(QStringLiteral("in.kls"));
    QVERIFY(writeSettingsFile(in, imageWithoutWarnings(), u"Склад"_qs));
    const QString path = disk.filePath(QStringLiteral("journal.sqlite"));
    {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
    }
    // The write reads the panel first (42 requests); its start is in the journal before its
    // first block, whose reply waits until the disk is full.
    PanelFaults faults;
    faults.holdReplyAt = 42;
    emulated.panel.setFaults(faults);
    ToolProcess tool(home.path());
    tool.run({u"write"_qs, u"--port"_qs, emulated.panel.portPath(), u"--journal"_qs, path,
              u"--backup-dir"_qs, emulated.dir.filePath(u"backups"_qs), in});
    QTRY_VERIFY_WITH_TIMEOUT(emulated.panel.requestCount() > 42, TransferTimeoutMs);
    disk.fill();
    emulated.panel.releaseReply();
    QCOMPARE(tool.finish(), 1);

    const qsizetype result = tool.err.indexOf(u"Записано и проверено: "_qs + in);
    const qsizetype lacking =
        tool.err.indexOf(u"Журнал: запись не сохранена — окончание передачи"_qs);
    QVERIFY2(result >= 0 && lacking > result, qPrintable(tool.err));
    const QString told = tool.err.mid(lacking);
    for (const QString &part : {QDir::toNativeSeparators(path), u"на диске нет места"_qs,
                                u"«Записано и проверено»"_qs, u"kliro-tool read"_qs})
        QVERIFY2(told.contains(part), qPrintable(told));
    QCOMPARE(emulated.panel.memory()[32], imageWithoutWarnings()[32]);

    // What the tool could not write stays as it was: an entry begun and not ended.
    disk.free();
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    const QList<JournalEntry> entries = journal.entries({}, &error);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().result, TransferResult::Unfinished);
    QVERIFY2(told.contains(entries.first().id.left(8)), qPrintable(told));
}

void TestLaptopFaults::onceReadOnlyJournalTakesWrites_data()
{
    QTest::addColumn<bool>("journalReadOnly");
    QTest::addColumn<bool>("companionsLeft");
    // The journal made read-only, then opened: SQLite makes its companions at the journal's
    // mode then.
    QTest::newRow("read-only journal") << true << false;
    // What such a run left behind beside a journal that is writable again.
    QTest::newRow("read-only companions left") << false << true;
}

// A journal once read-only is written again, in that run and every later one: its companions
// follow the journal's mode (0600), never the one it had when they were made.
void TestLaptopFaults::onceReadOnlyJournalTakesWrites()
{
    QFETCH(bool, journalReadOnly);
    QFETCH(bool, companionsLeft);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
        QVERIFY2(journal.recordStart(entryNamed(newId()), &error), qPrintable(error));
    }
    QVERIFY(!QFile::exists(path + u"-shm"_qs)); // a clean close takes them away
    if (journalReadOnly)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0400) == 0);
    for (const QString &companion : {path + u"-wal"_qs, path + u"-shm"_qs})
        if (companionsLeft) {
            QFile file(companion);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        }
    // The superuser writes any file: where the test runs as one, the writes are made as
    // another user, who owns the journal (where the system has one to give it).
    uid_t owner = getuid();
    constexpr uid_t Nobody = 65534;
    if (owner == 0 && ::chown(QFile::encodeName(dir.path()).constData(), Nobody, Nobody) == 0) {
        owner = Nobody;
        for (const QString &file : {path, path + u"-wal"_qs, path + u"-shm"_qs})
            if (QFileInfo::exists(file))
                QVERIFY(::chown(QFile::encodeName(file).constData(), owner, owner) == 0);
    }

    for (int run = 1; run <= 2; ++run) {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(),
                     {u"--write-as-owner"_qs, path, QString::number(owner)});
        QVERIFY(writer.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(writer.readAllStandardError());
        QVERIFY2(writer.exitCode() == 0, qPrintable(u"run %1: "_qs.arg(run) + err));
        QCOMPARE(QString::fromLatin1(writer.readAllStandardOutput()).trimmed(), u"600 600 600"_qs);
    }
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    QCOMPARE(journal.entries({}, &error).size(), 3);
}

// Twelve programs that find no journal and make it at the same moment, again and again: each
// opens it and enters its transfer, and the journal made holds them all.
void TestLaptopFaults::simultaneousFirstOpens()
{
    constexpr int Programs = 12;
    constexpr int Rounds = 10;
    for (int round = 0; round < Rounds; ++round) {
        // Its folder is not there either: they make that at once too.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data/journal.sqlite"));
        const QString go = dir.filePath(QStringLiteral("go"));
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < Programs; ++i) {
            programs.push_back(std::make_unique<QProcess>());
            programs.back()->start(QCoreApplication::applicationFilePath(),
                                   {u"--open-when-signalled"_qs, path, go});
        }
        for (const auto &program : programs)
            QVERIFY(program->waitForStarted());
        {
            QFile signal(go);
            QVERIFY(signal.open(QIODevice::WriteOnly));
        }
        for (const auto &program : programs) {
            QVERIFY(program->waitForFinished(30000));
            QVERIFY2(program->exitCode() == 0,
                     qPrintable(u"round %1: "_qs.arg(round) +
                                QString::fromLocal8Bit(program->readAllStandardError())));
        }
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
        QCOMPARE(journal.entries({}, &error).size(), Programs);
    }
}

void TestLaptopFaults::toolSaysWhyTheJournalDoesNotOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another program's database")
        << u"tables"_qs << u"файл не является журналом программы"_qs;
    QTest::newRow("not a database") << u"text"_qs << u"файл не является журналом программы"_qs;
    QTest::newRow("a newer program's") << u"newer"_qs << u"ведёт более новая версия программы"_qs;
    QTest::newRow("damaged") << u"damaged"_qs << u"файл журнала повреждён"_qs;
    QTest::newRow("a folder in its place") << u"folder"_qs << u"файл журнала не открывается"_qs;
    QTest::newRow("its folder cannot be made") << u"blocked"_qs << u"не удалось создать папку"_qs;
}

// Each bad journal says what is wrong with it. A read goes on, says that it is not in the
// journal, and fails; a write sends nothing.
void TestLaptopFaults::toolSaysWhyTheJournalDoesNotOpen()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    EmulatedPanel emulated;
    const QDir dir(emulated.dir.path());
    QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const auto makeJournal = [&] {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
        QVERIFY2(journal.recordStart(entryNamed(newId()), &error), qPrintable(error));
    };
    const auto runSql = [&](const QString &statement) {
        const QString name = newId();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(statement));
        }
        QSqlDatabase::removeDatabase(name);
    };
    if (kind == u"tables") {
        runSql(u"CREATE TABLE parts (name TEXT)"_qs);
    } else if (kind == u"text") {
        QVERIFY(writeSettingsFile(path, imageWithoutWarnings()));
    } else if (kind == u"newer") {
        makeJournal();
        runSql(u"INSERT INTO journal_schema (version, applied_utc) VALUES (%1, 'x')"_qs.arg(
            journal::LatestSchemaVersion() + 1));
    } else if (kind == u"damaged") {
        makeJournal();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 8192);
        file.seek(4096); // the pages after the first: the journal's tables
        file.write(QByteArray(int(file.size()) - 4096, '\x5a'));
    } else if (kind == u"folder") {
        QVERIFY(dir.mkpath(path));
    } else {
        QVERIFY(writeSettingsFile(dir.filePath(u"blocker"_qs), imageWithoutWarnings()));
        path = dir.filePath(u"blocker/journal.sqlite"_qs);
    }

    const QString out = dir.filePath(QStringLiteral("read.kls"));
    QString err;
    QCOMPARE(
        toolRun(home.path(),
                {u"read"_qs, u"--port"_qs, emulated.panel.portPath(), u"--journal"_qs, path, out},
                &err),
        1);
    QVERIFY2(err.contains(reason), qPrintable(err));
    QVERIFY2(err.contains(u"Журнал: запись не сохранена — передача «Считывание»"_qs),
             qPrintable(err));
    QVERIFY(QFile::exists(out)); // what was read is kept

    const PanelMemory before = emulated.panel.memory();
    QCOMPARE(toolRun(home.path(),
                     {u"write"_qs, u"--port"_qs, emulated.panel.portPath(), u"--journal"_qs, path,
                      u"--backup-dir"_qs, dir.filePath(u"backups"_qs), u"--force"_qs, out},
                     &err),
             1);
    QVERIFY2(err.contains(reason), qPrintable(err));
    QVERIFY2(err.contains(u"Запись в прибор не выполнена"_qs), qPrintable(err));
    QCOMPARE(emulated.panel.memory(), before);
}

void TestLaptopFaults::savedSettingsArePrivate_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<int>("mode");
    for (const bool replacing : {false, true}) {
        const char *which = replacing ? ", replacing a file 0644" : ", a new file";
        QTest::addRow("read%s", which) << u"read"_qs << replacing << 0600;
        QTest::addRow("resave%s", which) << u"resave"_qs << replacing << 0600;
        QTest::addRow("report --passwords%s", which)
            << u"report --passwords"_qs << replacing << 0600;
        QTest::addRow("save as the window saves%s", which) << u"save"_qs << replacing << 0600;
    }
    // A report without the passwords is a document like any other.
    QTest::newRow("report, a new file") << u"report"_qs << false << 0644;
}

// Every settings file the program writes holds the users' passwords: its owner's alone, also
// where it replaces a file others could read, as the backups are.
void TestLaptopFaults::savedSettingsArePrivate()
{
    QFETCH(QString, command);
    QFETCH(bool, replacing);
    QFETCH(int, mode);
    EmulatedPanel emulated;
    const QDir dir(emulated.dir.path());
    const QString in = dir.filePath(QStringLiteral("in.kls"));
    QVERIFY(writeSettingsFile(in, imageWithoutWarnings(), u"Склад"_qs));
    const QString out =
        dir.filePath(command.startsWith(u"report") ? u"out.html"_qs : u"out.kls"_qs);
    if (replacing) {
        QVERIFY(writeSettingsFile(out, imageWithoutWarnings()));
        QVERIFY(::chmod(QFile::encodeName(out).constData(), 0644) == 0);
    }

    QString err;
    if (command == u"save") {
        SharedData data;
        QVERIFY(LoadSettingsFile(data, in));
        data.errorSink = [&](ErrorKind, const QString &text) { err += text; };
        QVERIFY2(SaveSettingsFile(data, out), qPrintable(err));
    } else {
        QStringList args = command.split(u' ');
        if (command == u"read")
            args << u"--port"_qs << emulated.panel.portPath() << u"--journal"_qs
                 << dir.filePath(u"journal.sqlite"_qs);
        else
            args << in;
        args << out;
        QVERIFY2(toolRun(home.path(), args, &err) == 0, qPrintable(err));
    }
    QCOMPARE(modeOf(out), mode);
    QVERIFY(QFileInfo(out).size() > 0);
}

// A site, a description and differences with escape sequences, line breaks and tabs in them,
// as a forged or a careless journal holds them: kliro-tool prints each as one field with the
// characters shown as escapes, so that no line can be forged and the terminal obeys nothing.
void TestLaptopFaults::journalTextIsShownNotObeyed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const QString id = newId();
    {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
        JournalEntry entry = entryNamed(
            id, u"\x1b]0;взломано\x07\x1b[2JОбъект\nРезультат:\tЗаписано и проверено"_qs);
        entry.description = u"Пост охраны\nвторой этаж\\n\u202eтекст"_qs;
        entry.technician = u"Иванов\r\x1b[1A"_qs;
        QVERIFY2(journal.recordStart(entry, &error), qPrintable(error));
        entry.result = TransferResult::VerifyFailed;
        entry.endedUtc = entry.startedUtc.addSecs(20);
        entry.endedLocal = entry.endedUtc.toLocalTime();
        entry.differences = {{u"Шлейфы"_qs, u"ШС01:\x1b[31m"_qs, u"Режим"_qs, u"a\tb"_qs,
                              u"c\nРезультат:\tЗаписано и проверено"_qs}};
        QVERIFY2(journal.recordEnd(entry, &error), qPrintable(error));
    }
    const QString site =
        u"\\x1b]0;взломано\\x07\\x1b[2JОбъект\\nРезультат:\\tЗаписано и проверено"_qs;
    QString err;
    QString list;
    QCOMPARE(toolRun(home.path(), {u"journal"_qs, u"--journal"_qs, path}, &err, &list), 0);
    QString shown;
    QCOMPARE(
        toolRun(home.path(), {u"journal"_qs, u"--journal"_qs, path, u"show"_qs, id}, &err, &shown),
        0);
    for (const QString &output : {list, shown}) {
        for (const QChar c : output)
            QVERIFY2(c == u'\n' || c == u'\t' ||
                         (c >= u' ' && c != QChar(0x7f) && c != QChar(0x202e)),
                     qPrintable(output));
        QVERIFY2(output.contains(site), qPrintable(output));
    }
    const QStringList listLines = list.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(listLines.size(), 1);
    QCOMPARE(listLines.first().split(u'\t').size(), 8);

    const QStringList lines = shown.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QRegularExpression(u"^Результат:"_qs)),
             QStringList{u"Результат:\tПроверка не пройдена"_qs});
    QVERIFY2(lines.contains(u"Описание:\tПост охраны\\nвторой этаж\\\\n\\u202eтекст"_qs),
             qPrintable(shown));
    QVERIFY2(lines.contains(u"Техник:\tИванов\\r\\x1b[1A"_qs), qPrintable(shown));
    QVERIFY2(lines.contains(u"Шлейфы\tШС01:\\x1b[31m\tРежим\ta\\tb\tc\\nРезультат:\\tЗаписано и "
                            u"проверено"_qs),
             qPrintable(shown));
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--open-when-signalled") == 0) {
        QCoreApplication app(argc, argv);
        return openWhenSignalled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--write-as-owner") == 0) {
        QCoreApplication app(argc, argv);
        return writeAsOwner(QString::fromLocal8Bit(argv[2]), uid_t(QByteArray(argv[3]).toUInt()));
    }
    MakeMountNamespace();
    umask(022);
    QCoreApplication app(argc, argv);
    TestLaptopFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_laptopfaults.moc"
