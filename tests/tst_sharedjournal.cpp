// The team's shared journal on a real PostgreSQL server the test starts itself (Unix socket,
// no TCP port): each part of an entry stored once however often and by however many laptops it
// is sent, nothing lost when the server goes away mid-way, the users' passwords never on the
// server, the shipped script's role unable to change an entry, the schema's migration on both
// engines, a newer schema refused, the causes of a failed connection in Russian, a push beside
// a write, and kliro-tool's commands. Without PostgreSQL installed the server's cases skip.
#include "journal.h"
#include "journalRecorder.h"
#include "journalSchema.h"
#include "journalSettings.h"
#include "postgresServer.h"
#include "sharedJournal.h"
#include "shownChanges.h"
#include "testImages.h"
#include "users.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace kliro;

namespace {

// Both constants must hold at least PasswordSize characters, because withPassword copies exactly
// that many and never looks for the terminator. They differ from each other, so a search of the
// server's rows can tell which user's password got through.
constexpr auto User1Password = "12345678";
constexpr auto User2Password = "87654321";

// Takes the image by value, so the caller's copy stays as it was. Users count from 0 here: with
// user 1 the bytes start at PasswordsAddress + PasswordSize, which is the second user's place.
ImageBytes withPassword(ImageBytes image, int user, const char *password)
{
    for (int i = 0; i < PasswordSize; ++i)
        image[PasswordsAddress + user * PasswordSize + i] = quint8(password[i]);
    // Comes after the password bytes are in, since the checksum is taken over the finished
    // settings. Any helper that changes a byte and needs a consistent image has to end with this
    // step, which is why afterImage sets the loop's mode before it calls withPassword.
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// Before a write user 2 has a password; the write changes a loop's mode and gives user 1 one.
ImageBytes beforeImage()
{
    return withPassword(test::imageWithoutWarnings(), 1, User2Password);
}

// Built on beforeImage, so the two images differ in just three places: one loop mode byte, the
// first user's password and the checksum. The second user's password is the same in both and so
// must give no difference row.
ImageBytes afterImage()
{
    ImageBytes image = beforeImage();
    // This byte is also the mark by which sendsEachPartOnceWithoutPasswords tells an after image
    // from a before image once the passwords are zeroed. Change it here and that comparison has to
    // follow.
    image[LoopModesAddress + 3] = 0x01;
    return withPassword(image, 0, User1Password);
}

// A connection of its own, as another program (psql, an administrator) would open it.
class RawConnection
{
public:
    // The connection gets a random name because Qt keeps connections in one process-wide table by
    // name, and several of these live side by side in a case. Opening may fail without stopping
    // the constructor: isOpen() and error() tell, and later statements on a closed connection
    // simply fail.
    RawConnection(const QString &driver, const QString &target)
        : name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        // For PostgreSQL `target` is a whole libpq connection text and goes in as connect options.
        // For SQLite it is the file's path and goes in as the database name.
        if (driver == u"QPSQL")
            db.setConnectOptions(target);
        else
            db.setDatabaseName(target);
        opened = db.open();
        if (!opened)
            openError = db.lastError().text();
    }
    // The handle made in the constructor was local and the one used for close() ends with its
    // statement, so no QSqlDatabase copy is left when the name is removed. Qt warns and breaks
    // queries still in use if a copy outlives its connection.
    ~RawConnection()
    {
        // The second argument false asks for the handle as it is. Without it Qt would try to open
        // a closed connection again, which here would mean another attempt on a server that may be
        // stopped.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    bool isOpen() const { return opened; }
    QString error() const { return openError; }

    // Writes to `error` only when the statement fails. A text left there by an earlier statement
    // stays, so look at the return value first and at the text second.
    bool exec(const QString &statement, QString *error = nullptr) const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (query.exec(statement))
            return true;
        if (error)
            *error = query.lastError().text();
        return false;
    }

    // Gives each row as its columns joined by '|', so a case can compare a whole answer with plain
    // strings. A NULL comes out as empty text: a row of NULL and 'x' reads "|x", the same as a row
    // of '' and 'x'.
    QStringList rows(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        QStringList found;
        // A failed query comes back as one row that starts with "error: " instead of an empty
        // list. An empty list is a proper answer to many of these queries, so a misspelt table
        // would otherwise pass for a table without rows.
        if (!query.exec(statement))
            return {QStringLiteral("error: ") + query.lastError().text()};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << query.value(i).toString();
            found << columns.join(u'|');
        }
        return found;
    }

    // Reads the first column unconverted, for images, where rows() would turn the bytes into text.
    // A failed query looks the same as no rows here, so the caller has to check how many came
    // back.
    QList<QByteArray> bytes(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        QList<QByteArray> found;
        if (query.exec(statement))
            while (query.next())
                found << query.value(0).toByteArray();
        return found;
    }

private:
    QString name;
    bool opened = false;
    QString openError;
};

// Sets just what the operations share. The caller adds the before image and, for a page write, the
// page before transferStarted, and the results before transferFinished.
TransferRecord recordOf(TransferOperation operation, const QString &description)
{
    TransferRecord record;
    record.operation = operation;
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.description = description;
    return record;
}

// A whole write through the recorder, as the link tells it: before, after, differences.
QString recordWrite(JournalRecorder &recorder, const QString &site)
{
    // Returns the entry's id, or an empty string when the start could not be recorded, so callers
    // test isEmpty(). The written image is left unset, unlike in endWrite.
    TransferRecord record = recordOf(TransferOperation::WriteAll, site);
    record.before = beforeImage();
    QString error;
    if (!recorder.transferStarted(record, &error))
        return {};
    record.after = afterImage();
    record.result = TransferResult::Verified;
    // Equal counts say that no planned block was left out. The interrupted writes in other cases
    // give two different numbers, such as 2 of 8 or 10 of 29.
    record.blocksWritten = record.blocksPlanned = 29;
    recorder.transferFinished(record);
    return record.id;
}

// A local journal at `path` with `count` whole writes of `site`.
bool fillJournal(const QString &path, int count, const QString &site)
{
    // The journal is open only inside this function, so afterwards the path can go to a push on
    // another thread, to kliro-tool or to a file copy. Called again on the same path it adds to
    // what is there: 2 writes and then 1 more leave 3 entries.
    Journal journal;
    QString error;
    if (!journal.open(path, &error))
        return false;
    JournalRecorder recorder(journal);
    // Each round leaves one entry with a start and an end, which makes two records in the
    // journal's chain. The cases count on this: 25 and 15 writes give 40 entries and 80 chain
    // records on the server.
    for (int i = 0; i < count; ++i)
        if (recordWrite(recorder, site).isEmpty())
            return false;
    return true;
}

QString contentOf(const QStringList &rows)
{
    return rows.join(u'\n');
}

// A write of `site` through the recorder that ends as `result`; `ended` false leaves it begun.
TransferRecord startWrite(JournalRecorder &recorder, const QString &site)
{
    // The start half of a write; the record returned is the one to hand to endWrite later. Between
    // the two calls a case can push, which is how an entry reaches the server while its transfer
    // is still going on. A failed start is only warned about and the record is returned all the
    // same.
    TransferRecord record = recordOf(TransferOperation::WriteAll, site);
    record.before = beforeImage();
    QString error;
    if (!recorder.transferStarted(record, &error))
        qWarning("%s", qPrintable(error));
    return record;
}

// Needs the record that startWrite returned, since its id ties the end to the start. The images
// are the same whatever `result` says, so entries ended as Verified and as VerifyFailed differ in
// their result and not in their bytes.
void endWrite(JournalRecorder &recorder, TransferRecord &record, TransferResult result)
{
    record.after = afterImage();
    record.written = afterImage();
    record.result = result;
    record.blocksWritten = record.blocksPlanned = 29;
    recorder.transferFinished(record);
}

// kliro-tool as a technician runs it, with the test's own settings.
struct ToolRun
{
    // Stays -1 when the program did not finish in time. The cases expect 0, 1 or 2, so a run that
    // hung cannot pass for any of these.
    int status = -1;
    QString out;
    QString err;
};

// Runs the program named by the KLIRO_TOOL environment variable, which whoever starts the test
// must set. Settings and data are looked for under `home`, the same folders initTestCase gives
// this process, so a setting saved by SetSharedJournalSetting here is the one the tool reads.
ToolRun runTool(const QString &home, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("KLIRO_TOOL"), args);
    // After 30 seconds the result is given up with status -1 and no output. The QProcess is
    // destroyed on return, which ends the program if it still runs, so a hung tool does not stay
    // behind holding the journal file.
    if (!process.waitForFinished(30000))
        return ToolRun{};
    return ToolRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                   QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Lets a PushResult travel inside a QVariant, which is how QSignalSpy keeps the arguments of
// SharedJournalPusher::pushed. It must stand outside any namespace and before the first use of
// value<PushResult>().
Q_DECLARE_METATYPE(kliro::PushResult)

class TestSharedJournal : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the cases and cleanupTestCase once after them, and
    // runs the slots between in the order declared here. A slot whose name ends in _data is no
    // case of its own: it fills the table of rows that its namesake is run over.
    void initTestCase();
    void cleanupTestCase();
    void connectionText_data();
    void connectionText();
    void settingKeepsNoPassword();
    void sendsEachPartOnceWithoutPasswords();
    void concurrentPushesStoreEachOnce();
    void serverStoppedMidPush();
    void scriptRoleCannotChangeEntries();
    void setupMakesWhatTheScriptMakes();
    void migratesFromVersionOne_data();
    void migratesFromVersionOne();
    void newerServerSchemaRefused();
    void connectionFailures_data();
    void connectionFailures();
    void pushNeverHoldsUpWrites();
    void toolListsAndPushes();
    void jobOfTwoTriesShared();
    void forgeriesRefusedVictimLosesNothing();
    void pushesToEachDatabase();
    void editedJournalFailsVerify_data();
    void editedJournalFailsVerify();
    void copiedJournalIsAFork();

private:
    // Skips the case where there is no server to test against.
    bool haveServer();
    // A new empty database, its old namesake dropped.
    QString freshDatabase(const QString &name);
    // A new database with the journal's tables, made as its administrator makes them.
    QString journalDatabase(const QString &name);
    // The connection text without a login named, for the server's administrator. The cases use it
    // to create roles and databases and to look at tables from outside, past the rights a
    // technician's login has.
    QString admin(const QString &db) const { return server.conninfo(db); }
    QString localPath(const QString &name);
    QString scriptPath() const;

    // Holds the laptops' journal files, the password file and the folder of the silent socket. Qt
    // removes it with all its contents when the test object goes.
    QTemporaryDir dir;
    // Stands in for a technician's home: the settings and data of this process and of each
    // kliro-tool run live here, so the cases share one stored setting and one that changes it has
    // to clear it again.
    QTemporaryDir home;
    // One server for all the cases. Each case keeps to databases of its own, while roles belong to
    // the whole server and are made once in initTestCase.
    test::PostgresServer server;
    // Why there is no server, kept from initTestCase for haveServer to print. It stays empty when
    // the server started.
    QString serverProblem;
};

