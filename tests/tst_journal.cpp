// The journal of transfers on a real SQLite file: entries of every end through the recorder,
// the lists a technician filters, the reason added once, rows that are never changed, a newer
// schema left alone, a writer killed mid-way, and the owner-only modes of what holds the
// panel's passwords.
#include "fingerprint.h"
#include "journal.h"
#include "journalChain.h"
#include "journalRecorder.h"
#include "journalSchema.h"
#include "journalSettings.h"
#include "panelBackup.h"
#include "programData.h"
#include "protocol.h"
#include "shownChanges.h"
#include "testImages.h"
#include "transferText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cstdio>
#include <sys/stat.h>

using namespace kliro;

namespace {

// Two lines on purpose: the recorder is expected to keep the whole text as the description and to
// take its first line alone, "Пост охраны", as the site.
constexpr auto Description = u"Пост охраны\nвторой этаж";
// Must hold at least PasswordSize characters, since afterImage copies that many from it. The
// journal tests then search for this text to prove it does not reach the stored differences.
constexpr auto RawPassword = "12345678";

// What the panel held before a write, and what it holds after: a loop's mode, a delay and
// user 1's password changed.
ImageBytes beforeImage()
{
    return test::imageWithoutWarnings();
}

ImageBytes afterImage()
{
    // Starting from the before image keeps the differences down to the bytes changed below, so the
    // rows a test finds come from these edits.
    ImageBytes image = beforeImage();
    // The fourth byte of the loop modes; this is what yields a row on the Loops page, which
    // initTestCase checks for.
    image[LoopModesAddress + 3] = 0x01;
    for (int i = 0; i < PasswordSize; ++i)
        image[PasswordsAddress + i] = quint8(RawPassword[i]);
    // Worked out after the edits, from the bytes as changed. Computed any earlier, it would
    // describe the old image, and code that checks the sum could refuse this one.
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// Gives the permission bits alone, or -1 when the file cannot be examined, so a missing file fails
// a comparison with 0600 or 0700 instead of passing it.
int modeOf(const QString &path)
{
    // The word struct is needed because a function of the same name hides the type; the empty
    // braces zero every field.
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask drops the file type and the special bits: a regular file's 0100600 becomes 0600,
    // which is what the tests compare with.
    return int(status.st_mode & 0777);
}

// A file that cannot be opened reads as empty, the same as an empty file. A test for which that
// matters checks for content first, as newerSchemaRefusedUntouched does.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A connection of its own to the journal's file, as another program would open it.
class RawConnection
{
public:
    // Qt keeps connections in one table by name, and adding a name already in it replaces that
    // connection. A fresh UUID keeps this one apart from the journal's own and from other
    // RawConnections.
    explicit RawConnection(const QString &path)
        : name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    // Closing matters beyond tidiness: when the last connection to a database in write-ahead mode
    // closes, SQLite folds the log into the main file and deletes it. newerSchemaRefusedUntouched
    // depends on that.
    ~RawConnection()
    {
        // The handle is a temporary that is gone by the end of this statement; removeDatabase must
        // be called with no handle or query of the connection left.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    // True when the statement ran; its error otherwise.
    bool exec(const QString &statement, QString *error = nullptr) const
    {
        // The second argument, false, asks for the connection as it stands, without trying to
        // reopen it. A file that failed to open therefore shows up as a failed statement.
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (query.exec(statement))
            return true;
        if (error)
            *error = query.lastError().text();
        return false;
    }

    // Every row of a query, its columns joined: what a second reader finds.
    QStringList rows(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        QStringList found;
        // A failed query gives its error text as the one row, so that a comparison of rows fails
        // and prints the reason.
        if (!query.exec(statement))
            return {query.lastError().text()};
        while (query.next()) {
            QStringList columns;
            // Values are turned to text, so NULL and an empty string look the same here. That is
            // enough for comparing a row with itself before and after.
            for (int i = 0; i < query.record().count(); ++i)
                columns << query.value(i).toString();
            found << columns.join(u'|');
        }
        return found;
    }

private:
    // The name is kept instead of a QSqlDatabase: a member handle would still be alive when the
    // destructor removes the connection.
    QString name;
};

// Builds what is known before a transfer begins. The id, result, images and block counts are left
// for the test or the recorder to fill; no page means the operation is not about a single page.
TransferRecord recordOf(TransferOperation operation, std::optional<PageId> page = {})
{
    TransferRecord record;
    record.operation = operation;
    record.page = page;
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.description = QString::fromUtf16(Description);
    return record;
}

// An entry for the tests that call the journal directly, past the recorder. The id and time are
// the caller's, so order and prefix matches are known in advance.
JournalEntry entryAt(const QString &id, const QDateTime &utc, const QString &site,
                     TransferOperation operation)
{
    JournalEntry entry;
    entry.id = id;
    entry.startedUtc = utc;
    // Both times are the same UTC value here; canonicalContentAsDocumented replaces the local one
    // to get an offset.
    entry.startedLocal = utc;
    entry.technician = QStringLiteral(u"Иванов");
    entry.computer = QStringLiteral("host");
    entry.port = QStringLiteral("COM3");
    entry.site = site;
    entry.operation = operation;
    return entry;
}

// A text with an offset is moved to UTC: "2026-02-02T03:00:00+03:00" gives 2026-02-02 00:00 UTC.
// The filter rows use this for a day counted on a local clock.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// The child of killedWriterKeepsEntries: `count` whole transfers and one begun, through the
// recorder, then it waits to be killed with the journal open.
int writeAndWait(const QString &path, int count)
{
    Journal journal;
    QString error;
    // Any failure returns 1 before "written" is printed, so the parent's wait for that line ends
    // in a failed check. This first one also sends the journal's error to stderr, which the parent
    // shows.
    if (!journal.open(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    JournalRecorder recorder(journal);
    for (int i = 0; i < count; ++i) {
        // A new record for every turn: transferStarted puts the entry's id into the record, and a
        // reused one would carry the last transfer's id into the next.
        TransferRecord record = recordOf(TransferOperation::WriteAll);
        record.before = beforeImage();
        if (!recorder.transferStarted(record, &error))
            return 1;
        record.after = afterImage();
        record.result = TransferResult::Verified;
        recorder.transferFinished(record);
    }
    // Started after the whole transfers and not finished, so in this process's journal it is the
    // newest entry and the one without an end.
    TransferRecord begun = recordOf(TransferOperation::WriteAll);
    begun.before = beforeImage();
    if (!recorder.transferStarted(begun, &error))
        return 1;
    std::printf("written\n");
    // Standard output is a pipe here and so is buffered in full; without the flush the line would
    // stay in this process and the parent would wait until its timeout.
    std::fflush(stdout);
    // No return from here, so the Journal's destructor does not run and the write-ahead log is
    // left as a killed program leaves it.
    for (;;)
        QThread::sleep(1);
}

} // namespace

// The enums pass through QVariant in the data tables, which needs them known to Qt's type system.
// The macro has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(kliro::TransferOperation)
Q_DECLARE_METATYPE(kliro::TransferResult)

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first, then the slots in the order declared here, with a slot's
    // _data function supplying its rows. The order matters: unopenedJournalRefusesWrites opens the
    // panel.kls that otherFilesRefusedUntouched writes.
    void initTestCase();
    void technicianSetting();
    void recorderWritesEachEnd_data();
    void recorderWritesEachEnd();
    void begunTransferIsUnfinished();
    void filtersNewestFirst_data();
    void filtersNewestFirst();
    void siteFollowsThePanel();
    void siteOfDescription_data();
    void siteOfDescription();
    void resultSaysEachFactOnce_data();
    void resultSaysEachFactOnce();
    void reasonAddedOnce();
    void rowsAreOnlyAdded();
    void entryByIdPrefix();
    void newerSchemaRefusedUntouched();
    void otherFilesRefusedUntouched();
    void unopenedJournalRefusesWrites();
    void killedWriterKeepsEntries();
    void chainOfTwoWritersIsWhole();
    void canonicalContentAsDocumented();
    void privateModes();

private:
    QString freshJournal(const QString &name);

    // Holds the journals and other files the tests name themselves. It is deleted with the test
    // object.
    QTemporaryDir dir;
    // Stands in for the user's home: settings and program data go under it, so a run does not
    // touch those of the person running it.
    QTemporaryDir home;
};

void TestJournal::initTestCase()
{
    // A failed check in this slot makes Qt Test skip the other tests, so none of them runs against
    // the user's real folders.
    QVERIFY(dir.isValid());
    QVERIFY(home.isValid());
    // The program's settings and data folder are the test's own, before anything reads them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    // QSettings and the standard data location follow these two variables on Linux. Child
    // processes started later inherit them, so the writers spawned by this test use the same
    // folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // The SQLite driver is a plugin found at run time; checking here gives one plain failure
    // instead of one for each journal that cannot open.
    QVERIFY(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
    // The differences the write cases rely on: a loop's row and the masked password's.
    const auto differences =
        ShownDifferences(*DecodedSettings(beforeImage()), *DecodedSettings(afterImage()));
    QVERIFY(std::any_of(differences.cbegin(), differences.cend(),
                        [](const ShownDifference &d) { return d.page == PageId::Loops; }));
    QVERIFY(std::any_of(differences.cbegin(), differences.cend(),
                        [](const ShownDifference &d) { return d.page == PageId::Users; }));
}

QString TestJournal::freshJournal(const QString &name)
{
    // The same name comes back for each row of a data-driven test: recorderWritesEachEnd opens
    // "ends.sqlite" once per row and expects exactly one entry, so the last row's file has to go.
    const QString path = dir.filePath(name);
    QFile::remove(path);
    return path;
}

// Asked once by the window: never set, it is the system's user; set, it is what was given,
// and bad names change nothing.
void TestJournal::technicianSetting()
{
    // Puts the setting back to "never set". The temporary QSettings writes its change out when
    // destroyed at the end of the statement, before the checks below read it.
    QSettings(QString::fromUtf16(ProgramSettingsOrganisation),
              QString::fromUtf16(ProgramSettingsName))
        .remove(QStringLiteral("journal/technician"));
    // The user name is changed for the whole process, so the old value is kept and put back at the
    // end of the test.
    const QByteArray user = qgetenv("USER");
    qputenv("USER", "techuser");
    QVERIFY(!TechnicianWasSet());
    QCOMPARE(TechnicianSetting(), QStringLiteral("techuser"));

    QString error;
    // The blanks around the name are dropped and those inside it kept, as the comparison below
    // shows.
    QVERIFY2(SetTechnician(QStringLiteral(u"  Иванов И. И. "), &error), qPrintable(error));
    QVERIFY(TechnicianWasSet());
    QCOMPARE(TechnicianSetting(), QStringLiteral(u"Иванов И. И."));
    // Blank, with a line break, with a tab, and one character over the limit: four ways for a name
    // to be refused.
    for (const QString &bad :
         {QStringLiteral("  "), QStringLiteral(u"Иванов\nПетров"),
          QStringLiteral(u"Иванов\tПетров"), QString(TechnicianNameMaxLength + 1, u'я')}) {
        // Cleared for every name, so the text found afterwards comes from this refusal and not
        // from the one before.
        error.clear();
        QVERIFY(!SetTechnician(bad, &error));
        QVERIFY(!error.isEmpty());
        // The good name set above has to survive each refusal.
        QCOMPARE(TechnicianSetting(), QStringLiteral(u"Иванов И. И."));
    }
    qputenv("USER", user);
}

void TestJournal::recorderWritesEachEnd_data()
{
    QTest::addColumn<TransferOperation>("operation");
    QTest::addColumn<int>("page"); // -1: none
    QTest::addColumn<TransferResult>("result");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("planned");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::addColumn<bool>("startRecorded"); // false: it ended before its start was told
    // What ResultText must say. Block counts belong in it only when a write stopped part-way: 11
    // of 29 are named, while a write of 29 of 29 that failed its check is told without numbers.
    QTest::addColumn<QString>("text");

    using O = TransferOperation;
    using R = TransferResult;
    // A read has no before image: what it read is stored as the after image, and there is nothing
    // to compare it with.
    QTest::newRow("read") << O::Read << -1 << R::Done << 0 << 0 << false << true << true
                          << u"Считано"_qs;
    QTest::newRow("read to compare, no reply") << O::ReadToCompare << -1 << R::Failed << 0 << 0
                                               << false << false << true << u"Не выполнено"_qs;
    QTest::newRow("page verified") << O::WritePage << int(PageId::Loops) << R::Verified << 4 << 4
                                   << true << true << true << u"Записано и проверено"_qs;
    QTest::newRow("all interrupted") << O::WriteAll << -1 << R::Interrupted << 11 << 29 << true
                                     << true << true << u"Прервано: записано 11 из 29 блоков"_qs;
    QTest::newRow("all verify failed") << O::WriteAll << -1 << R::VerifyFailed << 29 << 29 << true
                                       << true << true << u"Проверка не пройдена"_qs;
    QTest::newRow("all cancelled") << O::WriteAll << -1 << R::Cancelled << 4 << 29 << true << true
                                   << true << u"Отменено: записано 4 из 29 блоков"_qs;
    QTest::newRow("page port lost")
        << O::WritePage << int(PageId::Users) << R::PortLost << 1 << 8 << true << true << true
        << u"Связь потеряна: записано 1 из 8 блоков"_qs;
    QTest::newRow("backup restored") << O::RestoreBackup << -1 << R::Verified << 29 << 29 << true
                                     << true << true << u"Записано и проверено"_qs;
    // Here transferFinished is called with no transferStarted before it, and has to make the entry
    // itself, start and end together.
    QTest::newRow("write whose first read failed") << O::WriteAll << -1 << R::Failed << 0 << 29
                                                   << false << false << false << u"Не выполнено"_qs;
}

// Each end of each transfer becomes one entry holding everything the technician is asked
// about later: who, where, what, how it ended, the panel before and after and the difference.
void TestJournal::recorderWritesEachEnd()
{
    QFETCH(TransferOperation, operation);
    QFETCH(int, page);
    QFETCH(TransferResult, result);
    QFETCH(int, written);
    QFETCH(int, planned);
    QFETCH(bool, before);
    QFETCH(bool, after);
    QFETCH(bool, startRecorded);
    QFETCH(QString, text);

    Journal journal;
    QString error;
    QVERIFY2(journal.open(freshJournal(QStringLiteral("ends.sqlite")), &error), qPrintable(error));
    // The spies must exist before the first transfer: signals sent earlier are not counted, and
    // the checks below need exact numbers.
    QSignalSpy started(&journal, &Journal::entryStarted);
    QSignalSpy ended(&journal, &Journal::entryEnded);
    JournalRecorder recorder(journal);

    // The table holds the page as a number because a column has one type; -1 becomes an empty
    // optional here.
    TransferRecord record =
        recordOf(operation, page < 0 ? std::nullopt : std::optional(PageId(page)));
    // Only the path is recorded. No backup file is made, since the journal is asked just to give
    // the same text back.
    record.backupPath = before ? dir.filePath(QStringLiteral("kliro-backup.kls")) : QString();
    if (before)
        record.before = beforeImage();
    // Taken before the start, and `last` after the end, so the entry's own times can be checked
    // against a bracket without knowing them.
    const QDateTime first = QDateTime::currentDateTimeUtc();
    if (startRecorded) {
        QVERIFY2(recorder.transferStarted(record, &error), qPrintable(error));
        // The recorder hands the new id back through the record, and transferFinished uses it to
        // find the entry to end.
        QVERIFY(!record.id.isEmpty());
        QCOMPARE(started.size(), 1);
    }
    // The after image and the result are filled in after the start is recorded, as in a real
    // transfer, so the start row cannot contain them.
    if (after)
        record.after = afterImage();
    record.result = result;
    record.resultText = result == TransferResult::Done || result == TransferResult::Verified
                            ? QString()
                            : QStringLiteral(u"Прибор не отвечает");
    record.blocksWritten = written;
    record.blocksPlanned = planned;
    recorder.transferFinished(record);
    const QDateTime last = QDateTime::currentDateTimeUtc();
    // One start and one end in both cases: when the start was not told, finishing announces it
    // too.
    QCOMPARE(started.size(), 1);
    QCOMPARE(ended.size(), 1);

    const QList<JournalEntry> all = journal.entries();
    QCOMPARE(all.size(), 1);
    // With no start told, the id is read from the list, so the test does not rely on the finish
    // giving one to the record.
    const QString id = startRecorded ? record.id : all.first().id;
    QCOMPARE(ended.first().first().toString(), id);
    const std::optional<JournalEntry> entry = journal.entry(id, &error);
    QVERIFY2(entry, qPrintable(error));

    QCOMPARE(entry->operation, operation);
    // Whether a page is present is compared first, since reading the value of an empty optional is
    // undefined.
    QCOMPARE(entry->page.has_value(), page >= 0);
    if (page >= 0)
        QCOMPARE(*entry->page, PageId(page));
    QCOMPARE(entry->result, result);
    QCOMPARE(ResultText(*entry), text);
    QCOMPARE(entry->resultText, record.resultText);
    QCOMPARE(entry->blocksWritten, written);
    QCOMPARE(entry->blocksPlanned, planned);
    QCOMPARE(entry->technician, TechnicianSetting());
    QCOMPARE(entry->computer, QSysInfo::machineHostName());
    QCOMPARE(entry->port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(entry->site, QStringLiteral(u"Пост охраны"));
    QCOMPARE(entry->description, QString::fromUtf16(Description));
    QCOMPARE(entry->backupPath, record.backupPath);

    // One instant, told in UTC and on the computer's clock with its offset.
    QCOMPARE(entry->startedUtc.timeSpec(), Qt::UTC);
    // The lower bound has one millisecond of slack and the upper bound has none.
    QVERIFY(entry->startedUtc >= first.addMSecs(-1) && entry->startedUtc <= last);
    // QDateTime compares instants whatever their zone, so this passes for any offset. The offset
    // itself needs the separate check that follows.
    QCOMPARE(entry->startedLocal, entry->startedUtc);
    QCOMPARE(entry->startedLocal.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
    QVERIFY(entry->endedUtc >= entry->startedUtc && entry->endedUtc <= last);

    QCOMPARE(entry->before.has_value(), before);
    QCOMPARE(entry->after.has_value(), after);
    if (before) {
        QVERIFY(*entry->before == beforeImage());
        QCOMPARE(entry->beforeFingerprint, ImageFingerprint(beforeImage()));
    } else {
        QVERIFY(entry->beforeFingerprint.isEmpty());
    }
    if (after) {
        QVERIFY(*entry->after == afterImage());
        QCOMPARE(entry->afterFingerprint, ImageFingerprint(afterImage()));
        // The two images must differ in fingerprint as well; a fingerprint that ignored the
        // changed bytes would pass the equality checks alone.
        QVERIFY(entry->afterFingerprint != ImageFingerprint(beforeImage()));
    }
    // Differences need both images. For a read or a failed first read the list must be empty, and
    // the rest of the test has nothing to look at.
    if (!before || !after) {
        QVERIFY(entry->differences.isEmpty());
        return;
    }
    // The pages' words in order, the password masked both sides and never in the clear.
    const auto shown =
        ShownDifferences(*DecodedSettings(beforeImage()), *DecodedSettings(afterImage()));
    // The counts are compared first, and a failed QCOMPARE leaves the function, so the loop below
    // cannot index past the shorter list.
    QCOMPARE(entry->differences.size(), shown.size());
    // The expected row stands in parentheses because the commas inside its braces would otherwise
    // be taken as separate macro arguments.
    for (qsizetype i = 0; i < shown.size(); ++i)
        QCOMPARE(entry->differences[i],
                 (JournalDifference{CatalogEntry(shown[i].page).caption, shown[i].itemTitle,
                                    shown[i].caption, shown[i].first, shown[i].second}));
    // A list without a password row would pass the search for clear text, so one masked row, eight
    // asterisks on the Users page, has to be found as well.
    bool passwordRow = false;
    for (const JournalDifference &row : entry->differences) {
        QVERIFY(!row.after.contains(QLatin1String(RawPassword)));
        if (row.page == CatalogEntry(PageId::Users).caption && row.after == u"********"_qs)
            passwordRow = true;
    }
    QVERIFY(passwordRow);
}

// A transfer under way (or whose process died) shows as unfinished until its end is written.
void TestJournal::begunTransferIsUnfinished()
{
    Journal journal;
    QString error;
    QVERIFY2(journal.open(freshJournal(QStringLiteral("begun.sqlite")), &error), qPrintable(error));
    JournalRecorder recorder(journal);
    TransferRecord record = recordOf(TransferOperation::WriteAll);
    record.before = beforeImage();
    QVERIFY(recorder.transferStarted(record, &error));

    // value(0) gives a default entry when the list is empty, so a missing entry fails on its id
    // instead of reading outside the list.
    JournalEntry entry = journal.entries().value(0);
    QCOMPARE(entry.id, record.id);
    QCOMPARE(entry.result, TransferResult::Unfinished);
    QCOMPARE(ResultText(entry), u"Не завершено"_qs);
    QVERIFY(!entry.endedUtc.isValid());
    QVERIFY(!entry.after);
    QVERIFY(entry.before);

    // The same record goes on to the finish: it carries the id that ties the end to the entry
    // already begun.
    record.result = TransferResult::Verified;
    record.after = afterImage();
    recorder.transferFinished(record);
    // The earlier copy does not follow the journal, so the entry has to be read again.
    entry = journal.entries().value(0);
    QCOMPARE(entry.result, TransferResult::Verified);
    QVERIFY(entry.endedUtc.isValid());
}

void TestJournal::filtersNewestFirst_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QDateTime>("since");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<int>("operation"); // -1: any
    // The last digits of the ids, in the order returned: "54321" is five entries, newest first.
    QTest::addColumn<QString>("expected");

    // An invalid date sets no limit on that side, as an empty site and an operation of -1 set none
    // for theirs.
    const QDateTime none;
    QTest::newRow("all, one second shared by two") << QString() << none << none << -1 << "54321";
    // The text may stand anywhere in the site and in any case: "пост" finds "ПОСТ ОХРАНЫ, корпус
    // Б" (3) and "Пост охраны" (1). Cyrillic is the point, because SQLite's own LIKE ignores case
    // for ASCII letters only.
    QTest::newRow("site in another case") << u"пост"_qs << none << none << -1 << "31";
    QTest::newRow("site, Cyrillic upper case") << u"СКЛАД №2"_qs << none << none << -1 << "42";
    // The bound is exactly entry 2's time, and 2 is found. The next row uses the same instant as
    // its upper bound, and 2 is left out.
    QTest::newRow("since is inclusive")
        << QString() << utc("2026-02-02T00:00:00Z") << none << -1 << "5432";
    QTest::newRow("until is exclusive")
        << QString() << none << utc("2026-02-02T00:00:00Z") << -1 << "1";
    // Entry 2 at midnight is in, and entry 5 at the next midnight is out, so days laid end to end
    // share no entry and miss none.
    QTest::newRow("one day") << QString() << utc("2026-02-02T00:00:00Z")
                             << utc("2026-02-03T00:00:00Z") << -1 << "432";
    // The bounds are 00:00 and 11:00 in UTC. Entries 3 and 4, at 12:00 UTC, fall outside; if the
    // offset were ignored, 03:00 to 14:00 would find those two and lose entry 2.
    QTest::newRow("a local day") << QString() << utc("2026-02-02T03:00:00+03:00")
                                 << utc("2026-02-02T14:00:00+03:00") << -1 << "2";
    QTest::newRow("operation") << QString() << none << none << int(TransferOperation::Read) << "41";
    // The conditions are joined with "and": 2 and 4 match the site, 4 and 1 are reads, and only 4
    // is both.
    QTest::newRow("site and operation")
        << u"склад"_qs << none << none << int(TransferOperation::Read) << "4";
    QTest::newRow("nothing") << u"Гараж"_qs << none << none << -1 << "";
}

void TestJournal::filtersNewestFirst()
{
    QFETCH(QString, site);
    QFETCH(QDateTime, since);
    QFETCH(QDateTime, until);
    QFETCH(int, operation);
    QFETCH(QString, expected);

    Journal journal;
    QString error;
    QVERIFY2(journal.open(freshJournal(QStringLiteral("filters.sqlite")), &error),
             qPrintable(error));
    // Added out of time order; 3 and 4 in the same millisecond, 4 added later.
    const QList<JournalEntry> added = {
        entryAt(u"00000000-0000-4000-8000-000000000002"_qs, utc("2026-02-02T00:00:00Z"),
                u"Склад №2"_qs, TransferOperation::WriteAll),
        entryAt(u"00000000-0000-4000-8000-000000000001"_qs, utc("2026-02-01T10:00:00Z"),
                u"Пост охраны"_qs, TransferOperation::Read),
        entryAt(u"00000000-0000-4000-8000-000000000003"_qs, utc("2026-02-02T12:00:00Z"),
                u"ПОСТ ОХРАНЫ, корпус Б"_qs, TransferOperation::WritePage),
        entryAt(u"00000000-0000-4000-8000-000000000004"_qs, utc("2026-02-02T12:00:00Z"),
                u"склад №2"_qs, TransferOperation::Read),
        entryAt(u"00000000-0000-4000-8000-000000000005"_qs, utc("2026-02-03T00:00:00Z"), QString(),
                TransferOperation::RestoreBackup),
    };
    // A start is enough here; the entries have no end, and the filters look at the site, the start
    // time and the operation.
    for (const JournalEntry &entry : added)
        QVERIFY2(journal.recordStart(entry, &error), qPrintable(error));

    JournalFilter filter;
    filter.site = site;
    filter.since = since;
    filter.until = until;
    // For -1 the filter's operation is left unset, which matches every kind.
    if (operation >= 0)
        filter.operation = TransferOperation(operation);
    QString found;
    for (const JournalEntry &entry : journal.entries(filter, &error))
        found += entry.id.right(1);
    QCOMPARE(found, expected);
}

// The site a write gave the panel stays the panel's while its port is open: a read then
// names it, whatever the shown settings say; the technician's own name for it comes first.
void TestJournal::siteFollowsThePanel()
{
    Journal journal;
    QString error;
    QVERIFY2(journal.open(freshJournal(QStringLiteral("sites.sqlite")), &error), qPrintable(error));
    // One recorder serves the whole test and remembers the site between transfers, so each check
    // below depends on those before it and they cannot be reordered.
    JournalRecorder recorder(journal);
    // Runs one transfer from start to end and returns the site stored for it. A refused start
    // returns a text that no check expects, so it fails plainly.
    const auto transfer = [&](TransferOperation operation, const QString &description,
                              TransferResult result, int written) {
        TransferRecord record = recordOf(operation);
        record.description = description;
        if (!recorder.transferStarted(record, &error))
            return QStringLiteral("not recorded");
        record.result = result;
        // The count of written blocks is what shows whether the panel may have taken the new
        // description, so the checks vary it along with the result.
        record.blocksWritten = written;
        recorder.transferFinished(record);
        return journal.entry(record.id, &error).value_or(JournalEntry{}).site;
    };
    using O = TransferOperation;
    using R = TransferResult;
    // Settings read from the panel name no site: the description is the program's own.
    QCOMPARE(transfer(O::Read, u"Считано с прибора"_qs, R::Done, 0), QString());
    // The first line, trimmed, becomes the site. With 29 blocks written, the recorder now holds it
    // as the panel's.
    QCOMPARE(transfer(O::WriteAll, u"  Склад №2 \nстеллаж 4"_qs, R::Verified, 29), u"Склад №2"_qs);
    // With no description, the name can come only from what the recorder remembers of the last
    // write.
    QCOMPARE(transfer(O::Read, QString(), R::Done, 0), u"Склад №2"_qs);
    // A write that sent nothing gave the panel nothing.
    QCOMPARE(transfer(O::WritePage, u"Гараж"_qs, R::Failed, 0), u"Гараж"_qs);
    // The failed write above was filed under "Гараж" but changed nothing in the panel, so a later
    // read still names "Склад №2", although the settings shown say otherwise.
    QCOMPARE(transfer(O::ReadToCompare, u"Гараж"_qs, R::Done, 0), u"Склад №2"_qs);
    // Half a write is enough: the panel may hold its new description.
    QCOMPARE(transfer(O::WriteAll, u"Гараж"_qs, R::Interrupted, 3), u"Гараж"_qs);
    QCOMPARE(recorder.panelSite(), u"Гараж"_qs);
    // After this the recorder knows no site for the panel, and the next read is filed without one.
    recorder.panelForgotten();
    // Settings read from the panel name no site: the description is the program's own.
    QCOMPARE(transfer(O::Read, u"Считано с прибора"_qs, R::Done, 0), QString());

    recorder.setSite(u" Объект 7 "_qs);
    QCOMPARE(transfer(O::WriteAll, u"Склад №2"_qs, R::Verified, 29), u"Объект 7"_qs);
    // The technician's name is taken away, yet the read that follows still gives "Объект 7": the
    // write made under that name left it as the panel's site.
    recorder.setSite(QString());
    QCOMPARE(transfer(O::Read, QString(), R::Done, 0), u"Объект 7"_qs);
}

void TestJournal::reasonAddedOnce()
{
    Journal journal;
    QString error;
    QVERIFY2(journal.open(freshJournal(QStringLiteral("reason.sqlite")), &error),
             qPrintable(error));
    const QString id = u"00000000-0000-4000-8000-00000000000a"_qs;
    QVERIFY(journal.recordStart(
        entryAt(id, utc("2026-02-02T10:00:00Z"), u"Пост"_qs, TransferOperation::WriteAll), &error));
    // Set after the entry is recorded; from here on it counts reasons alone.
    QSignalSpy added(&journal, &Journal::reasonAdded);

    // A blank reason is refused and does not use up the one chance: the real one is still accepted
    // below.
    QVERIFY(!journal.setReason(id, QStringLiteral("   "), &error));
    QVERIFY(error.contains(u"Укажите причину"_qs));
    QVERIFY(!journal.setReason(u"00000000-0000-4000-8000-00000000000b"_qs, u"Замена"_qs, &error));
    QVERIFY2(error.contains(u"нет записи"_qs), qPrintable(error));
    // Stored without the blanks around it, as the last check of this test reads it back.
    QVERIFY2(journal.setReason(id, u"  Замена извещателя ШС04 "_qs, &error), qPrintable(error));
    QCOMPARE(added.size(), 1);
    QVERIFY(!journal.setReason(id, u"Другая причина"_qs, &error));
    QVERIFY2(error.contains(u"уже указана"_qs), qPrintable(error));
    // Still one signal: the refused second reason is not announced.
    QCOMPARE(added.size(), 1);
    QCOMPARE(journal.entry(id, &error)->reason, u"Замена извещателя ШС04"_qs);
}

// What the program wrote stays as written: the start row is the same after the end came,
// an end is written once, and the file refuses a change or a deletion from anyone.
void TestJournal::rowsAreOnlyAdded()
{
    const QString path = freshJournal(QStringLiteral("kept.sqlite"));
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    JournalRecorder recorder(journal);
    TransferRecord record = recordOf(TransferOperation::WriteAll);
    record.before = beforeImage();
    QVERIFY(recorder.transferStarted(record, &error));

    // A second connection while the journal is open: the rules below must hold in the file itself,
    // not just in the program's own code.
    RawConnection other(path);
    // Every column is taken, so a change to any of them would break the comparisons made later.
    const QStringList startRow = other.rows(QStringLiteral("SELECT * FROM transfers"));
    QCOMPARE(startRow.size(), 1);
    record.after = afterImage();
    record.result = TransferResult::Verified;
    recorder.transferFinished(record);
    QCOMPARE(other.rows(QStringLiteral("SELECT * FROM transfers")), startRow);
    const QStringList endRows = other.rows(QStringLiteral("SELECT * FROM transfer_ends"));
    const QStringList differenceRows =
        other.rows(QStringLiteral("SELECT * FROM transfer_differences"));
    QCOMPARE(endRows.size(), 1);
    // An empty list would make the later comparison of differences pass without proving anything.
    QVERIFY(!differenceRows.isEmpty());

    // A second end for the same entry is refused, and said so.
    QSignalSpy notRecorded(&journal, &Journal::endNotRecorded);
    // The record keeps its id, so this is an attempt to end the same entry again with another
    // result.
    record.result = TransferResult::Failed;
    recorder.transferFinished(record);
    // transferFinished reports no failure to its caller here, so the refusal is looked for as a
    // signal.
    QCOMPARE(notRecorded.size(), 1);
    QCOMPARE(journal.entry(record.id, &error)->result, TransferResult::Verified);

    // Without WHERE each statement reaches every row. The three tables hold rows by now, which the
    // test needs: SQLite's triggers act per row, and an empty table would have nothing to refuse.
    for (const QString &statement :
         {QStringLiteral("UPDATE transfers SET site = 'x'"),
          QStringLiteral("UPDATE transfers SET before_image = NULL"),
          QStringLiteral("UPDATE transfers SET job_id = 'x'"),
          QStringLiteral("UPDATE transfers SET warnings = 'x'"),
          QStringLiteral("UPDATE transfer_ends SET written_image = NULL"),
          QStringLiteral("DELETE FROM transfers"),
          QStringLiteral("UPDATE transfer_ends SET result = 'verified'"),
          QStringLiteral("DELETE FROM transfer_ends"),
          QStringLiteral("UPDATE transfer_differences SET after_text = 'x'"),
          QStringLiteral("DELETE FROM transfer_differences")})
        QVERIFY2(!other.exec(statement), qPrintable(statement));
    // A statement could report an error and still have changed something, so the rows are compared
    // as well as the refusals.
    QCOMPARE(other.rows(QStringLiteral("SELECT * FROM transfers")), startRow);
    QCOMPARE(other.rows(QStringLiteral("SELECT * FROM transfer_ends")), endRows);
    QCOMPARE(other.rows(QStringLiteral("SELECT * FROM transfer_differences")), differenceRows);
    // The reason is the one column a second program may fill, once.
    QVERIFY(other.exec(QStringLiteral("UPDATE transfers SET reason = 'a'")));
    // The first update filled the empty reason; a second one must fail even with a different text.
    QVERIFY(!other.exec(QStringLiteral("UPDATE transfers SET reason = 'b'")));
}

void TestJournal::entryByIdPrefix()
{
    Journal journal;
    QString error;
    QVERIFY2(journal.open(freshJournal(QStringLiteral("prefix.sqlite")), &error),
             qPrintable(error));
    const QString whole = u"ab12cd00-0000-4000-8000-000000000001"_qs;
    // One digit longer than `whole`, which makes the complete id of one entry the prefix of
    // another.
    const QString longer = u"ab12cd00-0000-4000-8000-0000000000012"_qs; // starts with `whole`
    for (const QString &id : {whole, longer, u"ab99cd00-0000-4000-8000-000000000001"_qs})
        QVERIFY(journal.recordStart(
            entryAt(id, utc("2026-02-02T10:00:00Z"), u"Пост"_qs, TransferOperation::Read), &error));

    // Upper case finds the lower-case id, and four characters are enough when one entry starts
    // with them.
    QCOMPARE(journal.entry(u"AB99"_qs, &error).value_or(JournalEntry{}).id.left(4), u"ab99"_qs);
    // An exact match wins although the text is also the start of `longer`; treated as a plain
    // prefix it would be ambiguous, and that entry could not be reached by its id.
    QCOMPARE(journal.entry(whole, &error).value_or(JournalEntry{}).id, whole);
    struct Refused
    {
        QString prefix;
        QString says;
    };
    // "ab12" starts two ids and "ab" all three. The signs % and _ are wildcards in SQL's LIKE and
    // must be refused as no id, not matched; an empty prefix would fit everything and is refused
    // too.
    for (const Refused &refused :
         {Refused{u"ab12"_qs, u"не однозначен"_qs}, Refused{u"ab"_qs, u"не однозначен"_qs},
          Refused{u"ff"_qs, u"нет записи"_qs}, Refused{u"ab%"_qs, u"не номер"_qs},
          Refused{u"ab_2"_qs, u"не номер"_qs}, Refused{QString(), u"не номер"_qs}}) {
        error.clear();
        QVERIFY2(!journal.entry(refused.prefix, &error), qPrintable(refused.prefix));
        QVERIFY2(error.contains(refused.says), qPrintable(error));
    }
}

// A journal a newer program keeps may hold what this one cannot read right: refused with a
// message, and not one byte of it changed.
void TestJournal::newerSchemaRefusedUntouched()
{
    const QString path = freshJournal(QStringLiteral("newer.sqlite"));
    {
        // The inner block closes the journal before the next connection opens, and that one closes
        // before the bytes are read, so the file is complete by then.
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
        QVERIFY(journal.recordStart(entryAt(u"00000000-0000-4000-8000-000000000001"_qs,
                                            utc("2026-02-02T10:00:00Z"), u"Пост"_qs,
                                            TransferOperation::Read),
                                    &error));
    }
    {
        RawConnection other(path);
        // One above the newest version this program knows, so the test goes on holding when the
        // schema moves forward.
        QVERIFY(other.exec(
            QStringLiteral("INSERT INTO journal_schema (version, applied_utc) VALUES (%1, 'x')")
                .arg(journal::LatestSchemaVersion() + 1)));
    }
    const QByteArray bytes = contentOf(path);
    QVERIFY(!bytes.isEmpty());
    // With the log gone, all the content is in the main file and the byte comparison covers the
    // whole journal.
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));

    Journal journal;
    QString error;
    QVERIFY(!journal.open(path, &error));
    QVERIFY2(error.contains(u"более новая версия программы"_qs), qPrintable(error));
    QVERIFY(!journal.isOpen());
    JournalRecorder recorder(journal);
    TransferRecord record = recordOf(TransferOperation::WriteAll);
    // A recorder on a refused journal must turn the transfer down too, and this attempt must leave
    // the file as it was.
    QVERIFY(!recorder.transferStarted(record, &error));
    // Closed before the bytes are compared, so a write made on closing would show as well.
    journal.close();
    QCOMPARE(contentOf(path), bytes);
}

// A file named as the journal that is not one (a settings file, another program's database)
// is refused and left as it was, its mode too.
void TestJournal::otherFilesRefusedUntouched()
{
    const QString settingsFile = dir.filePath(QStringLiteral("panel.kls"));
    QVERIFY(test::writeSettingsFile(settingsFile, beforeImage(), u"Пост"_qs));
    // Mode 0644, unlike the 0600 a journal is given, so tightening the mode before the file is
    // recognised would be noticed.
    QFile::setPermissions(settingsFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther);
    const QString database = freshJournal(QStringLiteral("other.sqlite"));
    {
        // A sound SQLite database with a table of another program: opening it as a database
        // succeeds, so the refusal has to come from what it contains.
        RawConnection other(database);
        QVERIFY(other.exec(QStringLiteral("CREATE TABLE parts (name TEXT)")));
    }
    for (const QString &path : {settingsFile, database}) {
        const QByteArray bytes = contentOf(path);
        // Content and mode are both taken before the attempt and compared after it.
        const int mode = modeOf(path);
        Journal journal;
        QString error;
        QVERIFY2(!journal.open(path, &error), qPrintable(path));
        QVERIFY2(error.contains(u"не является журналом"_qs), qPrintable(error));
        journal.close();
        QCOMPARE(contentOf(path), bytes);
        QCOMPARE(modeOf(path), mode);
    }
}

// With no journal to write to, a write does not start; a read is only told.
void TestJournal::unopenedJournalRefusesWrites()
{
    Journal journal;
    QString error;
    // The settings file left by otherFilesRefusedUntouched. It has to exist: a missing path would
    // be made into a new journal, and nothing would be refused.
    QVERIFY(!journal.open(dir.filePath(QStringLiteral("panel.kls")), &error));
    JournalRecorder recorder(journal);
    for (const TransferOperation operation :
         {TransferOperation::WritePage, TransferOperation::WriteAll,
          TransferOperation::RestoreBackup, TransferOperation::Read}) {
        TransferRecord record = recordOf(operation);
        QString reason;
        // A read gets false as well, with a reason and no id. The difference lies in the text
        // alone.
        QVERIFY(!recorder.transferStarted(record, &reason));
        QVERIFY(record.id.isEmpty());
        QVERIFY(reason.startsWith(u"Не удалось внести запись в журнал передач"_qs));
        // Both directions at once: the three writes must say that nothing was written to the
        // panel, and the read must not say it.
        QCOMPARE(reason.contains(u"Запись в прибор не выполнена"_qs),
                 operation != TransferOperation::Read);
    }
}

// A process killed with SIGKILL while it holds the journal open leaves every entry it
// completed: the next program finds them in the write-ahead log, and the one it had begun as
// unfinished.
void TestJournal::killedWriterKeepsEntries()
{
    const QString path = freshJournal(QStringLiteral("killed.sqlite"));
    constexpr int Count = 5;
    QProcess writer;
    // The test starts its own program again; main sees the three arguments and runs writeAndWait
    // in place of the tests.
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--write-and-wait"), path, QString::number(Count)});
    QVERIFY(writer.waitForStarted());
    // Waits for output on stdout. If the child failed instead, its stderr becomes the failure
    // message.
    QVERIFY2(writer.waitForReadyRead(20000), writer.readAllStandardError().constData());
    QCOMPARE(writer.readLine().trimmed(), QByteArray("written"));
    // The entries are in the log, not yet in the database file.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    {
        // Opened and closed while the writer still holds the file. This is not the last
        // connection, so closing it does not fold the log into the database.
        RawConnection other(path);
        QCOMPARE(other.rows(QStringLiteral("PRAGMA journal_mode")),
                 QStringList{QStringLiteral("wal")});
    }
    // The signal cannot be caught, so the child closes nothing, and the entries have to be
    // recovered from what it left on disk.
    writer.kill(); // SIGKILL
    QVERIFY(writer.waitForFinished());
    // Tells a killed child from one that had ended by itself, which might have closed its journal
    // first.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    const QList<JournalEntry> entries = journal.entries({}, &error);
    // Five whole transfers and the one begun: six entries.
    QCOMPARE(entries.size(), Count + 1);
    // The list is newest first, and the child began this one last.
    QCOMPARE(entries.first().result, TransferResult::Unfinished);
    for (qsizetype i = 1; i < entries.size(); ++i) {
        QCOMPARE(entries[i].result, TransferResult::Verified);
        // The presence of the image is tested before it is read; && stops at an empty one.
        QVERIFY(entries[i].after && *entries[i].after == afterImage());
        QVERIFY(!journal.entry(entries[i].id, &error)->differences.isEmpty());
    }
}

// Two programs writing the same journal at once (the configurator and kliro-tool): every part
// of every entry has its record, numbered without a gap, each linked to the one before, so
// that the walk finds the chain whole; a reason added later is a record of its own.
void TestJournal::chainOfTwoWritersIsWhole()
{
    const QString path = freshJournal(QStringLiteral("two-writers.sqlite"));
    {
        // Opened and closed once, so the tables exist before the two writers meet; the test is
        // about adding entries at the same time, not about creating the schema.
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
    }
    constexpr int Count = 20;
    std::array<QProcess, 2> writers;
    // Both are started before either is waited for, so that their writes can overlap.
    for (QProcess &writer : writers)
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--write-and-wait"), path, QString::number(Count)});
    for (QProcess &writer : writers) {
        QVERIFY(writer.waitForStarted());
        // Longer than in the test with one writer, since the two have to take turns for the write
        // lock.
        QVERIFY2(writer.waitForReadyRead(60000), writer.readAllStandardError().constData());
        QCOMPARE(writer.readLine().trimmed(), QByteArray("written"));
        // The other writer may still be at work when this one is killed; its chain must go on
        // unbroken from what was already written.
        writer.kill();
        QVERIFY(writer.waitForFinished());
    }
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    const QList<JournalEntry> entries = journal.entries({}, &error);
    // Each writer leaves 20 whole entries and one begun: 2 * 21 = 42.
    QCOMPARE(entries.size(), 2 * (Count + 1));
    // The last of the list is the oldest entry. Its reason still goes to the end of the chain,
    // because records are kept in the order they were added.
    QVERIFY2(journal.setReason(entries.last().id, QStringLiteral(u"Замена платы"), &error),
             qPrintable(error));
    const std::optional<QList<ChainRecord>> records = journal.chain(&error);
    QVERIFY2(records, qPrintable(error));
    // Each writer adds 20 starts, 20 ends and one more start, 41 records; two writers make 82, and
    // the reason makes 83.
    QCOMPARE(records->size(), 2 * (2 * Count + 1) + 1);
    QCOMPARE(records->last().part, SharingPart::Reason);
    QCOMPARE(records->last().transferId, entries.last().id);
    // The first record has none before it and links to 64 zeros, the length of a SHA-256 hash in
    // hex.
    QCOMPARE(records->first().previous, QString(64, u'0'));
    const ChainVerdict verdict = journal.verifyChain();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
    // The entry's hash is that of its end's record: what its act prints.
    // Each writer left one entry unfinished, and either may be the newest.
    const auto verified = std::find_if(entries.cbegin(), entries.cend(), [](const JournalEntry &e) {
        return e.result == TransferResult::Verified;
    });
    QVERIFY(verified != entries.cend());
    const std::optional<JournalEntry> ended = journal.entry(verified->id, &error);
    // An entry has one record per part, so the id alone would find its start first; the part is
    // needed to reach the end.
    const auto end = std::find_if(records->cbegin(), records->cend(), [&](const ChainRecord &r) {
        return r.transferId == ended->id && r.part == SharingPart::End;
    });
    QVERIFY(end != records->cend());
    QCOMPARE(ended->chainHash, end->hash);
}

// The canonical content of each part, field by field, as the help page lists it: changed, it
// would break the chain of every journal already kept.
void TestJournal::canonicalContentAsDocumented()
{
    JournalEntry entry =
        entryAt(QStringLiteral("0badc0de-0000-4000-8000-000000000001"), utc("2026-02-02T10:00:00Z"),
                QStringLiteral(u"Пост \"А\"\n1"), TransferOperation::WritePage);
    // A fixed offset of three hours instead of the computer's zone, so 10:00 UTC reads as
    // 13:00+03:00 on any machine.
    entry.startedLocal = entry.startedUtc.toOffsetFromUtc(3 * 3600);
    entry.page = PageId::Loops;
    // A plain text in place of a real fingerprint; no before image is set yet, which shows the two
    // fields being written independently.
    entry.beforeFingerprint = QStringLiteral("AAAA");
    entry.warningsWrittenOver = {QStringLiteral("w1"), QStringLiteral("w\t2")};
    entry.result = TransferResult::Verified;
    entry.endedUtc = utc("2026-02-02T10:00:20Z");
    entry.endedLocal = entry.endedUtc.toOffsetFromUtc(3 * 3600);
    entry.blocksWritten = entry.blocksPlanned = 8;
    entry.differences = {{QStringLiteral(u"Шлейфы"), QStringLiteral(u"ШС04:"), QString(),
                          QStringLiteral("a"), QStringLiteral("b")}};
    entry.reason = QStringLiteral(u"Замена");
    const QString zeros(64, u'0');
    // The order of the keys is part of the content, since the hash is taken over these bytes. An
    // absent image is null while an absent text is "", and with no job set job_id repeats the
    // entry's own id.
    QCOMPARE(
        QString::fromUtf8(journal::CanonicalContent(entry, SharingPart::Start, zeros)),
        QStringLiteral(u"{\"prev\":\"%1\",\"part\":\"start\",\"id\":\"0badc0de-0000-4000-"
                       u"8000-000000000001\",\"started_utc\":\"2026-02-02T10:00:00.000Z\","
                       u"\"started_local\":\"2026-02-02T13:00:00.000+03:00\",\"technician\":"
                       u"\"Иванов\",\"computer\":\"host\",\"port\":\"COM3\",\"site\":\"Пост "
                       u"\\\"А\\\"\\u000a1\",\"operation\":\"write-page\",\"page\":\"%2\","
                       u"\"before_image\":null,\"before_fingerprint\":\"AAAA\",\"description\":"
                       u"\"\",\"backup_path\":\"\",\"job_id\":\"0badc0de-0000-4000-8000-"
                       u"000000000001\",\"job_before_image\":null,\"warnings\":[\"w1\","
                       u"\"w\\u00092\"]}")
            .arg(zeros, CatalogEntry(PageId::Loops).caption));
    // The end has a record of its own with its times, result, counts and differences. The site and
    // the technician are not repeated, as the start's record holds them.
    QCOMPARE(QString::fromUtf8(journal::CanonicalContent(entry, SharingPart::End, zeros)),
             QStringLiteral(u"{\"prev\":\"%1\",\"part\":\"end\",\"id\":\"0badc0de-0000-4000-"
                            u"8000-000000000001\",\"ended_utc\":\"2026-02-02T10:00:20.000Z\","
                            u"\"ended_local\":\"2026-02-02T13:00:20.000+03:00\",\"result\":"
                            u"\"verified\",\"result_text\":\"\",\"blocks_written\":8,"
                            u"\"blocks_planned\":8,\"after_image\":null,\"after_fingerprint\":"
                            u"\"\",\"written_image\":null,\"differences\":[{\"page\":\"Шлейфы\","
                            u"\"item\":\"ШС04:\",\"caption\":\"\",\"before\":\"a\",\"after\":"
                            u"\"b\"}]}")
                 .arg(zeros));
    // The entry is complete by now, yet this part carries only the link, the id and the reason.
    QCOMPARE(QString::fromUtf8(journal::CanonicalContent(entry, SharingPart::Reason, zeros)),
             QStringLiteral(u"{\"prev\":\"%1\",\"part\":\"reason\",\"id\":\"0badc0de-0000-"
                            u"4000-8000-000000000001\",\"reason\":\"Замена\"}")
                 .arg(zeros));
    // An image as lower-case hex, its passwords left out; the hash SHA-256 of the bytes.
    entry.before = beforeImage();
    const QByteArray start = journal::CanonicalContent(entry, SharingPart::Start, zeros);
    // 16 is the length of the key with its quotes, the colon and the opening quote of the value.
    // Each byte of the image takes two hex digits.
    const QByteArray hex = start.mid(start.indexOf("\"before_image\":\"") + 16, 2 * ImageSize);
    QCOMPARE(hex, hex.toLower());
    // Compared with the blanked copy, not with entry.before: the hash can then be checked by
    // someone who was given the entry without its passwords.
    QCOMPARE(QByteArray::fromHex(hex),
             QByteArray(reinterpret_cast<const char *>(BlankedForSharing(entry).before->data()),
                        ImageSize));
    // The hash covers the content exactly as returned, with the previous hash inside it, which is
    // what links one record to the next.
    QCOMPARE(
        journal::RecordHash(entry, SharingPart::Start, zeros),
        QString::fromLatin1(QCryptographicHash::hash(start, QCryptographicHash::Sha256).toHex()));
}

// On Linux the journal and the backups, which hold the users' passwords, are their owner's
// alone: the program's folders 0700 (also those an older version left 0755), the files 0600
// from their first byte. A folder the technician chose elsewhere keeps its own mode.
void TestJournal::privateModes()
{
    const QString data = ProgramDataFolder();
    // Comes before any mode is changed: if the program's folder were outside the test's home, the
    // chmod calls below would reach the user's real data.
    QVERIFY(data.startsWith(home.path()));
    QCOMPARE(DefaultJournalPath(), data + QStringLiteral("/journal.sqlite"));
    QCOMPARE(DefaultBackupFolder(), data + QStringLiteral("/backups"));
    // As an older version left them: world-readable.
    QVERIFY(QDir().mkpath(DefaultBackupFolder()));
    // Set outright, because what mkpath gives depends on the umask of whoever runs the test.
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(DefaultBackupFolder()).constData(), 0755) == 0);

