/*
 * Looks for a plan of checks of an entry's job, in the laptop's journal and in the server's alike:
 * two overloads hand their connection and its name to one template. The template looks for the
 * table, then for a row of the job, and reads the job through JobChecks once both are there. A
 * failed read leaves the outer optional empty; a job without a plan leaves the inner one empty.
 */
#include "plannedJob.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kliro {

namespace {

template <typename Source>
std::optional<std::optional<JobChecksState>>
plannedJob(const Source &source, const QSqlDatabase &db, const QString &place,
           const JournalEntry &entry, QString *error)
{
    const auto unread = [&](const QSqlError &sqlError) {
        if (error)
            *error = QStringLiteral(u"Не удалось прочитать план проверок в журнале «%1»: %2.")
                         .arg(place, sqlError.text());
        return std::nullopt;
    };
    const QStringList tables = db.tables();
    // An empty list of tables may also be a failed read, which must not pass for a journal without
    // plans.
    if (db.lastError().isValid())
        return unread(db.lastError());
    if (!tables.contains(QStringLiteral("job_plans")))
        return std::optional<JobChecksState>();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM job_plans WHERE CAST(job_id AS TEXT) = ? LIMIT 1"));
    query.addBindValue(JobOf(entry));
    if (!query.exec())
        return unread(query.lastError());
    if (!query.next())
        return std::optional<JobChecksState>();
    query.finish();
    std::optional<JobChecksState> job = JobChecks(source).job(entry.id, error);
    // Returned as it is, an empty job would be wrapped into a filled outer value and read as a job
    // without a plan.
    if (!job)
        return std::nullopt;
    return job;
}

} // namespace

std::optional<std::optional<JobChecksState>> PlannedJobOf(const Journal &journal,
                                                          const JournalEntry &entry, QString *error)
{
    return plannedJob(journal, QSqlDatabase::database(journal.connection(), false),
                      QDir::toNativeSeparators(journal.path()), entry, error);
}

std::optional<std::optional<JobChecksState>> PlannedJobOf(const SharedJournal &shared,
                                                          const JournalEntry &entry, QString *error)
{
    return plannedJob(shared, QSqlDatabase::database(shared.databaseConnection(), false),
                      shared.connection(), entry, error);
}

} // namespace kliro
