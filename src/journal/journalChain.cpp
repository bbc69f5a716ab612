/*
 * Links the parts of journal entries into a chain of SHA-256 hashes and finds where chain and
 * entries no longer agree. A part is written as JSON in a fixed field order, together with the
 * hash of the record before it, so its hash depends on its own content and on the whole chain up
 * to it. AppendChainRecord adds one record inside the caller's transaction; ChainExisting uses it
 * for entries already in the journal. WalkChain checks records against entries, and
 * PartsOutsideChain looks the other way, for parts that no record covers.
 */
#include "journalChain.h"

#include "journalStore.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QUuid>

namespace kliro::journal {

namespace {

// A compact JSON object written field by field, in the order given.
class CanonicalObject
{
public:
    void text(const char *name, const QString &value)
    {
        key(name);
        quote(value);
    }
    // An absent value becomes null and an empty one "", so the two give different hashes.
    void optionalText(const char *name, const std::optional<QString> &value)
    {
        key(name);
        if (value)
            quote(*value);
        else
            out += "null";
    }
    void number(const char *name, qint64 value)
    {
        key(name);
        out += QByteArray::number(value);
    }
    void image(const char *name, const std::optional<ImageBytes> &value)
    {
        key(name);
        if (!value) {
            out += "null";
            return;
        }
        // Hex digits need no escaping, so the bytes skip quote().
        out += '"';
        out += QByteArray(reinterpret_cast<const char *>(value->data()), qsizetype(value->size()))
                   .toHex();
        out += '"';
    }
    void texts(const char *name, const QStringList &values)
    {
        key(name);
        out += '[';
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ',';
            quote(values[i]);
        }
        out += ']';
    }
    // The values go in unquoted and must already be complete JSON, as close() returns them.
    void objects(const char *name, const QList<QByteArray> &values)
    {
        key(name);
        out += '[' + values.join(',') + ']';
    }
    // Needs at least one field written before it, as the opening brace comes with the first key.
    // It returns a copy and leaves the object open.
    QByteArray close() const { return out + '}'; }

private:
    void key(const char *name)
    {
        out += out.isEmpty() ? "{" : ",";
        out += '"';
        out += name;
        out += "\":";
    }
    void quote(const QString &value)
    {
        out += '"';
        for (const char byte : value.toUtf8()) {
            // Where char is signed, the bytes of non-ASCII letters are negative and would pass the
            // test for control characters below; the cast keeps them at 0x80 and above.
            const auto code = uchar(byte);
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += byte;
            } else if (code < 0x20) {
                out += "\\u00";
                out += QByteArray::number(code, 16).rightJustified(2, '0');
            } else {
                out += byte;
            }
        }
        out += '"';
    }

    QByteArray out;
};

QString localText(const QDateTime &time)
{
    // A QDateTime in plain local time prints without its offset. Turned into a fixed-offset time
    // first, it prints as, say, 2024-05-01T10:00:00.000+03:00, so the text names one moment. An
    // invalid time gives an empty text.
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs)
                          : QString();
}

QString utcText(const QDateTime &time)
{
    return time.isValid() ? UtcText(time) : QString();
}

} // namespace

QString ChainStartHash()
{
    // Stands in for the previous hash in record 1, with the same 64 characters as a SHA-256 in
    // hex.
    return QString(64, u'0');
}

QString PartName(SharingPart part)
{
    // These names are stored in the chain table, hashed with the content and compared in the SQL
    // of PartsOutsideChain; renaming one breaks the match with records already written.
    switch (part) {
    case SharingPart::Start:
        return QStringLiteral("start");
    case SharingPart::End:
        return QStringLiteral("end");
    case SharingPart::Reason:
        return QStringLiteral("reason");
    }
    return {};
}

std::optional<SharingPart> PartFromName(const QString &name)
{
    for (const SharingPart part : {SharingPart::Start, SharingPart::End, SharingPart::Reason})
        if (PartName(part) == name)
            return part;
    return std::nullopt;
}

QString PartText(SharingPart part)
{
    switch (part) {
    case SharingPart::Start:
        return QStringLiteral(u"начало");
    case SharingPart::End:
        return QStringLiteral(u"окончание");
    case SharingPart::Reason:
        return QStringLiteral(u"причина");
    }
    return {};
}

