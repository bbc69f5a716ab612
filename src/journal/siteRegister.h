// The register of the company's sites and their panels, kept in the laptop's journal beside the
// entries. Sites and panels are added and changed; every change is a record of the register's
// chain (numbered, the SHA-256 of its content linked to the record before it), so that a change
// made past the program shows. A transfer belongs to a panel by a row beside its entry, never by
// changing the entry. Each panel's last known settings (after its last read or verified write)
// are kept in tables of their own, item by item, for the search and for recognising a panel
// when it is read.
#pragma once

#include "journal.h"
#include "registerRows.h"
#include "sharedJournal.h"
#include "untData.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace kliro {

namespace journal {
class WriteTransaction;
}

struct RegisterPanel
{
    QString id;
    QString siteId;
    QString siteName;
    QString name; // "Прибор 1, щитовая"
};

// What the register knows of a panel's last visit: the entry whose settings it keeps.
struct PanelVisit
{
    RegisterPanel panel;
    QString transferId;
    TransferOperation operation = TransferOperation::Read;
    QDateTime whenUtc;
    QString technician;
    QString fingerprint;
    std::optional<ImageBytes> image;
    // The team's server's record (panel.id is the server's): the laptop's register knew it not.
    bool team = false;
};

// A panel the register offers for a read, with how many items of its last known settings differ
// from the read's.
struct PanelCandidate
{
    PanelVisit visit;
    int differences = 0;
};

// Where a panel just read stands against the register.
struct Recognition
{
    enum class Kind
    {
        Same,       // one panel's last known settings have the read's fingerprint
        Candidates, // several with that fingerprint, or none: the closest, for the technician
        Unknown,    // the register holds no panel with settings
    };
    Kind kind = Kind::Unknown;
    std::optional<PanelVisit> panel;  // Same
    QList<PanelCandidate> candidates; // Candidates, closest first
};

// The status line of a read of `visit`'s panel: "Прибор: «Школа № 5», прибор 1 — как после
// записи 12.03.2026 (Иванов И. И.)", or "… — изменён после записи 12.03.2026: 3 различия".
QString RecognitionText(const PanelVisit &visit, int differences);
// "1 различие", "3 различия", "11 различий".
QString DifferencesText(int count);

// What a read found changed on a panel since the team's last record of it (the record the
// register held as the panel's last known settings when the read was attached), kept beside the
// read's entry.
struct ReadComparison
{
    QString comparedId; // the record's entry
    TransferOperation comparedOperation = TransferOperation::Read;
    QDateTime comparedUtc;
    QString comparedTechnician;
    // Before: as the record left the panel; after: as the read found it. Passwords masked.
    QList<JournalDifference> differences;
};

// What differs between a panel's last known settings and a read of it, in the pages' words as
// the comparison lists them, passwords masked.
QList<JournalDifference> ReadDifferences(const ImageBytes &last, const ImageBytes &read);

// The heading of a read's comparison: "Изменено с прошлой записи 12.03.2026 (Иванов И. И.):",
// "Изменено с прошлого считывания …:".
QString ReadComparisonHeading(const ReadComparison &comparison);

// One line of a fleet search: the panel, the matching item and its value.
struct FoundPanel
{
    PanelVisit visit;
    QString item;  // "БСПК/Номер телефона/Телефон 1"
    QString value; // as the page shows it
};

// The items a panel's labels name, in the pages' order: its loops ("ШС03"), relays, outputs,
// switch outputs ("ОК01"), phone numbers ("Телефон 1") and users ("Пользователь 1").
QStringList LabelItems();

// An item's label, item by item; an item with no label is absent.
using PanelLabels = QMap<QString, QString>;

// A title as the pages give it ("ШС03:") with its label: "ШС03 (Склад, 2 этаж):"; as it was
// when the item has none.
QString LabelledTitle(const QString &title, const PanelLabels &labels);

struct ShownDifference;
// A difference with its item named as LabelledTitle names it. The communicator's rows are the
// fields of a phone number and its column the number ("Телефон 1:"): there the column carries
// the number's label.
void LabelDifference(ShownDifference &difference, const PanelLabels &labels);

// A line that begins with an item's name ("ШС05: проверить срабатывание…") with the item's
// label after the name: "ШС05 (Щитовая): проверить срабатывание…"; as it was when it begins
// with no labelled item. Names inside the line ("от ШС03, ШС10") stay as they are.
QString LabelledLine(const QString &line, const PanelLabels &labels);

// The labels as a spreadsheet opens them: UTF-8 with its byte order mark, a header row, one row
// per item with a label (the item first, its page, the label last), fields separated by ";".
QByteArray LabelsCsv(const PanelLabels &labels);
// The labels of a file made so (or by a spreadsheet, with ";" or "," between fields): each row's
// first field an item of LabelItems(), its last the label (an empty one takes the label away).
// None, with a Russian message naming the row and what is wrong with it, for a bad file.
std::optional<PanelLabels> LabelsFromCsv(const QByteArray &csv, QString *error);