void TestSharedJournal::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(home.isValid());
    // Set before anything reads a setting, so the settings functions called in this process work
    // in the temporary folder and not in the configuration of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // libpq fills whatever a connection text leaves out from these variables. A PGUSER or a
    // password file from the developer's shell would change which login is tried and turn the
    // refusals expected in connectionFailures into something else.
    qunsetenv("PGPASSFILE");
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGHOST");
    qunsetenv("PGDATABASE");
    qunsetenv("PGUSER");
    // Not installed: the server's cases skip. Installed, it must run.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        // The reason is kept and the function returns, with no QSKIP. A skip in initTestCase would
        // drop every case, while the ones about connection texts, settings, SQLite migration and
        // the laptop's chain need no PostgreSQL and should still run.
        serverProblem = QStringLiteral("no QPSQL driver (package libqt6sql6-psql)");
        return;
    }
    if (test::PostgresServer::binaries().isEmpty()) {
        serverProblem = QStringLiteral("no PostgreSQL in /usr/lib/postgresql (package postgresql)");
        return;
    }
    // From here on a problem fails the test and does not skip it: the binaries are there, so a
    // server that will not start is an error to look at.
    QVERIFY2(server.start(&serverProblem), qPrintable(serverProblem));
    // The roles of the cases: a technician in the shipped script's group (trusted on the
    // socket by name), one signing in with a password, one with no rights on anything.
    RawConnection root(QStringLiteral("QPSQL"), admin(QStringLiteral("postgres")));
    QVERIFY2(root.isOpen(), qPrintable(root.error()));
    QString error;
    // The order matters, because IN ROLE needs kliro_technicians to exist already. kliro_password
    // is left out of the group on purpose, so that signing in with the right password still ends
    // in "no rights". Each statement is checked, since a missing role would surface much later as
    // a puzzling refusal.
    for (const QString &statement :
         {QStringLiteral("CREATE ROLE kliro_technicians NOLOGIN"),
          QStringLiteral("CREATE ROLE kliro_tech LOGIN IN ROLE kliro_technicians"),
          QStringLiteral("CREATE ROLE kliro_password LOGIN PASSWORD 'right-secret'"),
          QStringLiteral("CREATE ROLE kliro_norights LOGIN"),
          // Two technicians, each with a login of their own, as the script's header says.
          QStringLiteral("CREATE ROLE ivanov LOGIN IN ROLE kliro_technicians"),
          QStringLiteral("CREATE ROLE petrov LOGIN IN ROLE kliro_technicians")})
        QVERIFY2(root.exec(statement, &error), qPrintable(error));
}

void TestSharedJournal::cleanupTestCase()
{
    server.stop();
}

// True while the server runs. Otherwise it prints the reason kept by initTestCase and returns
// false, leaving it to the caller to skip or, as editedJournalFailsVerify does, to stop after the
// part that needs no server.
bool TestSharedJournal::haveServer()
{
    if (server.isRunning())
        return true;
    if (!serverProblem.isEmpty())
        qWarning("%s", qPrintable(serverProblem));
    return false;
}

// A macro and not a function, because QSKIP leaves the function it is written in and has to leave
// the case itself. The do/while makes it one statement, so it can stand as the body of an `if`, as
// migratesFromVersionOne uses it.
#define REQUIRE_SERVER()                                                                           \
    do {                                                                                           \
        if (!haveServer())                                                                         \
            QSKIP("no PostgreSQL server to test against (packages postgresql, "                    \
                  "libqt6sql6-psql)");                                                             \
    } while (false)

// Works from the "postgres" database, since a server does not drop the database one is connected
// to. The name goes into the statements unquoted, and PostgreSQL folds such names to lower case,
// so it must be a plain lower-case identifier: with capitals the lookup in pg_database would miss
// the old one. A failure to create is only warned about.
QString TestSharedJournal::freshDatabase(const QString &name)
{
    RawConnection root(QStringLiteral("QPSQL"), admin(QStringLiteral("postgres")));
    // Asks first, so a DROP is sent only where the name is taken. FORCE ends connections still
    // open on the old database; without it one forgotten connection would make the server refuse
    // to drop it.
    if (!root.rows(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(name))
             .isEmpty())
        root.exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    QString error;
    if (!root.exec(QStringLiteral("CREATE DATABASE %1").arg(name), &error))
        qWarning("%s", qPrintable(error));
    return name;
}

// Sets the tables up through SharedJournal::setup, while the cases about the technicians' rights
// run the shipped script. Setup refuses a database that already has tables, which is why it starts
// from a fresh one.
QString TestSharedJournal::journalDatabase(const QString &name)
{
    freshDatabase(name);
    const QString problem = SharedJournal::setup(admin(name));
    if (!problem.isEmpty())
        qWarning("%s", qPrintable(problem));
    return name;
}

// Gives a path with nothing left there from an earlier row of the same case. SQLite keeps recent
// changes in the -wal and -shm files beside a database, and these must not be found next to a new
// file of the same name. Call it once per journal and keep the path: a second call deletes the
// journal.
QString TestSharedJournal::localPath(const QString &name)
{
    const QString path = dir.filePath(name);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    return path;
}

QString TestSharedJournal::scriptPath() const
{
    return QStringLiteral(KLIRO_SHARED_JOURNAL_SCRIPT);
}

void TestSharedJournal::connectionText_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("options"); // empty: refused
    QTest::addColumn<QString>("says");

    // The value comes back in quotes, and the two options the text did not name are added at its
    // end: service=kliro gives service='kliro' sslmode=verify-full connect_timeout=3.
    QTest::newRow("service") << u"service=kliro"_qs
                             << u"service='kliro' sslmode=verify-full connect_timeout=3"_qs
                             << QString();
    // Blanks at the ends and round the equals sign go, the quoted name keeps its inner space, and
    // the keys keep their order. The added options come after those given.
    QTest::newRow("server, spaces round =, quotes")
        << u"  host = db.local port=5432 dbname='журнал бригады' user=ivanov "_qs
        << u"host='db.local' port='5432' dbname='журнал бригады' user='ivanov' "
           "sslmode=verify-full connect_timeout=3"_qs
        << QString();
    // A time-out in the text wins over the default: connect_timeout='10' stays and only sslmode is
    // added. The C++ literal \\' is \' in the text, and the escaped quote has to survive being
    // taken apart and quoted again.
    QTest::newRow("own time-out, escaped quote")
        << u"service=kliro connect_timeout=10 application_name='it\\'s'"_qs
        << u"service='kliro' connect_timeout='10' application_name='it\\'s' sslmode=verify-full"_qs
        << QString();
    QTest::newRow("password") << u"host=db user=ivanov password=secret"_qs << QString()
                              << u"не хранит пароль"_qs;
    // libpq allows blanks round the equals sign, so looking for "password=" alone would let this
    // text through. The key has to be found by reading the syntax.
    QTest::newRow("password with spaces round =")
        << u"host=db password = 'a b'"_qs << QString() << u"не хранит пароль"_qs;
    QTest::newRow("key password") << u"service=kliro sslpassword=x"_qs << QString()
                                  << u"не хранит пароль"_qs;
    QTest::newRow("URI with a password")
        << u"postgresql://ivanov:secret@db/kliro"_qs << QString() << u"postgresql://"_qs;
    QTest::newRow("bare name") << u"kliro"_qs << QString() << u"нет знака «=»"_qs;
    QTest::newRow("unknown key") << u"service=kliro options='-c x=1'"_qs << QString()
                                 << u"неизвестный параметр «options»"_qs;
    QTest::newRow("open quote") << u"dbname='kliro"_qs << QString() << u"кавычки"_qs;
    // Qt separates connect options with semicolons, so one inside a value would be taken for the
    // start of another option. Such a text is refused.
    QTest::newRow("semicolon") << u"dbname=a;b"_qs << QString() << u"«;»"_qs;
    QTest::newRow("empty") << u"   "_qs << QString() << u"не задано"_qs;
}

// libpq's own syntax, passed on quoted afresh with a short time-out; a password never.
void TestSharedJournal::connectionText()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, options);
    QFETCH(QString, says);
    QString error;
    // The result is either the text to connect with or nothing, with the reason in `error`. An
    // empty `options` in the row stands for nothing, so no row may expect an empty text as a
    // success.
    const std::optional<QString> passed = SharedConnectionOptions(conninfo, &error);
    if (options.isEmpty()) {
        QVERIFY(!passed);
        QVERIFY2(error.contains(says), qPrintable(error));
        // A refusal must not quote what it refuses: several rows carry "secret" as the password,
        // and the message is shown to people and printed by kliro-tool.
        QVERIFY(!error.contains(u"secret"_qs));
    } else {
        QVERIFY2(passed, qPrintable(error));
        QCOMPARE(*passed, options);
    }
}

