// The journal of transfers: one SQLite file in the program's data folder, shared by the
// configurator and kliro-tool, that keeps an entry for every transfer with the panel whatever
// its end. Entries are only added: a transfer's start when it starts, its end when it ends;
// the technician may add a reason later. The file holds the users' passwords as the panel
// holds them and is kept private to its owner (programData).
#pragma once

#include "journalEntry.h"
#include "journalParts.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kliro {

// An entry with parts not sent yet.
struct UnsentEntry
{
    QString id;
    QList<SharingPart> parts;
};

// Where parts were sent: a server (its system identifier) and a database on it.
struct SharedTarget
{
    QString server;
    QString database;

    bool operator==(const SharedTarget &) const = default;
};

// The journal of the program: "journal.sqlite" in ProgramDataFolder(); empty when the system
// has no data folder.
QString DefaultJournalPath();

class Journal : public QObject
{
    Q_OBJECT

public:
    explicit Journal(QObject *parent = nullptr);
    ~Journal() override;

    // Opens the journal at `path`, made (private) when missing, and brings its tables up to
    // this program's schema in one transaction. False, with a Russian message, for a file that
    // is not a journal or cannot be read, and for a journal of a newer program: nothing is
    // written to it then.
    bool open(const QString &path, QString *error);
    void close();
    bool isOpen() const;
    // The journal opened, or the one that did not open.
    QString path() const { return filePath; }
    // The name of its database connection, for what is kept beside the entries (the register).
    QString connection() const { return connectionName; }

    // The start of a transfer: `entry`'s id (unique), times, who, where, what and the panel
    // before. One transaction; false with a Russian message when not written.
    bool recordStart(const JournalEntry &entry, QString *error);
    // Its end, for an entry started: result, the panel after, the differences. One
    // transaction; an entry ends once.
    bool recordEnd(const JournalEntry &entry, QString *error);
    // Both of an entry whose transfer ended before its start could be recorded, in that order.
    bool recordWhole(const JournalEntry &entry, QString *error);
    // Adds the technician's reason to an entry that has none yet.
    bool setReason(const QString &id, const QString &reason, QString *error);

    // The entries `filter` lets through, newest first, without their differences; none with a
    // message in `error` when the journal cannot be read.
    QList<JournalEntry> entries(const JournalFilter &filter = {}, QString *error = nullptr) const;
    // One entry with its differences, by its id or the start of its id when only one entry's
    // id starts so; none with a Russian message when no entry or several match.
    std::optional<JournalEntry> entry(const QString &idOrPrefix, QString *error) const;

    // What is left to send to `target`, in the order the entries were added; none with a
    // Russian message when the journal cannot be read.
    std::optional<QList<UnsentEntry>> unsent(const SharedTarget &target, QString *error) const;
    // How many entries have a part sent to no server at all; -1 with a Russian message when
    // unread.
    int unsentCount(QString *error = nullptr) const;
    // How many entries have a part `target` has not got.
    int unsentCount(const SharedTarget &target, QString *error = nullptr) const;
    // Notes that `target` holds these parts (entry id, part), in one transaction (added rows:
    // no entry is changed). A part already noted stays as it was.
    bool markSent(const SharedTarget &target, const QList<std::pair<QString, SharingPart>> &parts,
                  QString *error);

    // The journal's chain: its id and its records in order; none with a Russian message when
    // unread.
    QString chainId(QString *error = nullptr) const;
    std::optional<QList<ChainRecord>> chain(QString *error) const;
    // Walks the chain: every record's hash against its part as the journal now holds it, each
    // link to the record before, no record missing, no part outside the chain.
    ChainVerdict verifyChain() const;

    // Ends (and transfers ended before their start was recorded) that could not be written: a
    // full disk, a journal made read-only. They are kept here and written before anything else
    // the journal is given, in the order they came, so that the journal keeps the order things
    // happened in; until then nothing else is written either.
    int pendingCount() const { return int(pending.size()); }
    // Each as the technician reads it: "окончание передачи 1a2b3c4d («Записано и проверено») не
    // внесено в журнал передач «…»: на диске нет места".
    QStringList pendingTexts() const;
    // Writes them now; false with a Russian message while the journal still refuses them.
    bool writePending(QString *error = nullptr);

signals:
    void entryStarted(const QString &id);
    void entryEnded(const QString &id);
    void reasonAdded(const QString &id);
    // An end (recordEnd, recordWhole) that could not be written: the entry stays
    // "Не завершено" or is missing. Nobody else hears of it, as the transfer has ended.
    void endNotRecorded(const QString &id, const QString &message);
    // A part came to wait for writePending(), or the parts waiting were written.
    void pendingChanged();

private:
    // A part waiting to be written: an end, or with `withStart` the start and the end of a
    // transfer whose start was not recorded either; with the journal's reason.
    struct Pending
    {
        JournalEntry entry;
        bool withStart = false;
        QString reason;
    };
    void keepPending(const JournalEntry &entry, bool withStart, const QString &reason);
    // Writes what waits, first to last; false with the reason (a phrase) when one is refused.
    bool flushPending(QString *reason);
    // Whether `table` has a row whose `column` is `id`.
    bool holds(const char *table, const char *column, const QString &id) const;

    QString connectionName;
    QString filePath;
    QList<Pending> pending;
    bool flushing = false;
    QString lastReason; // of the last write refused, as a phrase
};

} // namespace kliro
