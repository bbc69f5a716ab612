/*
 * Writes the register's rows in the caller's transaction and derives what they are searched by. A
 * change runs its INSERT and then appendRecord(), which links it to the record before; attach()
 * may go on to keepLastSettings(), which replaces a panel's image together with the search items
 * and phone tails taken from it. RegisterExisting() drives the same functions over an older
 * journal's entries. Statements go through the transaction, whose first failure stops the rest,
 * while reads go straight to the connection and hand their errors to the transaction themselves.
 */
#include "registerRows.h"

#include "communicator.h"
#include "fingerprint.h"
#include "journalChain.h"
#include "journalStore.h"
#include "shownChanges.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace kliro {

using journal::WriteTransaction;

namespace {

// The server's lock on the register's chain while a change is written: any number, the same in
// every version.
constexpr qint64 RegisterLockKey = 0x4b4c52454753; // "KLREGS"

} // namespace

namespace journal::rows {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Trims on both sides of the colon's removal: " ШС03 : " becomes "ШС03 :", then "ШС03 ", then
// "ШС03".
QString bareTitle(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// Qt binds a null QString as NULL; the register's texts are never NULL.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Built the way SearchItems() builds its names (page, title without its colon, a slash between),
// since keepLastSettings() finds the phone items by this very beginning. The two must change
// together.
QString phoneItemPrefix()
{
    return CatalogEntry(PageId::Communicator).caption + u'/' + bareTitle(PhoneFieldCaption(0)) +
           u'/';
}

// Appends a record of the register's chain: the change as a compact JSON object (its keys in
// order, with the hash of the record before it), and the SHA-256 of that text.
void appendRecord(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
                  const QString &kind, const QString &subject, QJsonObject fields)
{
    // The query below does not go through run(), so a transaction that has failed must be noticed
    // here.
    if (!transaction.ok())
        return;
    // On the server two logins may write at once: the lock (freed by the transaction's end)
    // lets each continue the chain as the other left it.
    if (db.driverName() == u"QPSQL")
        transaction.run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(RegisterLockKey));
    // Read after the lock: a last record read before it could already have been followed by
    // another login's, and two records would then continue the same one.
    QSqlQuery last(db);
    if (!last.exec(QStringLiteral(
            "SELECT record_no, hash FROM register_chain ORDER BY record_no DESC LIMIT 1"))) {
        transaction.fail(last.lastError());
        return;
    }
    // The first record of an empty chain is number 1 and points at the chain's start hash; after
    // record 7 comes 8, with the hash of 7.
    qint64 number = 1;
    QString previous = journal::ChainStartHash();
    if (last.next()) {
        number = last.value(0).toLongLong() + 1;
        previous = last.value(1).toString();
    }
    last.finish();
    // Inserted after the caller's fields, these four replace fields of the same name, so that the
    // hashed text agrees with the row's own columns.
    fields.insert(QStringLiteral("kind"), kind);
    fields.insert(QStringLiteral("subject"), subject);
    fields.insert(QStringLiteral("prev"), previous);
    fields.insert(QStringLiteral("technician"), technician);
    const QByteArray content = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    // The row keeps the very text that was hashed, so the hash can be worked out again from
    // `content` without building the JSON anew.
    transaction.run(QStringLiteral("INSERT INTO register_chain (record_no, changed_utc, "
                                   "technician, kind, subject, content, prev_hash, hash) VALUES "
                                   "(?, ?, ?, ?, ?, ?, ?, ?)"),
                    {number, journal::UtcText(QDateTime::currentDateTimeUtc()), notNull(technician),
                     kind, subject, QString::fromUtf8(content), previous, hash});
}

QJsonObject siteFields(const RegisterSite &site)
{
    return {{QStringLiteral("name"), site.name},
            {QStringLiteral("address"), site.address},
            {QStringLiteral("contact"), site.contact},
            {QStringLiteral("note"), site.note}};
}

// Makes entry `transferId` the panel's last known settings when it is a read that brought the
// whole panel or a verified write, and newer than what the register holds.
void keepLastSettings(WriteTransaction &transaction, QSqlDatabase &db, const QString &panelId,
                      const QString &transferId)
{
    if (!transaction.ok())
        return;
    QString message;
    QSqlError readError;
    const std::optional<JournalEntry> entry =
        journal::EntryByPrefix(db, transferId, QStringLiteral(u"журнале"), &message, &readError);
    if (!entry) {
        // fail() takes a QSqlError. An entry that was not found has no database error, so its
        // message is put into one whose type is not NoError, which is what makes ok() false.
        transaction.fail(readError.isValid()
                             ? readError
                             : QSqlError(message, message, QSqlError::TransactionError));
        return;
    }
    const bool settled =
        entry->result == TransferResult::Done || entry->result == TransferResult::Verified;
    if (!settled || !entry->after)
        return;
    const QString when = journal::UtcText(entry->endedUtc);
    QSqlQuery held(db);
    held.prepare(QStringLiteral("SELECT when_utc FROM panel_settings WHERE panel_id = ?"));
    held.addBindValue(panelId);
    if (!held.exec()) {
        transaction.fail(held.lastError());
        return;
    }
    // Fixed-width UTC text compares as time. An entry that ended at the same moment still replaces
    // what is held; the held one stays when it is strictly later.
    if (held.next() && held.value(0).toString() > when)
        return;
    held.finish();
    const ImageBytes &image = *entry->after;
    // Delete and insert replace the row in SQL both engines take. They share the caller's
    // transaction, so a failure between them does not lose the old settings.
    transaction.run(QStringLiteral("DELETE FROM panel_settings WHERE panel_id = ?"), {panelId});
    transaction.run(
        QStringLiteral("INSERT INTO panel_settings (panel_id, transfer_id, when_utc, "
                       "fingerprint, image) VALUES (?, ?, ?, ?, ?)"),
        {panelId, transferId, when, ImageFingerprint(image), journal::ImageColumn(image)});
    // Items and phones are derived from the image, so the old ones go as a whole: an item the new
    // image lacks would otherwise still be found.
    transaction.run(QStringLiteral("DELETE FROM panel_items WHERE panel_id = ?"), {panelId});
    transaction.run(QStringLiteral("DELETE FROM panel_phones WHERE panel_id = ?"), {panelId});
    const QString phones = phoneItemPrefix();
    for (const auto &[item, value] : SearchItems(image)) {
        transaction.run(
            QStringLiteral("INSERT INTO panel_items (panel_id, item, value) VALUES (?, ?, ?)"),
            {panelId, notNull(item), notNull(value)});
        // A tail is stored for an item under the communicator's phone prefix and nowhere else. A
        // value without digits has an empty tail and is left out, so that unfilled numbers do not
        // match one another.
        const QString tail = PhoneTail(value);
        if (item.startsWith(phones) && !tail.isEmpty())
            transaction.run(
                QStringLiteral("INSERT INTO panel_phones (panel_id, item, tail) VALUES (?, ?, ?)"),
                {panelId, item, tail});
    }
}

// Attaches the entry; with `keep`, it becomes the panel's last known settings when it should.
void attach(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
            const QString &transferId, const QString &panelId, bool keep)
{
    transaction.run(
        QStringLiteral("INSERT INTO panel_transfers (transfer_id, panel_id) VALUES (?, ?)"),
        {transferId, panelId});
    appendRecord(transaction, db, technician, QStringLiteral("transfer-attached"), transferId,
                 {{QStringLiteral("panel_id"), panelId}});
    // RegisterExisting() passes false and picks each panel's newest entry itself afterwards, which
    // spares decoding an image for every entry attached.
    if (keep)
        keepLastSettings(transaction, db, panelId, transferId);
}

void addPanelRow(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
                 const QString &panelId, const QString &siteId, const QString &name)
{
    transaction.run(QStringLiteral("INSERT INTO panels (panel_id, site_id, name) VALUES (?, ?, ?)"),
                    {panelId, siteId, name});
    appendRecord(transaction, db, technician, QStringLiteral("panel-added"), panelId,
                 {{QStringLiteral("site_id"), siteId}, {QStringLiteral("name"), name}});
}

void addSiteRow(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
                const RegisterSite &site)
{
    transaction.run(QStringLiteral("INSERT INTO sites (site_id, name, address, contact, note) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {site.id, notNull(site.name), notNull(site.address), notNull(site.contact),
                     notNull(site.note)});
    appendRecord(transaction, db, technician, QStringLiteral("site-added"), site.id,
                 siteFields(site));
}

} // namespace journal::rows