bool HasPart(const JournalEntry &entry, SharingPart part)
{
    // A start exists with the entry itself; the other two parts are told from the entry's fields,
    // so WalkChain can notice that an end or a reason has gone.
    switch (part) {
    case SharingPart::Start:
        return true;
    case SharingPart::End:
        return entry.result != TransferResult::Unfinished;
    case SharingPart::Reason:
        return !entry.reason.isEmpty();
    }
    return false;
}

QByteArray CanonicalContent(const JournalEntry &stored, SharingPart part, const QString &previous)
{
    // The hash covers the entry as BlankedForSharing returns it, not as stored. Adding and
    // checking both come through here, so both see the same content.
    const JournalEntry entry = BlankedForSharing(stored);
    CanonicalObject object;
    // With the previous hash inside the hashed text, altering one record and computing its hash
    // anew still leaves the next record pointing at the old hash. Field names and their order are
    // part of the hash too: a change to either makes existing records fail WalkChain.
    object.text("prev", previous);
    object.text("part", PartName(part));
    object.text("id", entry.id);
    switch (part) {
    case SharingPart::Start:
        object.text("started_utc", utcText(entry.startedUtc));
        object.text("started_local", localText(entry.startedLocal));
        object.text("technician", entry.technician);
        object.text("computer", entry.computer);
        object.text("port", entry.port);
        object.text("site", entry.site);
        object.text("operation", OperationCode(entry.operation));
        // The page's caption itself is hashed, so a new wording in the catalog would change the
        // hash of entries already chained. The same holds for the codes of operation and result.
        object.optionalText("page", entry.page ? std::optional(CatalogEntry(*entry.page).caption)
                                               : std::nullopt);
        object.image("before_image", entry.before);
        object.text("before_fingerprint", entry.beforeFingerprint);
        object.text("description", entry.description);
        object.text("backup_path", entry.backupPath);
        object.text("job_id", JobOf(entry));
        object.image("job_before_image", entry.jobBefore);
        object.texts("warnings", entry.warningsWrittenOver);
        break;
    case SharingPart::End: {
        object.text("ended_utc", utcText(entry.endedUtc));
        object.text("ended_local", localText(entry.endedLocal));
        object.text("result", ResultCode(entry.result));
        object.text("result_text", entry.resultText);
        object.number("blocks_written", entry.blocksWritten);
        object.number("blocks_planned", entry.blocksPlanned);
        object.image("after_image", entry.after);
        object.text("after_fingerprint", entry.afterFingerprint);
        object.image("written_image", entry.written);
        // Rows are hashed in the order the entry holds them, so whoever reads an entry must return
        // its differences in the same order each time.
        QList<QByteArray> rows;
        for (const JournalDifference &difference : entry.differences) {
            CanonicalObject row;
            row.text("page", difference.page);
            row.text("item", difference.itemTitle);
            row.text("caption", difference.caption);
            row.text("before", difference.before);
            row.text("after", difference.after);
            rows << row.close();
        }
        object.objects("differences", rows);
        break;
    }
    case SharingPart::Reason:
        object.text("reason", entry.reason);
        break;
    }
    return object.close();
}

