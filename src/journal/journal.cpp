#include "journal.h"

#include "journalChain.h"
#include "journalSchema.h"
#include "journalStore.h"
#include "programData.h"
#include "registerRows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kliro {

using journal::Duplicate;
using journal::WriteTransaction;

namespace {

constexpr auto Driver = "QSQLITE";
// Another process (the configurator and kliro-tool share the file) may hold the write lock
// for the moment of its own entry.
constexpr int BusyWaitMs = 5000;
constexpr auto ConnectOptions = "QSQLITE_BUSY_TIMEOUT=5000";

// The database's complaint in the technician's words, where SQLite's code says what it is.
QString reasonOf(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (numeric)
        switch (code) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return QStringLiteral(u"журнал занят другой программой; повторите чуть позже");
        case 8: // SQLITE_READONLY
            return QStringLiteral(u"нет прав на запись в файл журнала");
        case 10: // SQLITE_IOERR
            return QStringLiteral(u"ошибка чтения или записи на диске");
        case 11: // SQLITE_CORRUPT
            return QStringLiteral(u"файл журнала повреждён");
        case 13: // SQLITE_FULL
            return QStringLiteral(u"на диске нет места");
        case 14: // SQLITE_CANTOPEN
            return QStringLiteral(u"файл журнала не открывается");
        case 19: // SQLITE_CONSTRAINT
            return QStringLiteral(u"журнал не принял запись (%1)").arg(error.databaseText());
        case 26: // SQLITE_NOTADB
            return QStringLiteral(u"файл не является журналом программы");
        default:
            break;
        }
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return QStringLiteral(u"ошибка базы данных (%1)").arg(text);
}

// Another program that opens a new journal at the same moment holds its shared memory for
// the moment it sets it up; SQLite says so at once instead of waiting its busy time.
bool isBusy(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    return numeric && (code == 5 || code == 6); // SQLITE_BUSY, SQLITE_LOCKED
}

// The journal's write-ahead log and shared memory (its "-wal" and "-shm") at the journal's own
// mode. SQLite makes them at the mode the journal has when they are made: one made while the
// journal was read-only stays so after the journal is writable again, and every later write
// would be refused.
void matchCompanionModes(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat journalStatus
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &journalStatus) != 0)
        return;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QByteArray companion = QFile::encodeName(path) + suffix;
        struct stat status
        {
        };
        if (::stat(companion.constData(), &status) == 0 &&
            (status.st_mode & 07777) != (journalStatus.st_mode & 07777))
            ::chmod(companion.constData(), journalStatus.st_mode & 07777);
    }
#else
    Q_UNUSED(path);
#endif
}

// Whether the owner may write the file; true where the system has no such modes.
bool ownerMayWrite(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 || (status.st_mode & S_IWUSR);
#else
    Q_UNUSED(path);
    return true;
#endif
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString DefaultJournalPath()
{
    const QString data = ProgramDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/journal.sqlite");
}

Journal::Journal(QObject *parent)
    : QObject(parent), connectionName(QStringLiteral("kliro-journal-%1")
                                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
}

Journal::~Journal()
{
    close();
}

void Journal::close()
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
    filePath.clear();
}

bool Journal::isOpen() const
{
    return QSqlDatabase::contains(connectionName) &&
           QSqlDatabase::database(connectionName, false).isOpen();
}

