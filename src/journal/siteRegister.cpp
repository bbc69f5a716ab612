/*
 * Keeps the register of sites, their panels, the panels' labels and the comparisons of reads, in
 * the journal's own database: SQLite on the laptop, PostgreSQL on the team's server. A change runs
 * in a WriteTransaction, and the ones written out here add a record to a hash chain together with
 * their rows; verify() replays that chain and sets the outcome beside the tables. Lookups join a
 * panel to the settings kept for it, and recognise() matches a fresh read against these.
 * MirrorAttachments() and MirrorLabels() carry the laptop's register to the server, finding panels
 * there by name instead of by id.
 */
#include "siteRegister.h"

#include "registerRows.h"

#include "communicator.h"
#include "fingerprint.h"
#include "journalChain.h"
#include "journalSchema.h"
#include "journalStore.h"
#include "shownChanges.h"
#include "users.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QUuid>

namespace kliro {

using journal::WriteTransaction;
using namespace journal::rows;

namespace {

// visitOf() reads these columns by position, so the two change together. The LEFT JOINs keep a
// panel that has no settings yet: its columns from transfer_id on come back null. foundWhere()
// puts two more columns after "SELECT ", replacing that word wherever it stands, so the text may
// hold it once only; the space at the end lets a condition or a join be appended.
constexpr auto VisitColumns =
    "SELECT p.panel_id, p.site_id, s.name, p.name, ps.transfer_id, t.operation, ps.when_utc, "
    "t.technician, ps.fingerprint, ps.image FROM panels p JOIN sites s ON s.site_id = p.site_id "
    "LEFT JOIN panel_settings ps ON ps.panel_id = p.panel_id "
    "LEFT JOIN transfers t ON t.id = ps.transfer_id ";

// A visit from the columns of VisitColumns, from column `first` on.
PanelVisit visitOf(const QSqlQuery &query, int first = 0)
{
    PanelVisit visit;
    visit.panel.id = query.value(first).toString();
    visit.panel.siteId = query.value(first + 1).toString();
    visit.panel.siteName = query.value(first + 2).toString();
    visit.panel.name = query.value(first + 3).toString();
    visit.transferId = query.value(first + 4).toString();
    // Read also stands where the column gives no operation, as for a panel without settings. An
    // empty transferId, not the operation, tells that there was no transfer.
    visit.operation =
        OperationFromCode(query.value(first + 5).toString()).value_or(TransferOperation::Read);
    // A panel without settings keeps an invalid time here.
    if (!query.value(first + 6).isNull())
        visit.whenUtc = QDateTime::fromString(query.value(first + 6).toString(), Qt::ISODateWithMs);
    visit.technician = query.value(first + 7).toString();
    visit.fingerprint = query.value(first + 8).toString();
    visit.image = journal::ImageOfColumn(query.value(first + 9));
    return visit;
}

} // namespace

namespace {

// The labelled items with the caption of the page each is on.
const QList<std::pair<QString, QString>> &labelItemPages()
{
    // Built on the first call and kept for the run. The settings are decoded from a default image
    // because only titles are wanted here, not values. The order of this list is the order of the
    // rows LabelsCsv() writes, and its names are the ones LabelsFromCsv() accepts.
    static const QList<std::pair<QString, QString>> list = [] {
        QList<std::pair<QString, QString>> items;
        const std::unique_ptr<SharedData> data = DecodedSettings(ImageBytes{});
        for (const PageId id : ShownPages()) {
            const PageEntry &page = CatalogEntry(id);
            // On the communicator's page the labelled items are the phone entries, named by their
            // column headings, so its shown items are passed over.
            if (id == PageId::Communicator) {
                for (int entry = 0; entry < PhoneEntryCount; ++entry)
                    items.append({bareTitle(PhoneColumnHeading(entry)), page.caption});
                continue;
            }
            for (const ShownItem &item : page.shownItems(*data, ShownOptions{}))
                items.append({bareTitle(item.title), page.caption});
        }
        return items;
    }();
    return list;
}

// A spreadsheet takes a cell that starts with "=", "+", "-" or "@" for a formula and runs it: such
// a label is written after an apostrophe, which the spreadsheet shows as text, and read back
// without it.
bool formulaLike(const QString &text)
{
    return !text.isEmpty() && QStringView(u"=+-@").contains(text.front());
}

// The apostrophe goes in before the quoting, so that it lands inside the quotes: =1;2 is written
// as "'=1;2". A quote inside is doubled, which csvRows() turns back into one. A comma calls for
// quotes as well as a semicolon, since a file saved again by a spreadsheet may be separated by
// either.
QString csvField(QString text)
{
    if (formulaLike(text))
        text.prepend(u'\'');
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u',') &&
        !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    return u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// The rows of a CSV text, fields split at `separator` outside quotes, "" a quote inside them.
QList<QStringList> csvRows(const QString &text, QChar separator)
{
    // One pass with a single state, `quoted`, which outlives line ends, so a quoted field may hold
    // separators and line breaks. For a;"b;""c""" the second field opens at the quote, keeps the
    // semicolon, takes each doubled quote as one and closes at the last, giving the fields a and
    // b;"c".
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == separator) {
            row << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            // "\r\n" ends one row, not two, and either character alone ends one too. The field is
            // added even when empty, so a blank line gives a row of one empty field, which
            // LabelsFromCsv() skips, and no row is ever without a field.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // The last line may lack its line break; a text that ends in one adds no empty row.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

// Counted as QString::size() counts, in UTF-16 units, after the spaces around the label and the
// formula apostrophe are gone; a label of exactly 200 passes.
constexpr int LongestLabel = 200;

} // namespace

QStringList LabelItems()
{
    QStringList items;
    for (const auto &[item, page] : labelItemPages())
        items << item;
    return items;
}

// Puts the label between the item's name and whatever follows it in the title; a title without a
// label comes back untouched. `rest` is cut by length alone, so this holds as long as bareTitle()
// gives the beginning of the trimmed title: were it to give "Зона 1" for "Зона 1:", the label
// "Склад" would make "Зона 1 (Склад):".
QString LabelledTitle(const QString &title, const PanelLabels &labels)
{
    const QString item = bareTitle(title);
    const QString label = labels.value(item);
    if (label.isEmpty())
        return title;
    const QString rest = title.trimmed().mid(item.size());
    return item + QStringLiteral(" (") + label + u')' + rest;
}

void LabelDifference(ShownDifference &difference, const PanelLabels &labels)
{
    difference.itemTitle = LabelledTitle(difference.itemTitle, labels);
    // The communicator's labels belong to column headings, as labelItemPages() lists them, so
    // there the caption is looked up as well as the item's title.
    if (difference.page == PageId::Communicator && !difference.caption.isEmpty())
        difference.caption = LabelledTitle(difference.caption, labels);
}

QString LabelledLine(const QString &line, const PanelLabels &labels)
{
    // The longest name the line begins with, and whole: "Пользователь 1" does not begin
    // "Пользователь 10: …".
    QString item;
    // A name replaces the one held only when it is longer, so the map's order does not matter. An
    // empty label is passed over, and so is a name that a letter or digit follows in the line.
    for (auto label = labels.cbegin(); label != labels.cend(); ++label) {
        const QString &name = label.key();
        if (label.value().isEmpty() || name.size() <= item.size() || !line.startsWith(name) ||
            (line.size() > name.size() && line[name.size()].isLetterOrNumber()))
            continue;
        item = name;
    }
    if (item.isEmpty())
        return line;
    // The rest of the line is kept as it was: "Пользователь 1: да" with the label "Склад" becomes
    // "Пользователь 1 (Склад): да".
    return item + QStringLiteral(" (") + labels.value(item) + u')' + line.mid(item.size());
}

// Walks the known items, not the map, so the rows follow the pages and a label under a name the
// program does not list is left out. The three bytes in front are the UTF-8 byte order mark, by
// which spreadsheets know the encoding; LabelsFromCsv() strips it again.
QByteArray LabelsCsv(const PanelLabels &labels)
{
    QString text = QStringLiteral(u"Пункт;Страница;Подпись\r\n");
    for (const auto &[item, page] : labelItemPages())
        if (labels.contains(item))
            text += csvField(item) + u';' + csvField(page) + u';' + csvField(labels.value(item)) +
                    QStringLiteral("\r\n");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Takes the whole file or nothing: the first bad row ends the reading with its number in `error`,
// and no labels are returned. `error` is written without a check, so it must point to a string.
std::optional<PanelLabels> LabelsFromCsv(const QByteArray &csv, QString *error)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding happens in this conversion to QString, so hasError() can be asked only after
    // it. The byte order mark is cut off first, or it would stand before the heading's first word.
    QString text = decoder(csv.startsWith("\xEF\xBB\xBF") ? csv.mid(3) : csv);
    if (decoder.hasError()) {
        *error = QStringLiteral(u"файл не в кодировке UTF-8: сохраните его из таблицы как «CSV "
                                u"UTF-8»");
        return std::nullopt;
    }
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString header = text.left(lineEnd < 0 ? text.size() : lineEnd);
    // The header decides for the whole file, because spreadsheets save CSV with a semicolon or a
    // comma depending on the regional settings. With a semicolon in the header, a comma in a label
    // is plain text.
    const QChar separator = header.contains(u';') ? u';' : u',';
    const QList<QStringList> rows = csvRows(text, separator);
    // compare() gives 0 for a match, so another first heading is refused; the other headings are
    // not looked at. The first field needs no size check, since csvRows() makes no row without
    // one.
    if (rows.isEmpty() || rows.first().first().trimmed().compare(u"Пункт", Qt::CaseInsensitive)) {
        *error = QStringLiteral(u"строка 1: нет строки заголовка «Пункт;Страница;Подпись»");
        return std::nullopt;
    }
    const QStringList known = LabelItems();
    PanelLabels labels;
    QMap<QString, int> seen;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        // Rows are numbered as a spreadsheet shows them, with the header as 1, so the first
        // label's row, r = 1, is told as 2.
        const int line = int(r) + 1;
        const auto bad = [&](const QString &what) {
            *error = QStringLiteral(u"строка %1: %2").arg(line).arg(what);
            return std::nullopt;
        };
        if (row.size() == 1 && row.first().trimmed().isEmpty())
            continue;
        const QString item = bareTitle(row.first());
        if (row.size() < 2)
            return bad(QStringLiteral(u"нет подписи: пункт в первом столбце, подпись в последнем"));
        // The case is ignored in the file, but the label is stored under the program's own
        // spelling, `*place`, because the other functions look labels up by the exact name.
        const auto place = std::find_if(known.cbegin(), known.cend(), [&](const QString &name) {
            return name.compare(item, Qt::CaseInsensitive) == 0;
        });
        if (place == known.cend())
            return bad(QStringLiteral(u"у прибора нет пункта «%1»").arg(item));
        // A second row for the same item is refused rather than left to win over the first; `seen`
        // remembers the earlier row's number for the message.
        if (seen.contains(*place))
            return bad(QStringLiteral(u"пункт «%1» уже подписан в строке %2")
                           .arg(*place)
                           .arg(seen.value(*place)));
        // The label is the row's last field, however many there are, so a file of two columns
        // without the page is read as well as the three that LabelsCsv() writes.
        QString label = row.last().trimmed();
        // Undoes only what csvField() did: "'=1" becomes "=1", while an apostrophe before an
        // ordinary letter is the label's own and stays.
        if (label.startsWith(u'\'') && formulaLike(label.mid(1)))
            label.remove(0, 1);
        if (label.contains(u'\n') || label.contains(u'\r'))
            return bad(QStringLiteral(u"подпись пункта «%1» в несколько строк").arg(*place));
        if (label.size() > LongestLabel)
            return bad(QStringLiteral(u"подпись пункта «%1» длиннее %2 знаков")
                           .arg(*place)
                           .arg(LongestLabel));
        seen.insert(*place, line);
        // An empty label goes into the map too. setLabels() takes it as the wish to remove the
        // item's label, whereas an item the file does not name is left as it is.
        labels.insert(*place, label);
    }
    return labels;
}

// Chooses the Russian form by the last digit, except that 11 to 14 take the plural whatever that
// digit is. So 1 and 21 give "различие", 2 and 34 give "различия", 5 and 20 give "различий", and
// 112, whose last two digits are 12, gives "различий" and not "различия".
QString DifferencesText(int count)
{
    const int tens = count % 100;
    const int units = count % 10;
    const char16_t *word = (tens >= 11 && tens <= 14)   ? u"различий"
                           : units == 1                 ? u"различие"
                           : (units >= 2 && units <= 4) ? u"различия"
                                                        : u"различий";
    return QString::number(count) + u' ' + QString::fromUtf16(word);
}

QString RecognitionText(const PanelVisit &visit, int differences)
{
    const QString what = visit.operation == TransferOperation::Read ? QStringLiteral(u"считывания")
                                                                    : QStringLiteral(u"записи");
    const QString day = visit.whenUtc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
    const QString panel =
        QStringLiteral(u"Прибор: «%1», %2").arg(visit.panel.siteName, visit.panel.name);
    // The texts go in with one arg() call, which fills the places in a single pass: a site or
    // panel whose name holds "%2" is shown as it is. Chained calls would put the next text into
    // the name.
    if (differences == 0)
        return QStringLiteral(u"%1 — как после %2 %3 (%4)").arg(panel, what, day, visit.technician);
    return QStringLiteral(u"%1 — изменён после %2 %3: %4")
        .arg(panel, what, day, DifferencesText(differences));
}

// Decodes both images and lists the items they show differently. The order of the arguments
// matters: `last` gives the value before and `read` the value after. The page is kept by its
// caption, so that the rows can be stored and shown later without the catalog.
QList<JournalDifference> ReadDifferences(const ImageBytes &last, const ImageBytes &read)
{
    QList<JournalDifference> rows;
    for (const ShownDifference &difference :
         ShownDifferences(*DecodedSettings(last), *DecodedSettings(read)))
        rows.append({CatalogEntry(difference.page).caption, difference.itemTitle,
                     difference.caption, difference.first, difference.second});
    return rows;
}

QString ReadComparisonHeading(const ReadComparison &comparison)
{
    const QString since = comparison.comparedOperation == TransferOperation::Read
                              ? QStringLiteral(u"прошлого считывания")
                              : QStringLiteral(u"прошлой записи");
    return QStringLiteral(u"Изменено с %1 %2 (%3):")
        .arg(since, comparison.comparedUtc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")),
             comparison.comparedTechnician);
}

namespace {

// The differences as the register keeps them, beside the entry and in its chain's record: one
// array [page, item, caption, before, after] each, in order.
QJsonArray differencesJson(const QList<JournalDifference> &differences)
{
    QJsonArray rows;
    for (const JournalDifference &difference : differences)
        rows.append(QJsonArray{difference.page, difference.itemTitle, difference.caption,
                               difference.before, difference.after});
    return rows;
}

// Takes the fields by position, as differencesJson() lays them out. A missing field or a row that
// is no array gives empty texts instead of a failure, as Qt's JSON classes do.
QList<JournalDifference> differencesOfJson(const QJsonArray &rows)
{
    QList<JournalDifference> differences;
    for (const QJsonValue &row : rows) {
        const QJsonArray fields = row.toArray();
        differences.append({fields.at(0).toString(), fields.at(1).toString(),
                            fields.at(2).toString(), fields.at(3).toString(),
                            fields.at(4).toString()});
    }
    return differences;
}

} // namespace

// Borrows the journal's connection by its name and neither opens nor closes it, so the journal has
// to be open while the register is used. The technician given here is the one the register's
// records are written under. `place` serves the messages alone.
SiteRegister::SiteRegister(const Journal &journal, const QString &technician)
    : connectionName(journal.connection()), place(QDir::toNativeSeparators(journal.path())),
      technician(technician)
{
}

SiteRegister::SiteRegister(const SharedJournal &shared, const QString &technician)
    : connectionName(shared.databaseConnection()), place(shared.connection()), onServer(true),
      technician(technician)
{
}

QSqlDatabase SiteRegister::database() const
{
    // The second argument keeps Qt from opening a connection that was closed; a query on it then
    // fails and is told as unread or not changed.
    return QSqlDatabase::database(connectionName, false);
}

namespace {

// The driver's name decides, and whatever is not QPSQL is treated as SQLite. Both dialects are
// looked up at the first call and dereferenced at once, so DialectOf() has to know both names.
const journal::Dialect &dialectOf(const QSqlDatabase &db)
{
    static const journal::Dialect sqlite = *journal::DialectOf(QStringLiteral("QSQLITE"));
    static const journal::Dialect server = *journal::DialectOf(QStringLiteral("QPSQL"));
    return db.driverName() == u"QPSQL" ? server : sqlite;
}

QString sqlText(const QSqlError &error)
{
    // The database's own words are preferred; Qt's text stands in when the driver passes none on.
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString SiteRegister::failedText(const QSqlError &error) const
{
    return QStringLiteral(u"Реестр объектов в журнале «%1» не изменён: %2.")
        .arg(place, sqlText(error));
}

// Returns false both for a failed query and for no row, and only the failure writes to `error`. A
// caller that must tell them apart passes a string that is empty beforehand. After true the query
// stands on the row, and its values can be read at once.
bool SiteRegister::rowOf(QSqlQuery &query, const QString &statement, const QString &key,
                         QString *error) const
{
    query.prepare(statement);
    query.addBindValue(key);
    if (!query.exec()) {
        setError(error, unreadText(query.lastError()));
        return false;
    }
    return query.next();
}

QString SiteRegister::unreadText(const QSqlError &error) const
{
    return QStringLiteral(u"Не удалось прочитать реестр объектов в журнале «%1»: %2.")
        .arg(place, sqlText(error));
}

// Returns the new site's id. The id is made here and whatever `given` carries as one is ignored;
// the name is stored without the spaces around it, as siteByName() looks it up.
std::optional<QString> SiteRegister::addSite(const RegisterSite &given, QString *error)
{
    RegisterSite site = given;
    site.name = site.name.trimmed();
    if (site.name.isEmpty()) {
        setError(error, QStringLiteral(u"Укажите название объекта."));
        return std::nullopt;
    }
    QString readError;
    if (siteByName(site.name, &readError)) {
        setError(error, QStringLiteral(u"Объект «%1» уже есть в реестре.").arg(site.name));
        return std::nullopt;
    }
    // siteByName() gives none both for a free name and for a failed read, and only the text tells
    // which it was. That is why it gets a string of its own: `error` may be null or hold an older
    // text.
    if (!readError.isEmpty()) {
        setError(error, readError);
        return std::nullopt;
    }
    site.id = newId();
    QSqlDatabase db = database();
    WriteTransaction transaction(db, dialectOf(db));
    addSiteRow(transaction, db, technician, site);
    // The steps inside are not checked one by one. The transaction holds on to a failure, and
    // commit() and error() tell it here, with neither the row nor its record left behind.
    if (!transaction.commit()) {
        setError(error, failedText(transaction.error()));
        return std::nullopt;
    }
    return site.id;
}

bool SiteRegister::changeSite(const RegisterSite &given, QString *error)
{
    RegisterSite site = given;
    site.name = site.name.trimmed();
    if (site.name.isEmpty()) {
        setError(error, QStringLiteral(u"Укажите название объекта."));
        return false;
    }
    QSqlDatabase db = database();
    WriteTransaction transaction(db, dialectOf(db));
    // Replaces the four fields together, so the caller passes the whole site and not just what
    // changed; an address left empty is emptied in the register too.
    transaction.run(QStringLiteral("UPDATE sites SET name = ?, address = ?, contact = ?, note = ? "
                                   "WHERE site_id = ?"),
                    {notNull(site.name), notNull(site.address), notNull(site.contact),
                     notNull(site.note), site.id});
    // ok() is asked first so that a failed UPDATE goes on to commit() and is told with the
    // database's reason, not as a site that does not exist. An unknown id leaves without a commit
    // and without a record.
    if (transaction.ok() && transaction.rowsAffected() != 1) {
        setError(error, QStringLiteral(u"Объекта нет в реестре."));
        return false;
    }
    // The record holds the site's fields in full, because verify() puts it in place of the record
    // before it; one with the changed field alone would make the rest look altered.
    appendRecord(transaction, db, technician, QStringLiteral("site-changed"), site.id,
                 siteFields(site));
    if (!transaction.commit()) {
        setError(error, failedText(transaction.error()));
        return false;
    }
    return true;
}

// Returns the new panel's id. Whether the site already has a panel of this name is not asked here:
// panelNamed() looks for it before it calls.
std::optional<QString> SiteRegister::addPanel(const QString &siteId, const QString &given,
                                              QString *error)
{
    const QString name = given.trimmed();
    if (name.isEmpty()) {
        setError(error, QStringLiteral(u"Укажите название прибора."));
        return std::nullopt;
    }
    const QString id = newId();
    QSqlDatabase db = database();
    WriteTransaction transaction(db, dialectOf(db));
    addPanelRow(transaction, db, technician, id, siteId, name);
    if (!transaction.commit()) {
        setError(error, failedText(transaction.error()));
        return std::nullopt;
    }
    return id;
}

bool SiteRegister::renamePanel(const QString &panelId, const QString &given, QString *error)
{
    const QString name = given.trimmed();
    if (name.isEmpty()) {
        setError(error, QStringLiteral(u"Укажите название прибора."));
        return false;
    }
    QSqlDatabase db = database();
    WriteTransaction transaction(db, dialectOf(db));
    transaction.run(QStringLiteral("UPDATE panels SET name = ? WHERE panel_id = ?"),
                    {name, panelId});
    if (transaction.ok() && transaction.rowsAffected() != 1) {
        setError(error, QStringLiteral(u"Прибора нет в реестре."));
        return false;
    }
    // Only the name is recorded: verify() sets it in the panel's earlier record, and the site
    // stays the one given when the panel was added.
    appendRecord(transaction, db, technician, QStringLiteral("panel-changed"), panelId,
                 {{QStringLiteral("name"), name}});
    if (!transaction.commit()) {
        setError(error, failedText(transaction.error()));
        return false;
    }
    return true;
}

// Finds a panel by the names of its site and its own, and with `add` makes whichever is absent.
// For a new site the path is addSite(), then an empty list from panels(), then addPanel(). Site
// and panel go in by separate transactions, so a site added here stays when adding the panel
// fails, and the next call finds it.
std::optional<QString> SiteRegister::panelNamed(const QString &site, const QString &panel, bool add,
                                                QString *error)
{
    QString why;
    std::optional<QString> siteId;
    // A site is added only when the lookup found none without an error; after a failed read `why`
    // holds the reason, and adding could make a second site of the same name.
    if (const auto known = siteByName(site, &why))
        siteId = known->id;
    else if (add && why.isEmpty())
        siteId = addSite({{}, site, {}, {}, {}}, &why);
    std::optional<QList<RegisterPanel>> list;
    if (siteId)
        list = panels(*siteId, &why);
    // The case of the panel's name is ignored here, so "Корпус А" and "корпус а" are one panel and
    // the second spelling adds nothing.
    if (list)
        for (const RegisterPanel &known : *list)
            if (known.name.compare(panel.trimmed(), Qt::CaseInsensitive) == 0)
                return known.id;
    if (list && add)
        return addPanel(*siteId, panel, error);
    // Reached when the panel is not there and may not be added, or when an earlier step failed; an
    // empty `why` tells the first from the second.
    setError(error, why.isEmpty() ? QStringLiteral(u"В реестре объектов нет прибора «%1» объекта "
                                                   u"«%2».")
                                        .arg(panel, site)
                                  : why);
    return std::nullopt;
}

bool SiteRegister::attachTransfer(const QString &transferId, const QString &panelId, QString *error)
{
    QSqlDatabase db = database();
    WriteTransaction transaction(db, dialectOf(db));
    attach(transaction, db, technician, transferId, panelId);
    if (!transaction.commit()) {
        setError(error, failedText(transaction.error()));
        return false;
    }
    return true;
}

// Attaches the read to the visit's panel and returns how many shown items changed since that
// visit, 0 when no image was kept to compare with. `visit` has to be the panel's state from before
// this read, or the read would be compared with itself. The differences are worked out before the
// transaction begins, so decoding does not lengthen it.
std::optional<int> SiteRegister::attachRead(const QString &transferId, const PanelVisit &visit,
                                            const ImageBytes &read, QString *error)
{
    const QList<JournalDifference> differences =
        visit.image ? ReadDifferences(*visit.image, read) : QList<JournalDifference>();
    QSqlDatabase db = database();
    WriteTransaction transaction(db, dialectOf(db));
    attach(transaction, db, technician, transferId, visit.panel.id);
    // A comparison is stored on the laptop only, and only when there is a difference and an
    // earlier transfer to refer to. A read that changed nothing leaves no row, and
    // readComparison() then gives none for it.
    if (!onServer && !differences.isEmpty() && !visit.transferId.isEmpty()) {
        const QJsonArray rows = differencesJson(differences);
        transaction.run(QStringLiteral("INSERT INTO read_comparisons (transfer_id, compared_id, "
                                       "differences) VALUES (?, ?, ?)"),
                        {transferId, visit.transferId,
                         QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
        // The record carries the same array as the row, so that verify() can set the two beside
        // each other.
        appendRecord(transaction, db, technician, QStringLiteral("read-compared"), transferId,
                     {{QStringLiteral("compared_id"), visit.transferId},
                      {QStringLiteral("differences"), rows}});
    }
    if (!transaction.commit()) {
        setError(error, failedText(transaction.error()));
        return std::nullopt;
    }
    return int(differences.size());
}

// Gives none without an error text on the server, which keeps no comparisons, and for a read that
// has no stored one; a failed query fills `error`. The end of the earlier transfer is joined with
// LEFT JOIN, so a comparison with a transfer that has no recorded end is still returned, its time
// left invalid.
std::optional<ReadComparison> SiteRegister::readComparison(const QString &transferId,
                                                           QString *error) const
{
    if (onServer)
        return std::nullopt;
    QSqlQuery query(database());
    if (!rowOf(query,
               QStringLiteral("SELECT c.compared_id, t.operation, e.ended_utc, t.technician, "
                              "c.differences FROM read_comparisons c JOIN transfers t ON t.id = "
                              "c.compared_id LEFT JOIN transfer_ends e ON e.transfer_id = "
                              "c.compared_id WHERE c.transfer_id = ?"),
               transferId, error))
        return std::nullopt;
    ReadComparison comparison;
    comparison.comparedId = query.value(0).toString();
    comparison.comparedOperation =
        OperationFromCode(query.value(1).toString()).value_or(TransferOperation::Read);
    comparison.comparedUtc = QDateTime::fromString(query.value(2).toString(), Qt::ISODateWithMs);
    comparison.comparedTechnician = query.value(3).toString();
    comparison.differences =
        differencesOfJson(QJsonDocument::fromJson(query.value(4).toString().toUtf8()).array());
    return comparison;
}

std::optional<QList<RegisterSite>> SiteRegister::sites(QString *error) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT site_id, name, address, contact, note FROM sites ORDER BY name"))) {
        setError(error, unreadText(query.lastError()));
        return std::nullopt;
    }
    QList<RegisterSite> list;
    while (query.next())
        list.append({query.value(0).toString(), query.value(1).toString(),
                     query.value(2).toString(), query.value(3).toString(),
                     query.value(4).toString()});
    return list;
}

std::optional<RegisterSite> SiteRegister::siteByName(const QString &name, QString *error) const
{
    QSqlQuery query(database());
    query.prepare(
        QStringLiteral("SELECT site_id, name, address, contact, note FROM sites WHERE name = ?"));
    query.addBindValue(name.trimmed());
    if (!query.exec()) {
        setError(error, unreadText(query.lastError()));
        return std::nullopt;
    }
    // No such site is not an error, and `error` stays untouched: addSite() and panelNamed() rely
    // on this to tell a free name from a failed read.
    if (!query.next())
        return std::nullopt;
    return RegisterSite{query.value(0).toString(), query.value(1).toString(),
                        query.value(2).toString(), query.value(3).toString(),
                        query.value(4).toString()};
}

// A site id the register does not know gives an empty list, not an error.
std::optional<QList<RegisterPanel>> SiteRegister::panels(const QString &siteId,
                                                         QString *error) const
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT p.panel_id, p.site_id, s.name, p.name FROM panels p "
                                 "JOIN sites s ON s.site_id = p.site_id WHERE p.site_id = ? "
                                 "ORDER BY p.name"));
    query.addBindValue(siteId);
    if (!query.exec()) {
        setError(error, unreadText(query.lastError()));
        return std::nullopt;
    }
    QList<RegisterPanel> list;
    while (query.next())
        list.append({query.value(0).toString(), query.value(1).toString(),
                     query.value(2).toString(), query.value(3).toString()});
    return list;
}