    {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(DefaultJournalPath(), &error), qPrintable(error));
        // A row is written so that the log and the shared-memory file exist; their modes are
        // checked while the journal is open, since they go away when it closes.
        QVERIFY(journal.recordStart(entryAt(u"00000000-0000-4000-8000-000000000001"_qs,
                                            utc("2026-02-02T10:00:00Z"), u"Пост"_qs,
                                            TransferOperation::Read),
                                    &error));
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(DefaultJournalPath()), 0600);
        // The log holds the same rows as the database until they are folded in, so it needs the
        // same mode.
        QCOMPARE(modeOf(DefaultJournalPath() + QStringLiteral("-wal")), 0600);
        QCOMPARE(modeOf(DefaultJournalPath() + QStringLiteral("-shm")), 0600);
    }
    // An existing journal left readable is tightened when opened.
    QVERIFY(::chmod(QFile::encodeName(DefaultJournalPath()).constData(), 0644) == 0);
    {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(DefaultJournalPath(), &error), qPrintable(error));
        QCOMPARE(modeOf(DefaultJournalPath()), 0600);
    }

    // One time for all the backups; they go to different folders, so they cannot meet under one
    // name.
    const QDateTime when = QDateTime::currentDateTime();
    QString reason;
    const auto own =
        SavePanelBackup(beforeImage(), DefaultBackupFolder(), u"COM3"_qs, 5, when, &reason);
    QVERIFY2(own, qPrintable(reason));
    QCOMPARE(modeOf(DefaultBackupFolder()), 0700);
    QCOMPARE(modeOf(*own), 0600);

    // Made beforehand with 0755: the folder must keep that mode, while the backup put into it is
    // still 0600.
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(chosen));
    QVERIFY(::chmod(QFile::encodeName(chosen).constData(), 0755) == 0);
    const auto there = SavePanelBackup(beforeImage(), chosen, u"COM3"_qs, 5, when, &reason);
    QVERIFY2(there, qPrintable(reason));
    QCOMPARE(modeOf(chosen), 0755);
    QCOMPARE(modeOf(*there), 0600);

    // Neither "new" nor "backups" exists. Both have to be made private, not just the last one.
    const QString made = dir.filePath(QStringLiteral("new/backups"));
    const auto inMade = SavePanelBackup(beforeImage(), made, u"COM3"_qs, 5, when, &reason);
    QVERIFY2(inMade, qPrintable(reason));
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("new"))), 0700);
    QCOMPARE(modeOf(made), 0700);
    QCOMPARE(modeOf(*inMade), 0600);

    // A folder that cannot be made leaves a reason and no file.
    QVERIFY(test::writeSettingsFile(dir.filePath(QStringLiteral("blocker")), beforeImage()));
    // "blocker" is a file, so no folder can be made beneath it. Unlike a folder without write
    // permission, this stops a run as root too.
    QVERIFY(!SavePanelBackup(beforeImage(), dir.filePath(QStringLiteral("blocker/backups")),
                             u"COM3"_qs, 5, when, &reason));
    QVERIFY2(reason.contains(u"не удалось создать папку"_qs), qPrintable(reason));
}