class SiteRegister
{
public:
    // The register of an open journal, or of the team's server; it works on the journal's own
    // connection. `technician` signs the changes (on the server beside the login's own mark).
    explicit SiteRegister(const Journal &journal, const QString &technician = {});
    explicit SiteRegister(const SharedJournal &shared, const QString &technician = {});

    // Each returns none / false with a Russian message in `error`.
    std::optional<QString> addSite(const RegisterSite &site, QString *error);
    bool changeSite(const RegisterSite &site, QString *error);
    std::optional<QString> addPanel(const QString &siteId, const QString &name, QString *error);
    bool renamePanel(const QString &panelId, const QString &name, QString *error);
    // The panel `panel` of site `site` (names in any case); with `add`, added to the register (and
    // its site) when it has none of those names.
    std::optional<QString> panelNamed(const QString &site, const QString &panel, bool add,
                                      QString *error);
    // Attaches entry `transferId` to a panel; a read or a verified write becomes the panel's last
    // known settings when it is newer than what the register holds.
    bool attachTransfer(const QString &transferId, const QString &panelId, QString *error);
    // Attaches the read `transferId` to `visit`'s panel, `visit` as the register held it before
    // the read: what differs between its last known settings and `read` (ReadDifferences) is
    // kept beside the read's entry, in the same transaction and with a record of the register's
    // chain, so that the entry shows it later. The number of differences; none with a Russian
    // message. On the team's server the read is only attached.
    std::optional<int> attachRead(const QString &transferId, const PanelVisit &visit,
                                  const ImageBytes &read, QString *error);
    // What the read `transferId` found changed since its panel's last record; none when it
    // found nothing changed (or is not a read of a known panel), and with `error` set when the
    // register cannot be read.
    std::optional<ReadComparison> readComparison(const QString &transferId, QString *error) const;

    std::optional<QList<RegisterSite>> sites(QString *error) const;
    std::optional<RegisterSite> siteByName(const QString &name, QString *error) const;
    std::optional<QList<RegisterPanel>> panels(const QString &siteId, QString *error) const;
    // Every panel with its last visit, by site and panel name; a panel not visited has no
    // transfer id.
    std::optional<QList<PanelVisit>> visits(QString *error) const;
    std::optional<PanelVisit> lastVisit(const QString &panelId, QString *error) const;
    // The panel an entry belongs to, none when it belongs to none.
    std::optional<QString> panelOf(const QString &transferId, QString *error) const;

    // The labels of a panel's items.
    std::optional<PanelLabels> labels(const QString &panelId, QString *error) const;
    // Sets the labels `labels` gives (an empty one takes the item's away; items it does not name
    // keep theirs), each change a record, in one transaction.
    bool setLabels(const QString &panelId, const PanelLabels &labels, QString *error);

    // After a read: the panel whose last known settings are `image`'s, or the closest (at most
    // `limit`).
    std::optional<Recognition> recognise(const ImageBytes &image, QString *error,
                                         int limit = 5) const;

    // The fleet search over the last known settings of every panel.
    std::optional<QList<FoundPanel>> findPhone(const QString &number, QString *error) const;
    // `item` as SearchItems() names it, and its value as the page shows it.
    std::optional<QList<FoundPanel>> findItem(const QString &item, const QString &value,
                                              QString *error) const;
    std::optional<QList<FoundPanel>> findFingerprint(const QString &fingerprint,
                                                     QString *error) const;
    // Panels whose last visit was before `day` (local date), or never.
    std::optional<QList<FoundPanel>> findNotVisitedSince(const QDate &day, QString *error) const;

    // Walks the register's chain: each record numbered in turn, linked to the one before, its
    // hash that of its content.
    ChainVerdict verify() const;

private:
    QSqlDatabase database() const;
    QString failedText(const QSqlError &error) const;
    QString unreadText(const QSqlError &error) const;
    // Runs `statement` with its one value `key`: true at its first row, false when it has none
    // or could not be read (`error` then says why).
    bool rowOf(QSqlQuery &query, const QString &statement, const QString &key,
               QString *error) const;

    QString connectionName;
    QString place; // the journal's file or the server's connection, as messages name it
    bool onServer = false;
    QString technician;
};

// The laptop's attachments on the team's server: each entry of this login that the server holds
// and has not attached, attached there to the panel of the same site and panel names as on the
// laptop (added to the server's register when it has none of those names). The number attached,
// none with a Russian message.
std::optional<int> MirrorAttachments(const Journal &local, const SharedJournal &shared,
                                     QString *error);

// The laptop's labels on the team's server, as a push sends them: the newest label the laptop
// gave each item (an empty one, taken away) goes to the server's panel of the same site and panel
// names (added to the server's register when it has none) as a row of this login's, unless the
// server's newest label of the item is the same or was set later. Only the login that added a
// panel labels its items: a panel another login added refuses the labels, and is a conflict, in
// Russian, naming the panel, its items and that login; nothing is marked sent, so the next push
// tries again. `sent` counts the labels sent; `error` says why it stopped.
PushResult MirrorLabels(const Journal &local, const SharedJournal &shared);

} // namespace kliro
