// The checks of write jobs on a real journal file: the plan made when a job's write ends and
// kept across reopening, a repeat of the job keeping its draw, results with a later one over an
// earlier, the refusals that record nothing, the job's state and the list of jobs, and a chain
// that shows what was changed past the program.
#include "changeChecks.h"
#include "communicator.h"
#include "jobChecks.h"
#include "jobFixtures.h"
#include "journal.h"
#include "journalAct.h"
#include "journalRecorder.h"
#include "outputs.h"
#include "shownChanges.h"
#include "switches.h"
#include "testImages.h"
#include "users.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

// Drives write tries through a JournalRecorder into a real SQLite journal, then reads the outcome
// back through JobChecks and compares it with plans recomputed by ChangeChecks and MakeRetestPlan.
// Most tests start with writeThrough, which returns the entry's id, and pass that id to JobChecks
// to give results or ask for the job. The Journal object is shared by the tests, and init opens it
// on a new file before they run. The chain tests also edit that file over a separate SQL
// connection and expect verify to notice.
Q_DECLARE_METATYPE(kliro::TransferResult)
Q_DECLARE_METATYPE(kliro::JobState)
Q_DECLARE_METATYPE(std::optional<kliro::ImageBytes>)

namespace {

// The images build on one another: HalfDone carries the first loop's change, AllDone that one and
// a second. A step from HalfDone to AllDone therefore changes one loop, while Before to AllDone
// changes two.
const ImageBytes Before = test::imageWithoutWarnings();
const ImageBytes HalfDone = withLoopChanged(Before, 3);
const ImageBytes AllDone = withLoopChanged(HalfDone, 20);

// A try of a write through the recorder, as the link reports it.
struct Try
{
    // The field order matters, because the tests fill this struct by position: result, before,
    // after, blocks written, written. An empty pair of braces gives a verified write of the whole
    // change.
    TransferResult result = TransferResult::Verified;
    ImageBytes before = Before;
    ImageBytes after = AllDone;
    int blocksWritten = 29;
    // What the write was meant to put in the panel. Left empty, it is taken to be the same as the
    // image read back after the write.
    std::optional<ImageBytes> written;
};

// Runs one try from start to finish and returns its entry's id, or an empty string when the
// journal would not record the start.
QString writeThrough(JournalRecorder &recorder, const Try &given)
{
    TransferRecord record;
    record.operation = TransferOperation::WriteAll;
    record.port = u"/dev/ttyUSB0"_s;
    record.description = u"Школа № 5"_s;
    record.before = given.before;
    QString error;
    // The start is recorded before the outcome is filled in, and the same record goes to both
    // calls, so the finish belongs to the entry that was begun.
    if (!recorder.transferStarted(record, &error))
        return {};
    record.result = given.result;
    record.after = given.after;
    record.written = given.written ? *given.written : given.after;
    record.blocksWritten = given.blocksWritten;
    record.blocksPlanned = 29;
    recorder.transferFinished(record);
    return record.id;
}

// A connection of its own to the journal's file, as sqlite3 would open it.
class RawConnection
{
public:
    // The random connection name keeps this connection apart from the journal's own, since Qt
    // replaces an existing connection that is added again under the same name.
    explicit RawConnection(const QString &path)
        : name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawConnection()
    {
        // The connection is closed through a temporary that is gone before removeDatabase runs; Qt
        // warns that the connection is still in use if a QSqlDatabase for it is alive then.
        // Passing false stops the lookup from opening it again.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // Gives an empty string on success and the SQL error's text otherwise, so a test that compares
    // it with an empty string prints the error when a statement fails.
    QString exec(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        return query.exec(statement) ? QString() : query.lastError().text();
    }

private:
    QString name;
};

// The plan's own lines only, in plan order; checks drawn for the sample are left out.
QStringList linesOf(const RetestPlan &plan)
{
    QStringList lines;
    for (const PlanCheck &check : plan.checks)
        if (!check.sampled)
            lines << check.line;
    return lines;
}

} // namespace

class TestJobChecks : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again for each data row, so a row does not
    // see the jobs of the row before it.
    void init();
    void planOfEachEnd_data();
    void planOfEachEnd();
    void planHasTheActsLines_data();
    void planHasTheActsLines();
    void planKeptAcrossReopening();
    void repeatKeepsTheDraw();
    void repeatThatChangesMoreKeepsTheSeed();
    void results();
    void refusalsRecordNothing();
    void failedCheckNeverClosesAsDone();
    void openJobsFirst();
    void olderJournalsJobGetsItsPlanWhenAsked();
    void chainShowsChangesPastTheProgram_data();
    void chainShowsChangesPastTheProgram();

private:
    // One folder serves the whole run and is deleted with the test object; separate tests are kept
    // apart by file name, not by folder.
    QTemporaryDir dir;
    QString path;
    Journal journal;
};