namespace {

// `where` becomes part of the statement's text, so values belong in `values`, bound to its
// question marks in order. An empty `where` gives every panel, those without settings included.
// `error` is written without a check and must not be null.
std::optional<QList<PanelVisit>> visitsWhere(const QSqlDatabase &db, const QString &where,
                                             const QVariantList &values, QSqlError *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(VisitColumns) + where +
                       QStringLiteral(" ORDER BY s.name, p.name"))) {
        *error = query.lastError();
        return std::nullopt;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    QList<PanelVisit> list;
    while (query.next())
        list.append(visitOf(query));
    return list;
}

} // namespace

std::optional<QList<PanelVisit>> SiteRegister::visits(QString *error) const
{
    QSqlError sqlError;
    auto list = visitsWhere(database(), {}, {}, &sqlError);
    if (!list)
        setError(error, unreadText(sqlError));
    return list;
}

// Gives the panel with its kept settings. A panel that has none is still returned, with an empty
// transferId and an invalid time; only an id absent from the register is an error, unlike
// panelOf(), which gives none silently for a transfer not attached.
std::optional<PanelVisit> SiteRegister::lastVisit(const QString &panelId, QString *error) const
{
    QSqlError sqlError;
    auto list =
        visitsWhere(database(), QStringLiteral("WHERE p.panel_id = ?"), {panelId}, &sqlError);
    if (!list) {
        setError(error, unreadText(sqlError));
        return std::nullopt;
    }
    if (list->isEmpty()) {
        setError(error, QStringLiteral(u"Прибора нет в реестре."));
        return std::nullopt;
    }
    return list->first();
}