using namespace journal::rows;

// Decodes the image and walks the shown pages in their order, naming a value by its page, the
// item's title and the cell's caption. An item without cells gives nothing, and a cell without a
// caption goes under the title alone.
QList<std::pair<QString, QString>> SearchItems(const ImageBytes &image)
{
    const std::unique_ptr<SharedData> data = DecodedSettings(image);
    QList<std::pair<QString, QString>> items;
    for (const PageId id : ShownPages()) {
        // The users' passwords are no one's search.
        if (id == PageId::Users)
            continue;
        const PageEntry &page = CatalogEntry(id);
        for (const ShownItem &item : page.shownItems(*data, ShownOptions{})) {
            const QString title = page.caption + u'/' + bareTitle(item.title);
            // Takes one run of neighbouring cells under the same caption per turn; cells past the
            // end of the captions count as having an empty one. Captions "А:", "А:", "Б:" over
            // cells 1, 2, 3, 4 give "А" with "1/2", "Б" with "3", and the bare title with "4".
            for (qsizetype cell = 0; cell < item.cells.size();) {
                const QString caption =
                    cell < item.captions.size() ? item.captions[cell] : QString();
                QStringList texts;
                while (cell < item.cells.size() &&
                       (cell < item.captions.size() ? item.captions[cell] : QString()) == caption)
                    texts << item.cells[cell++];
                const QString name = bareTitle(caption);
                items.append({name.isEmpty() ? title : title + u'/' + name, texts.join(u'/')});
            }
        }
    }
    return items;
}