// "Общий журнал" keeps a connection without a password; a refused one changes nothing.
void TestSharedJournal::settingKeepsNoPassword()
{
    QString error;
    // Blanks round the text are dropped before it is stored, as the comparison in the next check
    // shows.
    QVERIFY2(SetSharedJournalSetting(u" service=kliro "_qs, &error), qPrintable(error));
    QCOMPARE(SharedJournalSetting(), u"service=kliro"_qs);
    QVERIFY(!SetSharedJournalSetting(u"host=db user=ivanov password=secret"_qs, &error));
    QVERIFY2(error.contains(u"~/.pgpass"_qs), qPrintable(error));
    // The earlier value is still there after the refusal, so checking comes before storing and a
    // rejected text does not clear a connection that worked.
    QCOMPARE(SharedJournalSetting(), u"service=kliro"_qs);
    // Reads the file itself and not the setting through the program, so a password stored under
    // any key would be seen.
    QFile settings(home.filePath(QStringLiteral("config/KLIRO/kliro-configurator.conf")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("secret"));
    // An empty text is the way to clear the setting and is accepted here, though
    // SharedConnectionOptions refuses a blank one as a connection. Clearing also matters to later
    // cases, which share this settings folder.
    QVERIFY(SetSharedJournalSetting(QString(), &error));
    QCOMPARE(SharedJournalSetting(), QString());
}

// Every part once: a start, its end when the transfer ends later, the reason when given; a
// second push sends nothing. On the server the users' passwords are zero in both images and
// nowhere in any column, the password row only says it changed; the laptop keeps its bytes.
void TestSharedJournal::sendsEachPartOnceWithoutPasswords()
{
    REQUIRE_SERVER();
    const QString db = journalDatabase(QStringLiteral("sends"));
    Journal local;
    QString error;
    QVERIFY2(local.open(localPath(QStringLiteral("sends.sqlite")), &error), qPrintable(error));
    JournalRecorder recorder(local);
    const QString written = recordWrite(recorder, u"Пост охраны"_qs);
    QVERIFY(!written.isEmpty());
    recorder.panelForgotten();
    // A read has no before image. That makes this entry different from the two writes when the
    // images are counted on the server.
    TransferRecord read = recordOf(TransferOperation::Read, u"Склад №2"_qs);
    QVERIFY(recorder.transferStarted(read, &error));
    read.after = afterImage();
    read.result = TransferResult::Done;
    recorder.transferFinished(read);
    // Left begun on purpose: its start goes with the first push, and its end is recorded only near
    // the end of the case to show that it follows on its own.
    TransferRecord begun = recordOf(TransferOperation::WritePage, u"Пост охраны"_qs);
    begun.page = PageId::Loops;
    begun.before = beforeImage();
    QVERIFY(recorder.transferStarted(begun, &error));
    QCOMPARE(local.unsentCount(), 3);

    SharedJournal shared;
    QVERIFY2(shared.open(admin(db), &error), qPrintable(error));
    // The signal carries how many entries have gone and how many there are to send, so after three
    // entries the last one reads 3, 3.
    QSignalSpy sent(&shared, &SharedJournal::entrySent);
    PushResult result = shared.push(local);
    QVERIFY2(result.clean(), qPrintable(result.error + result.conflicts.join(u'\n')));
    QCOMPARE(result.sent, 3);
    QCOMPARE(result.left, 0);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.last(), (QVariantList{3, 3}));
    QCOMPARE(local.unsentCount(), 0);
    // The second push finds each part already marked on the laptop. That it sends 0 and is still
    // ok() shows that having nothing to send is no error.
    result = shared.push(local);
    QCOMPARE(result.sent, 0);
    QVERIFY(result.ok());

    RawConnection raw(QStringLiteral("QPSQL"), admin(db));
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfers")), QStringList{"3"});
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfer_ends")), QStringList{"2"});
    QCOMPARE(raw.rows(QStringLiteral("SELECT DISTINCT passwords_blanked FROM transfers")),
             QStringList{"1"});

    // The images as the server holds them: bytes 192..255 zero, every other byte as the
    // laptop's but the checksum, which still matches the bytes.
    const QList<QByteArray> images =
        raw.bytes(QStringLiteral("SELECT before_image FROM transfers WHERE before_image IS NOT "
                                 "NULL UNION ALL SELECT after_image FROM transfer_ends WHERE "
                                 "after_image IS NOT NULL"));
    // Four images: the before images of the whole write and of the page write, and the after
    // images of the whole write and of the read. The begun write has no end yet. The query joins
    // with UNION ALL, because plain UNION would merge equal images and leave fewer.
    QCOMPARE(images.size(), 4);
    for (const QByteArray &bytes : images) {
        QCOMPARE(bytes.size(), ImageSize);
        ImageBytes image{};
        std::copy(bytes.cbegin(), bytes.cend(), image.begin());
        // With the passwords zeroed, the loop mode byte is what still tells the two images apart,
        // so it picks the original to compare with. The reference to a temporary is sound: binding
        // it to a const reference keeps it alive until the end of the round.
        const ImageBytes &original =
            image[LoopModesAddress + 3] == afterImage()[LoopModesAddress + 3] ? afterImage()
                                                                              : beforeImage();
        // Checks byte by byte, so that blanking is shown to touch the password area and the
        // checksum and nothing else. A wider blanking would lose settings the team needs to see.
        for (int address = 0; address < ImageSize; ++address) {
            if (address >= PasswordsAddress && address < PasswordsAddress + 64)
                QCOMPARE(image[address], quint8(0));
            else if (address != ChecksumAddress)
                QCOMPARE(image[address], original[address]);
        }
        // The checksum is left out of the comparison above because zeroing the passwords changes
        // the sum. It has to be computed again for the blanked image, or the server's copy would
        // look damaged.
        QCOMPARE(image[ChecksumAddress], ImageChecksum(image, 0, LastSettingsAddress));
    }
    // Every column of every row as text, the images in hex: no password, in any form.
    QString everything;
    for (const QString &table : {QStringLiteral("transfers"), QStringLiteral("transfer_ends"),
                                 QStringLiteral("transfer_differences")})
        everything += contentOf(raw.rows(QStringLiteral("SELECT t::text FROM %1 t").arg(table)));
    // Looks for the digits as they are and in hex, since PostgreSQL writes byte columns as hex in
    // text: "12345678" would show up there as 3132333435363738.
    for (const char *password : {User1Password, User2Password}) {
        QVERIFY(!everything.contains(QLatin1String(password)));
        QVERIFY(!everything.contains(QLatin1String(QByteArray(password).toHex())));
    }
    // One row is expected, because only the first user's password differs between the two images.
    // The text before is empty and the text after says no more than that it changed.
    QCOMPARE(raw.rows(QStringLiteral("SELECT before_text, after_text FROM transfer_differences "
                                     "WHERE page = '%1' AND caption = '%2'")
                          .arg(UsersTabCaption(), UsersColumnCaptions().value(1))),
             QStringList{u"|пароль изменён"_qs});

    // The team's view: newest first, who and where; the window says the passwords are left out.
    const QList<JournalEntry> team = shared.entries({}, &error);
    QCOMPARE(team.size(), 3);
    QCOMPARE(team.first().id, begun.id);
    for (const JournalEntry &entry : team) {
        QVERIFY(!PasswordsIncluded(entry));
        QCOMPARE(entry.technician, TechnicianSetting());
        QCOMPARE(entry.computer, local.entries().first().computer);
    }
    // The filter finds part of a name whatever its case: "склад" matches "Склад №2".
    JournalFilter site;
    site.site = u"склад"_qs;
    QCOMPARE(shared.entries(site, &error).value(0).id, read.id);
    // The first 8 characters of an id are enough to find an entry, which is the short form
    // technicians type for kliro-tool.
    const std::optional<JournalEntry> whole = shared.entry(written.left(8), &error);
    QVERIFY2(whole, qPrintable(error));
    QCOMPARE(whole->differences.size(), local.entry(written, &error)->differences.size());
    QVERIFY(!shared.entry(u"ffff"_qs, &error));
    QVERIFY2(error.contains(u"В общем журнале нет записи"_qs), qPrintable(error));
    // The laptop's journal and its entries keep the bytes as the panel held them.
    const std::optional<JournalEntry> mine = local.entry(written, &error);
    // Blanking is done on what is sent. The laptop's entry still holds the passwords, because it
    // is the only place they can be restored from.
    QVERIFY(PasswordsIncluded(*mine));
    QVERIFY(*mine->after == afterImage());

    // The end of the begun write, then a reason: each goes as it comes, once.
    begun.after = afterImage();
    begun.result = TransferResult::Interrupted;
    begun.blocksWritten = 2;
    begun.blocksPlanned = 8;
    recorder.transferFinished(begun);
    // An end recorded after its start was sent makes the entry count as unsent again. The reason
    // given next adds a second entry, so the push reports 2 sent although the server gains no new
    // start: still 3 transfers, and ends go from 2 to 3.
    QCOMPARE(local.unsentCount(), 1);
    QVERIFY2(local.setReason(written, u"Замена извещателя"_qs, &error), qPrintable(error));
    QCOMPARE(local.unsentCount(), 2);
    result = shared.push(local);
    QVERIFY2(result.clean(), qPrintable(result.error + result.conflicts.join(u'\n')));
    QCOMPARE(result.sent, 2);
    QCOMPARE(local.unsentCount(), 0);
    QCOMPARE(shared.entry(begun.id, &error)->result, TransferResult::Interrupted);
    QCOMPARE(shared.entry(written, &error)->reason, u"Замена извещателя"_qs);
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfers")), QStringList{"3"});
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfer_ends")), QStringList{"3"});
}

// Two laptops send at once, both first to a new journal: each entry is stored once, each chain
// whole, and both see them all.
void TestSharedJournal::concurrentPushesStoreEachOnce()
{
    REQUIRE_SERVER();
    const QString db = journalDatabase(QStringLiteral("together"));
    const QString first = localPath(QStringLiteral("first.sqlite"));
    const QString second = localPath(QStringLiteral("second.sqlite"));
    // Different counts, 25 and 15, so that each push's own total can be recognised and a mix-up
    // between the two would show.
    QVERIFY(fillJournal(first, 25, u"Первый"_qs));
    QVERIFY(fillJournal(second, 15, u"Второй"_qs));

    // The path a thread reads and the result it writes. Each thread has a Run to itself, so they
    // need no lock.
    struct Run
    {
        QString path;
        PushResult result;
    };
    // Declared outside the loop that starts the threads because each lambda keeps a reference to
    // its element. The array must outlive both threads, and the results may be read only after
    // wait() has returned.
    std::array<Run, 2> runs = {Run{first, {}}, Run{second, {}}};
    std::array<QThread *, 2> threads{};
    const QString conninfo = admin(db);
    for (int i = 0; i < 2; ++i)
        threads[i] = QThread::create(
            [&run = runs[i], conninfo]() { run.result = PushToSharedJournal(run.path, conninfo); });
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // The wait is bounded at 60 seconds, so two pushes that block each other on the server
        // fail the case and do not hang it.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    for (const Run &run : runs) {
        QVERIFY2(run.result.clean(),
                 qPrintable(run.result.error + run.result.conflicts.join(u'\n')));
        QCOMPARE(run.result.sent, run.path == first ? 25 : 15);
        SharedJournal shared;
        QString error;
        QVERIFY2(shared.open(conninfo, &error), qPrintable(error));
        // Both laptops' entries together, 25 + 15 = 40, read through a new connection and not
        // through the ones that pushed.
        QCOMPARE(shared.entries({}, &error).size(), 40);
    }
    RawConnection raw(QStringLiteral("QPSQL"), admin(db));
    // The two counts must agree. If an id were stored twice, the first would be larger than the
    // second.
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM transfers")),
             QStringList{"40|40"});
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfer_ends")), QStringList{"40"});
    // One chain for each laptop, and 80 records because each of the 40 entries has a start and an
    // end.
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(DISTINCT chain_id), count(*) FROM "
                                     "chain_records")),
             QStringList{"2|80"});
    SharedJournal shared;
    QString error;
    QVERIFY2(shared.open(conninfo, &error), qPrintable(error));
    const ChainVerdict verdict = shared.verifyChains();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
}

// The server stops dead after the third entry: the push says so, nothing is lost on the
// laptop, and once the server is back the rest arrives, every entry once.
void TestSharedJournal::serverStoppedMidPush()
{
    REQUIRE_SERVER();
    const QString db = journalDatabase(QStringLiteral("stopped"));
    const QString path = localPath(QStringLiteral("stopped.sqlite"));
    QVERIFY(fillJournal(path, 8, u"Пост"_qs));
    Journal local;
    QString error;
    QVERIFY2(local.open(path, &error), qPrintable(error));

    SharedJournal shared;
    QVERIFY2(shared.open(admin(db), &error), qPrintable(error));
    // A direct connection runs the lambda inside push(), right after the third entry, so the
    // server is gone before the fourth is tried. A queued one would run only after the push had
    // ended and the case would show nothing.
    connect(
        &shared, &SharedJournal::entrySent, this,
        [&](int sent, int) {
            if (sent == 3)
                server.stop();
        },
        Qt::DirectConnection);
    PushResult result = shared.push(local);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(u"сервер не отвечает"_qs), qPrintable(result.error));
    QVERIFY2(result.error.contains(u"будут отправлены в следующий раз"_qs),
             qPrintable(result.error));
    // An entry counts as sent only once the server has it: 3 sent and 5 left make up the 8, and
    // the laptop's own count of unsent entries agrees below.
    QCOMPARE(result.sent, 3);
    QCOMPARE(result.left, 5);
    // The push closes a connection it has lost, so the same object can be opened again later,
    // which the second half of the case does.
    QVERIFY(!shared.isOpen());
    QCOMPARE(local.entries().size(), 8);
    QCOMPARE(local.unsentCount(), 5);
    QVERIFY(!shared.open(admin(db), &error));
    QVERIFY2(error.contains(u"сервер не отвечает"_qs), qPrintable(error));

    QString problem;
    // The later cases use this same server, so it has to be brought back here and not only for
    // this case's own sake.
    QVERIFY2(server.start(&problem), qPrintable(problem));
    // Must come before the second push. Five entries are still to go, so its third would call the
    // lambda with 3 again and stop the server once more.
    disconnect(&shared, nullptr, this, nullptr);
    QVERIFY2(shared.open(admin(db), &error), qPrintable(error));
    result = shared.push(local);
    QVERIFY2(result.clean(), qPrintable(result.error + result.conflicts.join(u'\n')));
    QCOMPARE(result.sent, 5);
    QCOMPARE(local.unsentCount(), 0);
    RawConnection raw(QStringLiteral("QPSQL"), admin(db));
    // Equal counts show that the entry being sent around the moment of the stop was not stored a
    // second time by the repeat.
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM transfers")),
             QStringList{"8|8"});
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfer_ends")), QStringList{"8"});
}

