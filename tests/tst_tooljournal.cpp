// kliro-tool journal as a technician runs it: a journal file filled through the core, the real
// tool, its lines, its exit statuses and its messages.
#include "fingerprint.h"
#include "journal.h"
#include "journalSchema.h"
#include "shownChanges.h"
#include "testImages.h"
#include "toolProcess.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;

namespace {

// The next character tells the two apart: 0 here, 9 in Read. So "5e1f" fits both entries and must
// be refused, while "5e1f0" finds exactly one.
const QString Written = u"5e1f0c2a-7b3d-4e8f-9a61-0c2d3e4f5a6b"_qs;
const QString Read = u"5e1f9d00-1111-4222-8333-444455556666"_qs; // shares "5e1f" with Written
const QString Begun = u"c0ffee00-aaaa-4bbb-8ccc-ddddeeeeffff"_qs;

ImageBytes beforeImage()
{
    return test::imageWithoutWarnings();
}

// The same settings with one loop mode byte set and a password of digits counting up from '1', so
// that a listing of the differences has an ordinary value to show and a secret one to mask.
ImageBytes afterImage()
{
    ImageBytes image = beforeImage();
    image[LoopModesAddress + 3] = 0x01;
    for (int i = 0; i < PasswordSize; ++i)
        image[PasswordsAddress + i] = quint8('1' + i);
    // Comes after the edits because the sum covers every byte from 0 to LastSettingsAddress; taken
    // earlier it would no longer match the image.
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// The moment on a computer three hours ahead of UTC.
QDateTime moscow(const char *text)
{
    // The parsed text carries no offset, so Qt reads it in the computer's own zone. Only its date
    // and clock time are kept and then labelled +03:00, with no conversion: "2026-02-02T14:05:09"
    // becomes 14:05:09 +03:00, which is 11:05:09 UTC, wherever the test runs.
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return QDateTime(time.date(), time.time(), Qt::OffsetFromUTC, 3 * 3600);
}

// Fills what is known when a transfer begins, with both start times taken from the same moment.
// Page, images, result and end times keep their defaults until the caller sets them.
JournalEntry entryOf(const QString &id, const QDateTime &local, const QString &site,
                     TransferOperation operation)
{
    JournalEntry entry;
    entry.id = id;
    entry.startedLocal = local;
    entry.startedUtc = local.toUTC();
    entry.technician = u"Иванов И. И."_qs;
    entry.computer = u"ноутбук-1"_qs;
    entry.port = u"/dev/ttyUSB0"_qs;
    entry.site = site;
    entry.operation = operation;
    return entry;
}

} // namespace

// Qt Test calls initTestCase once, before the other slots, so all tests read the same three
// entries through the journal file at path. The expected lists and the ambiguous prefix rely on
// exactly those entries: a test that added one to this file would upset the others. Each check
// starts the tool anew and judges it only by exit status, standard output and standard error.
class TestToolJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsNewestFirst_data();
    void listsNewestFirst();
    void showsOneEntry_data();
    void showsOneEntry();
    void failures_data();
    void failures();
    void usageErrors_data();
    void usageErrors();

private:
    // Holds the journal and the files made by failures(); the folder is deleted with the test
    // object.
    QTemporaryDir dir;
    QString path;
};

