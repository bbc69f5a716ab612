// The checks of write jobs on the team's PostgreSQL server (one the test starts itself, set up by
// the shipped script with two technicians' logins): plans and results pushed, read back under
// the login that entered them with the laptop's draw, each sent once; the server's own rules
// refusing another login's job; a chain changed on the server, or on the laptop, found.
#include "jobChecks.h"
#include "jobFixtures.h"
#include "journalRecorder.h"
#include "postgresServer.h"
#include "sharedJournal.h"
#include "siteFixtures.h"
#include "testImages.h"
#include "toolProcess.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

// A verified "Записать все" through the recorder, its plan made as it ends; its id.
QString written(Journal &journal)
{
    JournalRecorder recorder(journal);
    TransferRecord record;
    record.operation = TransferOperation::WriteAll;
    record.port = u"/dev/ttyUSB0"_s;
    record.description = u"Школа № 5"_s;
    record.before = imageWithoutWarnings();
    QString error;
    if (!recorder.transferStarted(record, &error))
        qWarning("%s", qPrintable(error));
    record.result = TransferResult::Verified;
    record.after = withLoopChanged(withLoopChanged(*record.before, 3), 20);
    record.written = record.after;
    record.blocksWritten = record.blocksPlanned = 29;
    recorder.transferFinished(record);
    return record.id;
}

// The first column of every row `statement` gives on the server, as `conninfo` connects.
QStringList column(const QString &conninfo, const QString &statement)
{
    const QString name = newId();
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setConnectOptions(conninfo);
        if (db.open()) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                values << query.lastError().text();
            while (query.next())
                values << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

} // namespace

class TestSharedChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pushedAndReadUnderTheEnteringLogin();
    void resultChangedOnTheServerFound();
    void laptopChainBrokenSendsNoChecks();
    void serverWithoutTheChecksTablesSaysSo();
    // Last: the forged copy's chain it leaves on the server is one the walk finds broken.
    void anotherLoginsJobRefused();

private:
    QString conninfo(const QString &login) const { return server.conninfo(database, login); }

    QTemporaryDir dir;
    PostgresServer server;
    QString problem;
    QString database = u"checks"_s;
};

void TestSharedChecks::initTestCase()
{
    qunsetenv("PGPASSFILE");
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGHOST");
    qunsetenv("PGDATABASE");
    qunsetenv("PGUSER");
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s) || PostgresServer::binaries().isEmpty())
        QSKIP("no PostgreSQL server to test against (packages postgresql, libqt6sql6-psql)");
    QVERIFY2(server.start(&problem), qPrintable(problem));
    QString error;
    QVERIFY2(runRaw(u"QPSQL"_s, server.conninfo(u"postgres"_s),
                    {u"CREATE ROLE kliro_technicians NOLOGIN"_s,
                     u"CREATE ROLE ivanov LOGIN IN ROLE kliro_technicians"_s,
                     u"CREATE ROLE petrov LOGIN IN ROLE kliro_technicians"_s,
                     u"CREATE DATABASE checks"_s},
                    &error),
             qPrintable(error));
    const QString setup = SharedJournal::setup(conninfo(u"postgres"_s));
    QVERIFY2(setup.isEmpty(), qPrintable(setup));
}

void TestSharedChecks::cleanupTestCase()
{
    server.stop();
}