int main(int argc, char *argv[])
{
    // Made in both modes: the tests ask it for the path of their own program, and Qt uses it to
    // find plugins such as the SQLite driver.
    QCoreApplication app(argc, argv);
    // Four arguments: the program, the flag, the journal's path and the count. Checked before
    // qExec, which would not know this option.
    if (argc == 4 && qstrcmp(argv[1], "--write-and-wait") == 0)
        return writeAndWait(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    TestJournal test;
    return QTest::qExec(&test, argc, argv);
}

// The site is a description's first line, except where the program wrote the description
// itself: settings read from the panel, a backup.
void TestJournal::siteOfDescription_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("site");
    // The blanks around the first line are dropped and those inside it stay; the second line is
    // ignored.
    QTest::newRow("first line") << QStringLiteral(u"  Школа № 12 \nэтаж 2")
                                << QStringLiteral(u"Школа № 12");
    QTest::newRow("empty") << QString() << QString();
    // Taken from the program's own function, not typed out, so the row follows the wording if it
    // changes. The same goes for the backup below.
    QTest::newRow("read from the panel") << ReadDescription() << QString();
    QTest::newRow("a backup") << BackupDescription(QStringLiteral("COM3"),
                                                   QDateTime::currentDateTime())
                              << QString();
}

void TestJournal::siteOfDescription()
{
    QFETCH(QString, description);
    QFETCH(QString, site);
    QCOMPARE(SiteOfDescription(description), site);
}

