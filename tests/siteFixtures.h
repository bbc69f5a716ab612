// What the register's tests share: settings with a phone number and loops of another mode, a
// transfer entered whole, a panel visited once.
#pragma once

#include "communicator.h"
#include "fingerprint.h"
#include "journal.h"
#include "shownChanges.h"
#include "siteRegister.h"
#include "testImages.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace kliro::test {

using namespace Qt::StringLiterals;

inline QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Settings with the modem on and `number` as the first phone's; `loopModes` loops (from the
// first) set to "Пожарный 2" as well.
inline ImageBytes panelImage(const QString &number, int loopModes = 0)
{
    const std::unique_ptr<SharedData> data = DecodedSettings(test::imageWithoutWarnings());
    CommunicatorWorkingCopy &page = data->copies.communicator;
    page.choose(CommunicatorRow::Modem, ModemConnected);
    page.choosePhoneField(0, 1, QString());
    page.choosePhoneField(0, 2, QString());
    page.choosePhoneField(0, 0, PhoneTail(number).isEmpty() ? QString() : number);
    for (int loop = 0; loop < loopModes; ++loop)
        data->copies.loops.chooseMode(loop, 2);
    EncodeAll(*data);
    ImageBytes image = data->SettingsImage;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// A whole transfer in the journal: a read that brought `image`, or a write verified to leave it.
inline QString record(Journal &journal, const QString &site, TransferOperation operation,
                      const ImageBytes &image, const QDateTime &utc,
                      TransferResult result = TransferResult::Done)
{
    JournalEntry entry;
    entry.id = newId();
    entry.startedUtc = entry.startedLocal = utc;
    entry.technician = u"Иванов И. И."_s;
    entry.computer = u"ноутбук"_s;
    entry.port = u"/dev/ttyUSB0"_s;
    entry.site = site;
    entry.operation = operation;
    entry.beforeFingerprint = ImageFingerprint(image);
    entry.result = result;
    entry.endedUtc = entry.endedLocal = utc.addSecs(20);
    if (result == TransferResult::Done || result == TransferResult::Verified) {
        entry.after = image;
        entry.afterFingerprint = ImageFingerprint(image);
    }
    QString error;
    if (!journal.recordWhole(entry, &error))
        qWarning("%s", qPrintable(error));
    return entry.id;
}

inline QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// A new panel `panel` of site `site` (added when the register has none of that name), visited
// once by a transfer that left `image` in it; its id, empty when the register refused.
inline QString visitedPanel(Journal &journal, SiteRegister &sites, const QString &site,
                            const QString &panel, const ImageBytes &image, const QDateTime &when,
                            TransferOperation operation = TransferOperation::Read)
{
    QString error;
    std::optional<QString> siteId;
    if (const auto known = sites.siteByName(site, &error))
        siteId = known->id;
    else
        siteId = sites.addSite({{}, site, {}, {}, {}}, &error);
    const std::optional<QString> panelId =
        siteId ? sites.addPanel(*siteId, panel, &error) : std::nullopt;
    const TransferResult result =
        operation == TransferOperation::Read ? TransferResult::Done : TransferResult::Verified;
    if (!panelId || !sites.attachTransfer(record(journal, site, operation, image, when, result),
                                          *panelId, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    return *panelId;
}

// The phone numbers of a search for the panel that dials 8 495 123-45-67 (and not for the one
// that dials 8 499 765-43-21), written in the ways people write them.
inline void phoneQueries()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    QTest::newRow("8 and spaces") << u"8 495 123-45-67"_s << true;
    QTest::newRow("+7 and brackets") << u"+7 (495) 123-45-67"_s << true;
    QTest::newRow("ten digits") << u"4951234567"_s << true;
    QTest::newRow("the end of the number") << u"123-45-67"_s << true;
    QTest::newRow("another number") << u"8 495 765-43-21"_s << false;
    QTest::newRow("another code") << u"8 499 123-45-67"_s << false;
}

// Runs `statements` past the program on the journal at `target` (a file for QSQLITE, a
// connection for QPSQL); false with the first failure.
inline bool runRaw(const QString &driver, const QString &target, const QStringList &statements,
                   QString *error)
{
    const QString name = newId();
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        if (driver == u"QPSQL")
            db.setConnectOptions(target);
        else
            db.setDatabaseName(target);
        done = db.open();
        if (!done)
            *error = db.lastError().text();
        for (const QString &statement : statements) {
            if (!done)
                break;
            QSqlQuery query(db);
            done = query.exec(statement);
            if (!done)
                *error = statement + u": "_s + query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

} // namespace kliro::test