std::optional<QString> SiteRegister::panelOf(const QString &transferId, QString *error) const
{
    QSqlQuery query(database());
    if (!rowOf(query, QStringLiteral("SELECT panel_id FROM panel_transfers WHERE transfer_id = ?"),
               transferId, error))
        return std::nullopt;
    return query.value(0).toString();
}

namespace {

// On the team's server a label is never changed: each is a row added beside the ones before, and
// the newest row of an item stands (an empty label takes the item's away). Each row with the time
// it was set on its computer.
constexpr auto NewestServerLabels =
    "SELECT DISTINCT ON (item) item, label, set_utc FROM panel_labels WHERE panel_id = ? ORDER BY "
    "item, label_no DESC";

// A label given on the server: its record of the register's chain first, which takes the chain's
// lock, so that the rows land in the order of their records; then its row.
void addServerLabel(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
                    const QString &panelId, const QString &item, const QString &label,
                    const QString &setUtc)
{
    appendRecord(transaction, db, technician, QStringLiteral("label-set"), panelId,
                 {{QStringLiteral("item"), item}, {QStringLiteral("label"), label}});
    transaction.run(QStringLiteral("INSERT INTO panel_labels (panel_id, item, label, set_utc, "
                                   "technician) VALUES (?, ?, ?, ?, ?)"),
                    {panelId, item, notNull(label), setUtc, notNull(technician)});
}

} // namespace