void TestJobChecks::init()
{
    QVERIFY(dir.isValid());
    // A new file name each time means the journal starts empty, which the counts of jobs and the
    // record numbers expected in the chain tests rely on.
    path = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".sqlite"_s);
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
}

void TestJobChecks::planOfEachEnd_data()
{
    QTest::addColumn<TransferResult>("result");
    QTest::addColumn<int>("blocksWritten");
    QTest::addColumn<bool>("planned");
    QTest::addColumn<JobState>("state");
    QTest::newRow("verified") << TransferResult::Verified << 29 << true << JobState::Open;
    QTest::newRow("check failed") << TransferResult::VerifyFailed << 29 << true
                                  << JobState::WriteUnverified;
    QTest::newRow("cut after blocks went out")
        << TransferResult::Interrupted << 10 << true << JobState::WriteUnverified;
    QTest::newRow("line lost after blocks went out")
        << TransferResult::PortLost << 3 << true << JobState::WriteUnverified;
    // The images given to the recorder still differ in this row and the next, so it is the result
    // and the zero blocks that must hold back the plan. The state column is not read for these two
    // rows, because the test returns before comparing it.
    QTest::newRow("cut before its first block")
        << TransferResult::Interrupted << 0 << false << JobState::Open;
    QTest::newRow("never started") << TransferResult::Failed << 0 << false << JobState::Open;
}

// A try that wrote the panel gives its job a plan of the act's lines and the sample; one that
// left the panel as it was gives none.
void TestJobChecks::planOfEachEnd()
{
    QFETCH(TransferResult, result);
    QFETCH(int, blocksWritten);
    QFETCH(bool, planned);
    QFETCH(JobState, state);
    JournalRecorder recorder(journal);
    const QString id = writeThrough(recorder, {result, Before, AllDone, blocksWritten, {}});
    QVERIFY(!id.isEmpty());
    JobChecks checks(journal);
    QString error;
    // Asking for a job only looks it up: where no plan was made it returns nothing and sets an
    // error that names the id.
    const std::optional<JobChecksState> job = checks.job(id, &error);
    QCOMPARE(job.has_value(), planned);
    if (!planned) {
        QVERIFY(error.contains(id));
        // An empty list is a successful answer here, not an error: the optional must hold a value
        // for size to be read.
        QCOMPARE(checks.jobs(&error)->size(), 0);
        return;
    }
    const auto after = DecodedSettings(AllDone);
    const QStringList lines = ChangeChecks(*DecodedSettings(Before), *after);
    QCOMPARE(lines.size(), 2);
    // The sample is random but repeatable: the same lines, settings and seed give the same plan,
    // so the stored seed is enough to rebuild the expected one.
    QCOMPARE(job->plan, MakeRetestPlan(lines, *after, job->plan.seed));
    // Both changed loops are left out of the count the sample is drawn from, which leaves 30; the
    // plan then holds the 2 lines of the change plus SampleSize(30) sampled checks.
    QCOMPARE(job->plan.unaffectedLoops, 30);
    QCOMPARE(job->plan.checks.size(), 2 + SampleSize(30));
    QCOMPARE(job->jobId, id);
    // With a single try, the job's id and its latest entry are the same; a repeat moves only the
    // latter, as repeatKeepsTheDraw shows.
    QCOMPARE(job->lastEntry, id);
    QCOMPARE(job->site, u"Школа № 5"_s);
    QCOMPARE(job->state, state);
    QVERIFY(job->history.isEmpty());
}