namespace {

// Opens `path` on the connection `connection` and brings it to this program's schema; the
// message of the failure, or nothing, with `busy` when another program held the journal.
// Every handle on the connection ends with this function, so that the caller can remove a
// connection that failed.
QString openJournal(const QString &connection, const QString &path, bool *busy)
{
    const auto failed = [&](const QString &reason) {
        return QStringLiteral(u"Не удалось открыть журнал передач «%1»: %2.")
            .arg(shownPath(path), reason);
    };
    const auto failedOn = [&](const QSqlError &error) {
        *busy = isBusy(error);
        return failed(reasonOf(error));
    };
    // A newer program's tables may mean what this one cannot know: it writes nothing there.
    const auto newer = [&](int version) {
        return QStringLiteral(u"Журнал передач «%1» ведёт более новая версия программы (версия "
                              u"журнала %2, эта программа знает версии до %3). Журнал не "
                              u"изменён: откройте его более новой версией КЛИРО Конфигуратора.")
            .arg(shownPath(path))
            .arg(version)
            .arg(journal::LatestSchemaVersion());
    };
    if (path.isEmpty())
        return QStringLiteral(u"Не удалось открыть журнал передач: в системе нет папки для данных "
                              u"программы.");
    const auto dialect = journal::DialectOf(QString::fromLatin1(Driver));
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(Driver)) || !dialect)
#ifdef Q_OS_WIN
        // The installer puts it in the program's folder: only a damaged installation lacks it.
        return failed(QStringLiteral(u"в программе нет драйвера SQLite (sqldrivers\\qsqlite.dll): "
                                     u"установите программу заново"));
#else
        return failed(QStringLiteral(u"в программе нет драйвера SQLite (пакет libqt6sql6-sqlite)"));
#endif

    // A new journal is private from its first byte; an existing one is tightened only once it
    // is known to be a journal.
    const bool existed = QFileInfo::exists(path);
    if (existed)
        matchCompanionModes(path);
    const bool wasWritable = ownerMayWrite(path);
    QString reason;
    if (!existed &&
        (!MakePrivateFolder(QFileInfo(path).path(), &reason) || !MakePrivateFile(path, &reason)))
        return failed(reason);

    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(Driver), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QString::fromLatin1(ConnectOptions));
    if (!db.open())
        return failedOn(db.lastError());

    QSqlError sqlError;
    bool notJournal = false;
    const std::optional<int> version = journal::SchemaVersion(db, *dialect, &sqlError, &notJournal);
    if (!version)
        return notJournal ? failed(QStringLiteral(u"файл не является журналом программы"))
                          : failedOn(sqlError);
    if (*version > journal::LatestSchemaVersion())
        return newer(*version);
    if (existed) {
        if (!MakePrivateFolder(QFileInfo(path).path(), &reason) || !MakePrivateFile(path, &reason))
            return failed(reason);
        matchCompanionModes(path);
        // SQLite opened a read-only journal for reading only: now that it may be written, it is
        // opened again for writing.
        if (!wasWritable) {
            db.close();
            if (!db.open())
                return failedOn(db.lastError());
        }
    }

    for (const QString &statement : dialect->atOpen) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            return failedOn(query.lastError());
    }
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next() ||
        mode.value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0)
        return failed(QStringLiteral(u"файловая система не даёт вести журнал в режиме WAL"));
    mode.finish();
    if (*version == journal::LatestSchemaVersion())
        return {};

    // The steps are applied under the write lock: a second program opening the journal at
    // the same moment finds them done.
    int found = 0;
    // A journal of an older program gets its chain when the chain's tables are made, and its
    // register of sites when the register's are.
    const auto madeOfExisting = [&db](journal::WriteTransaction &transaction, int step) {
        if (step == journal::ChainStep)
            journal::ChainExisting(transaction, db);
        else if (step == journal::RegisterStep)
            journal::RegisterExisting(transaction, db);
    };
    switch (journal::UpgradeSchema(db, *dialect, &sqlError, &found, madeOfExisting)) {
    case journal::Upgrade::Done:
        return {};
    case journal::Upgrade::Newer:
        return newer(found);
    case journal::Upgrade::NotJournal:
        return failed(QStringLiteral(u"файл не является журналом программы"));
    case journal::Upgrade::Failed:
        break;
    }
    return failedOn(sqlError);
}

} // namespace