std::optional<PanelLabels> SiteRegister::labels(const QString &panelId, QString *error) const
{
    QSqlQuery query(database());
    // Both statements put the item first and the label second, so one loop reads either. The
    // server's third column, the time, is there for MirrorLabels().
    query.prepare(onServer ? QString::fromLatin1(NewestServerLabels)
                           : QStringLiteral("SELECT item, label FROM panel_labels WHERE "
                                            "panel_id = ?"));
    query.addBindValue(panelId);
    if (!query.exec()) {
        setError(error, unreadText(query.lastError()));
        return std::nullopt;
    }
    PanelLabels labels;
    // An empty label is left out: on the server it is the newest row of an item whose label was
    // taken away.
    while (query.next())
        if (const QString label = query.value(1).toString(); !label.isEmpty())
            labels.insert(query.value(0).toString(), label);
    return labels;
}

// Changes the labels of the items in `given` and leaves the others alone. With "Зона 1" labelled
// "Склад", giving "Цех" replaces it, giving an empty text removes it, and leaving "Зона 1" out
// keeps "Склад". The whole set is one transaction, so either each change goes in or none does.
bool SiteRegister::setLabels(const QString &panelId, const PanelLabels &given, QString *error)
{
    const std::optional<PanelLabels> held = labels(panelId, error);
    if (!held)
        return false;
    QSqlDatabase db = database();
    WriteTransaction transaction(db, dialectOf(db));
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QString label = it.value().trimmed();
        // value() gives an empty text for an item without a label, so removing what is not there
        // is no change either. Skipping equal labels keeps records that say nothing new out of the
        // chain, and rows of the same kind off the server.
        if (held->value(it.key()) == label)
            continue;
        if (onServer) {
            addServerLabel(transaction, db, technician, panelId, it.key(), label,
                           journal::UtcText(QDateTime::currentDateTimeUtc()));
            continue;
        }
        // Deleting and then inserting covers a first label, a new text and a removal alike; for a
        // removal the insert is left out.
        transaction.run(QStringLiteral("DELETE FROM panel_labels WHERE panel_id = ? AND item = ?"),
                        {panelId, it.key()});
        if (!label.isEmpty())
            transaction.run(
                QStringLiteral("INSERT INTO panel_labels (panel_id, item, label) VALUES (?, ?, ?)"),
                {panelId, it.key(), label});
        // Written for a removal too, with an empty label. Without it verify() would still expect
        // the old label and report it as deleted.
        appendRecord(transaction, db, technician, QStringLiteral("label-set"), panelId,
                     {{QStringLiteral("item"), it.key()}, {QStringLiteral("label"), label}});
    }
    if (!transaction.commit()) {
        setError(error, failedText(transaction.error()));
        return false;
    }
    return true;
}

