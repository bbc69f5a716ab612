#include "journalPush.h"

#include "jobChecks.h"

#include <QFileInfo>
#include <QThread>

#include <memory>

namespace kliro {

PushResult PushJournal(Journal &local, SharedJournal &shared)
{
    PushResult result = shared.push(local);
    // The checks of the jobs the entries began go after the entries, which they name.
    if (result.error.isEmpty())
        PushJobChecks(local, shared, result);
    return result;
}

PushResult PushToSharedJournal(const QString &journalPath, const QString &conninfo)
{
    PushResult result;
    // The server is asked all the same: a push that cannot reach it says so.
    SharedJournal shared;
    const bool reached = shared.open(conninfo, &result.error);
    if (journalPath.isEmpty() || !QFileInfo::exists(journalPath))
        return result;
    Journal local;
    if (!reached) {
        QString unread;
        if (local.open(journalPath, &unread))
            result.left = local.unsentCount();
        return result;
    }
    if (!local.open(journalPath, &result.error))
        return result;
    return PushJournal(local, shared);
}

SharedJournalPusher::SharedJournalPusher(QObject *parent) : QObject(parent) {}

SharedJournalPusher::~SharedJournalPusher()
{
    waiting.clear();
    if (worker) {
        worker->wait();
        delete worker;
    }
}

void SharedJournalPusher::push(const QString &journalPath, const QString &conninfo)
{
    const Job job{true, journalPath, conninfo};
    if (!waiting.contains(job))
        waiting.append(job);
    startNext();
}

void SharedJournalPusher::check(const QString &conninfo)
{
    waiting.append(Job{false, QString(), conninfo});
    startNext();
}

bool SharedJournalPusher::isBusy() const
{
    return worker != nullptr || !waiting.isEmpty();
}

void SharedJournalPusher::startNext()
{
    if (worker || waiting.isEmpty())
        return;
    const Job job = waiting.takeFirst();
    // The worker's connections (the local journal's and the server's) are made, used and
    // removed on its thread, as Qt's SQL connections must be.
    struct Outcome
    {
        PushResult pushed;
        QString problem;
    };
    auto outcome = std::make_shared<Outcome>();
    worker = QThread::create([job, outcome]() {
        if (job.push)
            outcome->pushed = PushToSharedJournal(job.journalPath, job.conninfo);
        else
            outcome->problem = SharedJournal::check(job.conninfo);
    });
    connect(worker, &QThread::finished, this, [this, job, outcome]() {
        worker->deleteLater();
        worker = nullptr;
        if (job.push)
            emit pushed(outcome->pushed);
        else
            emit checked(job.conninfo, outcome->problem);
        startNext();
    });
    worker->start();
}

} // namespace kliro