bool Journal::open(const QString &path, QString *error)
{
    // What waited for another journal is not this one's to take.
    if (!pending.isEmpty() && path != filePath) {
        pending.clear();
        emit pendingChanged();
    }
    // Many programs opening a new journal at once meet each other's first steps: each tries
    // again for as long as a busy journal is waited for.
    const QDeadlineTimer deadline(BusyWaitMs);
    QString message;
    for (;;) {
        close();
        bool busy = false;
        message = openJournal(connectionName, path, &busy);
        if (message.isEmpty() || !busy || deadline.hasExpired())
            break;
        QThread::msleep(10 + QRandomGenerator::global()->bounded(40));
    }
    if (!message.isEmpty()) {
        close();
        filePath = path; // what the refused writes name
        setError(error, message);
        return false;
    }
    filePath = path;
    return true;
}

bool Journal::recordStart(const JournalEntry &entry, QString *error)
{
    const auto fail = [&](const QString &reason) {
        lastReason = reason;
        setError(error, QStringLiteral(u"Не удалось внести запись в журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), reason));
        return false;
    };
    if (!isOpen())
        return fail(QStringLiteral(u"журнал не открыт"));
    if (entry.id.isEmpty() || !entry.startedUtc.isValid())
        return fail(QStringLiteral(u"у записи нет номера или времени"));
    QString earlier;
    if (!flushPending(&earlier))
        return fail(earlier);
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    WriteTransaction transaction(db, *journal::DialectOf(db.driverName()));
    journal::InsertStart(transaction, entry, Duplicate::Refused);
    journal::AppendChainRecord(transaction, db, entry.id, SharingPart::Start);
    if (!transaction.commit())
        return fail(reasonOf(transaction.error()));
    emit entryStarted(entry.id);
    return true;
}

bool Journal::recordEnd(const JournalEntry &entry, QString *error)
{
    // An end the journal refuses now waits to be written; one without a result never will be.
    const auto fail = [&](const QString &reason, bool kept = true) {
        lastReason = reason;
        const QString message =
            QStringLiteral(u"Не удалось внести в журнал передач «%1» окончание передачи: %2.")
                .arg(shownPath(filePath), reason);
        setError(error, message);
        if (flushing)
            return false;
        if (kept)
            keepPending(entry, false, reason);
        emit endNotRecorded(entry.id, message);
        return false;
    };
    if (entry.result == TransferResult::Unfinished || !entry.endedUtc.isValid())
        return fail(QStringLiteral(u"у передачи нет результата или времени окончания"), false);
    if (!isOpen())
        return fail(QStringLiteral(u"журнал не открыт"));
    QString earlier;
    if (!flushPending(&earlier))
        return fail(earlier);
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    WriteTransaction transaction(db, *journal::DialectOf(db.driverName()));
    journal::InsertEnd(transaction, entry, Duplicate::Refused);
    journal::AppendChainRecord(transaction, db, entry.id, SharingPart::End);
    if (!transaction.commit())
        return fail(reasonOf(transaction.error()));
    emit entryEnded(entry.id);
    return true;
}

bool Journal::recordWhole(const JournalEntry &entry, QString *error)
{
    QString message;
    if (!recordStart(entry, &message)) {
        setError(error, message);
        if (!flushing) {
            keepPending(entry, true, lastReason);
            emit endNotRecorded(entry.id, message);
        }
        return false;
    }
    return recordEnd(entry, error);
}

void Journal::keepPending(const JournalEntry &entry, bool withStart, const QString &reason)
{
    pending.append({entry, withStart, reason});
    emit pendingChanged();
}

bool Journal::flushPending(QString *reason)
{
    if (flushing || pending.isEmpty())
        return true;
    flushing = true;
    const qsizetype waiting = pending.size();
    bool written = true;
    while (written && !pending.isEmpty()) {
        Pending &part = pending.first();
        // A part that reached the file all the same (a failure reported after its commit) is
        // not written twice: that would refuse it, and everything after it, for good.
        if (part.withStart && !holds("transfers", "id", part.entry.id))
            written = recordStart(part.entry, nullptr);
        if (written) {
            part.withStart = false; // its start is in: only its end waits now
            written = holds("transfer_ends", "transfer_id", part.entry.id) ||
                      recordEnd(part.entry, nullptr);
        }
        if (written)
            pending.removeFirst();
        else
            part.reason = lastReason;
    }
    flushing = false;
    if (pending.size() != waiting)
        emit pendingChanged();
    if (!written && reason)
        *reason = QStringLiteral(u"сначала вносится то, что не удалось внести раньше, а это снова "
                                 u"не удалось: %1")
                      .arg(lastReason);
    return written;
}

bool Journal::holds(const char *table, const char *column, const QString &id) const
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                      .arg(QLatin1StringView(table), QLatin1StringView(column)));
    query.addBindValue(id);
    return query.exec() && query.next();
}