void TestJobChecks::planHasTheActsLines_data()
{
    QTest::addColumn<ImageBytes>("after");
    QTest::addColumn<std::optional<ImageBytes>>("written"); // of a failed check: what was meant
    // Applies one edit to a copy of Before and then recomputes the checksum, so that the image
    // stays consistent and differs only in the edited settings and the checksum byte.
    const auto edited = [](const std::function<void(ImageBytes &)> &edit) {
        ImageBytes image = Before;
        edit(image);
        image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
        return image;
    };
    // No separate intended image: the test then reports the write as verified, while a row that
    // has one is reported as a failed check.
    const std::optional<ImageBytes> asLanded;
    QTest::newRow("Шлейфы") << edited([](ImageBytes &i) {
        i[LoopModesAddress + 8] = 0x01;
        i[LoopDelaysAddress + 8] = 0x0A;
    }) << asLanded;
    QTest::newRow("Выходы") << edited([](ImageBytes &i) { i[OutputsAddress] = 0x01; }) << asLanded;
    // The bit is OR-ed in so that the other bits of this mode byte stay as they were and the row
    // tests this one setting.
    QTest::newRow("Реле") << edited([](ImageBytes &i) { i[LoopModesAddress + 1] |= 0x08; })
                          << asLanded;
    QTest::newRow("Ключи") << edited([](ImageBytes &i) {
        i[SwitchSettingsAddress + 8] = 0x67;
        i[SwitchSettingsAddress + 9] = 0x02;
    }) << asLanded;
    QTest::newRow("БСПК") << edited([](ImageBytes &i) { i[CommunicatorNumberAddress] = 5; })
                          << asLanded;
    QTest::newRow("Пользователи") << edited([](ImageBytes &i) {
        i[PasswordsAddress + 2 * PasswordSize] = 'z';
        i[AccessLevelsAddress + 7] = 3;
    }) << asLanded;
    // Meant: two loops changed; the panel holds one as meant and the other in a mode nobody
    // chose, which is no change to check.
    QTest::newRow("a check that failed") << edited([](ImageBytes &i) {
        // This first image is what the panel holds, the second what was meant. Offset 20 has 0x01
        // in both and so gives a check; offset 3 has 0x41 against the intended 0x01 and gives
        // none.
        i[LoopModesAddress + 3] = 0x41;
        i[LoopModesAddress + 20] = 0x01;
    }) << std::optional(edited([](ImageBytes &i) {
        i[LoopModesAddress + 3] = 0x01;
        i[LoopModesAddress + 20] = 0x01;
    }));
}

// The plan's own checks are exactly the lines of the job's act, on every page, and of a failed
// check only what was meant and landed; the sample follows them.
void TestJobChecks::planHasTheActsLines()
{
    QFETCH(ImageBytes, after);
    QFETCH(std::optional<ImageBytes>, written);
    JournalRecorder recorder(journal);
    const QString id =
        writeThrough(recorder, {written ? TransferResult::VerifyFailed : TransferResult::Verified,
                                Before, after, 29, written});
    QString error;
    const std::optional<JournalEntry> entry = journal.entry(id, &error);
    // The act is built from the journal entry alone, apart from the stored plan, so comparing the
    // two shows that a technician reads the same lines in both places.
    const std::optional<ModificationRecord> act = EntryModificationRecord(*entry, &error);
    QVERIFY2(act, qPrintable(error));
    // Without this, an edit that produced no checks would pass by comparing two empty lists.
    QVERIFY(!act->checks.isEmpty());
    const RetestPlan plan = JobChecks(journal).job(id, &error)->plan;
    QCOMPARE(linesOf(plan), act->checks);
    const qsizetype sampled = plan.checks.size() - act->checks.size();
    QCOMPARE(int(sampled), SampleSize(plan.unaffectedLoops));
    // Skips the act's lines, which come first, and expects everything after them to be worded as a
    // sample check for its loop.
    for (const PlanCheck &check : plan.checks.mid(act->checks.size()))
        QCOMPARE(check.line, SampleCheckText(check.loop));
}