// Records three entries in three states: a page write cut short, a finished read, and a write that
// never ended. They are stored in the order Written, Read, Begun but start on 2, 1 and 3 February,
// so neither the order of insertion nor its reverse can pass for newest first.
void TestToolJournal::initTestCase()
{
    QVERIFY(dir.isValid());
    // Days begin on UTC's clock for the tool too: --since and --until are the computer's dates.
    qputenv("TZ", "UTC");
    path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));

    JournalEntry written = entryOf(Written, moscow("2026-02-02T14:05:09"), u"Пост охраны"_qs,
                                   TransferOperation::WritePage);
    written.page = PageId::Loops;
    written.before = beforeImage();
    written.beforeFingerprint = ImageFingerprint(beforeImage());
    // The line break is deliberate: show has to print it as a backslash and an n, keeping the
    // field on one line.
    written.description = u"Пост охраны\nвторой этаж"_qs;
    written.backupPath = dir.filePath(QStringLiteral("kliro-2026-02-02_14-05-08-000_ttyUSB0.kls"));
    QVERIFY(journal.recordStart(written, &error));
    // Twenty seconds on from 14:05:09 gives the end time 14:05:29 that showsOneEntry expects.
    written.endedLocal = written.startedLocal.addSecs(20);
    written.endedUtc = written.endedLocal.toUTC();
    written.result = TransferResult::Interrupted;
    written.resultText = u"Прибор не отвечает"_qs;
    written.blocksWritten = 2;
    written.blocksPlanned = 8;
    written.after = afterImage();
    written.afterFingerprint = ImageFingerprint(afterImage());
    // The journal stores the differences as ready texts. They come from the same two images that
    // showsOneEntry compares again, so the printed lines can be checked against a fresh
    // comparison.
    for (const ShownDifference &difference :
         ShownDifferences(*DecodedSettings(beforeImage()), *DecodedSettings(afterImage())))
        written.differences.append({CatalogEntry(difference.page).caption, difference.itemTitle,
                                    difference.caption, difference.first, difference.second});
    QVERIFY(journal.recordEnd(written, &error));
    QVERIFY(journal.setReason(Written, u"Замена извещателя"_qs, &error));

    JournalEntry read =
        entryOf(Read, moscow("2026-02-01T09:00:00"), u"Склад №2"_qs, TransferOperation::Read);
    read.port = QString();
    QVERIFY(journal.recordStart(read, &error));
    read.endedUtc = read.startedUtc.addSecs(5);
    read.result = TransferResult::Done;
    read.after = beforeImage();
    QVERIFY(journal.recordEnd(read, &error));

    // No recordEnd follows, which leaves this entry open; the list must then show it as "Не
    // завершено".
    QVERIFY(journal.recordStart(entryOf(Begun, moscow("2026-02-03T08:30:00"), u"Пост охраны"_qs,
                                        TransferOperation::WriteAll),
                                &error));
}

void TestToolJournal::listsNewestFirst_data()
{
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("all") << QStringList() << QStringList{Begun, Written, Read};
    QTest::newRow("site in any case")
        << QStringList{"--site", u"пост"_qs} << QStringList{Begun, Written};
    // 2026-02-02 14:05 in Moscow is 11:05 UTC, the tool's clock here.
    QTest::newRow("since a date") << QStringList{"--since", "2026-02-02"}
                                  << QStringList{Begun, Written};
    // The day may also be written as dd.mm.yyyy. Written, at 11:05 UTC on that day, is still
    // inside the limit; Begun, at 05:30 UTC on the 3rd, is past it.
    QTest::newRow("until a date, its whole day")
        << QStringList{"--until", "02.02.2026"} << QStringList{Written, Read};
    // Written began at 11:05:09 UTC, 51 seconds before this limit, so only Begun is left.
    QTest::newRow("since a time") << QStringList{"--since", "2026-02-02 11:06"}
                                  << QStringList{Begun};
    // The limit is the moment 11:05:00 and not the whole minute: Written, nine seconds later, is
    // already left out.
    QTest::newRow("until a time") << QStringList{"--until", "2026-02-02T11:05"}
                                  << QStringList{Read};
    // Both filters must hold. The only entry for this site began on 1 February, so nothing is
    // listed, yet the run still has to end with status 0 and no message.
    QTest::newRow("site and days")
        << QStringList{"--site", u"Склад"_qs, "--since", "2026-02-02"} << QStringList();
}