// The shipped script's role (here trusted on the socket by its name) sends and reads with no
// more rights than the script gives, and can change no entry: no UPDATE, no DELETE, no table
// of its own; a reason once. A role that may not make tables is told to have the script run.
void TestSharedJournal::scriptRoleCannotChangeEntries()
{
    REQUIRE_SERVER();
    const QString db = freshDatabase(QStringLiteral("scripted"));
    QString output;
    // Uses the script file as an administrator would run it, because the rights it grants are what
    // this case is about.
    QVERIFY2(server.runScript(db, scriptPath(), &output), qPrintable(output));
    const QString path = localPath(QStringLiteral("scripted.sqlite"));
    QVERIFY(fillJournal(path, 2, u"Пост"_qs));
    const QString technician = server.conninfo(db, QStringLiteral("kliro_tech"));
    // Sends under a technician's login and not as the administrator, so that a right the push
    // needs and the script forgot to grant would fail here.
    const PushResult result = PushToSharedJournal(path, technician);
    QVERIFY2(result.clean(), qPrintable(result.error + result.conflicts.join(u'\n')));
    QCOMPARE(result.sent, 2);

    RawConnection raw(QStringLiteral("QPSQL"), technician);
    QVERIFY2(raw.isOpen(), qPrintable(raw.error()));
    // The text of four tables as the technician sees them, each sorted so that the same rows give
    // the same text. It is taken before and after the forbidden statements.
    const auto snapshot = [&]() {
        QString all;
        for (const QString &table :
             {QStringLiteral("transfers"), QStringLiteral("transfer_ends"),
              QStringLiteral("transfer_differences"), QStringLiteral("journal_schema")})
            all += contentOf(
                raw.rows(QStringLiteral("SELECT t::text FROM %1 t ORDER BY 1").arg(table)));
        return all;
    };
    const QString before = snapshot();
    // Without this, a login that could not read the tables would give the same error text twice
    // and the later comparison would pass without having looked at any row.
    QVERIFY(!before.contains(u"error:"_qs));
    // The list covers changing rows, removing them, changing or dropping the tables, making new
    // ones, and switching off the triggers. A right added to the script for a new table belongs
    // here as well.
    for (const QString &statement :
         {QStringLiteral("UPDATE transfers SET site = 'x'"),
          QStringLiteral("UPDATE transfers SET before_image = NULL"),
          QStringLiteral("UPDATE transfers SET passwords_blanked = 0"),
          QStringLiteral("DELETE FROM transfers"), QStringLiteral("TRUNCATE transfers CASCADE"),
          QStringLiteral("UPDATE transfer_ends SET result = 'verified'"),
          QStringLiteral("DELETE FROM transfer_ends"),
          QStringLiteral("UPDATE transfer_differences SET after_text = 'x'"),
          QStringLiteral("DELETE FROM transfer_differences"),
          QStringLiteral("INSERT INTO journal_schema VALUES (3, 'x')"),
          QStringLiteral("ALTER TABLE transfers ADD COLUMN x INTEGER"),
          QStringLiteral("DROP TABLE transfer_differences"),
          QStringLiteral("CREATE TABLE mine (x INTEGER)"),
          QStringLiteral("CREATE TEMP TABLE mine (x INTEGER)"),
          QStringLiteral("UPDATE transfers SET reason = 'x'"),
          QStringLiteral("UPDATE chain_records SET hash = repeat('0', 64)"),
          QStringLiteral("DELETE FROM chain_records"),
          QStringLiteral("DELETE FROM transfer_reasons"),
          QStringLiteral("ALTER TABLE transfer_ends DISABLE TRIGGER ALL")}) {
        QString error;
        QVERIFY2(!raw.exec(statement, &error), qPrintable(statement));
        // PostgreSQL has two refusals for these: "permission denied" for a missing right and "must
        // be owner" for ALTER and DROP. Checking the text keeps a statement with a slip in it from
        // counting as refused for its rights.
        QVERIFY2(error.contains(u"permission denied"_qs) || error.contains(u"must be owner"_qs),
                 qPrintable(error));
    }
    QCOMPARE(snapshot(), before);
    // A reason is a row of its own, given once; the server puts it into its entry.
    const QString id = raw.rows(QStringLiteral("SELECT id FROM transfers LIMIT 1")).value(0);
    QVERIFY(raw.exec(
        QStringLiteral("INSERT INTO transfer_reasons (transfer_id, reason) VALUES ('%1', 'a')")
            .arg(id)));
    QString error;
    // The second reason fails on the table's key, not on rights, so the first one stands: 'a' is
    // what the entry shows afterwards.
    QVERIFY(!raw.exec(
        QStringLiteral("INSERT INTO transfer_reasons (transfer_id, reason) VALUES ('%1', 'b')")
            .arg(id),
        &error));
    QVERIFY2(error.contains(u"duplicate key"_qs), qPrintable(error));
    // The technician's login may not update transfers, as the list above shows, and yet the reason
    // appears there. It is the server that copies it across when the row is inserted.
    QCOMPARE(raw.rows(QStringLiteral("SELECT reason FROM transfers WHERE id = '%1'").arg(id)),
             QStringList{"a"});

    // Where the script was not run, the program makes nothing, whoever it connects as, and
    // says who must.
    const QString empty = freshDatabase(QStringLiteral("unscripted"));
    // The administrator's login is tried too. It could make the tables, so the refusal shows that
    // opening or pushing never does so by itself, whatever the rights.
    for (const QString &login : {QStringLiteral("kliro_tech"), QStringLiteral("postgres")}) {
        QVERIFY(!SharedJournal().open(server.conninfo(empty, login), &error));
        QVERIFY2(error.contains(u"в базе нет таблиц журнала"_qs), qPrintable(error));
        QVERIFY2(error.contains(u"kliro-tool journal setup --shared"_qs), qPrintable(error));
        const PushResult pushed = PushToSharedJournal(path, server.conninfo(empty, login));
        QVERIFY(!pushed.ok());
    }
    RawConnection untouched(QStringLiteral("QPSQL"), admin(empty));
    QCOMPARE(untouched.rows(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                                           "'public'")),
             QStringList{"0"});
}

// "kliro-tool journal setup" makes what the script makes in psql: same columns, types,
// defaults, keys, indexes, triggers, rights and version. It takes only an empty database, and
// only from a login that may make tables.
void TestSharedJournal::setupMakesWhatTheScriptMakes()
{
    REQUIRE_SERVER();
    const QString made = freshDatabase(QStringLiteral("setupmade"));
    const QString scripted = freshDatabase(QStringLiteral("scriptmade"));
    QString problem = SharedJournal::setup(admin(made));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QString output;
    QVERIFY2(server.runScript(scripted, scriptPath(), &output), qPrintable(output));
    // Each query reads one side of the schema from the catalogue by name and in a fixed order.
    // Internal numbers differ between two databases even when their tables are alike, so none is
    // selected. Extend the list when the script gains a kind of object it does not cover.
    const QStringList queries = {
        QStringLiteral("SELECT table_name, column_name, data_type, is_nullable, column_default "
                       "FROM information_schema.columns WHERE table_schema = 'public' ORDER BY "
                       "table_name, ordinal_position"),
        QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'public' "
                       "ORDER BY indexname"),
        QStringLiteral("SELECT conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE "
                       "connamespace = 'public'::regnamespace ORDER BY conname"),
        QStringLiteral("SELECT tgname, pg_get_triggerdef(oid) FROM pg_trigger WHERE NOT "
                       "tgisinternal ORDER BY tgname"),
        QStringLiteral("SELECT relname, relacl::text FROM pg_class WHERE relnamespace = "
                       "'public'::regnamespace ORDER BY relname"),
        QStringLiteral("SELECT version FROM journal_schema ORDER BY version"),
        QStringLiteral("SELECT has_database_privilege('public', current_database(), 'CONNECT'), "
                       "has_database_privilege('public', current_database(), 'TEMP'), "
                       "has_schema_privilege('public', 'public', 'CREATE')"),
    };
    RawConnection a(QStringLiteral("QPSQL"), admin(made));
    RawConnection b(QStringLiteral("QPSQL"), admin(scripted));
    for (const QString &query : queries) {
        const QStringList rows = a.rows(query);
        // Two databases that both answer nothing, or both answer with an error, would compare as
        // equal, so the first must have given real rows.
        QVERIFY(!rows.isEmpty());
        QVERIFY2(!rows.first().startsWith(u"error:"_qs), qPrintable(rows.first()));
        QCOMPARE(b.rows(query), rows);
    }
    // The last query asks what everyone may do: connect, make temporary tables, create in the
    // public schema. All three must be false, so only logins in the technicians' group get in. New
    // queries have to go before it, since last() picks it.
    QCOMPARE(a.rows(queries.last()), QStringList{"false|false|false"});

    // A second time, another program's database, a technician's login: refused, said why.
    QVERIFY(SharedJournal::setup(admin(made)).contains(u"уже есть таблицы журнала"_qs));
    ToolRun run = runTool(home.path(), {u"journal"_qs, u"setup"_qs, u"--shared"_qs, admin(made)});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"уже есть таблицы журнала"_qs), qPrintable(run.err));
    // Only where the administrator names it: never from the program's setting.
    run = runTool(home.path(), {u"journal"_qs, u"setup"_qs, u"--shared"_qs});
    // Status 2 stands for a wrong command line, unlike the 1 above, where the command was right
    // and the database refused it.
    QCOMPARE(run.status, 2);
    const QString byTool = freshDatabase(QStringLiteral("toolsetup"));
    run = runTool(home.path(), {u"journal"_qs, u"setup"_qs, u"--shared"_qs, admin(byTool)});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"Таблицы и права общего журнала созданы"_qs), qPrintable(run.out));
    // Opened as a technician, not as the administrator who ran the setup, so the rights are shown
    // to be granted along with the tables.
    QVERIFY2(SharedJournal().open(server.conninfo(byTool, QStringLiteral("kliro_tech")), &problem),
             qPrintable(problem));
    // One unrelated table is enough for a refusal, so a mistyped database name does not put the
    // journal among another program's tables.
    const QString foreign = freshDatabase(QStringLiteral("othertables"));
    RawConnection other(QStringLiteral("QPSQL"), admin(foreign));
    QVERIFY(other.exec(QStringLiteral("CREATE TABLE invoices (x INTEGER)")));
    QVERIFY(SharedJournal::setup(admin(foreign)).contains(u"чужие таблицы"_qs));
    const QString empty = freshDatabase(QStringLiteral("techsetup"));
    // A technician's login is told to turn to the administrator. The count of tables below must be
    // 0, so a setup that cannot finish leaves no part of itself behind.
    problem = SharedJournal::setup(server.conninfo(empty, QStringLiteral("kliro_tech")));
    QVERIFY2(problem.contains(u"администратор сервера"_qs), qPrintable(problem));
    RawConnection untouched(QStringLiteral("QPSQL"), admin(empty));
    QCOMPARE(untouched.rows(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                                           "'public'")),
             QStringList{"0"});
}

void TestSharedJournal::migratesFromVersionOne_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("SQLite") << u"QSQLITE"_qs;
    QTest::newRow("PostgreSQL") << u"QPSQL"_qs;
}