namespace {

// How far a panel's kept bytes are from a read's, a first guess at how many items differ: each
// byte of settings that differs once, a phone entry once however many of its digits differ (a
// new number is one item of many bytes), the users' levels and passwords, which the items leave
// out, not at all.
int settingsDistance(const QByteArray &kept, const ImageBytes &read)
{
    // An image of another length, a null column among them, cannot be compared byte by byte and is
    // put at the read's full size, behind the close matches.
    if (kept.size() != qsizetype(read.size()))
        return int(read.size());
    const auto differs = [&](int address) {
        return quint8(kept[address]) != read[size_t(address)];
    };
    constexpr int phonesEnd = PhonesAddress + PhoneEntryCount * PhoneEntrySize;
    int distance = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address) {
        const bool users = address >= UsersRange.first && address <= UsersRange.last;
        const bool phone = address >= PhonesAddress && address < phonesEnd;
        // The bools add up as 0 or 1. The users' range and the phones are left out here; the
        // phones are counted by the loop after this one.
        distance += !users && !phone && differs(address);
    }
    // Goes entry by entry, adding at most 1 for each. Three differing bytes of other settings and
    // one phone number changed in seven bytes make a distance of 3 + 1 = 4, not 10.
    for (int entry = PhonesAddress; entry < phonesEnd; entry += PhoneEntrySize) {
        bool changed = false;
        for (int address = entry; address < entry + PhoneEntrySize; ++address)
            changed = changed || differs(address);
        distance += changed;
    }
    return distance;
}

} // namespace

// Looks first for panels whose kept settings have the read's fingerprint: a single one is the
// answer, and several are candidates with no differences, listed without regard to `limit`. Only
// when there is none are the closest panels sought, at most `limit` of them, each with its number
// of differing items. None is returned for a failed query alone; a register with nothing to offer
// gives a Recognition left as it was made.
std::optional<Recognition> SiteRegister::recognise(const ImageBytes &read, QString *error,
                                                   int limit) const
{
    // The server keeps the panels' settings without the users' passwords.
    ImageBytes image = read;
    if (onServer) {
        JournalEntry entry;
        entry.after = read;
        // The read is blanked the way entries are before they are sent, so that its fingerprint
        // and its items can equal the kept ones; the passwords in the read would otherwise change
        // the fingerprint.
        image = *BlankedForSharing(entry).after;
    }
    QSqlError sqlError;
    Recognition recognition;
    const auto same = visitsWhere(database(), QStringLiteral("WHERE ps.fingerprint = ?"),
                                  {ImageFingerprint(image)}, &sqlError);
    if (!same) {
        setError(error, unreadText(sqlError));
        return std::nullopt;
    }
    if (same->size() == 1) {
        recognition.kind = Recognition::Kind::Same;
        recognition.panel = same->first();
        return recognition;
    }
    if (same->size() > 1) {
        recognition.kind = Recognition::Kind::Candidates;
        for (const PanelVisit &visit : *same)
            recognition.candidates.append({visit, 0});
        return recognition;
    }
    // The closest: first the panels whose kept settings differ least from the read's, as their
    // bytes tell it (reading each panel's items would take too long), then, of those, the ones
    // with the fewest items shown differently.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT panel_id, image FROM panel_settings"))) {
        setError(error, unreadText(query.lastError()));
        return std::nullopt;
    }
    QList<std::pair<int, QString>> nearest;
    // Only the distance and the id of each panel are held, not its image, so the memory stays
    // small however many panels there are. The few images needed are read again below.
    while (query.next())
        nearest.append(
            {settingsDistance(query.value(1).toByteArray(), image), query.value(0).toString()});
    query.finish();
    // Pairs sort by distance and then by panel id, so equal distances come out in the same order
    // each time.
    std::sort(nearest.begin(), nearest.end());
    // Four times `limit` go on to the slower comparison, since the order by bytes is only a guess
    // at the order by items: with a limit of 5 the 20 nearest are decoded. mid() takes what there
    // is when the list is shorter.
    nearest = nearest.mid(0, qsizetype(limit) * 4);
    const QList<std::pair<QString, QString>> items = SearchItems(image);
    QList<std::pair<QString, int>> closest;
    for (const auto &[bytes, panelId] : nearest) {
        QSqlQuery held(database());
        held.prepare(QStringLiteral("SELECT image FROM panel_settings WHERE panel_id = ?"));
        held.addBindValue(panelId);
        if (!held.exec() || !held.next()) {
            setError(error, unreadText(held.lastError()));
            return std::nullopt;
        }
        const std::optional<ImageBytes> kept = journal::ImageOfColumn(held.value(0));
        const QList<std::pair<QString, QString>> keptItems =
            kept ? SearchItems(*kept) : QList<std::pair<QString, QString>>();
        int differences = 0;
        // The lists are compared place by place, so SearchItems() has to give the items in the
        // same order for both images. A place the kept list lacks counts as a difference: with
        // three items read and two kept, the first equal and the second not, the count is 2.
        // Without a kept image each item counts.
        for (qsizetype i = 0; i < items.size(); ++i)
            differences += i >= keptItems.size() || keptItems[i] != items[i];
        closest.append({panelId, differences});
    }
    // The sort is stable, so panels with equally many differing items stay in the order of their
    // byte distance.
    std::stable_sort(closest.begin(), closest.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    closest = closest.mid(0, limit);
    // No panel has settings kept, or `limit` is 0.
    if (closest.isEmpty())
        return recognition;
    recognition.kind = Recognition::Kind::Candidates;
    for (const auto &[panelId, differences] : closest) {
        // Names, technician and time are fetched only now, for the candidates that remain.
        const std::optional<PanelVisit> visit = lastVisit(panelId, error);
        if (!visit)
            return std::nullopt;
        recognition.candidates.append({*visit, differences});
    }
    return recognition;
}

