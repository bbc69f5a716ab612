/*
 * Writes transfers to the journal's tables and reads them back, for the local SQLite file and the
 * team's PostgreSQL server alike. Writing goes through a WriteTransaction, which remembers the
 * first failure and ignores later statements, so callers run a series and learn the outcome at
 * commit. Reading builds on one list of columns, entryColumns(), which entryOf() takes apart by
 * position; the lists and the search by id add their own conditions to it. UpgradeSchema() brings
 * the tables to the newest version in one such transaction.
 */
#include "journalStore.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>

namespace kliro::journal {

namespace {

// Fixing the offset makes the text carry it: 14:05 on a clock three hours ahead ends in
// "14:05:00.000+03:00". A plain local time would be written without an offset and could not be
// placed later on another computer.
QString localText(const QDateTime &time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// NULL becomes an invalid time, which is how the end of a transfer without an end row is read.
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

// The way back from pageText(), by the exact caption. One the catalogue does not hold reads as no
// page, so renaming a caption cuts older rows off from their page.
std::optional<PageId> pageOf(const QString &caption)
{
    for (const PageEntry &entry : PageCatalog())
        if (entry.caption == caption)
            return entry.id;
    return std::nullopt;
}

// `key` must name the columns of a unique key of the table. Only a clash on that key is passed
// over, leaving the row already there as it was; another broken constraint still fails the
// statement.
QString withDuplicate(const char *statement, const char *key, Duplicate duplicate)
{
    QString text = QString::fromLatin1(statement);
    if (duplicate == Duplicate::Ignored)
        text += QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(QString::fromLatin1(key));
    return text;
}

// The columns of an entry without its differences, as the lists and one entry read them. The
// id as text (a uuid on the server); the login only the server keeps.
QString entryColumns(const QSqlDatabase &db)
{
    // The order is shared with entryOf(), which counts columns: one added or moved here must be
    // added or moved there. The LEFT JOIN keeps transfers that have no end row, with NULL in the
    // columns of `e`. The last column is NULL where there is no login, so both engines give the
    // same count.
    return QStringLiteral(
               "SELECT CAST(t.id AS TEXT), t.started_utc, t.started_local, t.technician, "
               "t.computer, t.port, t.site, t.operation, t.page, t.before_image, "
               "t.before_fingerprint, t.description, t.backup_path, t.reason, e.ended_utc, "
               "e.ended_local, e.result, e.result_text, e.blocks_written, e.blocks_planned, "
               "e.after_image, e.after_fingerprint, t.passwords_blanked, t.job_id, "
               "t.job_before_image, t.warnings, e.written_image, %1"
               " FROM transfers t LEFT JOIN transfer_ends e ON e.transfer_id = t.id")
        .arg(db.driverName() == u"QPSQL" ? QStringLiteral("t.login") : QStringLiteral("NULL"));
}
// `seq` decides between transfers of the same millisecond; ServerEntriesPage() relies on this
// exact order to continue a list.
constexpr auto NewestFirst = " ORDER BY t.started_utc DESC, t.seq DESC";

// The conditions of `filter`'s period, operation and panel, each with its value.
void addFilterConditions(const JournalFilter &filter, QStringList &conditions, QVariantList &values)
{
    // The period takes in its beginning and leaves out its end, so two periods that meet share no
    // entry: one started exactly at `until` belongs to the next.
    if (filter.since.isValid()) {
        conditions << QStringLiteral("t.started_utc >= ?");
        values << UtcText(filter.since);
    }
    if (filter.until.isValid()) {
        conditions << QStringLiteral("t.started_utc < ?");
        values << UtcText(filter.until);
    }
    if (filter.operation) {
        conditions << QStringLiteral("t.operation = ?");
        values << OperationCode(*filter.operation);
    }
    if (!filter.panelName.isEmpty()) {
        // A panel is found by its site and name together. The values follow the question marks:
        // the site first, then the panel.
        conditions << QStringLiteral(
            "t.id IN (SELECT pt.transfer_id FROM panel_transfers pt JOIN panels p ON p.panel_id = "
            "pt.panel_id JOIN sites s ON s.site_id = p.site_id WHERE s.name = ? AND p.name = ?)");
        values << filter.panelSite << filter.panelName;
    }
}

// Each call of `next` moves one column on, so the statements below must stay in the order of
// entryColumns(). The differences and the chain's hash are not among the columns; EntryByPrefix()
// adds them.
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
    // Kept in a variable because it is looked at twice: a second next() would take the following
    // column.
    const QVariant page = next();
    if (!page.isNull())
        entry.page = pageOf(page.toString());
    entry.before = ImageOfColumn(next());
    entry.beforeFingerprint = next().toString();
    entry.description = next().toString();
    entry.backupPath = next().toString();
    entry.reason = next().toString();
    entry.endedUtc = timeOf(next());
    entry.endedLocal = timeOf(next());
    const QVariant result = next();
    // NULL means that the join found no end row: the transfer is unfinished. A code that is not
    // known counts as failed rather than as a success.
    entry.result = result.isNull()
                       ? TransferResult::Unfinished
                       : ResultFromCode(result.toString()).value_or(TransferResult::Failed);
    entry.resultText = next().toString();
    entry.blocksWritten = next().toInt();
    entry.blocksPlanned = next().toInt();
    entry.after = ImageOfColumn(next());
    entry.afterFingerprint = next().toString();
    entry.passwordsBlanked = next().toInt() != 0;
    entry.jobId = next().toString();
    entry.jobBefore = ImageOfColumn(next());
    const QString warnings = next().toString();
    // Splitting an empty text would give a list of one empty warning, not an empty list.
    if (!warnings.isEmpty())
        entry.warningsWrittenOver = warnings.split(u'\n');
    entry.written = ImageOfColumn(next());
    entry.login = next().toString();
    return entry;
}

} // namespace

// Conditions on `started_utc` and the stored times both come from here, in one form: 14:05 three
// hours ahead of UTC is written as "11:05:00.000Z".
QString UtcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QVariant ImageColumn(const std::optional<ImageBytes> &image)
{
    // The empty value still has the type of bytes, so that NULL is bound as a blob and not as a
    // value of no type.
    if (!image)
        return QVariant(QMetaType::fromType<QByteArray>());
    return QByteArray(reinterpret_cast<const char *>(image->data()), qsizetype(image->size()));
}

std::optional<ImageBytes> ImageOfColumn(const QVariant &value)
{
    const QByteArray bytes = value.toByteArray();
    // Bytes of another length than an image's read as no image. The check must come before the
    // copy below, which fills an array of fixed size and does not look at its bounds.
    if (value.isNull() || bytes.size() != ImageSize)
        return std::nullopt;
    ImageBytes image{};
    std::copy(bytes.cbegin(), bytes.cend(), image.begin());
    return image;
}

// A constructor has no result to return, so a refused BEGIN is kept in `failure` for the caller to
// find. `open` is set only once the transaction has begun, and it is what the destructor goes by.
WriteTransaction::WriteTransaction(QSqlDatabase &db, const Dialect &dialect) : db(db)
{
    QSqlQuery begin(db);
    if (!begin.exec(dialect.begin))
        failure = begin.lastError();
    else
        open = true;
}

WriteTransaction::~WriteTransaction()
{
    // Leaving a scope without a successful commit() undoes the whole transaction, which is why
    // callers can simply return early.
    if (open)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    // Released after the ROLLBACK on purpose: PostgreSQL refuses commands in a failed transaction
    // until it is rolled back, the release of a prepared statement included.
    failed.reset();
}

// After a failure the statements that follow are not sent, so the first error is the one kept. The
// values are bound in the order of the question marks.
bool WriteTransaction::run(const QString &statement, const QVariantList &values)
{
    if (!ok())
        return false;
    QSqlQuery query(db);
    bool done = false;
    // A statement without values, such as a step of the schema, goes straight to the engine
    // without being prepared.
    if (values.isEmpty()) {
        done = query.exec(statement);
    } else if (query.prepare(statement)) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done) {
        // The error is taken before the query is moved into `failed`, where it waits for
        // rollBackTo() or the destructor to release it.
        failure = query.lastError();
        failed.emplace(std::move(query));
        return false;
    }
    // Tells of the last successful statement alone; an insert passed over as a duplicate counts 0
    // rows.
    affected = query.numRowsAffected();
    return true;
}

