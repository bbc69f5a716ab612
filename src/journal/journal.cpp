#include "journal.h"

#include "journalSchema.h"
#include "programData.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>

namespace kliro {

using journal::Dialect;

namespace {

constexpr auto Driver = "QSQLITE";
// Another process (the configurator and kliro-tool share the file) may hold the write lock
// for the moment of its own entry.
constexpr auto ConnectOptions = "QSQLITE_BUSY_TIMEOUT=5000";

// Times are kept as ISO 8601 text: UTC in a fixed width, so that text order is time order.
QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString localText(const QDateTime &time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QDateTime timeOf(const QVariant &value)
{
    return value.isNull() ? QDateTime()
                          : QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Text for a column that is never NULL: Qt binds a null QString as NULL.
QVariant textOf(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// A page's tab caption; NULL for a transfer of no one page.
QVariant pageText(const std::optional<PageId> &page)
{
    return page ? QVariant(CatalogEntry(*page).caption) : QVariant(QMetaType::fromType<QString>());
}

QVariant bytesOf(const std::optional<ImageBytes> &image)
{
    if (!image)
        return QVariant(QMetaType::fromType<QByteArray>());
    return QByteArray(reinterpret_cast<const char *>(image->data()), qsizetype(image->size()));
}

std::optional<ImageBytes> imageOf(const QVariant &value)
{
    const QByteArray bytes = value.toByteArray();
    if (value.isNull() || bytes.size() != ImageSize)
        return std::nullopt;
    ImageBytes image{};
    std::copy(bytes.cbegin(), bytes.cend(), image.begin());
    return image;
}

std::optional<PageId> pageOf(const QString &caption)
{
    for (const PageEntry &entry : PageCatalog())
        if (entry.caption == caption)
            return entry.id;
    return std::nullopt;
}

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

// The columns of an entry without its differences, as entries() and entry() read them.
constexpr auto EntryColumns =
    "SELECT t.id, t.started_utc, t.started_local, t.technician, t.computer, t.port, t.site,"
    " t.operation, t.page, t.before_image, t.before_fingerprint, t.description, t.backup_path,"
    " t.reason, e.ended_utc, e.ended_local, e.result, e.result_text, e.blocks_written,"
    " e.blocks_planned, e.after_image, e.after_fingerprint"
    " FROM transfers t LEFT JOIN transfer_ends e ON e.transfer_id = t.id";
constexpr auto NewestFirst = " ORDER BY t.started_utc DESC, t.seq DESC";

JournalEntry entryOf(const QSqlQuery &query)
{
    JournalEntry entry;
    int column = 0;
    const auto next = [&]() { return query.value(column++); };
    entry.id = next().toString();
    entry.startedUtc = timeOf(next());
    entry.startedLocal = timeOf(next());
    entry.technician = next().toString();
    entry.computer = next().toString();
    entry.port = next().toString();
    entry.site = next().toString();
    // A code this program does not know comes from a newer one, which would have raised the
    // schema's version: not met with in a journal this program opened.
    entry.operation = OperationFromCode(next().toString()).value_or(TransferOperation::Read);
    const QVariant page = next();
    if (!page.isNull())
        entry.page = pageOf(page.toString());
    entry.before = imageOf(next());
    entry.beforeFingerprint = next().toString();
    entry.description = next().toString();
    entry.backupPath = next().toString();
    entry.reason = next().toString();
    entry.endedUtc = timeOf(next());
    entry.endedLocal = timeOf(next());
    const QVariant result = next();
    entry.result = result.isNull()
                       ? TransferResult::Unfinished
                       : ResultFromCode(result.toString()).value_or(TransferResult::Failed);
    entry.resultText = next().toString();
    entry.blocksWritten = next().toInt();
    entry.blocksPlanned = next().toInt();
    entry.after = imageOf(next());
    entry.afterFingerprint = next().toString();
    return entry;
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

// One writing transaction: begun as the engine writes, committed, or rolled back on the first
// failure.
class WriteTransaction
{
public:
    WriteTransaction(QSqlDatabase &db, const Dialect &dialect) : db(db)
    {
        QSqlQuery begin(db);
        if (!begin.exec(dialect.begin))
            failure = begin.lastError();
        else
            open = true;
    }
    ~WriteTransaction()
    {
        if (open)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    }

    bool ok() const { return open && !failure.isValid(); }
    const QSqlError &error() const { return failure; }

    // Runs a prepared statement with its values; the first failure is kept.
    bool run(const QString &statement, const QVariantList &values = {})
    {
        if (!ok())
            return false;
        QSqlQuery query(db);
        if (!query.prepare(statement)) {
            failure = query.lastError();
            return false;
        }
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            failure = query.lastError();
            return false;
        }
        affected = query.numRowsAffected();
        return true;
    }
    int rowsAffected() const { return affected; }

    bool commit()
    {
        if (!ok())
            return false;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("COMMIT"))) {
            failure = query.lastError();
            return false;
        }
        open = false;
        return true;
    }

private:
    QSqlDatabase &db;
    QSqlError failure;
    bool open = false;
    int affected = 0;
};

// The schema's version the journal holds: 0 for an empty database, none (with `error`) when
// the file is not a journal or cannot be read.
std::optional<int> schemaVersion(QSqlDatabase &db, const Dialect &dialect, QSqlError *error,
                                 bool *notJournal)
{
    QSqlQuery probe(db);
    if (!probe.exec(dialect.probe)) {
        *error = probe.lastError();
        return std::nullopt;
    }
    probe.finish();
    const QStringList tables = db.tables();
    if (!tables.contains(QString::fromLatin1(journal::SchemaTable))) {
        // Another program's database is not ours to add tables to.
        if (!tables.isEmpty()) {
            *notJournal = true;
            return std::nullopt;
        }
        return 0;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM journal_schema")) || !query.next()) {
        *error = query.lastError();
        return std::nullopt;
    }
    return query.value(0).toInt();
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
// message of the failure, or nothing. Every handle on the connection ends with this function,
// so that the caller can remove a connection that failed.
QString openJournal(const QString &connection, const QString &path)
{
    const auto failed = [&](const QString &reason) {
        return QStringLiteral(u"Не удалось открыть журнал передач «%1»: %2.")
            .arg(shownPath(path), reason);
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
        return failed(QStringLiteral(u"в программе нет драйвера SQLite (пакет libqt6sql6-sqlite)"));

    // A new journal is private from its first byte; an existing one is tightened only once it
    // is known to be a journal.
    const bool existed = QFileInfo::exists(path);
    QString reason;
    if (!existed &&
        (!MakePrivateFolder(QFileInfo(path).path(), &reason) || !MakePrivateFile(path, &reason)))
        return failed(reason);

    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(Driver), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QString::fromLatin1(ConnectOptions));
    if (!db.open())
        return failed(reasonOf(db.lastError()));

    QSqlError sqlError;
    bool notJournal = false;
    const std::optional<int> version = schemaVersion(db, *dialect, &sqlError, &notJournal);
    if (!version)
        return failed(notJournal ? QStringLiteral(u"файл не является журналом программы")
                                 : reasonOf(sqlError));
    if (*version > journal::LatestSchemaVersion())
        return newer(*version);
    if (existed &&
        (!MakePrivateFolder(QFileInfo(path).path(), &reason) || !MakePrivateFile(path, &reason)))
        return failed(reason);

    for (const QString &statement : dialect->atOpen) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            return failed(reasonOf(query.lastError()));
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
    WriteTransaction transaction(db, *dialect);
    if (!transaction.ok())
        return failed(reasonOf(transaction.error()));
    const std::optional<int> current = schemaVersion(db, *dialect, &sqlError, &notJournal);
    if (!current)
        return failed(reasonOf(sqlError));
    if (*current > journal::LatestSchemaVersion())
        return newer(*current);
    for (int step = *current + 1; step <= journal::LatestSchemaVersion(); ++step) {
        for (const QString &statement : journal::SchemaStep(*dialect, step))
            transaction.run(statement);
        transaction.run(
            QStringLiteral("INSERT INTO journal_schema (version, applied_utc) VALUES (?, ?)"),
            {step, utcText(QDateTime::currentDateTimeUtc())});
    }
    if (!transaction.commit())
        return failed(reasonOf(transaction.error()));
    return {};
}

} // namespace

bool Journal::open(const QString &path, QString *error)
{
    close();
    const QString message = openJournal(connectionName, path);
    if (!message.isEmpty()) {
        close();
        setError(error, message);
        return false;
    }
    filePath = path;
    return true;
}

bool Journal::recordStart(const JournalEntry &entry, QString *error)
{
    const auto fail = [&](const QString &reason) {
        setError(error, QStringLiteral(u"Не удалось внести запись в журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), reason));
        return false;
    };
    if (!isOpen())
        return fail(QStringLiteral(u"журнал не открыт"));
    if (entry.id.isEmpty() || !entry.startedUtc.isValid())
        return fail(QStringLiteral(u"у записи нет номера или времени"));
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    WriteTransaction transaction(db, *journal::DialectOf(db.driverName()));
    transaction.run(
        QStringLiteral("INSERT INTO transfers (id, started_utc, started_local, technician, "
                       "computer, port, site, operation, page, before_image, before_fingerprint, "
                       "description, backup_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {entry.id, utcText(entry.startedUtc),
         localText(entry.startedLocal.isValid() ? entry.startedLocal : entry.startedUtc),
         textOf(entry.technician), textOf(entry.computer), textOf(entry.port), textOf(entry.site),
         OperationCode(entry.operation), pageText(entry.page), bytesOf(entry.before),
         textOf(entry.beforeFingerprint), textOf(entry.description), textOf(entry.backupPath)});
    if (!transaction.commit())
        return fail(reasonOf(transaction.error()));
    emit entryStarted(entry.id);
    return true;
}

bool Journal::recordEnd(const JournalEntry &entry, QString *error)
{
    const auto fail = [&](const QString &reason) {
        const QString message =
            QStringLiteral(u"Не удалось внести в журнал передач «%1» окончание передачи: %2.")
                .arg(shownPath(filePath), reason);
        setError(error, message);
        emit endNotRecorded(entry.id, message);
        return false;
    };
    if (!isOpen())
        return fail(QStringLiteral(u"журнал не открыт"));
    if (entry.result == TransferResult::Unfinished || !entry.endedUtc.isValid())
        return fail(QStringLiteral(u"у передачи нет результата или времени окончания"));
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    WriteTransaction transaction(db, *journal::DialectOf(db.driverName()));
    transaction.run(
        QStringLiteral("INSERT INTO transfer_ends (transfer_id, ended_utc, ended_local, result, "
                       "result_text, blocks_written, blocks_planned, after_image, "
                       "after_fingerprint) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {entry.id, utcText(entry.endedUtc),
         localText(entry.endedLocal.isValid() ? entry.endedLocal : entry.endedUtc),
         ResultCode(entry.result), textOf(entry.resultText), entry.blocksWritten,
         entry.blocksPlanned, bytesOf(entry.after), textOf(entry.afterFingerprint)});
    for (qsizetype row = 0; row < entry.differences.size(); ++row) {
        const JournalDifference &difference = entry.differences[row];
        transaction.run(QStringLiteral("INSERT INTO transfer_differences (transfer_id, row_no, "
                                       "page, item, caption, before_text, after_text) VALUES (?, "
                                       "?, ?, ?, ?, ?, ?)"),
                        {entry.id, int(row), textOf(difference.page), textOf(difference.itemTitle),
                         textOf(difference.caption), textOf(difference.before),
                         textOf(difference.after)});
    }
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
        emit endNotRecorded(entry.id, message);
        return false;
    }
    return recordEnd(entry, error);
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
    QStringList conditions;
    QVariantList values;
    if (filter.since.isValid()) {
        conditions << QStringLiteral("t.started_utc >= ?");
        values << utcText(filter.since);
    }
    if (filter.until.isValid()) {
        conditions << QStringLiteral("t.started_utc < ?");
        values << utcText(filter.until);
    }
    if (filter.operation) {
        conditions << QStringLiteral("t.operation = ?");
        values << OperationCode(*filter.operation);
    }
    QString statement = QString::fromLatin1(EntryColumns);
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    statement += QString::fromLatin1(NewestFirst);

    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        setError(error, QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), reasonOf(query.lastError())));
        return {};
    }
    // Sites compare in any case in every alphabet, which the engines' LIKE does not.
    const QString site = filter.site.trimmed();
    QList<JournalEntry> list;
    while (query.next()) {
        JournalEntry entry = entryOf(query);
        if (site.isEmpty() || entry.site.contains(site, Qt::CaseInsensitive))
            list.append(std::move(entry));
    }
    return list;
}

std::optional<JournalEntry> Journal::entry(const QString &idOrPrefix, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Журнал передач не открыт."));
        return std::nullopt;
    }
    const QString prefix = idOrPrefix.trimmed().toLower();
    static const QRegularExpression idCharacters(QStringLiteral("^[0-9a-f-]+$"));
    if (!idCharacters.match(prefix).hasMatch()) {
        setError(error, QStringLiteral(u"«%1» — не номер записи журнала: номер состоит из "
                                       u"шестнадцатеричных цифр и дефисов.")
                            .arg(idOrPrefix));
        return std::nullopt;
    }
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const auto readFailed = [&](const QSqlQuery &query) {
        setError(error, QStringLiteral(u"Не удалось прочитать журнал передач «%1»: %2.")
                            .arg(shownPath(filePath), reasonOf(query.lastError())));
        return std::nullopt;
    };
    // The id's characters mean nothing to LIKE: the pattern is the prefix itself.
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(EntryColumns) + QStringLiteral(" WHERE t.id LIKE ?") +
                  QString::fromLatin1(NewestFirst));
    query.addBindValue(QString(prefix + u'%'));
    if (!query.exec())
        return readFailed(query);
    QList<JournalEntry> found;
    while (query.next())
        found.append(entryOf(query));
    // A whole id is that entry, whatever else begins with it.
    const auto whole = std::find_if(found.cbegin(), found.cend(),
                                    [&](const JournalEntry &entry) { return entry.id == prefix; });
    if (whole == found.cend() && found.size() != 1) {
        setError(error, found.isEmpty()
                            ? QStringLiteral(u"В журнале нет записи %1.").arg(idOrPrefix)
                            : QStringLiteral(u"Номер %1 не однозначен: с него начинаются "
                                             u"номера нескольких записей журнала (%2); укажите "
                                             u"больше знаков номера.")
                                  .arg(idOrPrefix)
                                  .arg(found.size()));
        return std::nullopt;
    }
    JournalEntry entry = whole != found.cend() ? *whole : found.first();

    QSqlQuery differences(db);
    differences.prepare(
        QStringLiteral("SELECT page, item, caption, before_text, after_text FROM "
                       "transfer_differences WHERE transfer_id = ? ORDER BY row_no"));
    differences.addBindValue(entry.id);
    if (!differences.exec())
        return readFailed(differences);
    while (differences.next())
        entry.differences.append({differences.value(0).toString(), differences.value(1).toString(),
                                  differences.value(2).toString(), differences.value(3).toString(),
                                  differences.value(4).toString()});
    return entry;
}

} // namespace kliro