namespace {

// Runs a search that tells, beside each panel, what was found in it. `itemColumns` must be exactly
// two columns, the item and its value, because visitOf() starts reading at the third. The last "1"
// in the ORDER BY is the first column, so several finds in one panel come in the order of their
// items. A search with no item to name passes '' in its place.
std::optional<QList<FoundPanel>> foundWhere(const QSqlDatabase &db, const QString &itemColumns,
                                            const QString &join, const QString &where,
                                            const QVariantList &values, QSqlError *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(VisitColumns)
                           .replace(QStringLiteral("SELECT "),
                                    QStringLiteral("SELECT %1, ").arg(itemColumns)) +
                       join + u' ' + where + QStringLiteral(" ORDER BY s.name, p.name, 1"))) {
        *error = query.lastError();
        return std::nullopt;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    QList<FoundPanel> list;
    while (query.next())
        list.append({visitOf(query, 2), query.value(0).toString(), query.value(1).toString()});
    return list;
}

} // namespace

std::optional<QList<FoundPanel>> SiteRegister::findPhone(const QString &number,
                                                         QString *error) const
{
    const QString tail = PhoneTail(number);
    if (tail.isEmpty()) {
        setError(error, QStringLiteral(u"В номере телефона «%1» нет цифр.").arg(number));
        return std::nullopt;
    }
    // A whole number is found by its last ten digits through the index; a shorter one ends
    // the numbers it finds.
    const QString where = tail.size() == 10 ? QStringLiteral("WHERE ph.tail = ?")
                                            : QStringLiteral("WHERE ph.tail LIKE '%' || ?");
    QSqlError sqlError;
    // panel_phones serves the search and panel_items supplies the value to show for the same item.
    // A panel where two entries match is listed twice, once for each.
    auto list = foundWhere(database(), QStringLiteral("ph.item, i.value"),
                           QStringLiteral("JOIN panel_phones ph ON ph.panel_id = p.panel_id "
                                          "JOIN panel_items i ON i.panel_id = ph.panel_id AND "
                                          "i.item = ph.item"),
                           where, {tail}, &sqlError);
    if (!list)
        setError(error, unreadText(sqlError));
    return list;
}

// Finds panels whose item has exactly this value; just the spaces around both texts are dropped,
// so the item is named in full and not by its beginning.
std::optional<QList<FoundPanel>> SiteRegister::findItem(const QString &item, const QString &value,
                                                        QString *error) const
{
    QSqlError sqlError;
    auto list = foundWhere(database(), QStringLiteral("i.item, i.value"),
                           QStringLiteral("JOIN panel_items i ON i.panel_id = p.panel_id"),
                           QStringLiteral("WHERE i.item = ? AND i.value = ?"),
                           {item.trimmed(), value.trimmed()}, &sqlError);
    if (!list)
        setError(error, unreadText(sqlError));
    return list;
}

std::optional<QList<FoundPanel>> SiteRegister::findFingerprint(const QString &fingerprint,
                                                               QString *error) const
{
    QSqlError sqlError;
    auto list = foundWhere(database(), QStringLiteral("'', ps.fingerprint"), {},
                           QStringLiteral("WHERE ps.fingerprint = ?"),
                           {fingerprint.trimmed().toUpper()}, &sqlError);
    // No panel with this fingerprint is an empty list; only a failed query gives none.
    if (!list)
        setError(error, unreadText(sqlError));
    return list;
}

std::optional<QList<FoundPanel>> SiteRegister::findNotVisitedSince(const QDate &day,
                                                                   QString *error) const
{
    QSqlError sqlError;
    // The day begins at local midnight, and the time kept is in UTC: three hours ahead of UTC, 12
    // May begins on 11 May at 21:00, so a visit on 11 May at 22:00 UTC counts as made that day and
    // is not listed. A panel with no settings kept has no time and is listed as never visited.
    const QString since = journal::UtcText(day.startOfDay());
    auto list = foundWhere(database(), QStringLiteral("'', ''"), {},
                           QStringLiteral("WHERE ps.when_utc IS NULL OR ps.when_utc < ?"), {since},
                           &sqlError);
    if (!list)
        setError(error, unreadText(sqlError));
    return list;
}