// The draw happens once: the journal opened again, and by another program, holds the same plan.
void TestJobChecks::planKeptAcrossReopening()
{
    JournalRecorder recorder(journal);
    const QString id = writeThrough(recorder, {});
    QString error;
    const RetestPlan drawn = JobChecks(journal).job(id, &error)->plan;
    // For a job that already has a plan this succeeds and draws nothing new.
    QVERIFY(JobChecks(journal).ensurePlan(id, &error));
    // Closing first means the second Journal can know the plan only from the file.
    journal.close();
    Journal again;
    QVERIFY2(again.open(path, &error), qPrintable(error));
    JobChecks checks(again);
    QVERIFY(checks.ensurePlan(id, &error));
    // The first eight characters of the id are enough to find the job.
    const std::optional<JobChecksState> job = checks.job(id.left(8), &error);
    QVERIFY2(job, qPrintable(error));
    QCOMPARE(job->plan, drawn);
    // Another plan offered for the job does not replace its draw.
    RetestPlan other = drawn;
    // The offered plan differs in both its seed and its number of checks, so a replacement of
    // either would show. keepPlan still reports success, because the job has a plan.
    other.seed = drawn.seed + 1;
    other.checks.removeLast();
    QVERIFY(checks.keepPlan(id, other, &error));
    QCOMPARE(checks.job(id, &error)->plan, drawn);
}

// "Повторить запись" after a cut that had already put the whole change in the panel: the job's
// plan stays the first try's, and the job's state follows the repeat.
void TestJobChecks::repeatKeepsTheDraw()
{
    JournalRecorder recorder(journal);
    const QString cut =
        writeThrough(recorder, {TransferResult::Interrupted, Before, AllDone, 20, {}});
    QString error;
    const RetestPlan first = JobChecks(journal).job(cut, &error)->plan;
    // Makes the next try part of the last job. Without this call the repeat would start a job of
    // its own, as the writes in openJobsFirst do.
    recorder.continueLastJob();
    // The panel already held the whole change, so this try has the same image before and after.
    // Taken alone it would call for no checks, which is why the first try's plan must stand.
    const QString repeat =
        writeThrough(recorder, {TransferResult::Verified, AllDone, AllDone, 29, {}});
    QVERIFY(!repeat.isEmpty());
    // The job is looked up by the repeat's entry and still comes back under the first try's id.
    const std::optional<JobChecksState> job = JobChecks(journal).job(repeat, &error);
    QVERIFY2(job, qPrintable(error));
    QCOMPARE(job->jobId, cut);
    QCOMPARE(job->lastEntry, repeat);
    QCOMPARE(job->plan, first);
    QVERIFY(job->writeVerified);
    QCOMPARE(job->state, JobState::Open);
    QCOMPARE(JobChecks(journal).jobs(&error)->size(), 1);
}