// A journal made by the version-1 steps with an entry in it, opened by this program. On the
// laptop: brought to the latest version in place, the entry kept whole, left to send, and given
// its chain by added records only. On a server: refused, its administrator told, nothing
// changed there.
void TestSharedJournal::migratesFromVersionOne()
{
    QFETCH(QString, driver);
    const bool onServer = driver == u"QPSQL";
    // Only the PostgreSQL row depends on the server. The SQLite row runs on every machine.
    if (onServer)
        REQUIRE_SERVER();
    const QString target = onServer ? admin(freshDatabase(QStringLiteral("versionone")))
                                    : localPath(QStringLiteral("versionone.sqlite"));
    const QString id = u"0badc0de-0000-4000-8000-000000000001"_qs;
    {
        // The connection lives in this block only, so it is closed before the program opens the
        // same target.
        RawConnection old(driver, target);
        QVERIFY2(old.isOpen(), qPrintable(old.error()));
        QString error;
        // The statements of step 1 alone, in the dialect of this row. The version row is then
        // added by hand, since it is what the program reads to learn how old the journal is. The
        // inserts may use only columns that version 1 had.
        QStringList statements = journal::SchemaStep(*journal::DialectOf(driver), 1);
        statements << u"INSERT INTO journal_schema (version, applied_utc) VALUES (1, 'x')"_qs
                   << u"INSERT INTO transfers (id, started_utc, started_local, technician, "
                      "computer, port, site, operation, page, before_fingerprint, description, "
                      "backup_path) VALUES ('%1', '2026-02-02T10:00:00.000Z', "
                      "'2026-02-02T13:00:00.000+03:00', 'Иванов', 'ноутбук', 'COM3', 'Пост', "
                      "'write-all', NULL, 'AAAA-BBBB', 'Пост', '')"_qs.arg(id)
                   << u"INSERT INTO transfer_ends (transfer_id, ended_utc, ended_local, result, "
                      "result_text, blocks_written, blocks_planned, after_fingerprint) VALUES "
                      "('%1', '2026-02-02T10:00:20.000Z', '2026-02-02T13:00:20.000+03:00', "
                      "'verified', '', 29, 29, 'CCCC-DDDD')"_qs.arg(id);
        for (const QString &statement : statements)
            QVERIFY2(old.exec(statement, &error), qPrintable(error));
    }

    Journal local;
    SharedJournal shared;
    QString error;
    QList<JournalEntry> entries;
    if (onServer) {
        QVERIFY(!shared.open(target, &error));
        QVERIFY2(error.contains(u"от прежней версии программы (версия 1)"_qs), qPrintable(error));
        QVERIFY2(error.contains(u"kliro-tool journal setup --shared"_qs), qPrintable(error));
        RawConnection now(driver, target);
        // The version is still 1 and there are still the 4 tables of that version, so a refused
        // opening has changed nothing. An upgrade begun from one laptop would affect the whole
        // team.
        QCOMPARE(now.rows(QStringLiteral("SELECT version FROM journal_schema")), QStringList{"1"});
        QCOMPARE(now.rows(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                                         "'public'")),
                 QStringList{"4"});
        return;
    } else {
        QVERIFY2(local.open(target, &error), qPrintable(error));
        entries = local.entries({}, &error);
        // The old entry was never sent, so after the migration it has to count as 1 to send and
        // not be passed over as something from before the sharing.
        QCOMPARE(local.unsentCount(), 1);
    }
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().id, id);
    QCOMPARE(entries.first().site, u"Пост"_qs);
    QCOMPARE(entries.first().technician, u"Иванов"_qs);
    QCOMPARE(entries.first().result, TransferResult::Verified);
    QCOMPARE(entries.first().afterFingerprint, u"CCCC-DDDD"_qs);
    QVERIFY(PasswordsIncluded(entries.first()));
    const ChainVerdict verdict = local.verifyChain();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
    // Closed first, so that the connection below looks at what was written to the file and not at
    // a journal still in use.
    local.close();
    RawConnection now(driver, target);
    // Each step leaves its own row, so a full set from 1 to the latest is expected. The list
    // follows LatestSchemaVersion() and needs no change when a step is added.
    QStringList versions;
    for (int version = 1; version <= journal::LatestSchemaVersion(); ++version)
        versions << QString::number(version);
    QCOMPARE(now.rows(QStringLiteral("SELECT version FROM journal_schema ORDER BY version")),
             versions);
    QCOMPARE(now.rows(QStringLiteral("SELECT count(*) FROM shared_sent")), QStringList{"0"});
    // The fourth column asks whether the previous hash is 64 zeros, the mark of a chain's first
    // record. Record 1, the start, gives 1; record 2, the end, gives 0 because it carries the hash
    // of record 1.
    QCOMPARE(now.rows(QStringLiteral("SELECT record_no, transfer_id, part, prev_hash = '%1' FROM "
                                     "journal_chain ORDER BY record_no")
                          .arg(QString(64, u'0'))),
             (QStringList{u"1|%1|start|1"_qs.arg(id), u"2|%1|end|0"_qs.arg(id)}));
    QCOMPARE(now.rows(QStringLiteral("SELECT count(*) FROM journal_chains")), QStringList{"1"});
}

// A server kept by a newer program is refused, and nothing is written there: no entry sent, no
// table or version changed.
void TestSharedJournal::newerServerSchemaRefused()
{
    REQUIRE_SERVER();
    const QString db = journalDatabase(QStringLiteral("newer"));
    QString error;
    QVERIFY2(SharedJournal().open(admin(db), &error), qPrintable(error));
    RawConnection raw(QStringLiteral("QPSQL"), admin(db));
    // Plays the newer program by adding a version one above what this one knows. The tables
    // themselves stay as they are, so the refusal rests on the version alone.
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO journal_schema (version, applied_utc) VALUES "
                                    "(%1, 'x')")
                         .arg(journal::ServerSchemaVersion() + 1)));
    // One row that would show any change: the versions, the number of entries, the number of
    // tables, and the number of columns of transfers. It is compared before and after the refused
    // attempts.
    const QString everything =
        QStringLiteral("SELECT (SELECT string_agg(version::text, ',') FROM journal_schema), "
                       "(SELECT count(*) FROM transfers), (SELECT count(*) FROM pg_tables WHERE "
                       "schemaname = 'public'), (SELECT count(*) FROM pg_attribute WHERE "
                       "attrelid = 'transfers'::regclass)");
    const QStringList before = raw.rows(everything);

    SharedJournal shared;
    QVERIFY(!shared.open(admin(db), &error));
    QVERIFY2(error.contains(u"более новая версия программы"_qs), qPrintable(error));
    QVERIFY2(error.contains(u"ничего не записано"_qs), qPrintable(error));
    QVERIFY(!shared.isOpen());
    const QString path = localPath(QStringLiteral("newer.sqlite"));
    QVERIFY(fillJournal(path, 2, u"Пост"_qs));
    const PushResult result = PushToSharedJournal(path, admin(db));
    QVERIFY(!result.ok());
    QCOMPARE(result.sent, 0);
    // The entries left are counted even though the connection was refused, so the user is told
    // that 2 still wait.
    QCOMPARE(result.left, 2);
    QCOMPARE(raw.rows(everything), before);
}

void TestSharedJournal::connectionFailures_data()
{
    QTest::addColumn<QString>("database");     // empty: none made
    QTest::addColumn<QString>("conninfo");     // %1: the socket's folder, %2: the database
    QTest::addColumn<QByteArray>("passwords"); // the PGPASSFILE's lines; empty: no file
    QTest::addColumn<QString>("says");         // empty: connects

    // The folder "none" does not exist under the socket's folder, so libpq finds no socket there.
    // The server itself keeps running for the other rows.
    QTest::newRow("no server at the folder")
        << QString() << u"host=%1/none dbname=x user=postgres"_qs << QByteArray()
        << u"сервер не отвечает"_qs;
    QTest::newRow("wrong database") << QString() << u"host=%1 dbname=nothere user=postgres"_qs
                                    << QByteArray() << u"нет такой базы данных"_qs;
    // A password file line reads host:port:database:user:password, with * matching anything. This
    // is how a password reaches libpq without being in the connection text, which would be
    // refused.
    QTest::newRow("wrong password") << u"failures"_qs << u"host=%1 dbname=%2 user=kliro_password"_qs
                                    << QByteArray("*:*:*:kliro_password:wrong-secret\n")
                                    << u"сервер не принял пользователя или пароль"_qs;
    QTest::newRow("no password") << u"failures"_qs << u"host=%1 dbname=%2 user=kliro_password"_qs
                                 << QByteArray() << u"сервер не принял пользователя или пароль"_qs;
    QTest::newRow("unknown role") << u"failures"_qs << u"host=%1 dbname=%2 user=nobody_here"_qs
                                  << QByteArray() << u"сервер не принял пользователя или пароль"_qs;
    // Signing in works here, but the role is outside the technicians' group. The message must
    // speak of rights and not of the password, or the user would look in the wrong place.
    QTest::newRow("right password, no rights")
        << u"failures"_qs << u"host=%1 dbname=%2 user=kliro_password"_qs
        << QByteArray("*:*:*:kliro_password:right-secret\n") << u"нет прав"_qs;
    QTest::newRow("no rights on the tables")
        << u"failures"_qs << u"host=%1 dbname=%2 user=kliro_norights"_qs << QByteArray()
        << u"нет прав"_qs;
    QTest::newRow("no right to connect")
        << u"locked"_qs << u"host=%1 dbname=%2 user=kliro_norights"_qs << QByteArray()
        << u"нет прав"_qs;
    QTest::newRow("no such service")
        << QString() << u"service=kliro_missing"_qs << QByteArray() << u"служба не найдена"_qs;
    QTest::newRow("the script's role")
        << u"failures"_qs << u"host=%1 dbname=%2 user=kliro_tech"_qs << QByteArray() << QString();
}