// Works in two passes. The first walks the chain in order, checks each record and replays it into
// maps of what the register should hold; the second sets each table beside its map. A row is first
// compared by its fields, and then the counts show whether rows are gone. The first thing found
// wrong ends the check.
ChainVerdict SiteRegister::verify() const
{
    ChainVerdict verdict;
    const auto broken = [&](qint64 record, const QString &what) {
        verdict.state = ChainVerdict::State::Broken;
        verdict.record = record;
        verdict.message = QStringLiteral(u"Цепочка реестра объектов в журнале «%1» нарушена: "
                                         u"запись %2: %3.")
                              .arg(place)
                              .arg(record)
                              .arg(what);
        return verdict;
    };
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT record_no, kind, subject, content, prev_hash, hash "
                                   "FROM register_chain ORDER BY record_no"))) {
        verdict.state = ChainVerdict::State::Unread;
        verdict.message = unreadText(query.lastError());
        return verdict;
    }
    // The register as its records make it, to set beside its tables.
    QMap<QString, QJsonObject> sites;
    QMap<QString, QJsonObject> panels;
    QMap<QString, QString> attached;
    QMap<QString, QString> labelled;
    QMap<QString, QJsonObject> compared;
    QString previous = journal::ChainStartHash();
    // Records are numbered from 1 without gaps, so a jump names the first one missing: after 1 and
    // 2 a record 4 is met while 3 is expected, and 3 is told as deleted.
    qint64 expected = 1;
    while (query.next()) {
        const qint64 number = query.value(0).toLongLong();
        const QByteArray content = query.value(3).toString().toUtf8();
        const QJsonObject fields = QJsonDocument::fromJson(content).object();
        if (number != expected)
            return broken(expected, QStringLiteral(u"удалена"));
        // The link is held twice, in the column and inside the hashed content, and both must name
        // the hash of the record before. The first record continues the fixed start hash.
        if (query.value(4).toString() != previous ||
            fields.value(QStringLiteral("prev")).toString() != previous)
            return broken(number, QStringLiteral(u"не продолжает запись перед ней"));
        // The hash covers the content alone. The kind and subject columns lie outside it, so they
        // are compared with the copies inside the content; otherwise a change to a column alone
        // would go unnoticed.
        if (QString::fromLatin1(
                QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()) !=
                query.value(5).toString() ||
            fields.value(QStringLiteral("kind")).toString() != query.value(1).toString() ||
            fields.value(QStringLiteral("subject")).toString() != query.value(2).toString())
            return broken(number, QStringLiteral(u"изменена после того, как была внесена"));
        const QString kind = query.value(1).toString();
        const QString subject = query.value(2).toString();
        // Later records overwrite earlier ones, so the maps end up holding the latest state. A
        // changed site replaces the whole record, a changed panel its name only. A label is kept
        // under panel id, line break and item, which the reading of the tables below has to build
        // the same way.
        if (kind == u"site-added" || kind == u"site-changed")
            sites[subject] = fields;
        else if (kind == u"panel-added")
            panels[subject] = fields;
        else if (kind == u"panel-changed")
            panels[subject][QStringLiteral("name")] = fields.value(QStringLiteral("name"));
        else if (kind == u"transfer-attached")
            attached[subject] = fields.value(QStringLiteral("panel_id")).toString();
        else if (kind == u"label-set")
            labelled[subject + u'\n' + fields.value(QStringLiteral("item")).toString()] =
                fields.value(QStringLiteral("label")).toString();
        else if (kind == u"read-compared")
            compared[subject] = fields;
        previous = query.value(5).toString();
        ++expected;
    }
    query.finish();
    const auto differs = [&](const QString &what) {
        verdict.state = ChainVerdict::State::Broken;
        // `expected` is one past the last record read, so this names the last: after five records
        // it is 6 and the verdict says 5. The difference lies in a table, and no single record is
        // at fault.
        verdict.record = expected - 1;
        verdict.message = QStringLiteral(u"Реестр объектов в журнале «%1» изменён в обход "
                                         u"программы: %2.")
                              .arg(place, what);
        return verdict;
    };
    QSqlQuery rows(database());
    rows.setForwardOnly(true);
    qsizetype count = 0;
    rows.exec(QStringLiteral("SELECT site_id, name, address, contact, note FROM sites"));
    while (rows.next()) {
        ++count;
        // An id without a record gives empty fields, which do not match the row; should the row's
        // own columns be empty as well, the count after the loop still gives it away.
        const QJsonObject fields = sites.value(rows.value(0).toString());
        if (fields.value(QStringLiteral("name")).toString() != rows.value(1).toString() ||
            fields.value(QStringLiteral("address")).toString() != rows.value(2).toString() ||
            fields.value(QStringLiteral("contact")).toString() != rows.value(3).toString() ||
            fields.value(QStringLiteral("note")).toString() != rows.value(4).toString())
            return differs(QStringLiteral(u"объект «%1»").arg(rows.value(1).toString()));
    }
    // Each row has found its record by now, so a count that falls short means that recorded sites
    // are no longer in the table. The other tables are checked in the same two steps.
    if (count != sites.size())
        return differs(QStringLiteral(u"объекты удалены"));
    count = 0;
    rows.exec(QStringLiteral("SELECT panel_id, site_id, name FROM panels"));
    while (rows.next()) {
        ++count;
        const QJsonObject fields = panels.value(rows.value(0).toString());
        if (fields.value(QStringLiteral("site_id")).toString() != rows.value(1).toString() ||
            fields.value(QStringLiteral("name")).toString() != rows.value(2).toString())
            return differs(QStringLiteral(u"прибор «%1»").arg(rows.value(2).toString()));
    }
    if (count != panels.size())
        return differs(QStringLiteral(u"приборы удалены"));
    count = 0;
    rows.exec(QStringLiteral("SELECT transfer_id, panel_id FROM panel_transfers"));
    while (rows.next()) {
        ++count;
        if (attached.value(rows.value(0).toString()) != rows.value(1).toString())
            return differs(QStringLiteral(u"запись %1 отнесена к другому прибору")
                               .arg(rows.value(0).toString()));
    }
    if (count != attached.size())
        return differs(QStringLiteral(u"записи откреплены от приборов"));
    // A label whose last record is empty was taken away. The laptop has no row for it and the
    // server's empty row is skipped below, so it must not count among the expected ones.
    labelled.removeIf([](const auto &label) { return label.value().isEmpty(); });
    count = 0;
    rows.exec(onServer ? QStringLiteral("SELECT DISTINCT ON (panel_id, item) panel_id, item, label "
                                        "FROM panel_labels ORDER BY panel_id, item, label_no DESC")
                       : QStringLiteral("SELECT panel_id, item, label FROM panel_labels"));
    while (rows.next()) {
        // The server's newest row of an item may take its label away.
        if (rows.value(2).toString().isEmpty())
            continue;
        ++count;
        if (labelled.value(rows.value(0).toString() + u'\n' + rows.value(1).toString()) !=
            rows.value(2).toString())
            return differs(QStringLiteral(u"подпись пункта «%1»").arg(rows.value(1).toString()));
    }
    if (count != labelled.size())
        return differs(QStringLiteral(u"подписи удалены"));
    // The server keeps no comparisons of reads.
    if (onServer)
        return verdict;
    count = 0;
    rows.exec(QStringLiteral("SELECT transfer_id, compared_id, differences FROM read_comparisons"));
    while (rows.next()) {
        ++count;
        // The differences are compared as parsed arrays, so it is their values and order that
        // count, not how the text is spaced.
        const QJsonObject fields = compared.value(rows.value(0).toString());
        if (fields.value(QStringLiteral("compared_id")).toString() != rows.value(1).toString() ||
            fields.value(QStringLiteral("differences")).toArray() !=
                QJsonDocument::fromJson(rows.value(2).toString().toUtf8()).array())
            return differs(QStringLiteral(u"различия, найденные считыванием %1")
                               .arg(rows.value(0).toString()));
    }
    if (count != compared.size())
        return differs(QStringLiteral(u"удалены различия, найденные при считывании"));
    return verdict;
}

namespace {

// Runs `statement` on the laptop's journal, forward only; false with the Russian reason.
bool readLaptop(QSqlQuery &query, const Journal &local, const QString &statement, QString *error)
{
    query.setForwardOnly(true);
    if (query.exec(statement))
        return true;
    setError(error, QStringLiteral(u"Не удалось прочитать реестр объектов в журнале «%1»: %2.")
                        .arg(QDir::toNativeSeparators(local.path()), sqlText(query.lastError())));
    return false;
}

} // namespace

// Attaches on the server the transfers it holds from this login but has tied to no panel,
// following the laptop's register, and returns how many. Each attachment is a transaction of its
// own: after a failure the ones made stay, and since the server is asked afresh each time, the
// next call goes on with the rest.
std::optional<int> MirrorAttachments(const Journal &local, const SharedJournal &shared,
                                     QString *error)
{
    const QSqlDatabase server = QSqlDatabase::database(shared.databaseConnection(), false);
    // A server set up before the register has none to attach to.
    if (!server.tables().contains(QStringLiteral("panel_transfers")))
        return 0;
    QSqlQuery open(server);
    open.setForwardOnly(true);
    // The id is cast to text so that it can be compared with the laptop's ids as strings. The
    // login is the server's own session_user, not a name the program supplies.
    if (!open.exec(QStringLiteral("SELECT CAST(t.id AS TEXT) FROM transfers t LEFT JOIN "
                                  "panel_transfers pt ON pt.transfer_id = t.id WHERE t.login = "
                                  "session_user AND pt.transfer_id IS NULL"))) {
        setError(error, QStringLiteral(u"Не удалось прочитать реестр объектов в общем журнале "
                                       u"«%1»: %2.")
                            .arg(shared.connection(), sqlText(open.lastError())));
        return std::nullopt;
    }
    QSet<QString> unattached;
    while (open.next())
        unattached.insert(open.value(0).toString());
    open.finish();
    QSqlQuery mine(QSqlDatabase::database(local.connection(), false));
    if (!readLaptop(mine, local,
                    QStringLiteral("SELECT pt.transfer_id, s.name, p.name, t.technician FROM "
                                   "panel_transfers pt JOIN panels p ON p.panel_id = pt.panel_id "
                                   "JOIN sites s ON s.site_id = p.site_id JOIN transfers t ON t.id "
                                   "= pt.transfer_id ORDER BY t.seq"),
                    error))
        return std::nullopt;
    struct Attachment
    {
        QString transfer, site, panel, technician;
    };
    QList<Attachment> list;
    while (mine.next())
        if (unattached.contains(mine.value(0).toString()))
            list.append({mine.value(0).toString(), mine.value(1).toString(),
                         mine.value(2).toString(), mine.value(3).toString()});
    mine.finish();
    int attached = 0;
    // Transfers of one panel share a single lookup: ten of them ask for the panel once. The key is
    // the two names, because the laptop's ids do not serve to find a panel on the server.
    QMap<QString, QString> panelOf; // "site\npanel" -> the server's panel
    for (const Attachment &attachment : list) {
        // Made anew for each attachment with the technician of its transfer, so that the server's
        // records name that person and not whoever happens to send.
        SiteRegister sites(shared, attachment.technician);
        const QString key = attachment.site + u'\n' + attachment.panel;
        if (!panelOf.contains(key)) {
            // `true` adds the site and the panel when the server does not know them yet.
            const std::optional<QString> panelId =
                sites.panelNamed(attachment.site, attachment.panel, true, error);
            if (!panelId)
                return std::nullopt;
            panelOf.insert(key, *panelId);
        }
        if (!sites.attachTransfer(attachment.transfer, panelOf.value(key), error))
            return std::nullopt;
        ++attached;
    }
    return attached;
}