void TestToolJournal::listsNewestFirst()
{
    QFETCH(QStringList, filter);
    QFETCH(QStringList, ids);
    const ToolRun run =
        runTool(QStringList{QStringLiteral("journal"), QStringLiteral("--journal"), path} + filter);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QStringList found;
    for (const QString &line : lines)
        found << line.section(u'\t', 0, 0);
    QCOMPARE(found, ids);
    // Past the comparison above, lines and ids run in step, so an index found in ids also picks
    // the line. Rows that filter Written out have nothing more to check.
    if (!ids.contains(Written))
        return;
    // id, time on the computer's clock, site, operation, page, result, technician, port.
    QCOMPARE(
        lines[ids.indexOf(Written)],
        QStringList({Written, u"2026-02-02 14:05:09 +03:00"_qs, u"Пост охраны"_qs,
                     u"Запись страницы"_qs, u"Шлейфы"_qs, u"Прервано: записано 2 из 8 блоков"_qs,
                     u"Иванов И. И."_qs, u"/dev/ttyUSB0"_qs})
            .join(u'\t'));
    // Begun was given no page, hence the dashes in that column.
    if (ids.contains(Begun))
        QVERIFY(
            lines[ids.indexOf(Begun)].contains(u"\tЗапись всех настроек\t---\tНе завершено\t"_qs));
}

void TestToolJournal::showsOneEntry_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("whole id") << Written;
    QTest::newRow("upper case") << Written.toUpper();
    QTest::newRow("prefix") << u"5e1f0"_qs;
}

void TestToolJournal::showsOneEntry()
{
    QFETCH(QString, id);
    const ToolRun run = runTool(
        {QStringLiteral("journal"), QStringLiteral("show"), id, QStringLiteral("--journal"), path});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // Each expected text must equal a whole output line, but the order of these lines is not
    // checked.
    for (const QString &expected :
         {u"Запись:\t"_qs + Written, u"Начало:\t2026-02-02 14:05:09 +03:00"_qs,
          u"Окончание:\t2026-02-02 14:05:29 +03:00"_qs, u"Объект:\tПост охраны"_qs,
          u"Операция:\tЗапись страницы"_qs, u"Страница:\tШлейфы"_qs,
          u"Результат:\tПрервано: записано 2 из 8 блоков"_qs, u"Сообщение:\tПрибор не отвечает"_qs,
          u"Техник:\tИванов И. И."_qs, u"Компьютер:\tноутбук-1"_qs, u"Порт:\t/dev/ttyUSB0"_qs,
          u"Отпечаток до:\t"_qs + ImageFingerprint(beforeImage()),
          u"Отпечаток после:\t"_qs + ImageFingerprint(afterImage()),
          u"Резервная копия:\t"_qs +
              dir.filePath(QStringLiteral("kliro-2026-02-02_14-05-08-000_ttyUSB0.kls")),
          u"Описание:\tПост охраны\\nвторой этаж"_qs, u"Причина:\tЗамена извещателя"_qs})
        QVERIFY2(lines.contains(expected), qPrintable(expected));

    // The differences last, one line each as kliro-tool diff prints them, the password masked.
    const auto differences =
        ShownDifferences(*DecodedSettings(beforeImage()), *DecodedSettings(afterImage()));
    const qsizetype count = lines.indexOf(u"Различия:\t%1"_qs.arg(differences.size()));
    // Without the heading, indexOf gives -1 and mid(count + 1) below would take the output from
    // its first line.
    QVERIFY(count >= 0);
    QStringList expected;
    for (const ShownDifference &difference : differences)
        expected << DifferenceLine(difference);
    // Taking everything to the end of the output also proves that nothing is printed after the
    // differences.
    QCOMPARE(lines.mid(count + 1), expected);
    // value(0) gives an empty string when no line matches, so a missing password line fails the
    // check instead of reading past the list.
    QVERIFY(expected.filter(u"Пользователи\t"_qs).value(0).endsWith(u"\t********"_qs));
    QVERIFY(!run.out.contains(u"12345678"_qs));
}

