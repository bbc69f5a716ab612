// The team's shared journal: the same tables as the laptop's journal on the company's
// PostgreSQL server (Qt's QPSQL driver, package libqt6sql6-psql), reached by a connection in
// libpq's own terms ("service=kliro", or "host=… port=… dbname=… user=…"). Every entry is
// written to the laptop's journal first, as always; sending copies what the server does not
// hold yet, each part once however often it is sent, with the users' passwords left out.
// Nothing here is on the way of a write to the panel: the program sends after a transfer, on
// a thread of its own (SharedJournalPusher), and a server away only leaves entries unsent.
#pragma once

#include "journal.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QThread;

namespace kliro {

// The connection as the program passes it to libpq: the pairs of `conninfo` quoted afresh,
// connect_timeout=3 unless it names one, so that a server away is told within seconds, and
// sslmode=verify-full unless it names a mode or only sockets of this computer: the server shows
// a certificate of its name from the authority in sslrootcert (~/.postgresql/root.crt where it
// names none). None, with a Russian message, for a text libpq would not take, one with a key
// the program does not pass on, a weaker sslmode for a server not on this computer (a socket
// or the loopback address), and one that carries a password: the program keeps none, libpq
// finds it in ~/.pgpass, the file PGPASSFILE names, or the service's file.
std::optional<QString> SharedConnectionOptions(const QString &conninfo, QString *error);

// Where libpq looks for the authority's certificate when a connection names none, as the
// technician writes it: "~/.postgresql/root.crt", "%APPDATA%\postgresql\root.crt" on Windows.
QString DefaultRootCertificate();

// What one push did: the entries whose parts reached the server and those left to send; the
// reason in Russian when it stopped early (the server away, a journal that cannot be read or
// whose chain is broken, a chain the server does not take); and the conflicts, in Russian: a
// part the server holds otherwise than this journal, or from another login, each naming the
// entry and the login that holds it. A conflicting part is never marked sent.
struct PushResult
{
    int sent = 0;
    int left = 0;
    // The plans and results of write jobs sent and left (PushJobChecks).
    int checksSent = 0;
    int checksLeft = 0;
    QString error;
    QStringList conflicts;

    bool ok() const { return error.isEmpty(); }
    bool clean() const { return ok() && conflicts.isEmpty(); }
};

// One page of the team's list, newest first: its entries without their images and
// differences, and where the next page begins (empty after the last).
struct SharedPage
{
    QList<JournalEntry> entries;
    QString next;
};

// How many entries a page of the team's list holds: a window's screenful several times over,
// and little memory however large the journal.
inline constexpr int SharedPageSize = 200;

class SharedJournal : public QObject
{
    Q_OBJECT

public:
    explicit SharedJournal(QObject *parent = nullptr);
    ~SharedJournal() override;

    // Connects to the server `conninfo` names and checks what sending and reading need: the
    // tables shared-journal.sql makes, in the version this program works with (the program
    // never makes or changes them), and the rights on them. False with a Russian message
    // naming the cause: the server does not answer, no such database, the user or password
    // refused, no rights, no tables, an older or a newer schema (nothing is written then).
    bool open(const QString &conninfo, QString *error);
    void close();
    bool isOpen() const;
    QString connection() const { return conninfo; }
    // The name of its database connection, for what is kept beside the entries (the register).
    QString databaseConnection() const { return connectionName; }
    // The server and database connected to, and the login the server knows this program by.
    SharedTarget target() const { return serverTarget; }
    QString login() const { return serverLogin; }

    // Sends what `local` has not sent to this server and database, in the order of its chain,
    // a record per transaction: first the laptop's chain is walked (a broken one sends
    // nothing), then the server is asked what it holds of this chain (a chain that does not
    // continue it sends nothing); each part is read back as the server then holds it and
    // compared with the laptop's, and marked in `local` only when it is the same and this
    // login's. A server lost on the way stops it with the reason (and closes the connection:
    // open again to go on); what was not marked is sent by the next push.
    PushResult push(Journal &local);

    // Walks every chain the server holds, as Journal::verifyChain() walks the laptop's.
    ChainVerdict verifyChains() const;

    // Makes the journal's tables and rights in the empty database `conninfo` names, as
    // shared-journal.sql does (the script is run whole, in its own transaction), for a login
    // that may (the server's administrator). Empty when done, the Russian reason otherwise.
    static QString setup(const QString &conninfo);

    // The server's entries `filter` lets through, newest first (the team's view of a site:
    // each with its technician and computer), without their differences; none with a Russian
    // message in `error` when they cannot be read.
    QList<JournalEntry> entries(const JournalFilter &filter = {}, QString *error = nullptr) const;
    // A page of the entries `filter` lets through, from the newest or from where the page
    // before ended (`after`, its `next`); the site is matched on the server. None with a
    // Russian message in `error` when they cannot be read.
    std::optional<SharedPage> page(const JournalFilter &filter, const QString &after,
                                   int size = SharedPageSize, QString *error = nullptr) const;
    // One entry with its differences, by its id or a beginning only one id has.
    std::optional<JournalEntry> entry(const QString &idOrPrefix, QString *error) const;

    // The settings window's test of a connection: open, then close. Empty when it would do,
    // the Russian reason otherwise.
    static QString check(const QString &conninfo);

signals:
    // After each entry sent by push(): how many of `total` reached the server so far.
    void entrySent(int sent, int total);

private:
    QString connectionName;
    QString conninfo;
    SharedTarget serverTarget;
    QString serverLogin;
};

// The statements of an SQL script one by one, as psql would run them: split at the semicolons
// outside quotes, dollar quotes and comments.
QStringList ScriptStatements(const QString &script);
// The script the server's administrator runs, as shipped with the program.
QString SharedJournalScript();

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
