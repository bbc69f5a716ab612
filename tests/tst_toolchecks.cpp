// kliro-tool checks and journal --open as a technician runs them, after a real kliro-tool write
// to the emulated panel on a pseudo-terminal: the plan the write made, results given one by one
// with a later one over an earlier, the refusals that record nothing, and a repeat after a cut
// that keeps the job's draw.
#include "changeChecks.h"
#include "emulatedPanel.h"
#include "jobChecks.h"
#include "jobFixtures.h"
#include "journal.h"
#include "testImages.h"
#include "toolProcess.h"
#include "untSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

// The order matters: Changed is built from Before, and namespace-scope objects of one source file
// are initialised from top to bottom. The two images differ in two loops, so writing either over
// the other is a real change for the panel.
const ImageBytes Before = imageWithoutWarnings();
const ImageBytes Changed = withLoopChanged(withLoopChanged(Before, 3), 20);

// Drops the single empty piece that follows the last newline but keeps blank lines inside the
// output, so line indexes stay true. "a\n" gives one line and an empty output gives none.
QStringList linesOf(const QString &out)
{
    QStringList lines = out.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Each test writes to the emulated panel through the tool, then reads the journal in two ways:
// through the tool's output and, with jobOf and newest, straight from the database.
class TestToolChecks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void checksOfAWrite();
    void refusalsRecordNothing_data();
    void refusalsRecordNothing();
    void openJobs();
    void repeatAfterACutKeepsTheSeed();
    void verifyFindsAResultChangedPastTheProgram();
    void usage_data();
    void usage();

private:
    // kliro-tool write of `image` to the panel; its exit status.
    int write(const ImageBytes &image);
    // The plan and results as the journal holds them.
    JobChecksState jobOf(const QString &entry);
    // The id of the newest entry.
    QString newest();

    // Owns both the panel and the directory with the journal and backups. port and journalPath are
    // taken from it, so they have to be set again whenever it is replaced.
    std::unique_ptr<EmulatedPanel> emulated;
    QString port;
    QString journalPath;
};

// Qt Test calls this before each test function and each data row, so every one starts with a new
// panel and a new directory. The panel is preloaded with Before, against which a write of Changed
// then makes a difference.
void TestToolChecks::init()
{
    emulated = std::make_unique<EmulatedPanel>();
    port = emulated->panel.portPath();
    journalPath = emulated->dir.filePath(u"journal.sqlite"_s);
    PanelMemory memory{};
    // The length comes from the panel's memory, not from the image, so the memory must not be the
    // longer of the two.
    std::copy(Before.begin(), Before.begin() + memory.size(), memory.begin());
    emulated->panel.setMemory(memory);
}

// Goes through a settings file because the tool takes its image from one. Returns -1 if that file
// cannot be created, a value none of the tests expects. The description given here is the site
// name that later checks look for in the checks and journal output.
int TestToolChecks::write(const ImageBytes &image)
{
    const QString in = emulated->dir.filePath(u"in.kls"_s);
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(SettingsFileText(image, FormatNow(), u"Школа № 5"_s));
    file.close();
    return runTool({u"write"_s, u"--force"_s, u"--port"_s, port, u"--backup-dir"_s,
                    emulated->dir.filePath(u"backups"_s), u"--journal"_s, journalPath, in})
        .status;
}

// Opens the journal anew on each call, so it sees what the tool's processes have recorded up to
// then. On failure it prints the reason and returns a default state instead of dereferencing an
// empty optional.
JobChecksState TestToolChecks::jobOf(const QString &entry)
{
    Journal journal;
    QString error;
    if (!journal.open(journalPath, &error))
        qWarning("%s", qPrintable(error));
    const std::optional<JobChecksState> job = JobChecks(journal).job(entry, &error);
    if (!job)
        qWarning("%s", qPrintable(error));
    return job.value_or(JobChecksState{});
}

// Relies on entries() giving the newest entry first. An empty journal gives an empty id.
QString TestToolChecks::newest()
{
    Journal journal;
    QString error;
    journal.open(journalPath, &error);
    const QList<JournalEntry> entries = journal.entries();
    return entries.isEmpty() ? QString() : entries.first().id;
}

