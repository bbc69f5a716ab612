/*
 * Keeps the plan of what to check again after a write to a panel and the results given for it, in
 * the laptop's SQLite journal or, for reading, in the shared PostgreSQL one. On the laptop a plan
 * or result goes in with a numbered record in checks_chain, in one transaction; the record's hash
 * covers the content and the hash before it. ensurePlan() or keepPlan() must have stored a plan
 * before job() can give a state and giveResult() can add an outcome. verify() rebuilds the content
 * from the rows and compares hashes, and PushJobChecks() sends only a chain that passes. Rows are
 * added here and not changed: a different plan becomes a new revision.
 */
#include "jobChecks.h"

#include "changeChecks.h"
#include "journalChain.h"
#include "journalSettings.h"
#include "journalStore.h"
#include "shownChanges.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace kliro {

using journal::WriteTransaction;

struct JobChecks::Source
{
    // The name Qt knows the connection by, not a handle to it; database() looks it up at each use.
    QString connection;
    QString place; // the journal's file or the server's connection, as messages name it
    // Set for the shared journal. It makes keepPlan() and giveResult() refuse and ensurePlan() and
    // unsentCount() return early, since plans and results enter a journal on the laptop and reach
    // the server by a push.
    bool onServer = false;

    // `false` stops Qt from opening a closed connection as a side effect, so the journal that owns
    // the connection must have it open already.
    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }
};