// Each cause of a failed connection named in Russian, with what to check.
void TestSharedJournal::connectionFailures()
{
    REQUIRE_SERVER();
    QFETCH(QString, database);
    QFETCH(QString, conninfo);
    QFETCH(QByteArray, passwords);
    QFETCH(QString, says);
    RawConnection root(QStringLiteral("QPSQL"), admin(QStringLiteral("postgres")));
    // Several rows share the database "failures". It is made by the first that needs it and kept
    // for the rest, so only names not yet on the server are created.
    const QStringList known = root.rows(QStringLiteral("SELECT datname FROM pg_database"));
    if (!database.isEmpty() && !known.contains(database)) {
        freshDatabase(database);
        QString output;
        QVERIFY2(server.runScript(database, scriptPath(), &output), qPrintable(output));
        if (database == u"locked")
            QVERIFY(root.exec(QStringLiteral("REVOKE CONNECT ON DATABASE locked FROM PUBLIC")));
    }
    // The password file as libpq wants it: its owner's alone.
    const QString passfile = dir.filePath(QStringLiteral("pgpass"));
    // A new file for each row, so one row's password cannot help the next to sign in. A row
    // without passwords still gets the file, with nothing in it.
    QFile::remove(passfile);
    {
        QFile file(passfile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(passwords);
    }
    // libpq passes over a password file that its group or others may read. Without this step the
    // row with the right password would fail as if it had none.
    QVERIFY(::chmod(QFile::encodeName(passfile).constData(), 0600) == 0);
    qputenv("PGPASSFILE", QFile::encodeName(passfile));
    // Points at a file that is never made, so the services of whoever runs the test are not read
    // and kliro_missing stays unknown.
    qputenv("PGSERVICEFILE", QFile::encodeName(dir.filePath(QStringLiteral("no-services"))));
    // Uses replace() because some rows have no %2, and arg() warns when it finds no place left for
    // its value.
    const QString message = SharedJournal::check(
        QString(conninfo).replace(u"%1"_qs, server.socketFolder()).replace(u"%2"_qs, database));
    // Cleared before the first check. A failed QVERIFY returns at once, and the variables would
    // then still be set for the rows and cases that follow.
    qunsetenv("PGPASSFILE");
    qunsetenv("PGSERVICEFILE");
    if (says.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    QVERIFY2(message.contains(says), qPrintable(message));
    QVERIFY2(message.startsWith(u"Общий журнал «"_qs), qPrintable(message));
    // Both passwords in the file contain "secret", so this catches a message that repeats either
    // of them.
    QVERIFY(!message.contains(u"secret"_qs));
}

// A push stuck on a server that takes the connection and never answers holds up nothing: the
// laptop's journal takes a whole write meanwhile, and the push ends by its time-out, told.
void TestSharedJournal::pushNeverHoldsUpWrites()
{
    const QString silent = dir.filePath(QStringLiteral("silent"));
    QVERIFY(QDir().mkpath(silent));
    // libpq takes a host that starts with a slash for a folder and looks there for
    // .s.PGSQL.<port>, with 5432 when no port is given. The name must match that exactly or the
    // client reports no server at once and nothing gets stuck.
    const QByteArray socketPath = QFile::encodeName(silent + QStringLiteral("/.s.PGSQL.5432"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit the small fixed array of a Unix socket address. The strict comparison
    // leaves one zero byte at the end, since the structure was zeroed. A very long temporary
    // folder fails here with a clear place to look.
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    std::copy(socketPath.cbegin(), socketPath.cend(), address.sun_path);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    // listen() without accept() is what makes the server silent: the kernel completes the
    // connection, and nobody ever reads from it. The client therefore connects and waits for an
    // answer until its time-out.
    QVERIFY(::listen(listener, 4) == 0);

    const QString path = localPath(QStringLiteral("beside.sqlite"));
    QVERIFY(fillJournal(path, 1, u"Пост"_qs));
    Journal local;
    QString error;
    QVERIFY2(local.open(path, &error), qPrintable(error));
    JournalRecorder recorder(local);

    // Registers the type at run time, which Qt needs to carry it in a signal from one thread to
    // another.
    qRegisterMetaType<PushResult>();
    SharedJournalPusher pusher;
    QSignalSpy pushed(&pusher, &SharedJournalPusher::pushed);
    const QString conninfo = QStringLiteral("host=%1 dbname=kliro user=ivanov").arg(silent);
    pusher.push(path, conninfo);
    // Busy as soon as push() returns, so the call hands the work over and does not wait for the
    // server.
    QVERIFY(pusher.isBusy());
    QVERIFY(!recordWrite(recorder, u"Пост"_qs).isEmpty());
    // Still busy after the write is recorded. This proves that the write took place while the push
    // was waiting, and not after it had already given up.
    QVERIFY(pusher.isBusy());
    QCOMPARE(local.entries().size(), 2);
    // Asked again while it runs: once more after it, however often asked meanwhile.
    pusher.push(path, conninfo);
    // Three requests in all: the one running and two made meanwhile. The two become one further
    // push, so exactly 2 results are expected below.
    pusher.push(path, conninfo);

    // The 30 seconds must cover both pushes running into their time-outs one after the other. The
    // macro keeps the event loop turning, without which the signals would not arrive.
    QTRY_COMPARE_WITH_TIMEOUT(pushed.size(), 2, 30000);
    QTRY_VERIFY(!pusher.isBusy());
    // Counted again once the pusher is idle, so a third push started late would be noticed.
    QCOMPARE(pushed.size(), 2);
    for (const QList<QVariant> &signal : pushed) {
        const PushResult result = signal.first().value<PushResult>();
        QVERIFY2(result.error.contains(u"сервер не отвечает"_qs), qPrintable(result.error));
        QCOMPARE(result.sent, 0);
        // Both results count 2 left, the write made during the first push included, so the number
        // is taken at the end of the push and not at its beginning.
        QCOMPARE(result.left, 2);
    }
    ::close(listener);
}

// kliro-tool journal push and journal --shared, as a technician runs them: on the command line
// and from the program's setting; a server away is exit status 1 with its reason.
void TestSharedJournal::toolListsAndPushes()
{
    REQUIRE_SERVER();
    const QString db = freshDatabase(QStringLiteral("tooled"));
    QString output;
    QVERIFY2(server.runScript(db, scriptPath(), &output), qPrintable(output));
    const QString path = localPath(QStringLiteral("tooled.sqlite"));
    QVERIFY(fillJournal(path, 2, u"Пост охраны"_qs));
    const QString conninfo = server.conninfo(db, QStringLiteral("kliro_tech"));

    using Run = ToolRun;
    const auto tool = [&](const QStringList &args) { return runTool(home.path(), args); };

    // The options come in one order here and in the other in the next run, and both must work. The
    // second run sends 0, which is still status 0.
    Run run = tool(
        QStringList{u"journal"_qs, u"push"_qs, u"--shared"_qs, conninfo, u"--journal"_qs, path});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"Отправлено в общий журнал записей: 2"_qs), qPrintable(run.out));
    run = tool(
        QStringList{u"journal"_qs, u"push"_qs, u"--journal"_qs, path, u"--shared"_qs, conninfo});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"записей: 0"_qs), qPrintable(run.out));

    run = tool(QStringList{u"journal"_qs, u"--shared"_qs, conninfo, u"--site"_qs, u"пост"_qs});
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines) {
        const QStringList fields = line.split(u'\t');
        // The listing is one line for each entry with 8 fields between tabs: the id is first, the
        // site is field 2 and the result field 5, counted from 0. Scripts may read it, so a change
        // of columns shows here.
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields[2], u"Пост охраны"_qs);
        QCOMPARE(fields[5], u"Записано и проверено"_qs);
    }
    const QString id = lines.first().section(u'\t', 0, 0);
    run = tool(QStringList{u"journal"_qs, u"--shared"_qs, conninfo, u"show"_qs, id.left(8)});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"\nПароли:\tне включены\n"_qs), qPrintable(run.out));
    // The last two fields are the text before, empty, and the text after. A password that was set
    // is reported without its value.
    QVERIFY(run.out.contains(u"\tПароль:\t\tпароль изменён\n"_qs));
    QVERIFY(!run.out.contains(QLatin1String(User1Password)));

    // The act of a shared entry: written, and saying the passwords are not in it.
    const QString act = home.filePath(u"акт.html"_qs);
    // The act is made from the server's copy of the entry, which has no passwords. Both the
    // message and the document have to say so, or the reader would take the users for having none.
    run = tool(QStringList{u"act"_qs, u"--shared"_qs, conninfo, id.left(8), act});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(u"Пароли пользователей в акт не включены"_qs), qPrintable(run.err));
    QFile actFile(act);
    QVERIFY(actFile.open(QIODevice::ReadOnly));
    const QString actText = QString::fromUtf8(actFile.readAll());
    QVERIFY(actText.contains(u"Пароли пользователей:"_qs));
    // The act names its entry and the hash of its record, as both journals keep it.
    Journal laptop;
    QString opened;
    QVERIFY2(laptop.open(path, &opened), qPrintable(opened));
    // A hash of 64 characters, read from the laptop's own journal. The same value has to appear in
    // the act and in the server's entry, so a printed act can be checked against either journal.
    const QString hash = laptop.entry(id, &opened)->chainHash;
    QCOMPARE(hash.size(), 64);
    QVERIFY2(actText.contains(hash), qPrintable(actText));
    QVERIFY(actText.contains(id));
    // Closed before the tool works on the same file and fillJournal adds to it further on.
    laptop.close();
    run = tool(QStringList{u"journal"_qs, u"--shared"_qs, conninfo, u"show"_qs, id});
    QVERIFY2(run.out.contains(u"\nХеш записи:\t"_qs + hash + u'\n'), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"\nВход на сервере:\tkliro_tech\n"_qs), qPrintable(run.out));
    QVERIFY(!actText.contains(QLatin1String(User1Password)));

    // Away, not given, given in the setting.
    run = tool(
        QStringList{u"journal"_qs, u"push"_qs, u"--journal"_qs, path, u"--shared"_qs,
                    QStringLiteral("host=%1/none dbname=x user=y").arg(server.socketFolder())});
    // A server out of reach is status 1, the same as a missing setting below, while a wrong
    // command line gives 2.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"сервер не отвечает"_qs), qPrintable(run.err));
    QString error;
    // Cleared first, since the settings folder is shared between the cases and the next runs are
    // about no connection being known at all.
    QVERIFY(SetSharedJournalSetting(QString(), &error));
    run = tool(QStringList{u"journal"_qs, u"push"_qs, u"--journal"_qs, path});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"Общий журнал не задан"_qs), qPrintable(run.err));
    run = tool(QStringList{u"journal"_qs, u"--shared"_qs});
    QCOMPARE(run.status, 1);
    // Saved by this process and read by the tool, as both use the same configuration folder. From
    // here the runs name no connection.
    QVERIFY(SetSharedJournalSetting(conninfo, &error));
    QVERIFY(fillJournal(path, 1, u"Склад"_qs));
    run = tool(QStringList{u"journal"_qs, u"push"_qs, u"--journal"_qs, path});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"записей: 1"_qs), qPrintable(run.out));
    run = tool(QStringList{u"journal"_qs, u"--shared"_qs});
    QCOMPARE(run.status, 0);
    // The 2 entries of the beginning and the 1 added since make 3 lines.
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
    QVERIFY(SetSharedJournalSetting(QString(), &error));

    // A password on the command line is a wrong argument, never passed on.
    run = tool(
        QStringList{u"journal"_qs, u"push"_qs, u"--shared"_qs, conninfo + u" password=secret"_qs});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(u"не хранит пароль"_qs), qPrintable(run.err));
    // The options --shared and --journal name two different journals to list, so giving both is a
    // wrong command line. With push they belong together, as source and destination.
    run = tool(QStringList{u"journal"_qs, u"--shared"_qs, conninfo, u"--journal"_qs, path});
    QCOMPARE(run.status, 2);
}

// Makes a main() with a QCoreApplication, so the test needs no display. The cases defined below it
// are still found, because they are declared in the class above.
QTEST_GUILESS_MAIN(TestSharedJournal)
// A write cut half-way and its repeat, one job, sent to the server: the repeat names the first
// try's id and the panel before it, the warnings it was made over and the image it meant to
// leave travel with it, each image without the users' passwords.
void TestSharedJournal::jobOfTwoTriesShared()
{
    REQUIRE_SERVER();
    const QString db = journalDatabase(QStringLiteral("jobs"));
    Journal local;
    QString error;
    QVERIFY2(local.open(localPath(QStringLiteral("jobs.sqlite")), &error), qPrintable(error));
    JournalRecorder recorder(local);
    const QStringList warnings{u"• «Шлейфы», ШС05: выключен, но к нему привязано реле"_qs};
    // Given before the transfer starts. It is called once, and the entry of the repeat is checked
    // below to carry the same warnings.
    recorder.setWarningsWrittenOver(warnings);
    TransferRecord cut = recordOf(TransferOperation::WriteAll, u"Пост охраны"_qs);
    cut.before = beforeImage();
    QVERIFY(recorder.transferStarted(cut, &error));
    ImageBytes half = beforeImage();
    half[LoopModesAddress + 3] = 0x01; // the first blocks landed, the passwords did not
    cut.after = half;
    // What the write meant to leave, beside `after`, which is what the panel holds. For a cut
    // write the two differ, for the repeat they are equal.
    cut.written = afterImage();
    cut.result = TransferResult::Interrupted;
    cut.blocksWritten = 10;
    cut.blocksPlanned = 29;
    recorder.transferFinished(cut);

    // Has to come before transferStarted of the repeat, which is then recorded as part of the same
    // job. Without it the repeat would be a job of its own and its id would not lead back to the
    // first try.
    recorder.continueLastJob();
    TransferRecord repeat = recordOf(TransferOperation::WriteAll, u"Пост охраны"_qs);
    // The repeat starts from the half-written panel, where the loop's mode is already changed.
    // Compared with this image alone, the loop would show no difference, so the job's first before
    // image is needed to report it.
    repeat.before = half;
    QVERIFY(recorder.transferStarted(repeat, &error));
    QVERIFY(recorder.continuedJob());
    repeat.after = afterImage();
    repeat.written = afterImage();
    repeat.result = TransferResult::Verified;
    repeat.blocksWritten = repeat.blocksPlanned = 29;
    recorder.transferFinished(repeat);

    SharedJournal shared;
    QVERIFY2(shared.open(admin(db), &error), qPrintable(error));
    const PushResult result = shared.push(local);
    QVERIFY2(result.clean(), qPrintable(result.error + result.conflicts.join(u'\n')));
    QCOMPARE(result.sent, 2);
    const std::optional<JournalEntry> mine = local.entry(repeat.id, &error);
    const std::optional<JournalEntry> team = shared.entry(repeat.id, &error);
    QVERIFY2(mine && team, qPrintable(error));
    for (const JournalEntry &entry : {*mine, *team}) {
        QCOMPARE(JobOf(entry), cut.id);
        QCOMPARE(entry.warningsWrittenOver, warnings);
        QVERIFY(entry.jobBefore && entry.written);
        // From the panel before the first try: the loop's mode is among the job's differences.
        QVERIFY(std::any_of(entry.differences.begin(), entry.differences.end(),
                            [](const JournalDifference &row) { return row.page == u"Шлейфы"; }));
    }
    QCOMPARE(*mine->jobBefore, beforeImage());
    QCOMPARE(*mine->written, afterImage());
    // The team's copy is compared with the laptop's entry after blanking, so the server holds
    // exactly that image. Comparing with the laptop's bytes directly would fail on the passwords
    // and the checksum.
    QCOMPARE(*team->jobBefore, BlankedForSharing(*mine).jobBefore);
    QCOMPARE(*team->written, BlankedForSharing(*mine).written);
    // The before image held the second user's password, hence the offset of one PasswordSize. The
    // written image held the first user's, so the next line looks at the start of the area.
    QCOMPARE(team->jobBefore->at(PasswordsAddress + PasswordSize), quint8(0));
    QCOMPARE(team->written->at(PasswordsAddress), quint8(0));
    QCOMPARE(shared.entry(cut.id, &error)->result, TransferResult::Interrupted);
    // For the first try the job is its own id, the same id the repeat names.
    QCOMPARE(JobOf(*shared.entry(cut.id, &error)), cut.id);
}