// The plan the write made, listed; results given by the tool, each said as recorded; a later
// result over an earlier; the job closed when every check has its result.
void TestToolChecks::checksOfAWrite()
{
    QCOMPARE(write(Changed), 0);
    const QString entry = newest();
    const JobChecksState made = jobOf(entry);
    const int count = int(made.plan.checks.size());
    QVERIFY(count > 2);
    const QStringList journal{u"--journal"_s, journalPath};

    // The first eight characters of the id are enough to name the entry; the reply must still give
    // the full id.
    ToolRun run = runTool(QStringList{u"checks"_s, entry.left(8)} + journal);
    QCOMPARE(run.status, 0);
    QStringList lines = linesOf(run.out);
    QCOMPARE(lines.first(), u"Задание:\t"_s + entry);
    QVERIFY(lines.contains(u"Объект:\tШкола № 5"_s));
    // Finds where the plan begins by the exact text of check 1, whose four remaining fields are
    // still dashes. The lines from there on are then read by offset: check n is at first + n - 1
    // and the state at first + count.
    const qsizetype first =
        lines.indexOf(u"1\t"_s + made.plan.checks.first().line + u"\t---\t---\t---\t---"_s);
    QVERIFY2(first > 0, qPrintable(run.out));
    for (int check = 0; check < count; ++check)
        QVERIFY(lines.value(first + check)
                    .startsWith(QString::number(check + 1) + u'\t' + made.plan.checks[check].line +
                                u'\t'));
    QCOMPARE(lines.value(first + count), u"Состояние:\tоткрыто"_s);
    QCOMPARE(lines.last(), u"Проверено: 0 из %1, неисправностей нет"_s.arg(count));

    run = runTool(QStringList{u"checks"_s, entry, u"--set"_s, u"1"_s, u"неисправно"_s, u"--note"_s,
                              u"не сработал"_s} +
                  journal);
    QCOMPARE(run.status, 0);
    lines = linesOf(run.out);
    QVERIFY2(lines.first().startsWith(u"Внесено:\t1\t"_s + made.plan.checks.first().line +
                                      u"\tНеисправно\t"_s),
             qPrintable(run.out));
    QVERIFY(lines.first().endsWith(u"\tне сработал"_s));
    QCOMPARE(lines.last(), u"Проверено: 1 из %1, неисправностей: 1"_s.arg(count));

    // Starts at 1 again, so check 1 gets a second result over its fault. The history keeps both,
    // which makes count + 1 records with the fault first, while the listing and the job's state go
    // by the later one.
    for (int check = 1; check <= count; ++check)
        QCOMPARE(runTool(QStringList{u"checks"_s, entry, u"--set"_s, QString::number(check),
                                     u"исправно"_s} +
                         journal)
                     .status,
                 0);
    const JobChecksState done = jobOf(entry);
    QCOMPARE(done.history.size(), count + 1);
    QCOMPARE(done.history.first().result, CheckResult::Faulty);
    QCOMPARE(done.state, JobState::Closed);
    run = runTool(QStringList{u"checks"_s, entry} + journal);
    lines = linesOf(run.out);
    QVERIFY(lines.value(first).contains(u"\tИсправно\t"_s));
    QCOMPARE(lines.value(first + count), u"Состояние:\tзакрыто"_s);
    // arg replaces both occurrences of %1, so with five checks the text would read "5 из 5".
    QCOMPARE(lines.last(), u"Проверено: %1 из %1, неисправностей нет"_s.arg(count));
}