// A plan and two results for one check pushed as ivanov: the server holds the laptop's plan,
// seed and sample, and both results under ivanov's login, the later one standing; a second push
// sends nothing again, a result given later goes with the next.
void TestSharedChecks::pushedAndReadUnderTheEnteringLogin()
{
    Journal local;
    QString error;
    QVERIFY2(local.open(dir.filePath(u"ivanov.sqlite"_s), &error), qPrintable(error));
    const QString id = written(local);
    JobChecks mine(local, u"Иванов И. И."_s);
    QVERIFY(mine.giveResult(id, outcome(0, CheckResult::Faulty, u"не сработал"_s), &error));
    QVERIFY(mine.giveResult(id, outcome(0, CheckResult::Sound), &error));
    const JobChecksState laptop = *mine.job(id, &error);
    QCOMPARE(mine.unsentCount(), 3);

    SharedJournal shared;
    QVERIFY2(shared.open(conninfo(u"ivanov"_s), &error), qPrintable(error));
    PushResult pushed = shared.push(local);
    QVERIFY2(pushed.clean(), qPrintable(pushed.error + pushed.conflicts.join(u'\n')));
    QCOMPARE(pushed.sent, 1);
    QCOMPARE(pushed.checksSent, 3);
    QCOMPARE(pushed.checksLeft, 0);
    QCOMPARE(mine.unsentCount(), 0);

    JobChecks team(shared);
    std::optional<JobChecksState> held = team.job(id.left(8), &error);
    QVERIFY2(held, qPrintable(error));
    QCOMPARE(held->plan, laptop.plan);
    QCOMPARE(held->history, laptop.history);
    QCOMPARE(held->state, JobState::Open);
    QCOMPARE(team.jobs(&error)->size(), 1);
    QVERIFY(team.ensurePlan(id, &error)); // the server never draws one of its own
    QCOMPARE(team.job(id, &error)->plan, laptop.plan);
    for (const char *table : {"job_plans", "job_plan_checks", "check_results", "checks_chain"})
        QCOMPARE(column(conninfo(u"postgres"_s),
                        u"SELECT DISTINCT login FROM %1"_s.arg(QLatin1String(table))),
                 QStringList{u"ivanov"_s});
    const ChainVerdict verdict = team.verify();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
    // Results are the laptop's to enter.
    QVERIFY(!team.giveResult(id, outcome(1, CheckResult::Sound), &error));
    QVERIFY2(error.contains(u"journal push"_s), qPrintable(error));

    pushed = shared.push(local);
    QVERIFY(pushed.clean());
    QCOMPARE(pushed.checksSent, 0);
    QVERIFY(mine.giveResult(id, outcome(1, CheckResult::NotChecked), &error));
    QCOMPARE(mine.unsentCount(), 1);
    const ToolRun push = runTool({u"journal"_s, u"push"_s, u"--journal"_s, local.path(),
                                  u"--shared"_s, conninfo(u"ivanov"_s)});
    QCOMPARE(push.status, 0);
    QVERIFY2(push.out.contains(u"Отправлено в общий журнал записей: 0\nОтправлено в общий журнал "
                               u"планов и результатов проверок: 1"_s),
             qPrintable(push.out + push.err));
    QCOMPARE(mine.unsentCount(), 0);
    held = team.job(id, &error);
    QCOMPARE(held->history.size(), 3);
    QCOMPARE(held->history.last().check, 1);

    // The tool lists the server's plan and the open jobs there.
    const ToolRun listed = runTool({u"checks"_s, u"--shared"_s, conninfo(u"petrov"_s), id});
    QCOMPARE(listed.status, 0);
    QVERIFY2(listed.out.contains(u"1\t"_s + laptop.plan.checks.first().line + u"\tИсправно\t"_s +
                                 u"Иванов И. И."_s),
             qPrintable(listed.out + listed.err));
    const ToolRun given = runTool(
        {u"checks"_s, u"--shared"_s, conninfo(u"ivanov"_s), id, u"--set"_s, u"2"_s, u"исправно"_s});
    QCOMPARE(given.status, 1);
    QVERIFY2(given.err.contains(u"journal push"_s), qPrintable(given.err));
    QCOMPARE(team.job(id, &error)->history.size(), 3);
    const ToolRun open = runTool({u"journal"_s, u"--open"_s, u"--shared"_s, conninfo(u"petrov"_s)});
    QCOMPARE(open.status, 0);
    QVERIFY2(open.out.startsWith(id + u'\t'), qPrintable(open.out + open.err));
}

