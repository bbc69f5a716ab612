// The checks of write jobs, kept in the journal beside the entries: each job's plan, made once
// when the job's write ends (its sample drawn then, its seed kept), and every result given to
// one of its checks. A result is a record of its own, never a change of another: a later result
// for the same check stands over the earlier one, which stays in the history. Plans and results
// are chained (a chain of their own beside the entries', under the journal's chain id), so a
// change made past the program shows, and they go to the team's server with `journal push`,
// owned there by the login that entered them.
#pragma once

#include "journal.h"
#include "retestPlan.h"
#include "sharedJournal.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kliro {

// A job (its tries together, JournalEntry::jobId) with its plan and what its checks found.
struct JobChecksState
{
    QString jobId;        // the id of the job's first try
    QString lastEntry;    // the job's last try, whose settings the plan checks
    QString site;         // as the entries name it
    QString panelId;      // the register's panel the job belongs to; empty when none
    QDateTime writtenUtc; // when the job's last write ended
    RetestPlan plan;
    QList<CheckOutcome> history; // every result given, in the order they were recorded
    bool writeVerified = false;  // the job's last try wrote and verified the panel
    JobState state = JobState::Open;
};

// Whether a job in `state` still waits for something: checks without their result, or a write
// to repeat ("запись не проверена" never closes as done).
bool JobIsOpen(JobState state);

// Whether `entry` is a try that wrote the panel: verified, failed its check, or stopped after
// blocks went out. Such a try gives its job a plan.
bool WrotePanel(const JournalEntry &entry);

class JobChecks
{
public:
    // The checks of an open journal, or of the team's server, as `technician` (empty: the
    // program's technician setting).
    explicit JobChecks(const Journal &journal, const QString &technician = {});
    explicit JobChecks(const SharedJournal &shared, const QString &technician = {});

    // Keeps `plan` for job `jobId` unless the job has one already: a plan is drawn once. True
    // when the job has a plan afterwards (this one or the one it had). A repeat of the job that
    // changed what the job changes brings a plan of other checks drawn from the job's own seed:
    // that one is kept beside the first and stands from then on.
    bool keepPlan(const QString &jobId, const RetestPlan &plan, QString *error);

    // Makes the plan of the job that entry `entryId` belongs to, from the entries' own settings
    // (the job's before, the last try's after) with a fresh seed, when the job has none yet and
    // its last try wrote the panel. The plan is made when the write ends; this is also what an
    // older journal's jobs get when they are first asked for. A job that has its plan keeps its
    // seed: a later try with the same checks changes nothing, one with other checks gets them
    // drawn from that seed. False with a Russian message only when the journal could not be read
    // or written; the team's server never draws a plan (its plans are the laptops').
    bool ensurePlan(const QString &entryId, QString *error);

    // Records `outcome` (its technician and time set here) for a check of job `jobId` (or the
    // job of the entry `jobId` names, by its id or a prefix of it); false with a Russian message
    // for a job with no plan, a check the plan does not have, "Неисправно" without a note, or a
    // journal that refuses the record. Results are entered on the laptop; the server gets them
    // by push.
    bool giveResult(const QString &jobId, const CheckOutcome &outcome, QString *error);

    // The job with its plan and results; none with a Russian message for an unknown job.
    std::optional<JobChecksState> job(const QString &jobIdOrEntry, QString *error) const;
    // Every job with a plan, open ones first, then newest first; `panelId` narrows to a panel.
    std::optional<QList<JobChecksState>> jobs(QString *error, const QString &panelId = {}) const;

    // How many plans and results of the laptop's journal no server has got yet (push sends
    // them with the entries); -1 with a Russian message when unread; 0 on the server.
    int unsentCount(QString *error = nullptr) const;

    // Walks the chain of plans and results: each record numbered in turn, linked to the one
    // before, its hash that of its plan or result as the journal now holds it, and no plan or
    // result outside the chain. On the server, every laptop's chain.
    ChainVerdict verify() const;

private:
    struct Source;
    std::shared_ptr<const Source> source;
    QString technician;
};

// Sends the plans and results `local` has not sent to `shared`'s server and database, in the
// order of their chain, after push() has sent the entries they belong to; each read back and
// compared as the entries are, marked sent only when the server holds it as the laptop does and
// from this login. Adds to `result`: what was sent and left, the conflicts, the reason it
// stopped.
void PushJobChecks(Journal &local, const SharedJournal &shared, PushResult &result);

} // namespace kliro