void TestToolChecks::refusalsRecordNothing_data()
{
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QString>("says");
    QTest::newRow("a fault without its note")
        << QStringList{u"--set"_s, u"1"_s, u"неисправно"_s} << u"нужно примечание"_s;
    QTest::newRow("a fault with an empty note")
        << QStringList{u"--set"_s, u"1"_s, u"неисправно"_s, u"--note"_s, u"  "_s}
        << u"нужно примечание"_s;
    // Holds as long as the plan has fewer than 99 checks.
    QTest::newRow("no such check")
        << QStringList{u"--set"_s, u"99"_s, u"исправно"_s} << u"нет проверки № 99"_s;
    QTest::newRow("not a number") << QStringList{u"--set"_s, u"первая"_s, u"исправно"_s}
                                  << u"не номер проверки"_s;
    QTest::newRow("not a result") << QStringList{u"--set"_s, u"1"_s, u"хорошо"_s}
                                  << u"исправно, неисправно, не-проверено"_s;
}

void TestToolChecks::refusalsRecordNothing()
{
    QFETCH(QStringList, set);
    QFETCH(QString, says);
    QCOMPARE(write(Changed), 0);
    const QString entry = newest();
    const ToolRun run = runTool(QStringList{u"checks"_s, entry, u"--journal"_s, journalPath} + set);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(jobOf(entry).history.isEmpty());
    // An entry the journal does not have, and one that changed nothing.
    const ToolRun unknown = runTool({u"checks"_s, u"ffffffff"_s, u"--journal"_s, journalPath,
                                     u"--set"_s, u"1"_s, u"исправно"_s});
    QCOMPARE(unknown.status, 1);
    QVERIFY2(unknown.err.contains(u"нет записи ffffffff"_s), qPrintable(unknown.err));
}

// journal --open: the jobs not done, with how far their checks came; a job closed leaves it.
void TestToolChecks::openJobs()
{
    QCOMPARE(write(Changed), 0);
    const QString first = newest();
    // Writing Before back undoes the first write, but it is itself a change, so it makes a second
    // job with its own plan.
    QCOMPARE(write(Before), 0);
    const QString second = newest();
    QVERIFY(first != second);
    const QStringList journal{u"--journal"_s, journalPath};
    // This result is recorded but does not count as a check done: together with the one given next
    // for check 1, the job must read 1 of N, not 2.
    QCOMPARE(
        runTool(QStringList{u"checks"_s, first, u"--set"_s, u"2"_s, u"не-проверено"_s} + journal)
            .status,
        0);
    QCOMPARE(runTool(QStringList{u"checks"_s, first, u"--set"_s, u"1"_s, u"исправно"_s} + journal)
                 .status,
             0);
    ToolRun run = runTool(QStringList{u"journal"_s, u"--open"_s} + journal);
    QCOMPARE(run.status, 0);
    QStringList lines = linesOf(run.out);
    QCOMPARE(lines.size(), 2);
    const JobChecksState firstJob = jobOf(first);
    // The newest job is listed first, so the last line belongs to the first write.
    const QStringList fields = lines.last().split(u'\t');
    QCOMPARE(fields.value(0), first);
    QCOMPARE(fields.value(1), u"Школа № 5"_s);
    QCOMPARE(fields.value(3), u"открыто"_s);
    QCOMPARE(fields.value(4), u"1 из %1"_s.arg(firstJob.plan.checks.size()));
    QVERIFY(lines.first().startsWith(second + u'\t'));

    // A result for each check closes the second job, which must then vanish from the list and
    // leave the first one alone.
    const JobChecksState secondJob = jobOf(second);
    for (int check = 1; check <= secondJob.plan.checks.size(); ++check)
        QCOMPARE(runTool(QStringList{u"checks"_s, second, u"--set"_s, QString::number(check),
                                     u"исправно"_s} +
                         journal)
                     .status,
                 0);
    run = runTool(QStringList{u"journal"_s, u"--open"_s} + journal);
    QCOMPARE(linesOf(run.out).size(), 1);
    QVERIFY(run.out.startsWith(first + u'\t'));
}