// A cut that left half the change, then the repeat that wrote the rest: the plan covers the
// whole change, drawn from the job's own seed; a result given between the tries counts for the
// same check in the new plan.
void TestJobChecks::repeatThatChangesMoreKeepsTheSeed()
{
    JournalRecorder recorder(journal);
    // Half the change is in the panel while the whole was meant, so the first plan has one line of
    // its own and not two.
    const QString cut =
        writeThrough(recorder, {TransferResult::Interrupted, Before, HalfDone, 10, AllDone});
    JobChecks checks(journal, u"Петров П. П."_s);
    QString error;
    const RetestPlan first = checks.job(cut, &error)->plan;
    QCOMPARE(linesOf(first).size(), 1);
    QVERIFY2(checks.giveResult(cut, outcome(0, CheckResult::Sound), &error), qPrintable(error));
    recorder.continueLastJob();
    writeThrough(recorder, {TransferResult::Verified, HalfDone, AllDone, 29, {}});
    const std::optional<JobChecksState> job = checks.job(cut, &error);
    QVERIFY2(job, qPrintable(error));
    QCOMPARE(job->plan.seed, first.seed);
    // The comparison runs from the image before the first try to the image after the last.
    // HalfDone to AllDone would give only the second loop's line and lose the first.
    QCOMPARE(linesOf(job->plan), ChangeChecks(*DecodedSettings(Before), *DecodedSettings(AllDone)));
    QCOMPARE(job->plan, MakeRetestPlan(linesOf(job->plan), *DecodedSettings(AllDone), first.seed));
    QCOMPARE(job->history.size(), 1);
    // A result points to its check by index, and indexes may shift when the plan grows, so the
    // test compares the text of the check and not its number.
    QCOMPARE(job->plan.checks[job->history.first().check].line, first.checks.first().line);
}

void TestJobChecks::results()
{
    JournalRecorder recorder(journal);
    const QString id = writeThrough(recorder, {});
    JobChecks checks(journal, u"Иванов И. И."_s);
    QString error;
    const int count = int(checks.job(id, &error)->plan.checks.size());
    // The note is given with spaces around it and is expected back trimmed.
    QVERIFY(checks.giveResult(id, outcome(0, CheckResult::Faulty, u" не сработал "_s), &error));
    // The later result stands; the earlier stays in the history.
    QVERIFY(checks.giveResult(id.left(6), outcome(0, CheckResult::Sound), &error));
    // Stops one short of the last check, so that the job is still open when its state is first
    // read.
    for (int check = 1; check < count - 1; ++check)
        QVERIFY2(checks.giveResult(id, outcome(check, CheckResult::Sound), &error),
                 qPrintable(error));
    std::optional<JobChecksState> job = checks.job(id, &error);
    // Check 0 has two results and checks 1 to count - 2 have one each: 2 + (count - 2) = count.
    // With 5 checks that is 2 + 3 = 5, though the last check has none yet.
    QCOMPARE(job->history.size(), count);
    QCOMPARE(job->history.first().note, u"не сработал"_s);
    QCOMPARE(job->history.first().technician, u"Иванов И. И."_s);
    QVERIFY(job->history.first().whenUtc.isValid());
    QCOMPARE(job->state, JobState::Open);
    // The last missing result closes the job, and because it is a fault the job closes with
    // faults.
    QVERIFY(checks.giveResult(id, outcome(count - 1, CheckResult::Faulty, u"нет звука"_s), &error));
    job = checks.job(id, &error);
    QCOMPARE(job->state, JobState::ClosedWithFaults);
    // The standing outcomes are in the order of the plan's checks; for check 0 the later sound
    // result hides the fault that history still holds.
    QCOMPARE(StandingOutcomes(job->plan, job->history).first()->result, CheckResult::Sound);
    // A job closed with faults still takes results: a sound one over its only standing fault turns
    // it to plainly closed.
    QVERIFY(checks.giveResult(id, outcome(count - 1, CheckResult::Sound), &error));
    QCOMPARE(checks.job(id, &error)->state, JobState::Closed);
    QCOMPARE(checks.jobs(&error)->first().state, JobState::Closed);
}