// Petrov, with a login of his own, tries every forgery of Ivanov's entries the server once let
// through: an end of a write still going on or one whose check failed, a reason (one entry's or
// all at once), a difference for a finished entry, an entry under Ivanov's login, a short id
// beside Ivanov's, images with the users' passwords, a record in Ivanov's chain. The server
// refuses each. The one thing he can do, take the id of an entry Ivanov has not sent yet, is
// told to Ivanov as a conflict naming petrov, never marked sent; the rest of Ivanov's goes as
// it is, and his laptop keeps everything.
void TestSharedJournal::forgeriesRefusedVictimLosesNothing()
{
    REQUIRE_SERVER();
    const QString db = freshDatabase(QStringLiteral("forged"));
    QString output;
    QVERIFY2(server.runScript(db, scriptPath(), &output), qPrintable(output));
    // Two technicians with the same rights but different logins. The refusals below therefore rest
    // on who sent an entry, not on what the group may do.
    const QString ivanov = server.conninfo(db, QStringLiteral("ivanov"));
    const QString petrov = server.conninfo(db, QStringLiteral("petrov"));

    const QString path = localPath(QStringLiteral("ivanov.sqlite"));
    Journal local;
    QString error;
    QVERIFY2(local.open(path, &error), qPrintable(error));
    JournalRecorder recorder(local);
    // Three entries in different states go with the first push: two begun and one finished. A
    // forged row is tried against each of them.
    TransferRecord failed = startWrite(recorder, u"Пост охраны"_qs);
    TransferRecord going = startWrite(recorder, u"Склад"_qs);
    const QString finished = recordWrite(recorder, u"Касса"_qs);
    SharedJournal shared;
    QVERIFY2(shared.open(ivanov, &error), qPrintable(error));
    PushResult result = shared.push(local);
    QVERIFY2(result.clean(), qPrintable(result.error + result.conflicts.join(u'\n')));
    QCOMPARE(result.sent, 3);
    // The failed check ends after the push; an entry not sent yet, whose id Petrov learns.
    endWrite(recorder, failed, TransferResult::VerifyFailed);
    TransferRecord squatted = startWrite(recorder, u"Аптека"_qs);
    endWrite(recorder, squatted, TransferResult::Verified);

    RawConnection forger(QStringLiteral("QPSQL"), petrov);
    QVERIFY2(forger.isOpen(), qPrintable(forger.error()));
    // The administrator's connection only looks. It reads the tables before and after,
    // independently of what either technician may see.
    RawConnection raw(QStringLiteral("QPSQL"), admin(db));
    const QString chainId = local.chainId();
    // A template with three places: %1 for a further column, %2 for the id, %3 for that column's
    // value. The technician's name in it is Иванов throughout, though the connection is petrov's,
    // because that text is only what the sender claims.
    const QString startColumns =
        QStringLiteral("INSERT INTO transfers (id, started_utc, started_local, technician, "
                       "computer, port, site, operation, before_fingerprint, description, "
                       "backup_path%1) VALUES ('%2', '2026-02-02T10:00:00.000Z', "
                       "'2026-02-02T13:00:00.000+03:00', 'Иванов', 'ноутбук', 'COM3', 'Склад', "
                       "'write-all', 'AAAA', 'Склад', ''%3)");
    const QString endOf =
        QStringLiteral("INSERT INTO transfer_ends (transfer_id, ended_utc, ended_local, result, "
                       "result_text, blocks_written, blocks_planned, after_fingerprint) VALUES "
                       "('%1', '2026-02-02T10:00:20.000Z', '2026-02-02T13:00:20.000+03:00', "
                       "'verified', '', 29, 29, 'BBBB')");
    // An id nobody has used, so the rows that use it are refused for the column they add and not
    // for a duplicate key. The same id is used again after the loop, for a row that is accepted.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const struct
    {
        // Names the row in the failure message, since one loop goes through all of them.
        const char *forgery;
        QString statement;
        const char *refusal;
    } forgeries[] = {
        {"a verified end of a failed check", endOf.arg(failed.id), "прислал другой вход"},
        {"an end of a write going on", endOf.arg(going.id), "прислал другой вход"},
        {"a reason",
         QStringLiteral("INSERT INTO transfer_reasons (transfer_id, reason) VALUES "
                        "('%1', 'x')")
             .arg(finished),
         "прислал другой вход"},
        {"every reason at once",
         QStringLiteral("INSERT INTO transfer_reasons (transfer_id, reason) SELECT id, 'x' FROM "
                        "transfers WHERE reason IS NULL"),
         "прислал другой вход"},
        {"a reason the old way", QStringLiteral("UPDATE transfers SET reason = 'x'"),
         "permission denied"},
        {"a difference of a finished entry",
         QStringLiteral("INSERT INTO transfer_differences (transfer_id, row_no, page, item, "
                        "caption, before_text, after_text) VALUES ('%1', 99, 'Шлейфы', 'ШС01:', "
                        "'', 'a', 'b')")
             .arg(finished),
         "прислал другой вход"},
        {"an entry under another login",
         startColumns.arg(QStringLiteral(", login"), fresh, QStringLiteral(", 'ivanov'")),
         "только её собственный вход"},
        {"a short id beside another's", startColumns.arg(QString(), finished.left(8), QString()),
         "invalid input syntax for type uuid"},
        {"an image with passwords",
         startColumns.arg(QStringLiteral(", before_image"), fresh,
                          QStringLiteral(", decode(repeat('01', 337), 'hex')")),
         "check constraint"},
        {"passwords said to be in it",
         startColumns.arg(QStringLiteral(", passwords_blanked"), fresh, QStringLiteral(", 0")),
         "check constraint"},
        {"a record in another's chain",
         QStringLiteral("INSERT INTO chain_records (chain_id, record_no, transfer_id, part, "
                        "prev_hash, hash) SELECT chain_id, record_no + 1, transfer_id, 'reason', "
                        "hash, repeat('a', 64) FROM chain_records WHERE chain_id = '%1' ORDER BY "
                        "record_no DESC LIMIT 1")
             .arg(chainId),
         "не продолжает то, что хранит сервер"},
        {"a new chain under another login",
         QStringLiteral("INSERT INTO chain_records (chain_id, record_no, transfer_id, part, "
                        "prev_hash, hash, login) VALUES ('%1', 1, '%2', 'start', repeat('0', "
                        "64), repeat('a', 64), 'ivanov')")
             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), finished),
         "только её собственный вход"},
    };
    // The starts and ends are compared in full, the other tables by their number of rows. Sorting
    // inside string_agg keeps the text the same when nothing changed.
    const QString everything =
        QStringLiteral("SELECT (SELECT string_agg(t::text, '/' ORDER BY seq) FROM transfers t), "
                       "(SELECT string_agg(e::text, '/' ORDER BY transfer_id) FROM transfer_ends "
                       "e), (SELECT count(*) FROM transfer_differences), (SELECT count(*) FROM "
                       "transfer_reasons), (SELECT count(*) FROM chain_records)");
    const QStringList before = raw.rows(everything);
    for (const auto &forgery : forgeries) {
        QVERIFY2(!forger.exec(forgery.statement, &error), forgery.forgery);
        // The reason is checked along with the refusal. A statement that failed for a missing
        // column would otherwise count as a forgery turned away.
        QVERIFY2(error.contains(QString::fromUtf8(forgery.refusal)),
                 qPrintable(QLatin1String(forgery.forgery) + u": "_qs + error));
    }
    QCOMPARE(raw.rows(everything), before);

    // Petrov's own row stamped by the server: his login whatever he wants, its time the
    // server's. Then he takes the id Ivanov has not sent.
    QVERIFY(forger.exec(startColumns.arg(QString(), fresh, QString()), &error));
    // The row keeps the name the sender wrote, Иванов, while the login is petrov, set from the
    // connection. The login is the column to go by when asking who entered something.
    QCOMPARE(raw.rows(QStringLiteral("SELECT technician, login, received_utc > now() - interval "
                                     "'1 hour' FROM transfers WHERE id = '%1'")
                          .arg(fresh)),
             QStringList{u"Иванов|petrov|true"_qs});
    // Accepted, because the server has not seen this id and cannot know that it belongs to an
    // entry on another laptop. The push that follows has to deal with it.
    QVERIFY(forger.exec(startColumns.arg(QString(), squatted.id, QString()), &error));

    result = shared.push(local);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Two entries were waiting: the end of the failed check goes through, and the one whose id is
    // taken stays. One conflict therefore does not hold up the others.
    QCOMPARE(result.sent, 1);
    QCOMPARE(result.left, 1);
    // Its start and its end, each told, and the plan of its checks the squatter's entry refuses.
    QCOMPARE(result.conflicts.size(), 3);
    for (const QString &conflict : result.conflicts)
        QVERIFY2(conflict.contains(squatted.id) && conflict.contains(u"«petrov»"_qs) &&
                     conflict.contains(u"«Аптека»"_qs),
                 qPrintable(conflict));
    QVERIFY(result.conflicts[0].contains(u"начало"_qs));
    QVERIFY(result.conflicts[1].contains(u"окончание"_qs));
    QVERIFY(result.conflicts[2].startsWith(u"План проверок"_qs));
    QCOMPARE(local.unsentCount(shared.target()), 1);
    // Asked again, told again; never marked.
    result = shared.push(local);
    QCOMPARE(result.conflicts.size(), 3);
    QCOMPARE(result.sent, 0);
    QCOMPARE(local.unsentCount(shared.target()), 1);

    // Ivanov's entries on the server are his and as his laptop has them.
    QCOMPARE(shared.entry(failed.id, &error)->result, TransferResult::VerifyFailed);
    QCOMPARE(shared.entry(going.id, &error)->result, TransferResult::Unfinished);
    QVERIFY(shared.entry(finished, &error)->reason.isEmpty());
    QCOMPARE(shared.entry(finished, &error)->differences.size(),
             local.entry(finished, &error)->differences.size());
    // The hash chains and rights rest on the login stored with each entry, and it is still the one
    // that sent it.
    QCOMPARE(shared.entry(finished, &error)->login, u"ivanov"_qs);
    QCOMPARE(local.entry(squatted.id, &error)->site, u"Аптека"_qs);
    // Four on the laptop: the failed check, the write going on, the finished one and the one whose
    // id was taken.
    QCOMPARE(local.entries().size(), 4);
    // The walk along the server's chains names the entry Petrov holds.
    const ChainVerdict verdict = shared.verifyChains();
    QVERIFY(!verdict.intact());
    QVERIFY2(verdict.message.contains(squatted.id) && verdict.message.contains(u"«petrov»"_qs),
             qPrintable(verdict.message));

    // kliro-tool says the same and exits with 1.
    const ToolRun run = runTool(
        home.path(), {u"journal"_qs, u"push"_qs, u"--journal"_qs, path, u"--shared"_qs, ivanov});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(squatted.id) && run.err.contains(u"«petrov»"_qs),
             qPrintable(run.err));
    // The 3 in this line are the same three conflicts the push returned above: the start, the end
    // and the plan of checks.
    QVERIFY2(run.err.contains(u"Не отправлено из-за расхождений с общим журналом: 3."_qs),
             qPrintable(run.err));
    const ToolRun verify =
        runTool(home.path(), {u"journal"_qs, u"verify"_qs, u"--shared"_qs, ivanov});
    QCOMPARE(verify.status, 1);
    QVERIFY2(verify.err.contains(squatted.id), qPrintable(verify.err));
}

