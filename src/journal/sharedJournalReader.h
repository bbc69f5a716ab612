// The team's shared journal read for a window: a page of the list and one entry whole, each
// read on a thread of its own (a connection opened, read, closed there), so that a server away
// holds nothing up for longer than it takes to ask. Only the latest of the reads asked for while
// one runs is made, for the list and for an entry each: a window that asked again wants only the
// newest answer.
#pragma once

#include "journalEntry.h"

#include <QObject>
#include <QString>
#include <optional>

class QThread;

namespace kliro {

class SharedJournalReader : public QObject
{
    Q_OBJECT

public:
    explicit SharedJournalReader(QObject *parent = nullptr);
    // Waits for the read under way (at most the connection's time-out and the reading); the
    // read not begun is dropped.
    ~SharedJournalReader() override;

    // A page of the entries of the shared journal at `conninfo` that `filter` lets through:
    // the newest, or the one after `after` (the `next` of the page before); `listed` follows.
    void list(const QString &conninfo, const JournalFilter &filter, const QString &after = {});
    // Entry `id` with its differences; `entryRead` follows.
    void read(const QString &conninfo, const QString &id);
    bool isBusy() const;

signals:
    // The page after `after` (empty: the first), newest first, and where the next begins
    // (empty: none follows); none, with the Russian reason in `error`, when the server could
    // not be reached or read.
    void listed(const QString &after, const QList<kliro::JournalEntry> &entries,
                const QString &next, const QString &error);
    void entryRead(const QString &id, const std::optional<kliro::JournalEntry> &entry,
                   const QString &error);

private:
    struct Job
    {
        bool list = true;
        QString conninfo;
        JournalFilter filter;
        QString id; // of the entry read, or where the page begins
    };
    std::optional<Job> &waitingOf(bool list) { return list ? waitingList : waitingEntry; }
    void start(const Job &job);
    void startNext();

    std::optional<Job> waitingList;
    std::optional<Job> waitingEntry;
    QThread *worker = nullptr;
};

} // namespace kliro