QString PhoneTail(const QString &number)
{
    QString digits;
    // ASCII digits alone: QChar::isDigit() would also take the digits of other scripts, which
    // would not equal the same number in the usual ones.
    for (const QChar c : number)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.right(10);
}

namespace journal {

// Reads the entries that name a site in `seq` order, makes a site and a panel at the first entry
// of each site name, and attaches the later ones to that panel. Names are compared exactly after
// the trim, so a difference in case makes another site.
void RegisterExisting(WriteTransaction &transaction, QSqlDatabase &db)
{
    if (!transaction.ok())
        return;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // With each entry whether it could be its panel's last known settings, and when it ended.
    query.prepare(QStringLiteral("SELECT t.id, trim(t.site), e.result IN (?, ?), e.ended_utc "
                                 "FROM transfers t LEFT JOIN transfer_ends e ON e.transfer_id = "
                                 "t.id WHERE trim(t.site) <> '' ORDER BY t.seq"));
    query.addBindValue(ResultCode(TransferResult::Done));
    query.addBindValue(ResultCode(TransferResult::Verified));
    if (!query.exec()) {
        transaction.fail(query.lastError());
        return;
    }
    struct Existing
    {
        QString id;
        QString site;
        bool settled = false;
        QString ended;
    };
    QList<Existing> entries;
    // Copied out before the first write, so that the query is finished when the inserts begin on
    // the same connection. An entry without an end has NULL in the last two columns: it is not
    // settled and its time is empty.
    while (query.next())
        entries.append({query.value(0).toString(), query.value(1).toString(),
                        query.value(2).toInt() != 0, query.value(3).toString()});
    query.finish();
    // Each panel's settings are taken once, from its newest read or verified write.
    QMap<QString, std::pair<QString, QString>> newest; // panel -> (ended, entry)
    const QString technician = QStringLiteral(u"(журнал до реестра)");
    QMap<QString, QString> panelOfSite;
    for (const Existing &entry : entries) {
        auto panel = panelOfSite.find(entry.site);
        if (panel == panelOfSite.end()) {
            RegisterSite made{newId(), entry.site, {}, {}, {}};
            addSiteRow(transaction, db, technician, made);
            panel = panelOfSite.insert(entry.site, newId());
            addPanelRow(transaction, db, technician, *panel, made.id, QStringLiteral(u"Прибор 1"));
        }
        attach(transaction, db, technician, entry.id, *panel, false);
        // Entries come in `seq` order, so with >= the later of two that ended at the same moment
        // is kept. A panel not yet in the map gives an empty text, which no time is less than.
        if (entry.settled && entry.ended >= newest.value(*panel).first)
            newest.insert(*panel, {entry.ended, entry.id});
    }
    for (auto it = newest.cbegin(); it != newest.cend(); ++it)
        keepLastSettings(transaction, db, it.key(), it.value().second);
}

} // namespace journal

} // namespace kliro