// A write cut at block 10, run again: the second run continues the job, whose plan now covers
// the whole change and keeps the seed the first try drew.
void TestToolChecks::repeatAfterACutKeepsTheSeed()
{
    // The panel fails to answer just once, so the first write is cut and the second, sent without
    // resetting the faults, goes through.
    PanelFaults silentOnce;
    silentOnce.faultFrom = 42 + 10;
    silentOnce.faultCount = 1;
    silentOnce.noReply = true;
    emulated->panel.setFaults(silentOnce);
    ImageBytes everywhere = Changed;
    everywhere[300] ^= 0x01; // past block 10 too
    // Byte 300 is covered by the checksum, so it has to be computed again after the flip.
    everywhere[ChecksumAddress] = ImageChecksum(everywhere, 0, LastSettingsAddress);
    QCOMPARE(write(everywhere), 1);
    const QString cut = newest();
    const JobChecksState first = jobOf(cut);
    QVERIFY(!first.plan.checks.isEmpty());
    QCOMPARE(first.state, JobState::WriteUnverified);
    QCOMPARE(write(everywhere), 0);
    const QString repeat = newest();
    // Looked up by the later entry, yet the job still carries the id of the first one: the entries
    // share a job, and either names it. The tool is asked below by the cut entry for the same
    // reason.
    const JobChecksState job = jobOf(repeat);
    QCOMPARE(job.jobId, cut);
    QCOMPARE(job.lastEntry, repeat);
    QCOMPARE(job.plan.seed, first.plan.seed);
    QVERIFY(job.writeVerified);
    QCOMPARE(job.state, JobState::Open);
    const ToolRun run = runTool({u"checks"_s, cut, u"--journal"_s, journalPath});
    QCOMPARE(run.status, 0);
    QVERIFY(linesOf(run.out).contains(u"Состояние:\tоткрыто"_s));
}

// "неисправно" turned into "исправно" with sqlite3, past the program: journal verify names the
// result's record and exits with 1.
void TestToolChecks::verifyFindsAResultChangedPastTheProgram()
{
    QCOMPARE(write(Changed), 0);
    const QString entry = newest();
    const QStringList journal{u"--journal"_s, journalPath};
    QCOMPARE(runTool(QStringList{u"checks"_s, entry, u"--set"_s, u"1"_s, u"неисправно"_s,
                                 u"--note"_s, u"не сработал"_s} +
                     journal)
                 .status,
             0);
    QCOMPARE(runTool(QStringList{u"journal"_s, u"verify"_s} + journal).status, 0);
    {
        // The inner block makes db and query go out of scope before removeDatabase, which warns
        // about a connection still in use otherwise. The name "raw" keeps this connection apart
        // from the default one.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw"_s);
        db.setDatabaseName(journalPath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Dropped first so that the trigger cannot stand in the way of the UPDATE, which has no
        // WHERE and so rewrites the one result recorded above.
        QVERIFY(query.exec(u"DROP TRIGGER check_results_kept"_s));
        QVERIFY(query.exec(u"UPDATE check_results SET result = 'sound', note = ''"_s));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"raw"_s);
    const ToolRun run = runTool(QStringList{u"journal"_s, u"verify"_s} + journal);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"Цепочка проверок"_s) && run.err.contains(u"запись 2"_s),
             qPrintable(run.err));
}

// The rows name made-up entries and give no journal, so the refusal has to come from the arguments
// alone. Status 2 marks it off from the 1 given for an entry that is not found.
void TestToolChecks::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no entry") << QStringList{u"checks"_s};
    QTest::newRow("two entries") << QStringList{u"checks"_s, u"aa"_s, u"bb"_s};
    QTest::newRow("a note without a result")
        << QStringList{u"checks"_s, u"aa"_s, u"--note"_s, u"x"_s};
    QTest::newRow("--set without its result")
        << QStringList{u"checks"_s, u"aa"_s, u"--set"_s, u"1"_s};
    QTest::newRow("an unknown option") << QStringList{u"checks"_s, u"aa"_s, u"--all"_s};
    QTest::newRow("--open with a filter")
        << QStringList{u"journal"_s, u"--open"_s, u"--site"_s, u"x"_s};
    QTest::newRow("--open with show") << QStringList{u"journal"_s, u"--open"_s, u"show"_s, u"a"_s};
}

void TestToolChecks::usage()
{
    QFETCH(QStringList, args);
    const ToolRun run = runTool(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(u"использование"_s), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestToolChecks)
#include "tst_toolchecks.moc"