bool Journal::writePending(QString *error)
{
    if (pending.isEmpty())
        return true;
    QString reason;
    if (!isOpen())
        reason = QStringLiteral(u"журнал не открыт");
    else if (flushPending(&reason))
        return true;
    else
        reason = lastReason;
    setError(error, QStringLiteral(u"Не удалось внести в журнал передач «%1» то, что не было "
                                   u"внесено раньше: %2.")
                        .arg(shownPath(filePath), reason));
    return false;
}

QStringList Journal::pendingTexts() const
{
    // Every part waits on the first, refused for its own reason: that is what keeps them all.
    QStringList texts;
    for (const Pending &part : pending) {
        const QString &reason = pending.first().reason;
        const QString result =
            ResultText(part.entry.result, part.entry.blocksWritten, part.entry.blocksPlanned);
        texts << (part.withStart
                      ? QStringLiteral(u"передача «%1» («%2») не внесена в журнал передач «%3»: %4")
                            .arg(OperationText(part.entry.operation), result, shownPath(filePath),
                                 reason)
                      : QStringLiteral(u"окончание передачи %1 («%2») не внесено в журнал "
                                       u"передач «%3»: %4")
                            .arg(part.entry.id.left(8), result, shownPath(filePath), reason));
    }
    return texts;
}

bool Journal::setReason(const QString &id, const QString &reason, QString *error)
{
    const QString text = reason.trimmed();
    if (text.isEmpty()) {
        setError(error, QStringLiteral(u"Укажите причину: пустая причина в журнал не вносится."));
        return false;
    }
    const auto fail = [&](const QString &why) {
        setError(error, QStringLiteral(u"Причина не внесена в журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), why));
        return false;
    };
    if (!isOpen())
        return fail(QStringLiteral(u"журнал не открыт"));
    QString earlier;
    if (!flushPending(&earlier))
        return fail(earlier);
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    WriteTransaction transaction(db, *journal::DialectOf(db.driverName()));
    if (transaction.run(
            QStringLiteral("UPDATE transfers SET reason = ? WHERE id = ? AND reason IS NULL"),
            {text, id}) &&
        transaction.rowsAffected() != 1) {
        // Added once: a reason given stays as the technician gave it.
        QSqlQuery known(db);
        known.prepare(QStringLiteral("SELECT count(*) FROM transfers WHERE id = ?"));
        known.addBindValue(id);
        const bool exists = known.exec() && known.next() && known.value(0).toInt() > 0;
        return fail(exists ? QStringLiteral(u"у записи %1 причина уже указана").arg(id)
                           : QStringLiteral(u"в журнале нет записи %1").arg(id));
    }
    journal::AppendChainRecord(transaction, db, id, SharingPart::Reason);
    if (!transaction.commit())
        return fail(reasonOf(transaction.error()));
    emit reasonAdded(id);
    return true;
}

QList<JournalEntry> Journal::entries(const JournalFilter &filter, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Журнал передач не открыт."));
        return {};
    }
    QSqlError readError;
    const auto list =
        journal::FilteredEntries(QSqlDatabase::database(connectionName, false), filter, &readError);
    if (!list) {
        setError(error, QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), reasonOf(readError)));
        return {};
    }
    return *list;
}