// petrov sees ivanov's plan but enters nothing of ivanov's job: a result or a plan inserted
// straight on the server is refused, rows are neither changed nor removed, and petrov's laptop
// that holds a copy of ivanov's entry gets its plan back as a conflict naming ivanov.
void TestSharedChecks::anotherLoginsJobRefused()
{
    Journal ivanov;
    QString error;
    QVERIFY2(ivanov.open(dir.filePath(u"ivanov-2.sqlite"_s), &error), qPrintable(error));
    const QString id = written(ivanov);
    {
        SharedJournal shared;
        QVERIFY2(shared.open(conninfo(u"ivanov"_s), &error), qPrintable(error));
        QVERIFY(shared.push(ivanov).clean());
    }
    const QString plan = column(conninfo(u"ivanov"_s),
                                u"SELECT plan_id FROM job_plans WHERE job_id = '%1'"_s.arg(id))
                             .value(0);
    QVERIFY(!plan.isEmpty());
    const struct
    {
        QString statement;
        QString says;
    } forgeries[] = {
        {u"INSERT INTO check_results (result_id, plan_id, job_id, check_no, result, note, "
         u"technician, given_utc) VALUES (gen_random_uuid(), '%1', '%2', 0, 'sound', '', "
         u"'Петров', '2026-03-12T10:00:00.000Z')"_s.arg(plan, id),
         u"другой вход"_s},
        {u"INSERT INTO job_plans (plan_id, job_id, revision, entry_id, seed, unaffected_loops, "
         u"made_utc, technician) VALUES (gen_random_uuid(), '%1', 2, '%1', 1, 30, "
         u"'2026-03-12T10:00:00.000Z', 'Петров')"_s.arg(id),
         u"другой вход"_s},
        {u"UPDATE check_results SET result = 'sound'"_s, u"permission denied"_s},
        {u"DELETE FROM job_plans"_s, u"permission denied"_s},
        {u"DELETE FROM checks_chain"_s, u"permission denied"_s},
    };
    for (const auto &forgery : forgeries) {
        error.clear();
        QVERIFY2(!runRaw(u"QPSQL"_s, conninfo(u"petrov"_s), {forgery.statement}, &error),
                 qPrintable(forgery.statement));
        QVERIFY2(error.contains(forgery.says), qPrintable(error));
    }
    // A try of petrov's own that names ivanov's job, with a failed check: not one of its tries.
    const QString forged = newId();
    QVERIFY2(runRaw(u"QPSQL"_s, conninfo(u"petrov"_s),
                    {u"INSERT INTO transfers (id, started_utc, started_local, technician, "
                     u"computer, port, site, operation, before_fingerprint, description, "
                     u"backup_path, job_id) VALUES ('%1', '2030-01-01T00:00:00.000Z', "
                     u"'2030-01-01T00:00:00.000Z', 'Петров', 'x', 'x', 'Школа № 5', 'write-all', "
                     u"'', '', '', '%2')"_s.arg(forged, id),
                     u"INSERT INTO transfer_ends (transfer_id, ended_utc, ended_local, result, "
                     u"result_text, blocks_written, blocks_planned, after_image, "
                     u"after_fingerprint) VALUES ('%1', '2030-01-01T00:00:01.000Z', "
                     u"'2030-01-01T00:00:01.000Z', 'verify-failed', '', 29, 29, "
                     u"decode(repeat('00', 337), 'hex'), '')"_s.arg(forged)},
                    &error),
             qPrintable(error));
    // Even ivanov cannot enter a fault without its note on the server.
    QVERIFY(!runRaw(u"QPSQL"_s, conninfo(u"ivanov"_s),
                    {u"INSERT INTO check_results (result_id, plan_id, job_id, check_no, result, "
                     u"note, technician, given_utc) VALUES (gen_random_uuid(), '%1', '%2', 0, "
                     u"'faulty', ' ', 'Иванов', '2026-03-12T10:00:00.000Z')"_s.arg(plan, id)},
                    &error));

    // petrov's laptop with ivanov's entry in it, and a plan and result of its own for that job.
    Journal petrov;
    QVERIFY2(petrov.open(dir.filePath(u"petrov.sqlite"_s), &error), qPrintable(error));
    std::optional<JournalEntry> copied = ivanov.entry(id, &error);
    QVERIFY(copied);
    QVERIFY2(petrov.recordWhole(*copied, &error), qPrintable(error));
    JobChecks theirs(petrov, u"Петров П. П."_s);
    QVERIFY2(theirs.ensurePlan(id, &error), qPrintable(error));
    QVERIFY(theirs.giveResult(id, outcome(0, CheckResult::Sound), &error));
    SharedJournal shared;
    QVERIFY2(shared.open(conninfo(u"petrov"_s), &error), qPrintable(error));
    const PushResult pushed = shared.push(petrov);
    QVERIFY2(pushed.ok(), qPrintable(pushed.error));
    QCOMPARE(pushed.checksSent, 0);
    QCOMPARE(pushed.checksLeft, 2);
    const QString conflicts = pushed.conflicts.join(u'\n');
    QVERIFY2(conflicts.contains(u"План проверок задания %1"_s.arg(id)) &&
                 conflicts.contains(u"Результат проверки № 1 задания %1"_s.arg(id)) &&
                 conflicts.contains(u"«ivanov»"_s),
             qPrintable(conflicts));
    QCOMPARE(
        column(conninfo(u"postgres"_s), u"SELECT count(*) FROM job_plans WHERE login = 'petrov'"_s),
        QStringList{u"0"_s});
    QCOMPARE(column(conninfo(u"postgres"_s),
                    u"SELECT count(*) FROM check_results WHERE job_id = '%1'"_s.arg(id)),
             QStringList{u"0"_s});
    // ivanov's own job is as ivanov left it.
    JobChecks team(shared);
    const std::optional<JobChecksState> held = team.job(id, &error);
    QVERIFY2(held, qPrintable(error));
    QCOMPARE(held->plan, JobChecks(ivanov).job(id, &error)->plan);
    QVERIFY(held->history.isEmpty());
    QCOMPARE(held->lastEntry, id);
    QVERIFY(held->writeVerified);
    QCOMPARE(held->state, JobState::Open);
}