namespace {

constexpr auto PlanKind = "plan";
constexpr auto ResultKind = "result";

// Each dialect is looked up once and kept for the life of the program, so the reference stays
// valid. A driver other than QPSQL gets the SQLite dialect.
const journal::Dialect &dialectOf(const QSqlDatabase &db)
{
    static const journal::Dialect sqlite = *journal::DialectOf(QStringLiteral("QSQLITE"));
    static const journal::Dialect server = *journal::DialectOf(QStringLiteral("QPSQL"));
    return db.driverName() == u"QPSQL" ? server : sqlite;
}

bool isServer(const QSqlDatabase &db)
{
    return db.driverName() == u"QPSQL";
}

QString sqlText(const QSqlError &error)
{
    // The database's own text is the more exact one; Qt's combined text stands in when the
    // database gave none.
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

void setError(QString *error, const QString &text)
{
    // Callers may pass null when they want only the outcome and not the text.
    if (error)
        *error = text;
}

// Qt binds a null QString as NULL; these texts are never NULL.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The codes a result is kept by, which never change with the texts.
QString resultCode(CheckResult result)
{
    switch (result) {
    case CheckResult::Sound:
        return QStringLiteral("sound");
    case CheckResult::Faulty:
        return QStringLiteral("faulty");
    case CheckResult::NotChecked:
        break;
    }
    return QStringLiteral("not-checked");
}

// The inverse of resultCode(), found by trying each value, so the codes are spelled in one place.
// A new CheckResult has to join this list as well as the switch there, or its code reads back as
// none.
std::optional<CheckResult> resultOfCode(const QString &code)
{
    for (const CheckResult result :
         {CheckResult::Sound, CheckResult::Faulty, CheckResult::NotChecked})
        if (resultCode(result) == code)
            return result;
    return std::nullopt;
}

// A plan as its rows hold it.
struct PlanRow
{
    QString id;
    QString job;
    // Counts from 1 within a job; the highest one is the plan that stands. Earlier revisions stay,
    // because their chain records and the results given under them still refer to them.
    int revision = 1;
    // The try whose write the plan was made for. ensurePlan() compares it with the job's last
    // write to see whether the plan is up to date.
    QString entry;
    RetestPlan plan;
    QString made; // UTC, as journal::UtcText() writes it
    QString technician;
    // Empty on the laptop, and left out of planContent(): the laptop hashes the plan without a
    // login, so including it would make the server's hash differ.
    QString login; // on the server
};

// One outcome given for one check, as its row holds it. A later outcome for the same check is
// another row and replaces nothing.
struct ResultRow
{
    QString id;
    QString plan;
    QString job;
    // The check's place in the plan's list, from 0, equal to check_no in job_plan_checks. Messages
    // show it plus one, so check 0 reads as № 1.
    int check = 0;
    QString result; // its code
    QString note;
    QString technician;
    QString given;
    QString login;
};

// Lowercase hex, 64 characters. Hashes are compared as strings, so the letter case is part of the
// format.
QString hashOf(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// The canonical content of a plan and of a result: a compact UTF-8 JSON object (its keys in
// alphabetical order, as QJsonDocument writes them), with the hash of the record before it.
QByteArray planContent(const PlanRow &row, const QString &previous)
{
    // The order of the checks is part of the content, so they must come in check_no order. A check
    // that is not sampled gives a JSON null for its loop, the same whether it was just drawn or
    // read back from a NULL column.
    QJsonArray checks;
    for (const PlanCheck &check : row.plan.checks)
        checks.append(QJsonObject{
            {QStringLiteral("line"), check.line},
            {QStringLiteral("loop"), check.sampled ? QJsonValue(check.loop) : QJsonValue()}});
    // These keys and value types are what stored hashes were computed from. Renaming a key, adding
    // a field or writing a number as text would make records already kept, here and on the server,
    // read as changed.
    const QJsonObject fields{{QStringLiteral("kind"), QString::fromLatin1(PlanKind)},
                             {QStringLiteral("plan"), row.id},
                             {QStringLiteral("job"), row.job},
                             {QStringLiteral("revision"), row.revision},
                             {QStringLiteral("entry"), row.entry},
                             {QStringLiteral("seed"), qint64(row.plan.seed)},
                             {QStringLiteral("unaffected"), row.plan.unaffectedLoops},
                             {QStringLiteral("checks"), checks},
                             {QStringLiteral("made"), row.made},
                             {QStringLiteral("technician"), row.technician},
                             {QStringLiteral("prev"), previous}};
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

QByteArray resultContent(const ResultRow &row, const QString &previous)
{
    // `result_id` is the row's id and `result` the code from resultCode(). As in planContent(),
    // the login stays out so that laptop and server compute the same hash.
    const QJsonObject fields{{QStringLiteral("kind"), QString::fromLatin1(ResultKind)},
                             {QStringLiteral("result_id"), row.id},
                             {QStringLiteral("plan"), row.plan},
                             {QStringLiteral("job"), row.job},
                             {QStringLiteral("check"), row.check},
                             {QStringLiteral("result"), row.result},
                             {QStringLiteral("note"), row.note},
                             {QStringLiteral("technician"), row.technician},
                             {QStringLiteral("given"), row.given},
                             {QStringLiteral("prev"), previous}};
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

QString loginColumn(const QSqlDatabase &db)
{
    // The laptop's tables are read without a login, so an empty literal takes its place and the
    // column numbers are the same for both databases.
    return isServer(db) ? QStringLiteral("login") : QStringLiteral("''");
}

// plansWhere() reads these columns by position, 0 to 8, so a change of order here needs the same
// change there. The casts give ids as plain text whichever type the column has.
constexpr auto PlanColumns = "SELECT CAST(plan_id AS TEXT), CAST(job_id AS TEXT), revision, "
                             "CAST(entry_id AS TEXT), seed, unaffected_loops, made_utc, "
                             "technician, %1 FROM job_plans ";

// The plans `where` picks (with `values`), their checks with them; `error` set when unread.
std::optional<QList<PlanRow>> plansWhere(const QSqlDatabase &db, const QString &where,
                                         const QVariantList &values, QSqlError *error)
{
    // The text in `where` is joined into the statement as it is, so it must be a fixed string of
    // this program; anything that varies goes through `values`, bound in the order of the question
    // marks.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QString::fromLatin1(PlanColumns).arg(loginColumn(db)) + where);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    // The plans are read to the end and the query finished before their checks are queried, so no
    // plan query is still open on the connection while the others run.
    QList<PlanRow> rows;
    while (query.next()) {
        PlanRow row;
        row.id = query.value(0).toString();
        row.job = query.value(1).toString();
        row.revision = query.value(2).toInt();
        row.entry = query.value(3).toString();
        // The seed is an unsigned 32-bit number stored as a signed 64-bit one. A seed of
        // 4000000000 does not fit a signed 32-bit int, so toInt() would lose it, while
        // toLongLong() brings it back whole.
        row.plan.seed = quint32(query.value(4).toLongLong());
        row.plan.unaffectedLoops = query.value(5).toInt();
        row.made = query.value(6).toString();
        row.technician = query.value(7).toString();
        row.login = query.value(8).toString();
        rows.append(row);
    }
    query.finish();
    for (PlanRow &row : rows) {
        QSqlQuery checks(db);
        checks.setForwardOnly(true);
        // Without this ordering the same plan could be read with its checks shuffled, and
        // planContent() would then give another hash.
        checks.prepare(QStringLiteral("SELECT line, sampled_loop FROM job_plan_checks WHERE "
                                      "plan_id = ? ORDER BY check_no"));
        checks.addBindValue(row.id);
        if (!checks.exec()) {
            *error = checks.lastError();
            return std::nullopt;
        }
        while (checks.next()) {
            PlanCheck check;
            check.line = checks.value(0).toString();
            check.sampled = !checks.value(1).isNull();
            // NULL in the column means the check is not of a sampled loop; -1 marks that in
            // memory. `sampled` must be consulted first, as planContent() and insertPlanRows() do.
            check.loop = check.sampled ? checks.value(1).toInt() : -1;
            row.plan.checks.append(check);
        }
    }
    return rows;
}

// The plan that stands for job `job`: its latest revision; none when it has none.
std::optional<std::optional<PlanRow>> currentPlan(const QSqlDatabase &db, const QString &job,
                                                  QSqlError *error)
{
    // Two levels of none: the outer one is empty when the read failed, with `error` set, and the
    // inner one is empty when the job simply has no plan. Callers must test both before using the
    // row.
    const auto rows = plansWhere(
        db, QStringLiteral("WHERE job_id = ? ORDER BY revision DESC LIMIT 1"), {job}, error);
    if (!rows)
        return std::nullopt;
    return rows->isEmpty() ? std::optional<PlanRow>() : std::optional<PlanRow>(rows->first());
}

// Read by position in resultsWhere(), where columns 0 to 8 are these. The text may contain " FROM"
// only once, because that function puts one more column in front of it by replacing it.
constexpr auto ResultColumns = "SELECT CAST(r.result_id AS TEXT), CAST(r.plan_id AS TEXT), "
                               "CAST(r.job_id AS TEXT), r.check_no, r.result, r.note, "
                               "r.technician, r.given_utc, %1 FROM check_results r ";

// Gives each result paired with the line of its check. The inner join to job_plan_checks leaves
// out a result whose check number its plan does not have, while the left join to checks_chain
// keeps a result that has no record and lets a caller sort by c.record_no. As with plansWhere(),
// `where` must be fixed text.
std::optional<QList<std::pair<ResultRow, QString>>> resultsWhere(const QSqlDatabase &db,
                                                                 const QString &where,
                                                                 const QVariantList &values,
                                                                 QSqlError *error)
{
    // The %1 is filled first and then ", pc.line" is put before " FROM", so the line always comes
    // after the login, as column 9.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // With each result the line of its check, which finds it in a later revision of the plan.
    query.prepare(QString::fromLatin1(ResultColumns)
                      .arg(isServer(db) ? QStringLiteral("r.login") : QStringLiteral("''"))
                      .replace(QStringLiteral(" FROM"), QStringLiteral(", pc.line FROM")) +
                  QStringLiteral("JOIN job_plan_checks pc ON pc.plan_id = r.plan_id AND "
                                 "pc.check_no = r.check_no LEFT JOIN checks_chain c ON "
                                 "c.subject = r.result_id ") +
                  where);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    QList<std::pair<ResultRow, QString>> rows;
    while (query.next()) {
        ResultRow row;
        row.id = query.value(0).toString();
        row.plan = query.value(1).toString();
        row.job = query.value(2).toString();
        row.check = query.value(3).toInt();
        row.result = query.value(4).toString();
        row.note = query.value(5).toString();
        row.technician = query.value(6).toString();
        row.given = query.value(7).toString();
        row.login = query.value(8).toString();
        rows.append({row, query.value(9).toString()});
    }
    return rows;
}

// A plan's or a result's content as `db` holds it now, linked to `previous`, with the login that
// holds it; none when it holds none.
std::optional<QByteArray> heldContent(const QSqlDatabase &db, const QString &kind,
                                      const QString &subject, const QString &previous,
                                      QString *login, QSqlError *error)
{
    // The content is rebuilt from the rows at each call, never taken from a stored copy, which is
    // what lets a hash show that a row was changed.
    if (kind == QLatin1String(PlanKind)) {
        const auto rows = plansWhere(db, QStringLiteral("WHERE plan_id = ?"), {subject}, error);
        // None comes back both for a failed read and for a missing row. Callers tell them apart by
        // whether `error` is valid, so it has to be clear when passed in.
        if (!rows || rows->isEmpty())
            return std::nullopt;
        *login = rows->first().login;
        return planContent(rows->first(), previous);
    }
    if (kind == QLatin1String(ResultKind)) {
        const auto rows =
            resultsWhere(db, QStringLiteral("WHERE r.result_id = ?"), {subject}, error);
        if (!rows || rows->isEmpty())
            return std::nullopt;
        *login = rows->first().first.login;
        return resultContent(rows->first().first, previous);
    }
    // A kind that is neither of the two gives none without an error, and so counts as content that
    // is not held.
    return std::nullopt;
}

// Appends the record of a plan or result to the laptop's chain of checks, in the caller's
// transaction.
void appendRecord(WriteTransaction &transaction, QSqlDatabase &db, const QString &kind,
                  const QString &subject, const std::function<QByteArray(const QString &)> &content)
{
    // A step that failed before this one leaves nothing to record, so the chain is not even read.
    if (!transaction.ok())
        return;
    QSqlQuery last(db);
    if (!last.exec(QStringLiteral(
            "SELECT record_no, hash FROM checks_chain ORDER BY record_no DESC LIMIT 1"))) {
        transaction.fail(last.lastError());
        return;
    }
    // An empty chain starts with record 1 linked to the fixed start hash. Otherwise the new record
    // follows the last: after record 7 with hash H it gets number 8 and H as its previous hash.
    qint64 number = 1;
    QString previous = journal::ChainStartHash();
    if (last.next()) {
        number = last.value(0).toLongLong() + 1;
        previous = last.value(1).toString();
    }
    last.finish();
    // `content` is a function because the content includes the previous hash, which is known only
    // here. The same `previous` goes into the column and into the hash, as walkChecks() rebuilds
    // the content from the column.
    transaction.run(QStringLiteral("INSERT INTO checks_chain (record_no, kind, subject, "
                                   "prev_hash, hash) VALUES (?, ?, ?, ?, ?)"),
                    {number, kind, subject, previous, hashOf(content(previous))});
}

// Adds the plan's row first and its checks after it, all by the plan's id. It serves both the
// laptop and the server and leaves the login unset, so both get the same content.
void insertPlanRows(WriteTransaction &transaction, const PlanRow &row)
{
    transaction.run(QStringLiteral("INSERT INTO job_plans (plan_id, job_id, revision, entry_id, "
                                   "seed, unaffected_loops, made_utc, technician) VALUES (?, ?, "
                                   "?, ?, ?, ?, ?, ?)"),
                    {row.id, row.job, row.revision, row.entry, qint64(row.plan.seed),
                     row.plan.unaffectedLoops, row.made, notNull(row.technician)});
    // The list index becomes check_no, starting at 0; results refer to checks by this number. A
    // check that is not sampled binds a typed null int, which reads back as `sampled` false.
    for (qsizetype i = 0; i < row.plan.checks.size(); ++i) {
        const PlanCheck &check = row.plan.checks[i];
        transaction.run(
            QStringLiteral("INSERT INTO job_plan_checks (plan_id, check_no, line, "
                           "sampled_loop) VALUES (?, ?, ?, ?)"),
            {row.id, int(i), notNull(check.line),
             check.sampled ? QVariant(check.loop) : QVariant(QMetaType::fromType<int>())});
    }
}

// Adds the row alone. On the laptop the caller must append its chain record in the same
// transaction, otherwise walkChecks() finds the row outside the chain.
void insertResultRow(WriteTransaction &transaction, const ResultRow &row)
{
    transaction.run(QStringLiteral("INSERT INTO check_results (result_id, plan_id, job_id, "
                                   "check_no, result, note, technician, given_utc) VALUES (?, ?, "
                                   "?, ?, ?, ?, ?, ?)"),
                    {row.id, row.plan, row.job, row.check, row.result, notNull(row.note),
                     notNull(row.technician), row.given});
}

// The tries of job `job` in the order they were made. On the server only those of the login
// that sent its first try: another login's entry that names the job is not one of its tries.
std::optional<QList<JournalEntry>> triesOf(const QSqlDatabase &db, const QString &job,
                                           QSqlError *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The first try is found by its own id and later ones by the job_id that names it, hence the
    // same value bound twice. On the server a third binding picks the login of the first try. The
    // match is exact, so `job` must be the whole id and not a prefix.
    query.prepare(QStringLiteral("SELECT CAST(id AS TEXT) FROM transfers WHERE (id = ? OR job_id "
                                 "= ?)") +
                  (isServer(db) ? QStringLiteral(" AND login = (SELECT login FROM transfers "
                                                 "WHERE id = ?)")
                                : QString()) +
                  QStringLiteral(" ORDER BY seq"));
    query.addBindValue(job);
    query.addBindValue(job);
    if (isServer(db))
        query.addBindValue(job);
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    QStringList ids;
    while (query.next())
        ids << query.value(0).toString();
    query.finish();
    QList<JournalEntry> tries;
    // The ids are collected first and each entry is then loaded in full. One that cannot be loaded
    // fails the whole list, since a missing try could hide the job's last write.
    for (const QString &id : ids) {
        QString message;
        std::optional<JournalEntry> entry =
            journal::EntryByPrefix(db, id, QStringLiteral(u"журнале"), &message, error);
        if (!entry) {
            // EntryByPrefix() can fail with a message and no database error. It is wrapped in a
            // QSqlError so that callers get a valid error with readable text for each failure of
            // this function.
            if (!error->isValid())
                *error = QSqlError(message, message, QSqlError::StatementError);
            return std::nullopt;
        }
        tries.append(*entry);
    }
    return tries;
}

// Walks from the newest try back, past reads and writes that left the panel untouched, to the last
// one that changed it. None when no try did.
std::optional<JournalEntry> lastWrite(const QList<JournalEntry> &tries)
{
    for (auto it = tries.crbegin(); it != tries.crend(); ++it)
        if (WrotePanel(*it))
            return *it;
    return std::nullopt;
}

// The change's checks of a job whose try `last` left the panel as it holds, from `before` (the
// panel before the job's first try), as the act lists them: of a write whose check failed only
// what was meant and landed.
QStringList changeLines(const JournalEntry &last, const ImageBytes &before)
{
    const auto from = DecodedSettings(before);
    // Compares with the state before the whole job and not before this try, so changes that
    // earlier tries of the job made are listed too.
    QStringList lines = ChangeChecks(*from, *DecodedSettings(*last.after));
    // Keeps only the lines found in both comparisons. If the panel now differs by A and B while
    // the write was meant to change A and C, only A stays: B was not meant and C did not land.
    if (last.result == TransferResult::VerifyFailed && last.written) {
        const QStringList meant = ChangeChecks(*from, *DecodedSettings(*last.written));
        lines.removeIf([&](const QString &line) { return !meant.contains(line); });
    }
    return lines;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

bool JobIsOpen(JobState state)
{
    // A job whose last write could not be verified counts as open too, so jobs() lists it among
    // those that still need attention.
    return state == JobState::Open || state == JobState::WriteUnverified;
}

// Decides which tries can have a plan. It takes more than verified writes, because a failed check
// or a cut connection can still leave changed settings in the panel.
bool WrotePanel(const JournalEntry &entry)
{
    const bool write = entry.operation == TransferOperation::WritePage ||
                       entry.operation == TransferOperation::WriteAll ||
                       entry.operation == TransferOperation::RestoreBackup;
    // Without an image of the panel after the write there is nothing to compare, so such a try
    // does not count even if it wrote something.
    if (!write || !entry.after)
        return false;
    // A cut write counts from its first written block on; one cut at 0 blocks left the panel as it
    // was.
    return entry.result == TransferResult::Verified ||
           entry.result == TransferResult::VerifyFailed ||
           (IsCutWrite(entry) && entry.blocksWritten > 0);
}

// Copies the connection's name and the file's path and opens nothing. The Source is const and
// shared, so copies of this object use the same one.
JobChecks::JobChecks(const Journal &journal, const QString &technician)
    : source(std::make_shared<const Source>(
          Source{journal.connection(), QDir::toNativeSeparators(journal.path()), false})),
      technician(technician)
{
}

// Here the Qt connection name and the name shown to people differ: databaseConnection() finds the
// database, connection() goes into messages.
JobChecks::JobChecks(const SharedJournal &shared, const QString &technician)
    : source(std::make_shared<const Source>(
          Source{shared.databaseConnection(), shared.connection(), true})),
      technician(technician)
{
}

namespace {

QString unreadText(const QString &place, bool onServer, const QSqlError &error)
{
    return onServer ? QStringLiteral(u"Не удалось прочитать проверки в общем журнале «%1»: %2.")
                          .arg(place, sqlText(error))
                    : QStringLiteral(u"Не удалось прочитать проверки в журнале передач «%1»: %2.")
                          .arg(place, sqlText(error));
}

// Keeps `plan` as job `job`'s, made for try `entry` by `technician`, unless the job's plan
// stands as it is or was drawn from another seed.
bool keepJobPlan(QSqlDatabase db, const QString &place, const QString &job, const QString &entry,
                 const RetestPlan &plan, const QString &technician, QString *error)
{
    QSqlError readError;
    const auto current = currentPlan(db, job, &readError);
    // Only a failed read stops here; a job without a plan goes on and gets revision 1.
    if (!current) {
        setError(error, QStringLiteral(u"Не удалось прочитать проверки в журнале передач «%1»: "
                                       u"%2.")
                            .arg(place, sqlText(readError)));
        return false;
    }
    // A plan is drawn once: its seed stays with the job.
    if (*current && ((*current)->plan == plan || (*current)->plan.seed != plan.seed))
        return true;
    PlanRow row;
    row.id = newId();
    row.job = job;
    // The old revision's rows stay as they are and the new one gets its own id, so hashes already
    // in the chain still match. A job at revision 2 gets 3.
    row.revision = *current ? (*current)->revision + 1 : 1;
    row.entry = entry;
    row.plan = plan;
    row.made = journal::UtcText(QDateTime::currentDateTimeUtc());
    row.technician = technician;
    WriteTransaction transaction(db, dialectOf(db));
    insertPlanRows(transaction, row);
    // The rows and their record share the transaction, so either both are kept or neither. Rows
    // without a record would make verify() report a plan added past the chain.
    appendRecord(transaction, db, QString::fromLatin1(PlanKind), row.id,
                 [&](const QString &previous) { return planContent(row, previous); });
    if (!transaction.commit()) {
        setError(error, QStringLiteral(u"План проверок не внесён в журнал передач «%1»: %2.")
                            .arg(place, sqlText(transaction.error())));
        return false;
    }
    return true;
}

} // namespace

// Stores a plan the caller has already made, unlike ensurePlan(), which draws one. `jobId` must be
// the full id of the job, and the plan is attached to the job's last write.
bool JobChecks::keepPlan(const QString &jobId, const RetestPlan &plan, QString *error)
{
    if (source->onServer) {
        setError(error, QStringLiteral(u"План проверок составляется на компьютере техника, "
                                       u"общий журнал получает его при отправке."));
        return false;
    }
    QSqlDatabase db = source->database();
    QSqlError readError;
    const auto tries = triesOf(db, jobId, &readError);
    if (!tries) {
        setError(error, unreadText(source->place, false, readError));
        return false;
    }
    if (tries->isEmpty()) {
        setError(error, QStringLiteral(u"В журнале нет записи %1.").arg(jobId));
        return false;
    }
    // When no try changed the panel, the plan is attached to the newest try instead, so that it
    // still names an entry of the job.
    const std::optional<JournalEntry> last = lastWrite(*tries);
    const JournalEntry &made = last ? *last : tries->last();
    // The technician set for this object comes first; otherwise the plan carries the name from the
    // try it was made for.
    return keepJobPlan(db, source->place, JobOf(tries->first()), made.id, plan,
                       technician.isEmpty() ? made.technician : technician, error);
}

// Makes the plan of a job match its last write and can be called again after each try: with
// nothing to do it returns true and writes nothing. False means only that the journal could not be
// read or written, or that the entry was not found.
bool JobChecks::ensurePlan(const QString &entryId, QString *error)
{
    // The server's plans are the laptops', seed and all: never drawn there.
    if (source->onServer)
        return true;
    QSqlDatabase db = source->database();
    QString message;
    QSqlError readError;
    const std::optional<JournalEntry> entry =
        journal::EntryByPrefix(db, entryId, QStringLiteral(u"журнале"), &message, &readError);
    if (!entry) {
        // A valid database error means the journal was unreadable; otherwise `message` says why
        // the entry was not found.
        setError(error,
                 readError.isValid() ? unreadText(source->place, false, readError) : message);
        return false;
    }
    const QString job = JobOf(*entry);
    const auto tries = triesOf(db, job, &readError);
    // When the tries could not be read the plan is not asked for, so readError still holds the
    // first failure for the message below.
    const auto current = tries ? currentPlan(db, job, &readError) : std::nullopt;
    if (!tries || !current) {
        setError(error, unreadText(source->place, false, readError));
        return false;
    }
    const std::optional<JournalEntry> last = lastWrite(*tries);
    if (!last)
        return true;
    const std::optional<ImageBytes> before = JobBefore(*last);
    // Nothing to draw when the panel's state before the job is unknown, or when the current plan
    // was already made for this very write.
    if (!before || (*current && (*current)->entry == last->id))
        return true;
    // A job that has a plan keeps its seed for the next revision. A fresh one would have no
    // effect, as keepJobPlan() leaves the standing plan alone when the seeds differ.
    const quint32 seed = *current ? (*current)->plan.seed : QRandomGenerator::system()->generate();
    const RetestPlan plan =
        MakeRetestPlan(changeLines(*last, *before), *DecodedSettings(*last->after), seed);
    // A new write may lead to an equal plan; keepJobPlan() then adds no revision, and the existing
    // plan keeps naming the earlier try.
    return keepJobPlan(db, source->place, job, last->id, plan, last->technician, error);
}

// Puts together the state of the job that the given entry belongs to: any of its tries will do,
// since JobOf() leads to the job. It needs a stored plan; none is drawn here, and a job without
// one is reported as an error.
std::optional<JobChecksState> JobChecks::job(const QString &jobIdOrEntry, QString *error) const
{
    const QSqlDatabase db = source->database();
    const QString journalName =
        source->onServer ? QStringLiteral(u"общем журнале") : QStringLiteral(u"журнале");
    QString message;
    QSqlError readError;
    const auto unread = [&]() {
        setError(error, unreadText(source->place, source->onServer, readError));
        return std::nullopt;
    };
    const std::optional<JournalEntry> entry =
        journal::EntryByPrefix(db, jobIdOrEntry, journalName, &message, &readError);
    if (!entry) {
        if (readError.isValid())
            return unread();
        setError(error, message);
        return std::nullopt;
    }
    JobChecksState state;
    state.jobId = JobOf(*entry);
    const auto plan = currentPlan(db, state.jobId, &readError);
    if (!plan)
        return unread();
    // Two reasons for having no plan get two texts. An entry that wrote to the panel, or that is a
    // later try of a job, has a plan still to come; any other entry changed nothing that needs
    // checking.
    if (!*plan) {
        setError(error,
                 WrotePanel(*entry) || JobOf(*entry) != entry->id
                     ? QStringLiteral(u"У записи %1 нет плана проверок: план составляется, когда "
                                      u"запись в прибор закончена.")
                           .arg(entry->id)
                     : QStringLiteral(u"Запись %1 («%2») не изменила настройки прибора: "
                                      u"проверять после неё нечего.")
                           .arg(entry->id, OperationText(entry->operation)));
        return std::nullopt;
    }
    state.plan = (*plan)->plan;
    const auto tries = triesOf(db, state.jobId, &readError);
    if (!tries)
        return unread();
    const std::optional<JournalEntry> last = lastWrite(*tries);
    // Site, time and verification come from the last write, as that is what the plan checks. The
    // newest try stands in when no write is found; the list then holds at least one try, which
    // this relies on.
    const JournalEntry &checked = last ? *last : tries->last();
    state.lastEntry = checked.id;
    state.site = checked.site;
    state.writtenUtc = checked.endedUtc;
    state.writeVerified = checked.result == TransferResult::Verified;

    // The panel the checked try is attached to, or the job's first.
    for (const QString &attached : {state.lastEntry, state.jobId}) {
        // Asks for the last write first and then for the job's first try, stopping at the first
        // that is attached. If neither is, panelId stays as it was, and jobs() with a panel filter
        // leaves the job out.
        QSqlQuery panel(db);
        panel.prepare(QStringLiteral("SELECT CAST(panel_id AS TEXT) FROM panel_transfers WHERE "
                                     "transfer_id = ?"));
        panel.addBindValue(attached);
        if (!panel.exec()) {
            readError = panel.lastError();
            return unread();
        }
        if (panel.next()) {
            state.panelId = panel.value(0).toString();
            break;
        }
    }

    // Gathers results given under all revisions of the plan, oldest first. Two with the same time
    // follow their order in the chain, so the history does not change from one read to the next.
    const auto results =
        resultsWhere(db, QStringLiteral("WHERE r.job_id = ? ORDER BY r.given_utc, c.record_no"),
                     {state.jobId}, &readError);
    if (!results)
        return unread();
    for (const auto &[row, line] : *results) {
        // A result of an earlier revision of the plan counts for the same check in this one.
        int check = row.check;
        // Check numbers shift between revisions, so the line is what identifies a check. A result
        // for check 1 whose line stands at index 4 in this plan counts for check 4; if the line is
        // gone, the result is left out of the history.
        if (row.plan != (*plan)->id) {
            const auto same =
                std::find_if(state.plan.checks.cbegin(), state.plan.checks.cend(),
                             [&](const PlanCheck &planned) { return planned.line == line; });
            if (same == state.plan.checks.cend())
                continue;
            check = int(same - state.plan.checks.cbegin());
        }
        CheckOutcome outcome;
        outcome.check = check;
        // A code this program does not know counts as not checked, so it cannot pass for a sound
        // result.
        outcome.result = resultOfCode(row.result).value_or(CheckResult::NotChecked);
        outcome.note = row.note;
        outcome.technician = row.technician;
        outcome.whenUtc = QDateTime::fromString(row.given, Qt::ISODateWithMs);
        state.history.append(outcome);
    }
    // Worked out from plan, history and verification at each call and not stored, so it cannot
    // fall behind the rows.
    state.state = StateOfJob(state.plan, state.history, state.writeVerified);
    return state;
}

// Lists the jobs that have a plan, all of them when `panelId` is empty. Each goes through job(),
// so the list costs several queries per job.
std::optional<QList<JobChecksState>> JobChecks::jobs(QString *error, const QString &panelId) const
{
    const QSqlDatabase db = source->database();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT DISTINCT CAST(job_id AS TEXT) FROM job_plans"))) {
        setError(error, unreadText(source->place, source->onServer, query.lastError()));
        return std::nullopt;
    }
    QStringList ids;
    while (query.next())
        ids << query.value(0).toString();
    query.finish();
    QList<JobChecksState> list;
    for (const QString &id : ids) {
        // One job that cannot be read fails the whole list, so that a shorter list is not taken
        // for a complete one.
        std::optional<JobChecksState> state = job(id, error);
        if (!state)
            return std::nullopt;
        if (panelId.isEmpty() || state->panelId == panelId)
            list.append(*state);
    }
    // Open jobs come first, and within each group the latest write comes first. The open test must
    // precede the time, or a finished job written today would stand above an open one from last
    // week.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        if (JobIsOpen(a.state) != JobIsOpen(b.state))
            return JobIsOpen(a.state);
        return a.writtenUtc > b.writtenUtc;
    });
    return list;
}

// Adds an outcome for a check of the plan that stands. Only the check, the result and the note of
// `given` are used; the technician and the time are set here.
bool JobChecks::giveResult(const QString &jobId, const CheckOutcome &given, QString *error)
{
    if (source->onServer) {
        setError(error, QStringLiteral(u"Результаты проверок вносятся в журнал на компьютере "
                                       u"техника; в общий журнал они уходят при отправке "
                                       u"(kliro-tool journal push)."));
        return false;
    }
    // job() turns the given id into the job's and reports an unknown entry or a missing plan in
    // its own words.
    const std::optional<JobChecksState> state = job(jobId, error);
    if (!state)
        return false;
    QSqlDatabase db = source->database();
    QSqlError readError;
    // The state carries the plan's content; the id that the result's row must refer to is taken
    // from the plan's own row.
    const auto plan = currentPlan(db, state->jobId, &readError);
    if (!plan || !*plan) {
        setError(error, unreadText(source->place, false, readError));
        return false;
    }
    // The note is trimmed before OutcomeRefusal() sees it, so a note of spaces alone is judged as
    // an empty one.
    CheckOutcome outcome = given;
    outcome.note = outcome.note.trimmed();
    outcome.technician = technician.isEmpty() ? TechnicianSetting() : technician;
    outcome.whenUtc = QDateTime::currentDateTimeUtc();
    const QString refusal = OutcomeRefusal(state->plan, outcome);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    ResultRow row;
    row.id = newId();
    row.plan = (*plan)->id;
    row.job = state->jobId;
    row.check = outcome.check;
    row.result = resultCode(outcome.result);
    row.note = outcome.note;
    row.technician = outcome.technician;
    row.given = journal::UtcText(outcome.whenUtc);
    // The row and its chain record are kept together, as in keepJobPlan(). The time and note
    // hashed are the ones in `row`, so both must be final by now.
    WriteTransaction transaction(db, dialectOf(db));
    insertResultRow(transaction, row);
    appendRecord(transaction, db, QString::fromLatin1(ResultKind), row.id,
                 [&](const QString &previous) { return resultContent(row, previous); });
    if (!transaction.commit()) {
        setError(error, QStringLiteral(u"Результат проверки не внесён в журнал передач «%1»: %2.")
                            .arg(source->place, sqlText(transaction.error())));
        return false;
    }
    return true;
}

namespace {

// A record of the chain as read from either journal. It holds no content, only what is needed to
// find the plan or result and to test its hash.
struct ChecksRecord
{
    qint64 number = 0;
    QString kind;
    QString subject;
    QString previous;
    QString hash;
    QString login; // on the server
};

// The query must select, in this order, number, kind, subject, previous hash, hash and login; both
// journals' queries follow that layout.
std::optional<QList<ChecksRecord>> recordsOf(QSqlQuery &query, QSqlError *error)
{
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    QList<ChecksRecord> records;
    while (query.next())
        records.append({query.value(0).toLongLong(), query.value(1).toString(),
                        query.value(2).toString(), query.value(3).toString(),
                        query.value(4).toString(), query.value(5).toString()});
    return records;
}

// The laptop's chain of checks in its order.
std::optional<QList<ChecksRecord>> laptopRecords(const QSqlDatabase &db, QSqlError *error)
{
    // The empty last column stands for the login, which makes walkChecks() skip its login test on
    // the laptop.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT record_no, kind, subject, prev_hash, hash, '' FROM "
                                 "checks_chain ORDER BY record_no"));
    return recordsOf(query, error);
}

// Walks `records`: numbered 1, 2, … with none missing, each linked to the one before, each hash
// that of its plan or result as `db` holds it now and, where a record names the login that sent
// it, held by that login. Broken with `what` naming the record and the fault.
ChainVerdict walkChecks(const QSqlDatabase &db, const QList<ChecksRecord> &records,
                        QSqlError *error)
{
    // Changed only when something is found, so a walk without findings returns it as constructed.
    ChainVerdict verdict;
    const auto broken = [&](qint64 record, const QString &what) {
        verdict.state = ChainVerdict::State::Broken;
        verdict.record = record;
        verdict.message = QStringLiteral(u"запись %1: %2").arg(record).arg(what);
        return verdict;
    };
    QString previous = journal::ChainStartHash();
    qint64 expected = 1;
    // The tests run from cheap to costly and stop at the first fault, since after a break later
    // links prove nothing. With records 1, 2 and 4 the walk expects 3 when it meets 4 and reports
    // record 3 as deleted.
    for (const ChecksRecord &record : records) {
        if (record.number != expected)
            return broken(expected, QStringLiteral(u"удалена"));
        if (record.previous != previous)
            return broken(record.number, QStringLiteral(u"не продолжает запись перед ней"));
        QString login;
        // Passing record.previous, just found equal to the hash before it, ties each hash to the
        // whole chain up to that point.
        const std::optional<QByteArray> content =
            heldContent(db, record.kind, record.subject, record.previous, &login, error);
        // Tested before the content, because a failed read also gives none and would otherwise be
        // reported as a deleted plan or result. The message is left to the caller, which knows the
        // journal's name.
        if (error->isValid()) {
            verdict.state = ChainVerdict::State::Unread;
            return verdict;
        }
        const QString what = record.kind == QLatin1String(PlanKind)
                                 ? QStringLiteral(u"план проверок %1").arg(record.subject)
                                 : QStringLiteral(u"результат проверки %1").arg(record.subject);
        if (!content)
            return broken(record.number, what + QStringLiteral(u" удалён"));
        if (hashOf(*content) != record.hash)
            return broken(record.number, what + QStringLiteral(u" изменён после того, как был "
                                                               u"внесён"));
        // The laptop's hash does not cover the login, so who holds the row on the server is
        // compared separately.
        if (!record.login.isEmpty() && login != record.login)
            return broken(record.number, what + QStringLiteral(u" прислан другим входом"));
        previous = record.hash;
        ++expected;
    }
    // What was added past the program has no record.
    QSqlQuery outside(db);
    // Looks at all plans and results of the database against all its chains, not just at
    // `records`. That is why a walk over an empty list is still useful to verify().
    if (!outside.exec(QStringLiteral(
            "SELECT CAST(plan_id AS TEXT) FROM job_plans WHERE plan_id NOT IN (SELECT subject "
            "FROM checks_chain) UNION ALL SELECT CAST(result_id AS TEXT) FROM check_results "
            "WHERE result_id NOT IN (SELECT subject FROM checks_chain)"))) {
        *error = outside.lastError();
        verdict.state = ChainVerdict::State::Unread;
        return verdict;
    }
    // Reported at the last record walked: after five good records `expected` is 6 and the message
    // names 5, and for an empty chain it names 0.
    if (outside.next())
        return broken(expected - 1, QStringLiteral(u"план или результат %1 внесён в обход "
                                                   u"цепочки")
                                        .arg(outside.value(0).toString()));
    return verdict;
}

} // namespace

// Counts the records that have not been noted as sent to any server; one sent to a single server
// no longer counts. PushJobChecks() counts for its own target instead, so the two numbers can
// differ. Gives -1 when the journal cannot be read and 0 for the shared journal.
int JobChecks::unsentCount(QString *error) const
{
    if (source->onServer)
        return 0;
    QSqlQuery query(source->database());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM checks_chain c WHERE NOT EXISTS (SELECT "
                                   "1 FROM checks_sent_to s WHERE s.record_no = c.record_no)")) ||
        !query.next()) {
        setError(error, unreadText(source->place, false, query.lastError()));
        return -1;
    }
    return query.value(0).toInt();
}

