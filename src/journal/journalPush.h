// A push of the laptop's journal to the team's server as a whole: the entries, then the plans
// and results of the jobs they began; in one go, or on a thread of its own for the window.
#pragma once

#include "journal.h"
#include "sharedJournal.h"

#include <QObject>
#include <QString>

class QThread;

namespace kliro {

// The entries `local` has unsent (SharedJournal::push), then the checks of their jobs
// (PushJobChecks), into one result.
PushResult PushJournal(Journal &local, SharedJournal &shared);

// The local journal at `journalPath` sent to `conninfo` in one go: opened, pushed, closed. A
// journal file not made yet has nothing to send; the server is reached all the same, so that
// one away is told.
PushResult PushToSharedJournal(const QString &journalPath, const QString &conninfo);

// Pushes and connection tests on a thread of their own, one at a time, so that the window never
// waits on the server. The results come back on the pusher's own thread.
class SharedJournalPusher : public QObject
{
    Q_OBJECT

public:
    explicit SharedJournalPusher(QObject *parent = nullptr);
    // Waits for the job under way (at most the connection's time-out and the sending); the
    // jobs not begun are dropped.
    ~SharedJournalPusher() override;

    // Sends what the journal at `journalPath` has unsent. A push asked for while the same one
    // waits is not queued twice.
    void push(const QString &journalPath, const QString &conninfo);
    // Tests the connection as SharedJournal::check() does.
    void check(const QString &conninfo);
    bool isBusy() const;

signals:
    void pushed(const kliro::PushResult &result);
    void checked(const QString &conninfo, const QString &problem);

private:
    struct Job
    {
        bool push = false;
        QString journalPath;
        QString conninfo;

        bool operator==(const Job &) const = default;
    };
    void startNext();

    QList<Job> waiting;
    QThread *worker = nullptr;
};

} // namespace kliro