void TestJobChecks::refusalsRecordNothing()
{
    JournalRecorder recorder(journal);
    const QString id = writeThrough(recorder, {});
    // Records a finished read and keeps its id. A read is a real entry in the journal but changes
    // nothing in the panel, so it has no checks to give results for.
    const QString read = [&] {
        TransferRecord record;
        record.operation = TransferOperation::Read;
        record.port = u"/dev/ttyUSB0"_s;
        QString error;
        recorder.transferStarted(record, &error);
        record.result = TransferResult::Done;
        record.after = AllDone;
        recorder.transferFinished(record);
        return record.id;
    }();
    JobChecks checks(journal);
    QString error;
    const int count = int(checks.job(id, &error)->plan.checks.size());
    struct Refused
    {
        QString job;
        CheckOutcome given;
        QString says;
    };
    // Checks are indexed from 0 but numbered from 1 in messages: index count is reported as number
    // count + 1, and index -1 as number 0. A note of spaces alone counts as no note.
    const QList<Refused> refusals = {
        {id, outcome(0, CheckResult::Faulty), u"примечание"_s},
        {id, outcome(0, CheckResult::Faulty, u"   "_s), u"примечание"_s},
        {id, outcome(count, CheckResult::Sound), u"нет проверки № %1"_s.arg(count + 1)},
        {id, outcome(-1, CheckResult::Sound), u"нет проверки № 0"_s},
        {read, outcome(0, CheckResult::Sound), u"проверять после неё нечего"_s},
        {u"ffffffff"_s, outcome(0, CheckResult::Sound), u"нет записи"_s},
    };
    for (const Refused &refused : refusals) {
        // Cleared so that the text left by the previous refusal cannot satisfy this one.
        error.clear();
        QVERIFY(!checks.giveResult(refused.job, refused.given, &error));
        QVERIFY2(error.contains(refused.says), qPrintable(error));
    }
    // Neither the history nor the chain may change: a refused result leaves no trace in the
    // journal.
    QVERIFY(checks.job(id, &error)->history.isEmpty());
    QVERIFY(checks.verify().intact());
}

// A check that failed: the checks can be given, and the job stays "запись не проверена" however
// they stand; its plan has only the lines of what was meant and landed.
void TestJobChecks::failedCheckNeverClosesAsDone()
{
    JournalRecorder recorder(journal);
    // Loop 20 was meant to change and the panel kept it as it was.
    const QString id =
        writeThrough(recorder, {TransferResult::VerifyFailed, Before, HalfDone, 29, AllDone});
    JobChecks checks(journal);
    QString error;
    std::optional<JobChecksState> job = checks.job(id, &error);
    QCOMPARE(linesOf(job->plan),
             ChangeChecks(*DecodedSettings(Before), *DecodedSettings(HalfDone)));
    for (int check = 0; check < job->plan.checks.size(); ++check)
        QVERIFY(checks.giveResult(id, outcome(check, CheckResult::Sound), &error));
    // The job held here is a copy taken before the results were given, so it has to be read again.
    job = checks.job(id, &error);
    QVERIFY(!job->writeVerified);
    QCOMPARE(job->state, JobState::WriteUnverified);
    // An unverified write counts among the open jobs, even with all its checks sound.
    QVERIFY(JobIsOpen(job->state));
}

void TestJobChecks::openJobsFirst()
{
    JournalRecorder recorder(journal);
    const QString oldest = writeThrough(recorder, {});
    // Written between the other two, so that plain newest-first order would place it in the
    // middle; being closed must move it to the end.
    const QString closed =
        writeThrough(recorder, {TransferResult::Verified, Before, HalfDone, 29, {}});
    const QString newest = writeThrough(recorder, {});
    JobChecks checks(journal);
    QString error;
    const int count = int(checks.job(closed, &error)->plan.checks.size());
    for (int check = 0; check < count; ++check)
        QVERIFY(checks.giveResult(closed, outcome(check, CheckResult::Sound), &error));
    const std::optional<QList<JobChecksState>> jobs = checks.jobs(&error);
    QVERIFY2(jobs, qPrintable(error));
    QStringList order;
    for (const JobChecksState &job : *jobs)
        order << job.jobId;
    QCOMPARE(order, (QStringList{newest, oldest, closed}));
    // A panel the journal has no jobs for gives an empty list, not a failure.
    QVERIFY(checks.jobs(&error, u"no-such-panel"_s)->isEmpty());
}

