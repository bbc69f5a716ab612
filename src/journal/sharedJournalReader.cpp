/*
 * Runs reads of the shared journal on a worker thread, one at a time. list() and read() both end
 * in start(), which fills the waiting slot of their kind and calls startNext(); the worker writes
 * into a shared outcome, and its finished signal tells the answer and starts what waits. The
 * worker touches neither the slots nor the `worker` pointer, only its own copies of the job and
 * the outcome.
 */
#include "sharedJournalReader.h"

#include "sharedJournal.h"

#include <QThread>
#include <memory>

namespace kliro {

SharedJournalReader::SharedJournalReader(QObject *parent) : QObject(parent) {}

SharedJournalReader::~SharedJournalReader()
{
    // wait() handles no events, so the finished handler does not run any more and the thread is
    // deleted here.
    waitingList.reset();
    waitingEntry.reset();
    if (worker) {
        worker->wait();
        delete worker;
    }
}

void SharedJournalReader::list(const QString &conninfo, const JournalFilter &filter,
                               const QString &after)
{
    start(Job{true, conninfo, filter, after});
}

void SharedJournalReader::read(const QString &conninfo, const QString &id)
{
    start(Job{false, conninfo, {}, id});
}

bool SharedJournalReader::isBusy() const
{
    return worker != nullptr || waitingList || waitingEntry;
}

void SharedJournalReader::start(const Job &job)
{
    // Replaces a job of this kind not yet begun.
    waitingOf(job.list) = job;
    startNext();
}

void SharedJournalReader::startNext()
{
    if (worker || (!waitingList && !waitingEntry))
        return;
    // A waiting list goes before a waiting entry; taking the job empties its slot, so one found
    // there later is newer.
    const Job job = *std::exchange(waitingOf(waitingList.has_value()), std::nullopt);
    struct Outcome
    {
        SharedPage page;
        std::optional<JournalEntry> entry;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The connection is made, used and removed on the worker's thread, as Qt's SQL connections
    // must be.
    worker = QThread::create([job, outcome]() {
        SharedJournal shared;
        if (!shared.open(job.conninfo, &outcome->error))
            return;
        if (job.list) {
            if (auto page = shared.page(job.filter, job.id, SharedPageSize, &outcome->error))
                outcome->page = std::move(*page);
        } else {
            outcome->entry = shared.entry(job.id, &outcome->error);
        }
    });
    connect(worker, &QThread::finished, this, [this, job, outcome]() {
        worker->deleteLater();
        worker = nullptr;
        // A newer read of the same kind makes this answer stale: only the newest is told.
        if (!waitingOf(job.list)) {
            if (job.list)
                emit listed(job.id, outcome->page.entries, outcome->page.next, outcome->error);
            else
                emit entryRead(job.id, outcome->entry, outcome->error);
        }
        startNext();
    });
    worker->start();
}

} // namespace kliro