QString RecordHash(const JournalEntry &entry, SharingPart part, const QString &previous)
{
    return QString::fromLatin1(QCryptographicHash::hash(CanonicalContent(entry, part, previous),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

void AppendChainRecord(WriteTransaction &transaction, QSqlDatabase &db, const QString &id,
                       SharingPart part)
{
    // After an earlier failure nothing more is done, so callers may chain several calls and check
    // the transaction once at the end.
    if (!transaction.ok())
        return;
    QSqlQuery last(db);
    if (!last.exec(QStringLiteral(
            "SELECT record_no, hash FROM journal_chain ORDER BY record_no DESC LIMIT 1"))) {
        transaction.fail(last.lastError());
        return;
    }
    // An empty table starts the chain at record 1 with the start hash. If the last record is 7
    // with hash h, the new one is 8 with h as its previous hash.
    qint64 number = 1;
    QString previous = ChainStartHash();
    if (last.next()) {
        number = last.value(0).toLongLong() + 1;
        previous = last.value(1).toString();
    }
    last.finish();
    QString message;
    QSqlError readError;
    // The entry is read back from the database, so the hash covers what is really stored. The rows
    // of the part must therefore be written before this call, on the same connection.
    const std::optional<JournalEntry> entry =
        EntryByPrefix(db, id, QStringLiteral(u"журнале"), &message, &readError);
    if (!entry) {
        // A database error is passed on as it is; an entry not found has only a message, which is
        // wrapped in an error so that the transaction fails as well.
        transaction.fail(readError.isValid()
                             ? readError
                             : QSqlError(message, message, QSqlError::TransactionError));
        return;
    }
    transaction.run(QStringLiteral("INSERT INTO journal_chain (record_no, transfer_id, part, "
                                   "prev_hash, hash) VALUES (?, ?, ?, ?, ?)"),
                    {number, id, PartName(part), previous, RecordHash(*entry, part, previous)});
}

void ChainExisting(WriteTransaction &transaction, QSqlDatabase &db)
{
    // Gives the journal's chain its own random id before the first record is added.
    transaction.run(QStringLiteral("INSERT INTO journal_chains (chain_id, made_utc) VALUES (?, ?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces),
                     UtcText(QDateTime::currentDateTimeUtc())});
    if (!transaction.ok())
        return;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The left join keeps transfers with no end, and seq gives the order in which they are
    // chained.
    if (!query.exec(QStringLiteral("SELECT t.id, e.transfer_id IS NOT NULL, t.reason IS NOT NULL "
                                   "FROM transfers t LEFT JOIN transfer_ends e ON e.transfer_id "
                                   "= t.id ORDER BY t.seq"))) {
        transaction.fail(query.lastError());
        return;
    }
    struct Parts
    {
        QString id;
        bool end = false;
        bool reason = false;
    };
    // The list is filled and the query finished before the loop, so this read is no longer open
    // when AppendChainRecord queries and inserts on the same connection.
    QList<Parts> list;
    while (query.next())
        list.append(
            {query.value(0).toString(), query.value(1).toInt() != 0, query.value(2).toInt() != 0});
    query.finish();
    // Parts are grouped by entry: if A has an end and a reason and B only a start, records 1 to 3
    // are A's start, end and reason, and record 4 is B's start.
    for (const Parts &parts : list) {
        AppendChainRecord(transaction, db, parts.id, SharingPart::Start);
        if (parts.end)
            AppendChainRecord(transaction, db, parts.id, SharingPart::End);
        if (parts.reason)
            AppendChainRecord(transaction, db, parts.id, SharingPart::Reason);
    }
}

namespace {

ChainVerdict broken(qint64 record, const QString &id, std::optional<SharingPart> part,
                    const QString &what)
{
    ChainVerdict verdict;
    verdict.state = ChainVerdict::State::Broken;
    verdict.record = record;
    const QString whose = id.isEmpty() ? QString()
                          : part ? QStringLiteral(u" (%1 записи %2)").arg(PartText(*part), id)
                                 : QStringLiteral(u" (запись %1)").arg(id);
    // The last two texts go in through one arg() call, so a percent sign with a digit inside an id
    // or message is not taken for a placeholder.
    verdict.message = QStringLiteral(u"запись цепочки %1%2: %3").arg(record).arg(whose, what);
    return verdict;
}

// Kept apart from a broken chain: the data could not be read, so nothing is said about whether it
// was changed.
ChainVerdict unread(const QString &why)
{
    ChainVerdict verdict;
    verdict.state = ChainVerdict::State::Unread;
    verdict.message = why;
    return verdict;
}

} // namespace

// Expects the records in ascending order and stops at the first fault. Number and link are checked
// before the entry is read, and the hash comes last, so the message names the most specific cause
// found.
ChainVerdict WalkChain(const QList<ChainRecord> &records, const EntryReader &read)
{
    QString previous = ChainStartHash();
    std::optional<JournalEntry> cached;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ChainRecord &record = records[i];
        // Numbers run from 1 without gaps. For records 1, 2, 4 the third step expects 3 and finds
        // 4, so record 3 is reported as removed.
        const qint64 expected = qint64(i) + 1;
        if (record.number != expected)
            return broken(expected, QString(), std::nullopt,
                          QStringLiteral(u"удалена (за записью %1 идёт запись %2)")
                              .arg(expected - 1)
                              .arg(record.number));
        if (record.previous != previous)
            return broken(record.number, record.transferId, record.part,
                          QStringLiteral(u"не продолжает запись цепочки %1: записи удалены, "
                                         u"переставлены или изменены")
                              .arg(record.number - 1));
        // Neighbouring records often belong to one entry, so the last one read is reused while the
        // id stays the same. A message from the reader means it failed; no entry and no message
        // means the entry is gone.
        if (!cached || cached->id != record.transferId) {
            QString why;
            cached = read(record.transferId, &why);
            if (!why.isEmpty())
                return unread(why);
        }
        if (!cached)
            return broken(record.number, record.transferId, record.part,
                          QStringLiteral(u"запись журнала удалена"));
        if (!HasPart(*cached, record.part))
            return broken(record.number, record.transferId, record.part,
                          QStringLiteral(u"эта часть записи удалена"));
        // Applies only to records that carry a login; those with an empty one skip the check.
        if (!record.login.isEmpty() && cached->login != record.login)
            return broken(record.number, record.transferId, record.part,
                          QStringLiteral(u"запись на сервере прислал вход «%1», а цепочку — "
                                         u"вход «%2»")
                              .arg(cached->login, record.login));
        if (RecordHash(*cached, record.part, record.previous) != record.hash)
            return broken(record.number, record.transferId, record.part,
                          QStringLiteral(u"запись изменена после того, как была внесена"));
        // The stored hash has just been proved equal to the computed one, so it can serve as the
        // link for the next record.
        previous = record.hash;
    }
    return {};
}

// Finds parts that exist in the tables but have no chain record, which WalkChain cannot see
// because it starts from the records.
ChainVerdict PartsOutsideChain(const QSqlDatabase &db, const QString &chainTable)
{
    const QString missing =
        QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 c WHERE c.transfer_id = t.id AND c.part = "
                       "'%2')");
    QSqlQuery query(db);
    // Each of the three selects covers one part. The ordering by the third column, seq, applies to
    // their union, so the single row returned belongs to the earliest entry concerned. The table
    // name is placed in the SQL text, as a name cannot be bound as a value.
    if (!query.exec(
            QStringLiteral("SELECT CAST(t.id AS TEXT), 'start', t.seq FROM transfers t WHERE %1 "
                           "UNION ALL SELECT CAST(t.id AS TEXT), 'end', t.seq FROM transfers t "
                           "JOIN transfer_ends e ON e.transfer_id = t.id WHERE %2 "
                           "UNION ALL SELECT CAST(t.id AS TEXT), 'reason', t.seq FROM transfers t "
                           "WHERE t.reason IS NOT NULL AND %3 ORDER BY 3 LIMIT 1")
                .arg(missing.arg(chainTable, QStringLiteral("start")),
                     missing.arg(chainTable, QStringLiteral("end")),
                     missing.arg(chainTable, QStringLiteral("reason")))))
        return unread(query.lastError().text());
    if (!query.next())
        return {};
    ChainVerdict verdict;
    verdict.state = ChainVerdict::State::Broken;
    // No record number is set, since the part has no record. The fallback to the start is not
    // reached: the query yields only the three names PartFromName knows.
    verdict.message =
        QStringLiteral(u"запись %1 (%2) внесена в журнал в обход цепочки")
            .arg(query.value(0).toString(),
                 PartText(PartFromName(query.value(1).toString()).value_or(SharingPart::Start)));
    return verdict;
}

// Reads columns by position: number, entry id, part, previous hash, hash, login. The query must
// already be executed and stand before its first row, and its own ordering must be by number, as
// WalkChain relies on it.
QList<ChainRecord> ChainRecordsOf(QSqlQuery &query)
{
    QList<ChainRecord> records;
    while (query.next()) {
        ChainRecord record;
        record.number = query.value(0).toLongLong();
        record.transferId = query.value(1).toString();
        // A part of no known name matches no part: the record breaks the chain.
        record.part = PartFromName(query.value(2).toString()).value_or(SharingPart::Reason);
        record.previous = query.value(3).toString();
        record.hash = query.value(4).toString();
        record.login = query.value(5).toString();
        records.append(record);
    }
    return records;
}

} // namespace kliro::journal
