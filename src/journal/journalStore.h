// What the laptop's journal and the team's server share: the writing transaction, the schema
// brought up to date at open, and the statements that write and read entries. Plain SQL both
// engines take; the caller's connection says which engine it is. Used by journal.cpp and
// sharedJournal.cpp only.
#pragma once

#include "journalEntry.h"
#include "journalSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>
#include <optional>

namespace kliro::journal {

// Times are kept as ISO 8601 text: UTC in a fixed width, so that text order is time order.
QString UtcText(const QDateTime &time);

// A panel's image as a column holds it (NULL for none), and back; none for bytes of another size.
QVariant ImageColumn(const std::optional<ImageBytes> &image);
std::optional<ImageBytes> ImageOfColumn(const QVariant &value);

// One writing transaction: begun as the engine writes, committed, or rolled back on the first
// failure.
class WriteTransaction
{
public:
    WriteTransaction(QSqlDatabase &db, const Dialect &dialect);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    bool ok() const { return open && !failure.isValid(); }
    const QSqlError &error() const { return failure; }

    // Runs a statement, prepared with its values when it has any (a server prepares no
    // CREATE); the first failure is kept and nothing runs after it.
    bool run(const QString &statement, const QVariantList &values = {});
    int rowsAffected() const { return affected; }

    bool commit();
    // Ends the transaction as failed with `error`: nothing runs after it.
    void fail(const QSqlError &error) { failure = error; }
    // Takes back what ran since `savepoint` (made by run("SAVEPOINT …")), the failure with it,
    // so that the transaction goes on; false when the server would not.
    bool rollBackTo(const QString &savepoint);

private:
    QSqlDatabase &db;
    QSqlError failure;
    // The statement that failed, kept until the transaction is rolled back: PostgreSQL frees a
    // prepared statement only outside an aborted transaction, and Qt's driver warns on the
    // program's error output when it cannot.
    std::optional<QSqlQuery> failed;
    bool open = false;
    int affected = 0;
};

// The schema's version the database holds: 0 for an empty database, none (with `error`, or
// `notJournal` for another program's tables) when it cannot be told.
std::optional<int> SchemaVersion(QSqlDatabase &db, const Dialect &dialect, QSqlError *error,
                                 bool *notJournal);

// Brings the database from `version` up to LatestSchemaVersion() in one transaction under the
// schema's lock, reading the version again under it (another program may have done it).
enum class Upgrade
{
    Done,
    Newer,      // another program raised it past this one's: nothing written
    NotJournal, // another program's tables
    Failed,     // `error`
};
// `afterStep` adds, in the same transaction, what a step's statements cannot make themselves
// (the chain of an older journal's entries).
using StepCompletion = std::function<void(WriteTransaction &, int step)>;
Upgrade UpgradeSchema(QSqlDatabase &db, const Dialect &dialect, QSqlError *error, int *foundVersion,
                      const StepCompletion &afterStep = {});

// A row sent twice is stored once (the server's copy of a local entry); locally a second
// start or end of one entry is refused.
enum class Duplicate
{
    Refused,
    Ignored,
};

// The start's row, then the end's with its differences: each part in the caller's transaction.
void InsertStart(WriteTransaction &transaction, const JournalEntry &entry, Duplicate duplicate);
void InsertEnd(WriteTransaction &transaction, const JournalEntry &entry, Duplicate duplicate);

// The entries `filter` lets through, newest first, without their differences; none, with
// `error`, when the database cannot be read.
std::optional<QList<JournalEntry>> FilteredEntries(const QSqlDatabase &db,
                                                   const JournalFilter &filter, QSqlError *error);

// A page of the server's list, newest first: at most `size` entries `filter` lets through
// (the site matched on the server, in any case in every alphabet), without their images and
// differences, from the newest or after the entry `after` names; `next` names the last one
// when more follow, and is empty at the list's end. None, with `error`, when the server cannot
// be read. A place is the entry's start and its row's number, so that entries added meanwhile
// neither repeat nor push others off a page.
struct EntryPage
{
    QList<JournalEntry> entries;
    QString next;
};
std::optional<EntryPage> ServerEntriesPage(const QSqlDatabase &db, const JournalFilter &filter,
                                           const QString &after, int size, QSqlError *error);

// One entry with its differences, by its id or the start of its id when only one entry's id
// starts so. On failure: `readError` when the database could not be read, otherwise `error`
// says in Russian what did not match (`journalName`: "журнале", "общем журнале").
std::optional<JournalEntry> EntryByPrefix(const QSqlDatabase &db, const QString &idOrPrefix,
                                          const QString &journalName, QString *error,
                                          QSqlError *readError);

} // namespace kliro::journal