// Walks the laptop's one chain, or each chain the server holds until the first that is broken. It
// only reads, and wraps walkChecks()'s short finding in a sentence that names the journal.
ChainVerdict JobChecks::verify() const
{
    const QSqlDatabase db = source->database();
    QSqlError readError;
    ChainVerdict verdict;
    const auto unread = [&]() {
        verdict.state = ChainVerdict::State::Unread;
        verdict.message = unreadText(source->place, source->onServer, readError);
        return verdict;
    };
    if (!source->onServer) {
        const auto records = laptopRecords(db, &readError);
        if (!records)
            return unread();
        // An unread verdict arrives without a message; unread() builds it from readError, which
        // walkChecks() has filled.
        verdict = walkChecks(db, *records, &readError);
        if (verdict.state == ChainVerdict::State::Unread)
            return unread();
        if (verdict.state == ChainVerdict::State::Broken)
            verdict.message = QStringLiteral(u"Цепочка проверок в журнале передач «%1» нарушена: "
                                             u"%2. Журнал изменён в обход программы; проверки из "
                                             u"него в общий журнал не отправляются.")
                                  .arg(source->place, verdict.message);
        return verdict;
    }
    // A server set up before the checks holds none.
    if (!db.tables().contains(QStringLiteral("checks_chain")))
        return verdict;
    QSqlQuery chains(db);
    // The server keeps a chain for each chain_id. They are walked in the order their first records
    // arrived, with the id deciding ties, so repeated calls name the same broken chain first.
    if (!chains.exec(QStringLiteral("SELECT CAST(chain_id AS TEXT) FROM checks_chain GROUP BY "
                                    "chain_id ORDER BY min(received_utc), 1"))) {
        readError = chains.lastError();
        return unread();
    }
    QStringList ids;
    while (chains.next())
        ids << chains.value(0).toString();
    chains.finish();
    // With no chain at all, a plan or result there is still found outside every one.
    if (ids.isEmpty()) {
        verdict = walkChecks(db, {}, &readError);
        if (verdict.state == ChainVerdict::State::Unread)
            return unread();
        if (verdict.state == ChainVerdict::State::Broken)
            verdict.message =
                QStringLiteral(u"Общий журнал «%1»: %2.").arg(source->place, verdict.message);
        return verdict;
    }
    for (const QString &id : ids) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT record_no, kind, CAST(subject AS TEXT), prev_hash, "
                                     "hash, login FROM checks_chain WHERE chain_id = ? ORDER BY "
                                     "record_no"));
        query.addBindValue(id);
        const auto records = recordsOf(query, &readError);
        if (!records)
            return unread();
        // Each pass also repeats the search for rows outside every chain, so with several chains
        // such a row is reported while the first intact one is walked.
        verdict = walkChecks(db, *records, &readError);
        if (verdict.state == ChainVerdict::State::Unread)
            return unread();
        if (verdict.state == ChainVerdict::State::Broken) {
            verdict.message = QStringLiteral(u"Цепочка проверок %1 в общем журнале «%2» нарушена: "
                                             u"%3.")
                                  .arg(id, source->place, verdict.message);
            return verdict;
        }
    }
    return verdict;
}