std::optional<JournalEntry> Journal::entry(const QString &idOrPrefix, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Журнал передач не открыт."));
        return std::nullopt;
    }
    QString message;
    QSqlError readError;
    auto found = journal::EntryByPrefix(QSqlDatabase::database(connectionName, false), idOrPrefix,
                                        QStringLiteral(u"журнале"), &message, &readError);
    if (!found)
        setError(error, readError.isValid()
                            ? QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                                  .arg(shownPath(filePath), reasonOf(readError))
                            : message);
    return found;
}

namespace {

// For each entry, in the order the entries were added, whether its start, end and reason are
// left to send: held by the journal and not named by a row `s` of shared_sent_to that `sent`
// lets through (a condition on `s`, `%1` being the part). The primary key of shared_sent_to
// answers each NOT EXISTS by its index.
QString unsentParts(const QString &sent)
{
    const auto missing = [&](const char *part) {
        return QStringLiteral("NOT EXISTS (SELECT 1 FROM shared_sent_to s WHERE s.transfer_id = "
                              "t.id AND s.part = '%1'%2)")
            .arg(QLatin1String(part),
                 QString(sent).replace(QStringLiteral("%1"), QLatin1String(part)));
    };
    return QStringLiteral("SELECT * FROM (SELECT t.id AS id, %1 AS start_left, e.transfer_id IS "
                          "NOT NULL AND %2 AS end_left, t.reason IS NOT NULL AND %3 AS "
                          "reason_left, t.seq AS seq FROM transfers t LEFT JOIN transfer_ends e "
                          "ON e.transfer_id = t.id) u WHERE u.start_left OR u.end_left OR "
                          "u.reason_left")
        .arg(missing("start"), missing("end"), missing("reason"));
}

// Sent to one server and database.
constexpr auto ToTarget = u" AND s.server = ? AND s.dbname = ?";
// Sent to any: the sent state of an older program, which kept no server, counts too.
constexpr auto ToAny = u") AND NOT EXISTS (SELECT 1 FROM shared_sent o WHERE o.transfer_id = "
                       u"t.id AND o.part = '%1'";

void bindTarget(QSqlQuery &query, const SharedTarget &target)
{
    for (int part = 0; part < 3; ++part) {
        query.addBindValue(target.server);
        query.addBindValue(target.database);
    }
}

} // namespace

std::optional<QList<UnsentEntry>> Journal::unsent(const SharedTarget &target, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Журнал передач не открыт."));
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    query.prepare(unsentParts(QString::fromUtf16(ToTarget)) + QStringLiteral(" ORDER BY u.seq"));
    bindTarget(query, target);
    if (!query.exec()) {
        setError(error, QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), reasonOf(query.lastError())));
        return std::nullopt;
    }
    QList<UnsentEntry> list;
    while (query.next()) {
        UnsentEntry entry;
        entry.id = query.value(0).toString();
        if (query.value(1).toInt() != 0)
            entry.parts << SharingPart::Start;
        if (query.value(2).toInt() != 0)
            entry.parts << SharingPart::End;
        if (query.value(3).toInt() != 0)
            entry.parts << SharingPart::Reason;
        list.append(entry);
    }
    return list;
}

namespace {

int countOf(QSqlQuery &query, const QString &path, QString *error)
{
    if (!query.exec() || !query.next()) {
        setError(error, QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                            .arg(shownPath(path), reasonOf(query.lastError())));
        return -1;
    }
    return query.value(0).toInt();
}

} // namespace

int Journal::unsentCount(QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Журнал передач не открыт."));
        return -1;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("SELECT count(*) FROM (") +
                  unsentParts(QString::fromUtf16(ToAny)) + u')');
    return countOf(query, filePath, error);
}