void TestToolJournal::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Well formed, but no entry begins with it, unlike "zz" below, which is refused as not being
    // an id at all.
    QTest::newRow("unknown id") << QStringList{"show", "abcdef"} << u"нет записи abcdef"_qs;
    QTest::newRow("ambiguous prefix") << QStringList{"show", "5e1f"} << u"не однозначен"_qs;
    QTest::newRow("not an id") << QStringList{"show", "zz"} << u"не номер записи"_qs;
}

// Exit status 1 with a message on standard error, nothing on standard output.
void TestToolJournal::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const ToolRun run =
        runTool(QStringList{QStringLiteral("journal"), QStringLiteral("--journal"), path} + args);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());

    // A file that is not a journal, one that is not there (and is not made), one of a newer
    // program.
    const QString settings = dir.filePath(QStringLiteral("panel.kls"));
    QVERIFY(test::writeSettingsFile(settings, beforeImage()));
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    const QString newer = dir.filePath(QStringLiteral("newer.sqlite"));
    // This function runs once for each data row in the same folder. The file is made on the first
    // pass only; later passes would otherwise reopen a journal already marked as newer.
    if (!QFile::exists(newer)) {
        {
            Journal journal;
            QString error;
            QVERIFY(journal.open(newer, &error));
        }
        {
            // The inner block makes sure the connection object and its query are gone before
            // removeDatabase, which Qt requires; otherwise the connection would count as still in
            // use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), u"raw"_qs);
            db.setDatabaseName(newer);
            QVERIFY(db.open());
            // One version above the latest this build knows is enough to make the journal look
            // like a newer program's.
            QVERIFY(QSqlQuery(db).exec(
                u"INSERT INTO journal_schema (version, applied_utc) VALUES (%1, 'x')"_qs.arg(
                    journal::LatestSchemaVersion() + 1)));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"raw"_qs);
    }
    struct Bad
    {
        QString file;
        QString says;
    };
    for (const Bad &bad : {Bad{settings, u"не является журналом"_qs}, Bad{missing, u"не найден"_qs},
                           Bad{newer, u"более новая версия программы"_qs}}) {
        const ToolRun refused =
            runTool({QStringLiteral("journal"), QStringLiteral("--journal"), bad.file});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(bad.says), qPrintable(refused.err));
    }
    // SQLite ordinarily creates a missing database file on opening, so a mistyped path could leave
    // an empty journal behind; the refusal must come before that.
    QVERIFY(!QFile::exists(missing));
}

void TestToolJournal::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"journal", "--all"};
    QTest::newRow("option without value") << QStringList{"journal", "--site"};
    QTest::newRow("option twice") << QStringList{"journal", "--site", "a", "--site", "b"};
    QTest::newRow("not a date") << QStringList{"journal", "--since", "вчера"};
    // Right in form, but February has no 30th day, so the calendar must be checked as well as the
    // pattern.
    QTest::newRow("not a day") << QStringList{"journal", "--until", "2026-02-30"};
    QTest::newRow("show without id") << QStringList{"journal", "show"};
    QTest::newRow("show with two ids") << QStringList{"journal", "show", "a", "b"};
    QTest::newRow("show with a filter") << QStringList{"journal", "show", "a", "--site", "b"};
    QTest::newRow("another word") << QStringList{"journal", "list"};
}

// Wrong arguments give status 2, apart from the 1 that failures() expects when the arguments are
// sound but the journal or entry is not.
void TestToolJournal::usageErrors()
{
    QFETCH(QStringList, args);
    // The journal option goes last, so in the row with a bare "--site" that option is followed by
    // "--journal" and not by the end of the line; it must be refused all the same.
    const ToolRun run = runTool(args + QStringList{QStringLiteral("--journal"), path});
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains(u"kliro-tool"_qs));
    QCOMPARE(run.out, QString());

    const ToolRun help = runTool({QStringLiteral("--help")});
    QVERIFY(help.out.contains(u"kliro-tool journal [--journal ФАЙЛ] show НОМЕР"_qs));
    QVERIFY(help.out.contains(u"Журнал передач с прибором: "_qs));
}

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestToolJournal)
#include "tst_tooljournal.moc"