namespace {

// A refusal of the server's rules (another login's job, a row sent twice at once, a plan the
// server did not take, a row its checks refuse): the record is then compared with what the
// server holds, as any other.
bool refusedByRules(const QSqlError &error)
{
    // An error with another code is not taken as a refusal: it fails the record's transaction and
    // ends the push.
    const QString code = error.nativeErrorCode();
    return code == u"42501" || code == u"23505" || code == u"23503" || code == u"23514";
}

constexpr auto ChecksSavepoint = "checks_part";

} // namespace

void PushJobChecks(Journal &local, const SharedJournal &shared, PushResult &result)
{
    QSqlDatabase mine = QSqlDatabase::database(local.connection(), false);
    QSqlDatabase server = QSqlDatabase::database(shared.databaseConnection(), false);
    const SharedTarget target = shared.target();
    const QString place = QDir::toNativeSeparators(local.path());
    QSqlError readError;
    const auto unread = [&]() { result.error = unreadText(place, false, readError); };
    const auto records = laptopRecords(mine, &readError);
    if (!records)
        return unread();
    QSqlQuery sent(mine);
    sent.setForwardOnly(true);
    // The notes are kept per server and database, so the same journal can be pushed to another
    // target and start from the beginning there.
    sent.prepare(
        QStringLiteral("SELECT record_no FROM checks_sent_to WHERE server = ? AND dbname = ?"));
    sent.addBindValue(target.server);
    sent.addBindValue(target.database);
    if (!sent.exec()) {
        readError = sent.lastError();
        return unread();
    }
    QSet<qint64> done;
    while (sent.next())
        done.insert(sent.value(0).toLongLong());
    sent.finish();
    // Counted against this target's notes. With nothing left the function ends here, before the
    // chain is walked or the server's tables are queried.
    const qsizetype unsent =
        std::count_if(records->cbegin(), records->cend(),
                      [&](const auto &record) { return !done.contains(record.number); });
    if (unsent == 0)
        return;
    // Set before the first possible refusal, so the caller learns how many remain even when
    // nothing is sent; it is lowered only once records are noted as sent.
    result.checksLeft = int(unsent);
    const auto refused = [&](const QString &reason) {
        result.error = QStringLiteral(u"Общий журнал «%1» не принял проверки этого компьютера: "
                                      u"%2. Проверки не отправлены; они остались в журнале на "
                                      u"этом компьютере. Сообщите администратору общего "
                                      u"журнала.")
                           .arg(shared.connection(), reason);
    };
    // A server set up before the checks has nowhere to keep them.
    if (!server.tables().contains(QStringLiteral("checks_chain")))
        return refused(QStringLiteral(u"в нём нет таблиц проверок после записи — администратор "
                                      u"сервера создаёт их скриптом shared-journal.sql этой "
                                      u"версии программы"));
    // A chain changed behind the program's back sends nothing.
    const ChainVerdict verdict = JobChecks(local).verify();
    if (!verdict.intact()) {
        result.error = verdict.message;
        return;
    }
    QString error;
    // The id under which the server keeps this laptop's chain apart from the others; without it
    // nothing can be sent.
    const QString chainId = local.chainId(&error);
    if (chainId.isEmpty()) {
        result.error = error;
        return;
    }
    // The number of the last record the server has of this chain, 0 for none. Records above it are
    // the ones to be appended there.
    qint64 held = 0;
    {
        QSqlQuery last(server);
        last.prepare(QStringLiteral("SELECT record_no, hash, login FROM checks_chain WHERE "
                                    "chain_id = ? ORDER BY record_no DESC LIMIT 1"));
        last.addBindValue(chainId);
        if (!last.exec()) {
            result.error = QStringLiteral(u"Не удалось прочитать проверки в общем журнале «%1»: "
                                          u"%2.")
                               .arg(shared.connection(), sqlText(last.lastError()));
            return;
        }
        if (last.next()) {
            held = last.value(0).toLongLong();
            // A chain stays with the login that began it, so a push under another login stops
            // before anything is written.
            if (last.value(2).toString() != shared.login())
                return refused(QStringLiteral(u"цепочку проверок этого компьютера присылает "
                                              u"вход «%1», а не «%2»")
                                   .arg(last.value(2).toString(), shared.login()));
            // The server's last record must be the laptop's record of that number. With 5 held and
            // 3 here the chain here is shorter; with 5 held and 9 here the hashes of record 5 must
            // agree. verify() has shown the numbers to run from 1, so record n is at index n - 1,
            // and testing the size first keeps at() in range.
            if (held > records->size() || records->at(held - 1).hash != last.value(1).toString())
                return refused(QStringLiteral(u"цепочка проверок этого компьютера не продолжает "
                                              u"то, что общий журнал хранит (запись %1): журнал "
                                              u"на компьютере изменён, заменён или скопирован")
                                   .arg(held));
        }
    }

    const journal::Dialect &dialect = dialectOf(server);
    QList<qint64> noted;
    std::optional<QSqlError> failure;
    for (const ChecksRecord &record : *records) {
        // The two needs are separate. With records 1 to 4 noted and 5 held by the server, record 5
        // has its content compared but is not appended again, while record 6 needs both. A noted
        // record above `held` is only appended.
        const bool sendPart = !done.contains(record.number);
        const bool sendRecord = record.number > held;
        if (!sendPart && !sendRecord)
            continue;
        // The laptop's rows of the record, and the job they belong to.
        std::optional<PlanRow> plan;
        std::optional<ResultRow> given;
        const bool isPlan = record.kind == QLatin1String(PlanKind);
        if (isPlan) {
            const auto rows =
                plansWhere(mine, QStringLiteral("WHERE plan_id = ?"), {record.subject}, &readError);
            if (rows && !rows->isEmpty())
                plan = rows->first();
        } else {
            const auto rows = resultsWhere(mine, QStringLiteral("WHERE r.result_id = ?"),
                                           {record.subject}, &readError);
            if (rows && !rows->isEmpty())
                given = rows->first().first;
        }
        if (!plan && !given) {
            // readError was clear before these reads, so a valid one here means that the laptop's
            // rows could not be read.
            if (readError.isValid())
                return unread();
            continue; // the walk above found every record's rows
        }
        WriteTransaction transaction(server, dialect);
        QString heldLogin;
        QSqlError heldError;
        // Asks first whether the server already has the row, as after a push whose notes were not
        // kept. If so nothing is inserted and the held content is compared below.
        std::optional<QByteArray> content = heldContent(server, record.kind, record.subject,
                                                        record.previous, &heldLogin, &heldError);
        if (heldError.isValid())
            transaction.fail(heldError);
        // What the server would refuse is not sent: a job another login sent, or none, and a
        // result of a plan the server has not taken.
        const QString job = plan ? plan->job : given->job;
        QString owner;
        if (transaction.ok() && !content) {
            QSqlQuery sender(server);
            sender.prepare(QStringLiteral("SELECT login FROM transfers WHERE id = ?"));
            sender.addBindValue(job);
            if (!sender.exec())
                transaction.fail(sender.lastError());
            else if (sender.next())
                owner = sender.value(0).toString();
        }
        bool takes = owner == shared.login();
        if (takes && given) {
            QString planLogin;
            QSqlError planError;
            // Only the login that holds the plan matters here, so an empty previous hash will do:
            // the content built with it is not compared.
            takes = heldContent(server, QString::fromLatin1(PlanKind), given->plan, {}, &planLogin,
                                &planError) &&
                    planLogin == shared.login();
            if (planError.isValid())
                transaction.fail(planError);
        }
        if (transaction.ok() && !content && takes) {
            // PostgreSQL refuses further statements in a transaction after one fails. The
            // savepoint lets a refused row be undone while the transaction stays usable for the
            // chain record.
            transaction.run(QStringLiteral("SAVEPOINT ") + QLatin1String(ChecksSavepoint));
            if (plan)
                insertPlanRows(transaction, *plan);
            else
                insertResultRow(transaction, *given);
            // Only a refusal by the rules is undone this way. Another failure stays in the
            // transaction, so commit() fails and the push stops.
            if (!transaction.ok() && refusedByRules(transaction.error()))
                transaction.rollBackTo(QLatin1String(ChecksSavepoint));
            // Reads the row back instead of trusting the insert, so the comparison rests on what
            // the server really holds, including a row that another push put there in the
            // meantime.
            if (transaction.ok())
                content = heldContent(server, record.kind, record.subject, record.previous,
                                      &heldLogin, &heldError);
            if (heldError.isValid())
                transaction.fail(heldError);
        }
        // Sent means all three: the server has the row, its content gives the laptop's hash, and
        // it is held under this login. The hash alone would not show another login's row, as the
        // login is not part of it.
        const bool same = content && hashOf(*content) == record.hash && heldLogin == shared.login();
        // Appended even when the row itself was not taken. Leaving it out would put a gap in the
        // server's chain, and the records after it could not follow.
        if (sendRecord)
            transaction.run(QStringLiteral("INSERT INTO checks_chain (chain_id, record_no, kind, "
                                           "subject, prev_hash, hash) VALUES (?, ?, ?, ?, ?, ?)"),
                            {chainId, record.number, record.kind, record.subject, record.previous,
                             record.hash});
        // Stops at the first failure, because the next record would continue one that the server
        // does not have. Records committed before it stay there and are noted below.
        if (!transaction.commit()) {
            failure = transaction.error();
            break;
        }
        // This record was noted as sent earlier and only its chain record was missing, so there is
        // nothing to note or report.
        if (!sendPart)
            continue;
        if (same) {
            noted << record.number;
            continue;
        }
        // A conflict is reported but not noted, so the record still counts as unsent and is
        // compared again at the next push.
        QString message;
        QSqlError jobError;
        const std::optional<JournalEntry> entry =
            journal::EntryByPrefix(mine, job, QStringLiteral(u"журнале"), &message, &jobError);
        const QString what = plan ? QStringLiteral(u"План проверок задания %1 («%2»)")
                                        .arg(job, entry ? entry->site : QString())
                                  : QStringLiteral(u"Результат проверки № %1 задания %2 («%3»)")
                                        .arg(given->check + 1)
                                        .arg(job, entry ? entry->site : QString());
        // Picks the reason in this order: the server holds other content or another login's row;
        // the job's entry belongs to another login; or the row was not taken for some other
        // reason.
        const QString how =
            content ? QStringLiteral(u"общий журнал хранит его не так, как журнал этого "
                                     u"компьютера, — его держит вход «%1»")
                          .arg(heldLogin)
            : !owner.isEmpty() && owner != shared.login()
                ? QStringLiteral(u"общий журнал его не принял: запись задания прислал вход «%1», "
                                 u"и дополнять её может только он")
                      .arg(owner)
                : QStringLiteral(u"общий журнал его не принял");
        result.conflicts << QStringLiteral(u"%1: %2. В общем журнале он не заменён и не отмечен "
                                           u"отправленным; на этом компьютере он цел. Сообщите "
                                           u"администратору общего журнала.")
                                .arg(what, how);
    }
    // What the server holds as sent, noted on the laptop in one transaction.
    if (!noted.isEmpty()) {
        // Written only after the server's commits. If this fails, the next push finds the rows on
        // the server, sees that they match and notes them then.
        WriteTransaction transaction(mine, dialectOf(mine));
        const QString now = journal::UtcText(QDateTime::currentDateTimeUtc());
        for (const qint64 number : noted)
            transaction.run(QStringLiteral("INSERT INTO checks_sent_to (server, dbname, "
                                           "record_no, sent_utc) VALUES (?, ?, ?, ?)"),
                            {target.server, target.database, number, now});
        if (!transaction.commit()) {
            result.error = QStringLiteral(u"Не удалось отметить в журнале передач «%1» "
                                          u"отправленные проверки: %2. Они будут сверены с "
                                          u"общим журналом при следующей отправке.")
                               .arg(place, sqlText(transaction.error()));
            return;
        }
        // With 10 unsent and 7 noted this gives 7 sent and 3 left; conflicts stay among those
        // left.
        result.checksSent = int(noted.size());
        result.checksLeft -= int(noted.size());
    }
    // Handled last, so records that went through before the failure are already noted and counted.
    // The server's code KL001 marks a gap or fork in the chain, which gets its own text; other
    // failures are described as something the next push will try again.
    if (failure) {
        if (failure->nativeErrorCode() == u"KL001")
            return refused(QStringLiteral(u"цепочка проверок этого компьютера не продолжает то, "
                                          u"что общий журнал хранит: в ней пропуск или развилка"));
        result.error = QStringLiteral(u"Не удалось отправить проверки в общий журнал «%1»: %2. "
                                      u"Проверки остались в журнале на этом компьютере и будут "
                                      u"отправлены в следующий раз.")
                           .arg(shared.connection(), sqlText(*failure));
    }
}

} // namespace kliro