// A job written before the checks were kept (its plan never made when it ended) gets its plan
// when it is first asked for, and keeps it.
void TestJobChecks::olderJournalsJobGetsItsPlanWhenAsked()
{
    // The entry is put in whole instead of through the recorder, whose finish would have made the
    // plan.
    JournalEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.startedUtc = entry.startedLocal = QDateTime::currentDateTimeUtc();
    entry.technician = u"Сидоров"_s;
    entry.operation = TransferOperation::WritePage;
    entry.page = PageId::Loops;
    entry.before = Before;
    entry.endedUtc = entry.endedLocal = entry.startedUtc.addSecs(3);
    entry.result = TransferResult::Verified;
    entry.after = HalfDone;
    QString error;
    QVERIFY(journal.recordWhole(entry, &error));
    JobChecks checks(journal);
    // Looking the job up must not create the plan as a side effect; only ensurePlan does that.
    QVERIFY(!checks.job(entry.id, &error));
    QVERIFY2(checks.ensurePlan(entry.id, &error), qPrintable(error));
    const std::optional<JobChecksState> job = checks.job(entry.id, &error);
    QVERIFY2(job, qPrintable(error));
    QCOMPARE(linesOf(job->plan).size(), 1);
    // The second call must find the plan kept by the first and not draw another.
    QVERIFY(checks.ensurePlan(entry.id, &error));
    QCOMPARE(checks.job(entry.id, &error)->plan, job->plan);
}

void TestJobChecks::chainShowsChangesPastTheProgram_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("says");
    // Triggers guard the stored rows, so these rows drop the trigger before changing data. Record
    // numbers follow the order of the test's steps: the plan is record 1, the first result 2 and
    // the second 3.
    QTest::newRow("a result changed")
        << QStringList{u"DROP TRIGGER check_results_kept"_s,
                       u"UPDATE check_results SET result = 'sound', note = ''"_s}
        << u"запись 2: результат проверки"_s;
    QTest::newRow("a check of the plan removed")
        << QStringList{u"DROP TRIGGER job_plan_checks_not_deleted"_s,
                       u"DELETE FROM job_plan_checks WHERE check_no = 1"_s}
        << u"запись 1: план проверок"_s;
    QTest::newRow("a record removed")
        << QStringList{u"DROP TRIGGER checks_chain_not_deleted"_s,
                       u"DELETE FROM checks_chain WHERE record_no = 2"_s}
        << u"запись 2: удалена"_s;
    // No trigger is dropped here because adding rows is allowed. The copied result has no record
    // in the chain, so the message names it by its id, 'added'.
    QTest::newRow("a result added past the chain")
        << QStringList{u"INSERT INTO check_results SELECT 'added', plan_id, job_id, check_no, "
                       u"'sound', '', 'x', given_utc FROM check_results LIMIT 1"_s}
        << u"added внесён в обход цепочки"_s;
}

void TestJobChecks::chainShowsChangesPastTheProgram()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, says);
    JournalRecorder recorder(journal);
    const QString id = writeThrough(recorder, {});
    JobChecks checks(journal);
    QString error;
    QVERIFY(checks.giveResult(id, outcome(0, CheckResult::Faulty, u"не сработал"_s), &error));
    QVERIFY(checks.giveResult(id, outcome(1, CheckResult::Sound), &error));
    // The chain must be whole at this point, so that the break found later can come only from the
    // statements.
    QVERIFY(checks.verify().intact());
    {
        // The block ends the raw connection before the journal is verified, so the file is closed
        // on that side by then.
        RawConnection raw(path);
        for (const QString &statement : statements)
            QCOMPARE(raw.exec(statement), QString());
    }
    const ChainVerdict verdict = checks.verify();
    QCOMPARE(verdict.state, ChainVerdict::State::Broken);
    QVERIFY2(verdict.message.contains(says), qPrintable(verdict.message));
    // The message also says which journal file is broken.
    QVERIFY(verdict.message.contains(path));
}

// These tests need no window system: a QCoreApplication is enough for the journal and its SQL
// driver.
QTEST_GUILESS_MAIN(TestJobChecks)
#include "tst_jobchecks.moc"
