// The journal's side of the link: every transfer the link tells of becomes an entry, its start
// written when the transfer starts (a write does not start without it) and its end when it
// ends. It fills in what the link does not know: the entry's id and times, the technician, the
// computer, the site, the fingerprints and the differences.
#pragma once

#include "journal.h"
#include "transferRecord.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kliro {

class JournalRecorder : public TransferRecorder
{
public:
    explicit JournalRecorder(Journal &journal);

    // The site as the technician names it for this session; empty: the description's first
    // line, or for a read the site the panel was last given.
    void setSite(const QString &site) { namedSite = site.trimmed(); }
    QString site() const { return namedSite; }

    // Until the technician gives a name, the entries name the system's user (the tool, run
    // under the technician's own login) or, set so, TechnicianNotGivenText() (the program,
    // where a desk's login says nothing of who is at the panel).
    void setUnnamedTechnicianNotGiven(bool notGiven) { unnamedNotGiven = notGiven; }

    // The site the panel on the open port was last given by a write; empty when none.
    QString panelSite() const { return writtenSite; }

    // The checks' warnings the next write is made over ("Записать всё равно"), each as the box
    // showed it; empty: none. A repeat of a job keeps those of its first try.
    void setWarningsWrittenOver(const QStringList &warnings) { nextWarnings = warnings; }
    // "Повторить запись", "Восстановить копию": the next write continues the job of the last
    // write recorded here, and its differences and act run from before that job's first try.
    void continueLastJob() { pendingJob = lastJob; }
    // A write that stopped in an earlier run (`cut`, an entry of the journal): the next write
    // continues its job when it goes through the same port and the panel read before it holds
    // what `cut` left there; otherwise it starts a job of its own.
    void continueJobIfPanelAsLeft(const JournalEntry &cut);
    // Of the last write started: whether it continued a job.
    bool continuedJob() const { return lastContinued; }
    // Of the last write started: its job's id.
    QString jobId() const { return lastJob ? lastJob->id : QString(); }

    bool transferStarted(TransferRecord &record, QString *reason) override;
    void transferFinished(const TransferRecord &record) override;
    void panelForgotten() override { writtenSite.clear(); }

private:
    // A write job: its first try's id, the panel before that try, and the warnings it was made
    // over; with the port and the panel as its last try left them.
    struct Job
    {
        QString id;
        std::optional<ImageBytes> before;
        QStringList warnings;
        QString port;
        std::optional<ImageBytes> after;
        bool panelMustMatch = false; // continued only when the panel holds `after`
    };

    JournalEntry startOf(const TransferRecord &record) const;
    JournalEntry endOf(const TransferRecord &record, JournalEntry entry) const;
    Job jobOf(const TransferRecord &record);

    Journal &journal;
    QString namedSite;
    QString writtenSite;
    QStringList nextWarnings;
    std::optional<Job> pendingJob; // the job the next write continues, if it may
    std::optional<Job> currentJob; // of the write under way
    std::optional<Job> lastJob;    // of the last write recorded
    bool lastContinued = false;
    bool unnamedNotGiven = false;
};

} // namespace kliro