// Lets a transaction go on after a failed statement. It therefore asks `open` and not ok(), which
// the failure itself would turn down. The name becomes part of the SQL as it stands, so it must be
// an identifier chosen by the program.
bool WriteTransaction::rollBackTo(const QString &savepoint)
{
    if (!open)
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint)) {
        failure = query.lastError();
        return false;
    }
    // The failure is forgotten only once the engine has gone back to the savepoint; from here
    // run() and commit() work again, without the statements undone.
    failure = QSqlError();
    failed.reset();
    return true;
}

// Refuses when an earlier statement failed, so a series is kept whole or not at all.
bool WriteTransaction::commit()
{
    if (!ok())
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("COMMIT"))) {
        failure = query.lastError();
        return false;
    }
    // Reached only after the COMMIT succeeded. When it fails `open` stays true, and the destructor
    // rolls back.
    open = false;
    return true;
}

// Has three kinds of answer: a version, with 0 for a database that has no tables yet; none with
// `error` filled, when reading failed; none with `notJournal` set, when there are tables but not
// the journal's. Callers must look at `notJournal` before they trust `error`.
std::optional<int> SchemaVersion(QSqlDatabase &db, const Dialect &dialect, QSqlError *error,
                                 bool *notJournal)
{
    QSqlQuery probe(db);
    // tables() gives a bare list and no error, so an unreadable database would look like an empty
    // one and be taken for version 0. The probe brings the error out first.
    if (!probe.exec(dialect.probe)) {
        *error = probe.lastError();
        return std::nullopt;
    }
    probe.finish();
    const QStringList tables = db.tables();
    if (!tables.contains(QString::fromLatin1(SchemaTable))) {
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

// The steps and their records form one transaction: a failure in the last step also undoes the
// ones before it, and the database stays at the version it had. Returning early, as for a newer
// schema, ends in the same rollback.
Upgrade UpgradeSchema(QSqlDatabase &db, const Dialect &dialect, QSqlError *error, int *foundVersion,
                      const StepCompletion &afterStep)
{
    WriteTransaction transaction(db, dialect);
    if (!dialect.schemaLock.isEmpty())
        transaction.run(dialect.schemaLock);
    if (!transaction.ok()) {
        *error = transaction.error();
        return Upgrade::Failed;
    }
    bool notJournal = false;
    // Read after the transaction has begun and the lock is held. Were it read before, two programs
    // starting together could both find the old version and run the same steps; now the second
    // waits and then finds the work done.
    const std::optional<int> current = SchemaVersion(db, dialect, error, &notJournal);
    if (!current)
        return notJournal ? Upgrade::NotJournal : Upgrade::Failed;
    *foundVersion = *current;
    if (*current > LatestSchemaVersion())
        return Upgrade::Newer;
    // From version 4 it runs step 5, then 6, up to the newest; at the newest version it runs none
    // and commits nothing new.
    for (int step = *current + 1; step <= LatestSchemaVersion(); ++step) {
        // The results of run() are not looked at here: after a failure the rest does nothing, and
        // commit() below reports it.
        for (const QString &statement : SchemaStep(dialect, step))
            transaction.run(statement);
        // Gives the caller the chance to fill new tables by code, within the same transaction and
        // before the step is recorded as taken.
        if (afterStep)
            afterStep(transaction, step);
        transaction.run(
            QStringLiteral("INSERT INTO journal_schema (version, applied_utc) VALUES (?, ?)"),
            {step, UtcText(QDateTime::currentDateTimeUtc())});
    }
    if (!transaction.commit()) {
        *error = transaction.error();
        return Upgrade::Failed;
    }
    return Upgrade::Done;
}

// Returns nothing: a failure stays in `transaction`. The values stand in the order of the 17
// columns named, and the two lists must be changed together. Without a local start the UTC one is
// written in its place, and an empty list of warnings becomes NULL.
void InsertStart(WriteTransaction &transaction, const JournalEntry &entry, Duplicate duplicate)
{
    transaction.run(
        withDuplicate("INSERT INTO transfers (id, started_utc, started_local, technician, "
                      "computer, port, site, operation, page, before_image, before_fingerprint, "
                      "description, backup_path, passwords_blanked, job_id, job_before_image, "
                      "warnings) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      "id", duplicate),
        {entry.id, UtcText(entry.startedUtc),
         localText(entry.startedLocal.isValid() ? entry.startedLocal : entry.startedUtc),
         textOf(entry.technician), textOf(entry.computer), textOf(entry.port), textOf(entry.site),
         OperationCode(entry.operation), pageText(entry.page), ImageColumn(entry.before),
         textOf(entry.beforeFingerprint), textOf(entry.description), textOf(entry.backupPath),
         entry.passwordsBlanked ? 1 : 0, textOf(JobOf(entry)), ImageColumn(entry.jobBefore),
         entry.warningsWrittenOver.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                             : QVariant(entry.warningsWrittenOver.join(u'\n'))});
}

// Writes the end and then one row for each difference. With Duplicate::Ignored every row is judged
// by its own key, so repeating the call adds the rows not yet there and leaves the others alone.
void InsertEnd(WriteTransaction &transaction, const JournalEntry &entry, Duplicate duplicate)
{
    transaction.run(
        withDuplicate("INSERT INTO transfer_ends (transfer_id, ended_utc, ended_local, result, "
                      "result_text, blocks_written, blocks_planned, after_image, "
                      "after_fingerprint, written_image) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      "transfer_id", duplicate),
        {entry.id, UtcText(entry.endedUtc),
         localText(entry.endedLocal.isValid() ? entry.endedLocal : entry.endedUtc),
         ResultCode(entry.result), textOf(entry.resultText), entry.blocksWritten,
         entry.blocksPlanned, ImageColumn(entry.after), textOf(entry.afterFingerprint),
         ImageColumn(entry.written)});
    // Rows are numbered from 0 in the order of the list, which is the order EntryByPrefix() reads
    // them back in.
    for (qsizetype row = 0; row < entry.differences.size(); ++row) {
        const JournalDifference &difference = entry.differences[row];
        transaction.run(
            withDuplicate("INSERT INTO transfer_differences (transfer_id, row_no, page, item, "
                          "caption, before_text, after_text) VALUES (?, ?, ?, ?, ?, ?, ?)",
                          "transfer_id, row_no", duplicate),
            {entry.id, int(row), textOf(difference.page), textOf(difference.itemTitle),
             textOf(difference.caption), textOf(difference.before), textOf(difference.after)});
    }
}

namespace {

// `site` as a pattern that finds it in any case: each letter as the class of its cases, every
// other character taken as it is. The engines' own lower(), LIKE and ILIKE fold only what they
// know (SQLite nothing beyond ASCII, the server none of Cyrillic under "C"). PostgreSQL's
// regular expressions take it as it is found anywhere; SQLite's GLOB (`glob`) as the whole
// text, between stars.
QString anyCasePattern(const QString &site, bool glob)
{
    // The site "Аб-1" becomes "[Аа][бБ]\-1" for PostgreSQL and "*[Аа][бБ]-1*" for GLOB.
    QString pattern;
    // Taken as whole code points: a character outside the first 65536 would otherwise be cut into
    // two halves, neither of which has a case.
    for (const char32_t character : site.toUcs4()) {
        // The character itself comes first and its other forms are added once. Title case matters
        // for the few letters that have a third form, such as "ǆ", "Ǆ" and "ǅ".
        QList<char32_t> cases{character};
        for (const char32_t other :
             {QChar::toLower(character), QChar::toUpper(character), QChar::toTitleCase(character)})
            if (!cases.contains(other))
                cases.append(other);
        const auto text = [](char32_t c) { return QString::fromUcs4(&c, 1); };
        // A character with one form, be it a digit, a sign or a letter without case, needs no
        // class and goes to the branches below.
        if (cases.size() > 1) {
            pattern += u'[';
            for (const char32_t c : cases)
                pattern += text(c);
            pattern += u']';
        } else if (glob) {
            // GLOB's own characters, each alone in a class, are themselves.
            pattern += QStringView(u"*?[").contains(text(character)) ? u'[' + text(character) + u']'
                                                                     : text(character);
        } else if (QChar::isLetterOrNumber(character)) {
            // Must not get a backslash: before a letter or digit it has a meaning of its own in
            // PostgreSQL, as in "\d".
            pattern += text(character);
        } else {
            // A backslash before any other character is that character itself.
            pattern += u'\\' + text(character);
        }
    }
    return glob ? u'*' + pattern + u'*' : pattern;
}

} // namespace

// Reads the entries whole, images included, newest first; their differences stay empty. None means
// that the database failed, while a filter that nothing meets gives an empty list.
std::optional<QList<JournalEntry>> FilteredEntries(const QSqlDatabase &db,
                                                   const JournalFilter &filter, QSqlError *error)
{
    QStringList conditions;
    QVariantList values;
    addFilterConditions(filter, conditions, values);
    // The site is matched in the database first, so that only its entries are read whole.
    const QString site = filter.site.trimmed();
    if (!site.isEmpty()) {
        const bool server = db.driverName() == u"QPSQL";
        conditions << (server ? QStringLiteral("t.site ~ ?") : QStringLiteral("t.site GLOB ?"));
        // Added at the same moment as its condition: the question marks have no names, so both
        // lists must grow in step.
        values << anyCasePattern(site, !server);
    }
    QString statement = entryColumns(db);
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    statement += QString::fromLatin1(NewestFirst);

    QSqlQuery query(db);
    // Rows are read once from first to last, so Qt need not keep those already passed.
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    // Sites compare in any case in every alphabet, as the program folds them.
    QList<JournalEntry> list;
    // The pattern narrows the rows and this comparison has the last word. It can drop a row the
    // database let through but cannot bring back one the pattern passed over, so the pattern must
    // not be the stricter of the two.
    while (query.next()) {
        JournalEntry entry = entryOf(query);
        if (site.isEmpty() || entry.site.contains(site, Qt::CaseInsensitive))
            list.append(std::move(entry));
    }
    return list;
}

namespace {

// A list's place as text, "started_utc seq", and back.
QString placeText(const QString &startedUtc, qint64 seq)
{
    return startedUtc + u' ' + QString::number(seq);
}

// Cut at the last space, because the start may hold one itself: "day time 42" gives "day time" and
// 42. An empty text has no number and gives none, which ServerEntriesPage() takes as the beginning
// of the list.
std::optional<std::pair<QString, qint64>> placeOf(const QString &text)
{
    const qsizetype space = text.lastIndexOf(u' ');
    bool number = false;
    const qint64 seq = text.mid(space + 1).toLongLong(&number);
    if (space <= 0 || !number)
        return std::nullopt;
    return std::pair(text.left(space), seq);
}

} // namespace

// Continues from the place of the last entry shown instead of counting rows to skip, so entries
// that arrive between two calls do not shift the pages. Written for the server: the site's pattern
// is in PostgreSQL's form.
std::optional<EntryPage> ServerEntriesPage(const QSqlDatabase &db, const JournalFilter &filter,
                                           const QString &after, int size, QSqlError *error)
{
    QStringList conditions;
    QVariantList values;
    addFilterConditions(filter, conditions, values);
    if (const QString site = filter.site.trimmed(); !site.isEmpty()) {
        conditions << QStringLiteral("t.site ~ ?");
        values << anyCasePattern(site, false);
    }
    if (const auto place = placeOf(after)) {
        // The first condition lets the server walk its index of starts.
        conditions << QStringLiteral("t.started_utc <= ?")
                   << QStringLiteral("(t.started_utc, t.seq) < (?, ?)");
        // The start is bound twice, once for each condition. After a place with seq 42 come the
        // entries of the same start with seq 41 and less, then the earlier starts, just as
        // NewestFirst orders them.
        values << place->first << place->first << place->second;
    }
    // A list shows no image: they stay on the server until an entry is read whole.
    QString columns = entryColumns(db);
    // Replaced by NULL and not taken out, so that entryOf() still finds each column at its place.
    // The table's letter in the names keeps "t.before_image" from matching inside
    // "t.job_before_image".
    for (const char *image :
         {"t.before_image", "e.after_image", "t.job_before_image", "e.written_image"})
        columns.replace(QLatin1StringView(image), QStringLiteral("NULL"));
    // Put behind the last column, where it moves none of those entryOf() counts.
    columns.replace(QStringLiteral(" FROM "), QStringLiteral(", t.seq FROM "));
    QString statement = columns;
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // One more than the page: whether another follows.
    statement += QString::fromLatin1(NewestFirst) + QStringLiteral(" LIMIT %1").arg(size + 1);

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    const int seqColumn = query.record().count() - 1;
    EntryPage page;
    QString last;
    while (query.next()) {
        // With a size of 50 the statement asks for 51 rows. The 51st is not returned; it shows
        // that more follow, and `next` becomes the place of the 50th. With 50 rows or fewer this
        // is not reached.
        if (page.entries.size() == size) {
            page.next = last;
            break;
        }
        page.entries.append(entryOf(query));
        // The start as the server holds it, to the millisecond.
        last = placeText(query.value(1).toString(), query.value(seqColumn).toLongLong());
    }
    return page;
}

// Finds one entry by its id or the beginning of it and fills in what the lists leave out. There
// are two ways to fail: `error` gets a Russian message when the text names no single entry,
// `readError` the engine's error when a query failed.
std::optional<JournalEntry> EntryByPrefix(const QSqlDatabase &db, const QString &idOrPrefix,
                                          const QString &journalName, QString *error,
                                          QSqlError *readError)
{
    const QString prefix = idOrPrefix.trimmed().toLower();
    // The pattern asks for at least one character, so an empty text is refused here and does not
    // go on to match the whole journal.
    static const QRegularExpression idCharacters(QStringLiteral("^[0-9a-f-]+$"));
    if (!idCharacters.match(prefix).hasMatch()) {
        *error = QStringLiteral(u"«%1» — не номер записи журнала: номер состоит из "
                                u"шестнадцатеричных цифр и дефисов.")
                     .arg(idOrPrefix);
        return std::nullopt;
    }
    // The id's characters mean nothing to LIKE: the pattern is the prefix itself. A whole id
    // is looked up by the key.
    const bool byKey = prefix.size() == 36 && !QUuid::fromString(prefix).isNull();
    QSqlQuery query(db);
    // A whole id has 36 characters, 32 digits and 4 hyphens. Shorter text cannot be compared with
    // the server's uuid column, so there the id is turned into text first.
    query.prepare(entryColumns(db) +
                  (byKey ? QStringLiteral(" WHERE t.id = ?")
                         : QStringLiteral(" WHERE CAST(t.id AS TEXT) LIKE ?")) +
                  QString::fromLatin1(NewestFirst));
    query.addBindValue(byKey ? prefix : QString(prefix + u'%'));
    if (!query.exec()) {
        *readError = query.lastError();
        return std::nullopt;
    }
    QList<JournalEntry> found;
    while (query.next())
        found.append(entryOf(query));
    // A whole id is that entry, whatever else begins with it.
    const auto whole = std::find_if(found.cbegin(), found.cend(),
                                    [&](const JournalEntry &entry) { return entry.id == prefix; });
    // An exact match wins; otherwise the prefix must fit one entry. If "3f" begins two ids the
    // message gives their number, and if it begins one that entry is taken.
    if (whole == found.cend() && found.size() != 1) {
        *error = found.isEmpty()
                     ? QStringLiteral(u"В %1 нет записи %2.").arg(journalName, idOrPrefix)
                     : QStringLiteral(u"Номер %1 не однозначен: с него начинаются номера "
                                      u"нескольких записей журнала (%2); укажите больше знаков "
                                      u"номера.")
                           .arg(idOrPrefix)
                           .arg(found.size());
        return std::nullopt;
    }
    JournalEntry entry = whole != found.cend() ? *whole : found.first();

    QSqlQuery differences(db);
    differences.prepare(
        QStringLiteral("SELECT page, item, caption, before_text, after_text FROM "
                       "transfer_differences WHERE transfer_id = ? ORDER BY row_no"));
    // Asked by the id found, not by the text typed, which may be just a prefix.
    differences.addBindValue(entry.id);
    if (!differences.exec()) {
        *readError = differences.lastError();
        return std::nullopt;
    }
    while (differences.next())
        entry.differences.append({differences.value(0).toString(), differences.value(1).toString(),
                                  differences.value(2).toString(), differences.value(3).toString(),
                                  differences.value(4).toString()});
    differences.finish();

    // On the server, the record of the chain of the login that holds the entry.
    const bool server = db.driverName() == u"QPSQL";
    QSqlQuery chain(db);
    // The newest record that is not of a reason: a reason added later does not change the hash
    // shown for the transfer.
    chain.prepare(
        QStringLiteral("SELECT hash FROM %1 WHERE transfer_id = ? AND part <> 'reason'%2 "
                       "ORDER BY record_no DESC LIMIT 1")
            .arg(server ? QStringLiteral("chain_records") : QStringLiteral("journal_chain"),
                 server ? QStringLiteral(" AND login = ?") : QString()));
    chain.addBindValue(entry.id);
    if (server)
        chain.addBindValue(entry.login);
    if (!chain.exec()) {
        *readError = chain.lastError();
        return std::nullopt;
    }
    // An entry without such a record is still returned, with the hash left as it was.
    if (chain.next())
        entry.chainHash = chain.value(0).toString();
    return entry;
}

} // namespace kliro::journal