namespace {

// A label as the laptop's chain last gave it.
struct GivenLabel
{
    QString item;
    QString label;
    QString setUtc;
    QString technician;
};

// A laptop's panel with the labels it gave.
struct LabelledPanel
{
    QString site;
    QString panel;
    QList<GivenLabel> labels;
};

// The newest label of each item the laptop's register gave, by panel, in the order of the
// register's chain.
std::optional<QList<LabelledPanel>> givenLabels(const Journal &local, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(local.connection(), false));
    if (!readLaptop(query, local,
                    QStringLiteral("SELECT c.subject, c.content, c.changed_utc, c.technician, "
                                   "s.name, p.name FROM register_chain c JOIN panels p ON "
                                   "p.panel_id = c.subject JOIN sites s ON s.site_id = p.site_id "
                                   "WHERE c.kind = 'label-set' ORDER BY c.record_no"),
                    error))
        return std::nullopt;
    QList<LabelledPanel> panels;
    // Places are remembered instead of pointers, because appending to the list may move its
    // elements.
    QMap<QString, qsizetype> placeOf; // panel id -> its place in `panels`
    while (query.next()) {
        const QString panelId = query.value(0).toString();
        if (!placeOf.contains(panelId)) {
            placeOf.insert(panelId, panels.size());
            panels.append({query.value(4).toString(), query.value(5).toString(), {}});
        }
        const QJsonObject fields =
            QJsonDocument::fromJson(query.value(1).toString().toUtf8()).object();
        const GivenLabel given{fields.value(QStringLiteral("item")).toString(),
                               fields.value(QStringLiteral("label")).toString(),
                               query.value(2).toString(), query.value(3).toString()};
        QList<GivenLabel> &labels = panels[placeOf.value(panelId)].labels;
        // The earlier label of the item is dropped and the new one goes to the end, so the list
        // stays in the order of the records and its last element is the newest, which
        // MirrorLabels() uses. A, B and then A again leave B and the second A.
        labels.removeIf([&](const GivenLabel &held) { return held.item == given.item; });
        labels.append(given);
    }
    return panels;
}

} // namespace

// Adds to the server's register the laptop's labels that are newer than the ones it holds, panel
// by panel, each panel in one transaction. `sent` and `left` count labels. A panel that another
// login holds becomes a conflict and the next panel follows, while any other failure sets `error`
// and stops; the panels committed before it stay sent.
PushResult MirrorLabels(const Journal &local, const SharedJournal &shared)
{
    PushResult result;
    QSqlDatabase server = QSqlDatabase::database(shared.databaseConnection(), false);
    const QString place = shared.connection();
    const auto unread = [&](const QSqlError &error) {
        result.error = QStringLiteral(u"Подписи пунктов не отправлены в общий журнал «%1»: %2.")
                           .arg(place, sqlText(error));
        return result;
    };
    const std::optional<QList<LabelledPanel>> panels = givenLabels(local, &result.error);
    // An empty list leaves before the server is asked anything, with no error and nothing sent.
    if (!panels || panels->isEmpty())
        return result;
    // A server set up by the script before labels were kept there as rows of their own.
    QSqlQuery form(server);
    if (!form.exec(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                  "table_name = 'panel_labels' AND column_name = 'set_utc'")) ||
        !form.next())
        return unread(form.lastError());
    // Without the set_utc column there is no time to compare and nowhere to write it, so nothing
    // is sent.
    if (form.value(0).toInt() == 0) {
        result.error =
            QStringLiteral(u"Подписи пунктов не отправлены в общий журнал «%1»: его "
                           u"таблицы сделаны прежней версией скрипта shared-journal.sql, "
                           u"без подписей. Сообщите администратору общего журнала.")
                .arg(place);
        return result;
    }
    form.finish();
    for (const LabelledPanel &given : *panels) {
        // last() needs no check, because givenLabels() adds a panel only together with its first
        // label. If the panel has to be added on the server, it is recorded under the technician
        // who labelled it last.
        SiteRegister sites(shared, given.labels.last().technician);
        const std::optional<QString> panelId =
            sites.panelNamed(given.site, given.panel, true, &result.error);
        if (!panelId)
            return result;
        QSqlQuery held(server);
        held.prepare(QString::fromLatin1(NewestServerLabels));
        held.addBindValue(*panelId);
        if (!held.exec())
            return unread(held.lastError());
        QMap<QString, std::pair<QString, QString>> newest; // item -> (label, set on its computer)
        while (held.next())
            newest.insert(held.value(0).toString(),
                          {held.value(1).toString(), held.value(2).toString()});
        held.finish();
        // A label goes when its text differs from the server's and it was set later. If the server
        // has "Склад" set at 10:00, "Цех" set here at 09:00 stays behind and one set at 11:00 is
        // sent. The times are compared as texts, so both sides have to be written in the same
        // form. For an item the server has no row of, both texts are empty: any label is sent, but
        // a removal is not, as there is nothing to remove.
        QList<GivenLabel> sent;
        for (const GivenLabel &label : given.labels)
            if (label.label != newest.value(label.item).first &&
                label.setUtc > newest.value(label.item).second)
                sent.append(label);
        if (sent.isEmpty())
            continue;
        // Kept outside the block because the reason is needed after the transaction has ended. The
        // block ends it before the next query on the same connection: PostgreSQL refuses further
        // statements in a transaction that failed.
        QSqlError refusal;
        {
            WriteTransaction transaction(server, dialectOf(server));
            // Each label keeps its own technician and the time it was set on the laptop, not the
            // time of sending, which would make an old label look like the newest.
            for (const GivenLabel &label : sent)
                addServerLabel(transaction, server, label.technician, *panelId, label.item,
                               label.label, label.setUtc);
            if (transaction.commit()) {
                result.sent += int(sent.size());
                continue;
            }
            refusal = transaction.error();
        }
        // Rolled back: who holds the panel, to say so.
        QSqlQuery owner(server);
        owner.prepare(QStringLiteral("SELECT login FROM panels WHERE panel_id = ?"));
        owner.addBindValue(*panelId);
        if (!owner.exec() || !owner.next())
            return unread(refusal);
        // When the panel belongs to this very login, ownership does not explain the refusal, so it
        // is told as an error with the database's reason.
        if (owner.value(0).toString() == shared.login())
            return unread(refusal);
        QStringList items;
        for (const GivenLabel &label : sent)
            items << label.item;
        // The whole panel was rolled back, so each of its labels counts as left, and all of them
        // are named in the conflict.
        result.left += int(sent.size());
        result.conflicts << QStringLiteral(u"Подписи прибора «%1», %2 (%3) не отправлены: в "
                                           u"общем журнале этот прибор внёс вход «%4», подписывать "
                                           u"его пункты может только он. В общем журнале подписи "
                                           u"не заменены и не отмечены отправленными; на этом "
                                           u"компьютере они целы.")
                                .arg(given.site, given.panel, items.join(QStringLiteral(", ")),
                                     owner.value(0).toString());
    }
    return result;
}

} // namespace kliro