int Journal::unsentCount(const SharedTarget &target, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Журнал передач не открыт."));
        return -1;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("SELECT count(*) FROM (") +
                  unsentParts(QString::fromUtf16(ToTarget)) + u')');
    bindTarget(query, target);
    return countOf(query, filePath, error);
}

bool Journal::markSent(const SharedTarget &target,
                       const QList<std::pair<QString, SharingPart>> &parts, QString *error)
{
    const auto fail = [&](const QString &reason) {
        setError(error, QStringLiteral(u"Не удалось отметить в журнале передач «%1», что запись "
                                       u"отправлена в общий журнал: %2.")
                            .arg(shownPath(filePath), reason));
        return false;
    };
    if (!isOpen())
        return fail(QStringLiteral(u"журнал не открыт"));
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    WriteTransaction transaction(db, *journal::DialectOf(db.driverName()));
    // Another program sending the same journal may have marked it first.
    for (const auto &[id, part] : parts)
        transaction.run(QStringLiteral("INSERT INTO shared_sent_to (server, dbname, transfer_id, "
                                       "part, sent_utc) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO "
                                       "NOTHING"),
                        {target.server, target.database, id, journal::PartName(part),
                         journal::UtcText(QDateTime::currentDateTimeUtc())});
    if (!transaction.commit())
        return fail(reasonOf(transaction.error()));
    return true;
}

QString Journal::chainId(QString *error) const
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    if (!isOpen() || !query.exec(QStringLiteral("SELECT chain_id FROM journal_chains")) ||
        !query.next()) {
        setError(error, QStringLiteral(u"В журнале передач «%1» нет цепочки записей.")
                            .arg(shownPath(filePath)));
        return {};
    }
    const QString id = query.value(0).toString();
    // A journal has one chain: a second one is no journal this program made.
    if (query.next()) {
        setError(error, QStringLiteral(u"В журнале передач «%1» несколько цепочек записей.")
                            .arg(shownPath(filePath)));
        return {};
    }
    return id;
}

std::optional<QList<ChainRecord>> Journal::chain(QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Журнал передач не открыт."));
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT record_no, transfer_id, part, prev_hash, hash, NULL "
                                   "FROM journal_chain ORDER BY record_no"))) {
        setError(error, QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), reasonOf(query.lastError())));
        return std::nullopt;
    }
    return journal::ChainRecordsOf(query);
}

ChainVerdict Journal::verifyChain() const
{
    const auto told = [&](ChainVerdict verdict) {
        if (verdict.state == ChainVerdict::State::Broken)
            verdict.message =
                QStringLiteral(u"Цепочка журнала передач «%1» нарушена: %2. Журнал изменён в "
                               u"обход программы; записи из него в общий журнал не отправляются.")
                    .arg(shownPath(filePath), verdict.message);
        return verdict;
    };
    ChainVerdict verdict;
    QString error;
    if (chainId(&error).isEmpty()) {
        verdict.state = ChainVerdict::State::Broken;
        verdict.message = error;
        return verdict;
    }
    const std::optional<QList<ChainRecord>> records = chain(&error);
    if (!records) {
        verdict.state = ChainVerdict::State::Unread;
        verdict.message = error;
        return verdict;
    }
    verdict = journal::WalkChain(*records, [this](const QString &id, QString *unread) {
        QString message;
        QSqlError readError;
        std::optional<JournalEntry> found =
            journal::EntryByPrefix(QSqlDatabase::database(connectionName, false), id,
                                   QStringLiteral(u"журнале"), &message, &readError);
        if (readError.isValid())
            *unread = QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                          .arg(shownPath(filePath), reasonOf(readError));
        // Only the whole id is that entry.
        if (found && found->id != id)
            found.reset();
        return found;
    });
    if (!verdict.intact())
        return told(verdict);
    return told(journal::PartsOutsideChain(QSqlDatabase::database(connectionName, false),
                                           QStringLiteral("journal_chain")));
}

} // namespace kliro