void TestJournal::resultSaysEachFactOnce_data()
{
    using R = TransferResult;
    QTest::addColumn<TransferResult>("result");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("planned");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // The message already says the line was lost, so the result's own words are left out and just
    // the count is added, as a sentence after it.
    QTest::newRow("line lost in a write") << R::PortLost << 10 << 29 << PortLostText()
                                          << PortLostText() + u" Записано 10 из 29 блоков."_qs;
    // The other order: the message tells why but not that the write was cut short, so the result
    // with its count comes first and the message follows.
    QTest::newRow("silent panel in a write")
        << R::Interrupted << 10 << 29 << NoReplyText()
        << u"Прервано: записано 10 из 29 блоков. "_qs + NoReplyText();
    // With no message the result stands alone, without a full stop. The noun follows the number:
    // "из 21 блока", but "из 29 блоков".
    QTest::newRow("cancelled in a write, one block of 21")
        << R::Cancelled << 1 << 21 << QString() << u"Отменено: записано 1 из 21 блока"_qs;
    const QString mismatch = u"Проверка записи: блок 96 — в приборе 0x90, записано 0x91"_qs;
    // The message names the block and both values, which says more than "Проверка не пройдена", so
    // it is shown by itself.
    QTest::newRow("check failed") << R::VerifyFailed << 29 << 29 << mismatch << mismatch;
    // With no blocks planned there is no count to give, only the result and the cause.
    QTest::newRow("silent panel in a read")
        << R::Failed << 0 << 0 << NoReplyText() << u"Не выполнено. "_qs + NoReplyText();
    QTest::newRow("verified") << R::Verified << 29 << 29 << QString() << u"Записано и проверено"_qs;
}

// The journal's result and the link's message together, as the journal window and the act show
// them: the box's block counts kept, and no fact said twice.
void TestJournal::resultSaysEachFactOnce()
{
    QFETCH(TransferResult, result);
    QFETCH(int, written);
    QFETCH(int, planned);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    JournalEntry entry;
    entry.operation = TransferOperation::WriteAll;
    entry.result = result;
    entry.blocksWritten = written;
    entry.blocksPlanned = planned;
    // The link's message is kept apart from the result, and the two are joined only when shown;
    // the stored entry keeps the message as it came.
    entry.resultText = message;
    QCOMPARE(ResultWithMessage(entry), expected);
}

#include "tst_journal.moc"