// A push to one database, then to another (a test database first, then the real one): each
// gets every entry, and the sent state of one is not taken for the other.
void TestSharedJournal::pushesToEachDatabase()
{
    REQUIRE_SERVER();
    const QString first = journalDatabase(QStringLiteral("trial_db"));
    const QString second = journalDatabase(QStringLiteral("real_db"));
    const QString path = localPath(QStringLiteral("twice.sqlite"));
    QVERIFY(fillJournal(path, 3, u"Пост"_qs));
    // The order tries a repeat at once and a return after another database came between. The
    // expected numbers sent are 3, 0, 3, 0, 0.
    for (const QString &db : {first, first, second, second, first}) {
        const PushResult result = PushToSharedJournal(path, admin(db));
        QVERIFY2(result.clean(), qPrintable(result.error + result.conflicts.join(u'\n')));
        // Each database's first push sends all three, the later ones nothing.
        static QStringList pushed;
        // The list is static, so it outlives each round and remembers which databases have had
        // their first push. That works because this case has no data rows and runs once.
        QCOMPARE(result.sent, pushed.contains(db) ? 0 : 3);
        pushed << db;
    }
    QVERIFY(fillJournal(path, 1, u"Склад"_qs));
    for (const QString &db : {first, second}) {
        // One new entry is sent to each database separately, so marking it as sent to the first
        // must not keep it from the second.
        QCOMPARE(PushToSharedJournal(path, admin(db)).sent, 1);
        RawConnection raw(QStringLiteral("QPSQL"), admin(db));
        QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfers")), QStringList{"4"});
        // Four entries with a start and an end each make 8 records.
        QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM chain_records")), QStringList{"8"});
    }
    Journal local;
    QString error;
    QVERIFY2(local.open(path, &error), qPrintable(error));
    QCOMPARE(local.unsentCount(), 0);
    SharedJournal shared;
    QVERIFY2(shared.open(admin(first), &error), qPrintable(error));
    QCOMPARE(local.unsentCount(shared.target()), 0);
    // A target is known by its server and its database together. Both databases are on one server
    // here, so the name is what keeps them apart.
    QVERIFY(!shared.target().server.isEmpty());
    QCOMPARE(shared.target().database, first);
    RawConnection sent(QStringLiteral("QSQLITE"), path);
    // The laptop marks parts and not entries: 4 starts and 4 ends give 8 rows for each database.
    QCOMPARE(sent.rows(QStringLiteral("SELECT dbname, count(*) FROM shared_sent_to GROUP BY "
                                      "dbname ORDER BY dbname")),
             (QStringList{u"real_db|8"_qs, u"trial_db|8"_qs}));
}

void TestSharedJournal::editedJournalFailsVerify_data()
{
    QTest::addColumn<QStringList>("edit"); // %1: the id of the second entry
    // The journal under test has three entries of two records each: 1 and 2 for the first, 3 and 4
    // for the second, 5 and 6 for the third. The second entry's start is therefore record 3 and
    // its end record 4.
    QTest::addColumn<int>("record");       // the first record broken; 0: past the chain
    QTest::addColumn<QString>("says");

    // The result belongs to the end, so the break is at record 4. The start, record 3, still
    // agrees with its hash. The trigger has to go first because it stops any change of the table.
    QTest::newRow("a failed check made verified, its trigger dropped")
        << QStringList{u"DROP TRIGGER transfer_ends_kept"_qs,
                       u"UPDATE transfer_ends SET result = 'verified' WHERE transfer_id = '%1'"_qs}
        << 4 << u"изменена после того, как была внесена"_qs;
    // The site belongs to the start, so here record 3 is the first that no longer agrees.
    QTest::newRow("a site changed")
        << QStringList{u"DROP TRIGGER transfers_kept"_qs,
                       u"UPDATE transfers SET site = 'Другой' WHERE id = '%1'"_qs}
        << 3 << u"изменена после того, как была внесена"_qs;
    // The rows that refer to the entry are deleted before the entry itself. With records 3 and 4
    // gone, number 5 follows 2, and the gap gives the removal away at record 3.
    QTest::newRow("an entry removed with its records")
        << QStringList{u"DROP TRIGGER transfers_not_deleted"_qs,
                       u"DROP TRIGGER transfer_ends_not_deleted"_qs,
                       u"DROP TRIGGER transfer_differences_not_deleted"_qs,
                       u"DROP TRIGGER journal_chain_not_deleted"_qs,
                       u"DELETE FROM journal_chain WHERE transfer_id = '%1'"_qs,
                       u"DELETE FROM transfer_differences WHERE transfer_id = '%1'"_qs,
                       u"DELETE FROM transfer_ends WHERE transfer_id = '%1'"_qs,
                       u"DELETE FROM transfers WHERE id = '%1'"_qs}
        << 3 << u"удалена"_qs;
    // With foreign keys on, SQLite would not let the entry go while records refer to it. The chain
    // is whole by itself here, and what is missing is the entry that record 3 speaks of.
    QTest::newRow("an entry removed, its records left")
        << QStringList{u"PRAGMA foreign_keys = OFF"_qs,
                       u"DROP TRIGGER transfers_not_deleted"_qs,
                       u"DROP TRIGGER transfer_ends_not_deleted"_qs,
                       u"DROP TRIGGER transfer_differences_not_deleted"_qs,
                       u"DELETE FROM transfer_differences WHERE transfer_id = '%1'"_qs,
                       u"DELETE FROM transfer_ends WHERE transfer_id = '%1'"_qs,
                       u"DELETE FROM transfers WHERE id = '%1'"_qs}
        << 3 << u"запись журнала удалена"_qs;
    // Records 3 and 5 change places, with 100 as a free number in between so that no two records
    // share one at any moment. The record now numbered 3 carries the hash of record 4 as its
    // previous one, so it does not continue record 2.
    QTest::newRow("records reordered")
        << QStringList{u"DROP TRIGGER journal_chain_kept"_qs,
                       u"UPDATE journal_chain SET record_no = 100 WHERE record_no = 3"_qs,
                       u"UPDATE journal_chain SET record_no = 3 WHERE record_no = 5"_qs,
                       u"UPDATE journal_chain SET record_no = 5 WHERE record_no = 100"_qs}
        << 3 << u"не продолжает запись цепочки 2"_qs;
    // No trigger has to be dropped, since adding an entry is allowed. The chain stays intact, and
    // it is the entry without a record in it that is reported, hence 0 for the record.
    QTest::newRow("an entry written past the chain")
        << QStringList{u"INSERT INTO transfers (id, started_utc, started_local, technician, "
                       "computer, port, site, operation, before_fingerprint, description, "
                       "backup_path) VALUES ('0badc0de-0000-4000-8000-000000000009', "
                       "'2026-02-02T10:00:00.000Z', '2026-02-02T13:00:00.000+03:00', 'Иванов', "
                       "'ноутбук', 'COM3', 'Пост', 'write-all', 'AAAA', 'Пост', '')"_qs}
        << 0 << u"внесена в журнал в обход цепочки"_qs;
}

// The laptop's journal edited with another program (as sqlite3 would, triggers dropped where
// they stand in the way): the walk along its chain names the first record that breaks it, as
// kliro-tool journal verify does with exit status 1, and a push sends nothing at all.
void TestSharedJournal::editedJournalFailsVerify()
{
    QFETCH(QStringList, edit);
    QFETCH(int, record);
    QFETCH(QString, says);
    const QString path = localPath(QStringLiteral("edited.sqlite"));
    QString second;
    {
        // The journal is closed at the end of this block, so that the tool and then the editing
        // connection find the file free.
        Journal local;
        QString error;
        QVERIFY2(local.open(path, &error), qPrintable(error));
        JournalRecorder recorder(local);
        QVERIFY(!recordWrite(recorder, u"Пост"_qs).isEmpty());
        TransferRecord failed = startWrite(recorder, u"Склад"_qs);
        endWrite(recorder, failed, TransferResult::VerifyFailed);
        second = failed.id;
        QVERIFY(!recordWrite(recorder, u"Касса"_qs).isEmpty());
        // Intact before the edit, so whatever is found afterwards comes from the edit alone.
        const ChainVerdict verdict = local.verifyChain();
        QVERIFY2(verdict.intact(), qPrintable(verdict.message));
    }
    ToolRun run = runTool(home.path(), {u"journal"_qs, u"verify"_qs, u"--journal"_qs, path});
    QCOMPARE(run.status, 0);
    // Three entries with a start and an end each: 6 records.
    QVERIFY2(run.out.contains(u"цела: записей в цепочке 6"_qs), qPrintable(run.out));
    {
        RawConnection sqlite(QStringLiteral("QSQLITE"), path);
        QString error;
        // The statements run in order and each must succeed. An edit that failed would leave the
        // journal whole, and the case would then blame the walk.
        for (const QString &statement : edit)
            QVERIFY2(sqlite.exec(QString(statement).replace(u"%1"_qs, second), &error),
                     qPrintable(error));
    }

    Journal local;
    QString error;
    // An edited journal still opens, so its entries can be read. It is the walk that finds the
    // break, and the push that refuses to go on.
    QVERIFY2(local.open(path, &error), qPrintable(error));
    const ChainVerdict verdict = local.verifyChain();
    QCOMPARE(verdict.state, ChainVerdict::State::Broken);
    QVERIFY2(verdict.message.contains(says), qPrintable(verdict.message));
    // The row with 0 has no broken record to name, so only its text is checked.
    if (record > 0)
        QVERIFY2(verdict.message.contains(u"запись цепочки %1"_qs.arg(record)),
                 qPrintable(verdict.message));
    run = runTool(home.path(), {u"journal"_qs, u"verify"_qs, u"--journal"_qs, path});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));

    // The laptop's walk needs no server; the push does.
    if (!haveServer())
        return;
    const QString db = journalDatabase(QStringLiteral("edited"));
    SharedJournal shared;
    QVERIFY2(shared.open(admin(db), &error), qPrintable(error));
    const PushResult result = shared.push(local);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(u"нарушена"_qs), qPrintable(result.error));
    // Not even the first entry is sent, though its records 1 and 2 are still good: the walk comes
    // before the first entry goes, and one break stops the whole push.
    QCOMPARE(result.sent, 0);
    RawConnection raw(QStringLiteral("QPSQL"), admin(db));
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfers")), QStringList{"0"});
}

// A journal copied to a second laptop after a push, both going on: the first to send continues
// the chain the server holds; the other's is a fork, refused whole, and says so. Neither
// laptop loses an entry, and the server's chains stay whole.
void TestSharedJournal::copiedJournalIsAFork()
{
    REQUIRE_SERVER();
    const QString db = journalDatabase(QStringLiteral("forked"));
    const QString original = localPath(QStringLiteral("original.sqlite"));
    const QString copy = localPath(QStringLiteral("copy.sqlite"));
    QVERIFY(fillJournal(original, 2, u"Пост"_qs));
    QVERIFY(PushToSharedJournal(original, admin(db)).clean());
    // Only the main file is copied, so the journal must be closed by now, which fillJournal and
    // the push by path see to. QFile::copy does not overwrite, and localPath has cleared the
    // place.
    QVERIFY(QFile::copy(original, copy));
    // Both files hold the same records 1 to 4. Each now adds its own 5 and 6, and from there the
    // two chains, which bear the same chain id, part.
    QVERIFY(fillJournal(original, 1, u"Склад"_qs));
    QVERIFY(fillJournal(copy, 1, u"Касса"_qs));
    PushResult result = PushToSharedJournal(original, admin(db));
    QVERIFY2(result.clean(), qPrintable(result.error));
    QCOMPARE(result.sent, 1);
    // The server already has records 5 and 6 from the original, so the copy's own 5 does not
    // follow on. Which laptop is refused depends only on who sends first.
    result = PushToSharedJournal(copy, admin(db));
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(u"не продолжает то, что общий журнал хранит"_qs),
             qPrintable(result.error));
    QCOMPARE(result.sent, 0);
    // Only the entry made after the copy is left. The first two were marked as sent in the file
    // before it was copied, and the copy carries those marks along.
    QCOMPARE(result.left, 1);
    RawConnection raw(QStringLiteral("QPSQL"), admin(db));
    QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM transfers WHERE site = 'Касса'")),
             QStringList{"0"});
    Journal local;
    QString error;
    QVERIFY2(local.open(copy, &error), qPrintable(error));
    // The two copied entries and the one added since: a refused push removes nothing from the
    // laptop.
    QCOMPARE(local.entries().size(), 3);
    SharedJournal shared;
    QVERIFY2(shared.open(admin(db), &error), qPrintable(error));
    const ChainVerdict verdict = shared.verifyChains();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
}

#include "tst_sharedjournal.moc"