// A result changed on the server by its administrator, past the program: the walk names the
// record, and journal verify --shared exits with 1.
void TestSharedChecks::resultChangedOnTheServerFound()
{
    Journal local;
    QString error;
    QVERIFY2(local.open(dir.filePath(u"ivanov-3.sqlite"_s), &error), qPrintable(error));
    const QString id = written(local);
    QVERIFY(
        JobChecks(local).giveResult(id, outcome(0, CheckResult::Faulty, u"не сработал"_s), &error));
    SharedJournal shared;
    QVERIFY2(shared.open(conninfo(u"ivanov"_s), &error), qPrintable(error));
    QVERIFY(shared.push(local).clean());
    QVERIFY(JobChecks(shared).verify().intact());
    QVERIFY2(runRaw(u"QPSQL"_s, conninfo(u"postgres"_s),
                    {u"UPDATE check_results SET result = 'sound', note = '' WHERE job_id = "
                     u"'%1'"_s.arg(id)},
                    &error),
             qPrintable(error));
    const ChainVerdict verdict = JobChecks(shared).verify();
    QCOMPARE(verdict.state, ChainVerdict::State::Broken);
    QVERIFY2(verdict.message.contains(u"запись 2: результат проверки"_s) &&
                 verdict.message.contains(u"изменён"_s),
             qPrintable(verdict.message));
    const ToolRun run = runTool({u"journal"_s, u"verify"_s, u"--shared"_s, conninfo(u"ivanov"_s)});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"Цепочка проверок"_s), qPrintable(run.err));
}

// A result changed on the laptop with sqlite3: the push sends no check, and says why.
void TestSharedChecks::laptopChainBrokenSendsNoChecks()
{
    const QString path = dir.filePath(u"ivanov-4.sqlite"_s);
    Journal local;
    QString error;
    QVERIFY2(local.open(path, &error), qPrintable(error));
    const QString id = written(local);
    QVERIFY(
        JobChecks(local).giveResult(id, outcome(0, CheckResult::Faulty, u"не сработал"_s), &error));
    QVERIFY2(runRaw(u"QSQLITE"_s, path,
                    {u"DROP TRIGGER check_results_kept"_s,
                     u"UPDATE check_results SET result = 'sound', note = ''"_s},
                    &error),
             qPrintable(error));
    SharedJournal shared;
    QVERIFY2(shared.open(conninfo(u"ivanov"_s), &error), qPrintable(error));
    const PushResult pushed = shared.push(local);
    QVERIFY(!pushed.ok());
    QVERIFY2(pushed.error.contains(u"Цепочка проверок"_s), qPrintable(pushed.error));
    QCOMPARE(pushed.checksSent, 0);
    QCOMPARE(column(conninfo(u"postgres"_s),
                    u"SELECT count(*) FROM job_plans WHERE job_id = '%1'"_s.arg(id)),
             QStringList{u"0"_s});
}

// A server set up by an older script, without the checks' tables: the entries go, the checks
// stay on the laptop, unmarked, and the push says why.
void TestSharedChecks::serverWithoutTheChecksTablesSaysSo()
{
    QString error;
    QVERIFY2(
        runRaw(u"QPSQL"_s, server.conninfo(u"postgres"_s), {u"CREATE DATABASE older"_s}, &error),
        qPrintable(error));
    const QString older = server.conninfo(u"older"_s, u"postgres"_s);
    const QString setup = SharedJournal::setup(older);
    QVERIFY2(setup.isEmpty(), qPrintable(setup));
    QVERIFY2(runRaw(u"QPSQL"_s, older,
                    {u"DROP TABLE checks_chain, check_results, job_plan_checks, job_plans"_s},
                    &error),
             qPrintable(error));
    Journal local;
    QVERIFY2(local.open(dir.filePath(u"ivanov-5.sqlite"_s), &error), qPrintable(error));
    written(local);
    SharedJournal shared;
    QVERIFY2(shared.open(server.conninfo(u"older"_s, u"ivanov"_s), &error), qPrintable(error));
    PushResult pushed = shared.push(local);
    QCOMPARE(pushed.sent, 1);
    QCOMPARE(pushed.checksSent, 0);
    QCOMPARE(pushed.checksLeft, 1);
    QVERIFY2(pushed.error.contains(u"нет таблиц проверок"_s), qPrintable(pushed.error));
    pushed = shared.push(local);
    QCOMPARE(pushed.checksLeft, 1);
}

QTEST_GUILESS_MAIN(TestSharedChecks)
#include "tst_sharedchecks.moc"
