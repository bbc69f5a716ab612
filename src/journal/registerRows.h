// The rows of the register of sites as the journal's database holds them, each written in the
// caller's transaction with its record of the register's chain: what both the register and the
// journal's schema step that makes it in an older journal write. Below the register, so that
// the journal can make it without knowing the register's face.
#pragma once

#include "untData.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QSqlDatabase;

namespace kliro {

namespace journal {
class WriteTransaction;
}

struct RegisterSite
{
    QString id;
    QString name;
    QString address;
    QString contact; // the customer's
    QString note;
};

// Each item of settings as a search names it, "Шлейфы/ШС03/Режим работы", with its text; cells
// under one caption joined by "/", passwords left out.
QList<std::pair<QString, QString>> SearchItems(const ImageBytes &image);

// The last 10 digits of a phone number written in any way: "8 495 123-45-67", "+7 (495)
// 123-45-67" and "4951234567" all give "4951234567"; fewer when it has fewer.
QString PhoneTail(const QString &number);

namespace journal {

// The register made in an older journal: a site for every site name its entries give, a panel
// "Прибор 1" on it, and each entry attached to it by a record added beside it (no entry
// changes), the last read or verified write its panel's last known settings.
void RegisterExisting(WriteTransaction &transaction, QSqlDatabase &db);

// The register's rows and chain records, for the register's own writes.
namespace rows {

QString newId();
// A title without its colon: "ШС03:" is "ШС03".
QString bareTitle(QString text);
// Qt binds a null QString as NULL; the register's texts are never NULL.
QString notNull(const QString &text);
// The search's name of the communicator's phone numbers, up to the number's own title.
QString phoneItemPrefix();
// Appends a record of the register's chain: the change as a compact JSON object (its keys in
// order, with the hash of the record before it), and the SHA-256 of that text.
void appendRecord(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
                  const QString &kind, const QString &subject, QJsonObject fields);
QJsonObject siteFields(const RegisterSite &site);
// Makes entry `transferId` the panel's last known settings when it is a read that brought the
// whole panel or a verified write, and newer than what the register holds.
void keepLastSettings(WriteTransaction &transaction, QSqlDatabase &db, const QString &panelId,
                      const QString &transferId);
// Attaches the entry; with `keep`, it becomes the panel's last known settings when it should.
void attach(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
            const QString &transferId, const QString &panelId, bool keep = true);
void addPanelRow(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
                 const QString &panelId, const QString &siteId, const QString &name);
void addSiteRow(WriteTransaction &transaction, QSqlDatabase &db, const QString &technician,
                const RegisterSite &site);

} // namespace rows

} // namespace journal

} // namespace kliro
