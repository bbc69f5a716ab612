// The connection to the team's server and the reading of its list, against a real PostgreSQL
// server the test starts itself: on its socket, and on 127.0.0.1 with TLS, its certificate made
// with openssl in the test's folder by a test authority. A server's certificate is checked
// against the authority and the name asked for, and each failure is said in Russian; a weaker
// mode is refused for a server on the network, by the tool too. The list comes a page at a
// time, newest first, every entry once however the pages fall, filtered by site and period on
// the server, and `kliro-tool journal --shared` prints it all. Without PostgreSQL installed the
// server's cases skip.
#include "postgresServer.h"
#include "sharedJournal.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kliro;

namespace {

// A connection of the test's own, as an administrator's psql.
class AdminConnection
{
public:
    explicit AdminConnection(const QString &conninfo)
        : name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(conninfo);
        if (!db.open())
            problem = db.lastError().text();
    }
    ~AdminConnection()
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    QString error() const { return problem; }

    // Runs `statement`; its first column's values, or the error as the only one.
    QStringList values(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (!query.exec(statement))
            return {QStringLiteral("error: ") + query.lastError().text()};
        QStringList found;
        while (query.next())
            found << query.value(0).toString();
        return found;
    }

private:
    QString name;
    QString problem;
};

// Runs openssl with `arguments` in `folder`; its output when it failed.
bool openssl(const QString &folder, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    const bool done = process.waitForFinished(60000) &&
                      process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    *output = QString::fromLocal8Bit(process.readAll());
    return done;
}

// An authority `name` (NAME.crt, NAME.key) in `folder`.
bool makeAuthority(const QString &folder, const QString &name, QString *output)
{
    return openssl(folder,
                   {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
                    u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs, u"-days"_qs, u"2"_qs,
                    u"-subj"_qs, u"/CN="_qs + name, u"-addext"_qs,
                    u"basicConstraints=critical,CA:TRUE"_qs, u"-addext"_qs,
                    u"keyUsage=critical,keyCertSign,cRLSign"_qs, u"-keyout"_qs, name + u".key"_qs,
                    u"-out"_qs, name + u".crt"_qs},
                   output);
}

// The server's certificate (server.crt, server.key) for the name `host`, signed by `authority`.
bool makeServerCertificate(const QString &folder, const QString &authority, const QString &host,
                           QString *output)
{
    QFile extensions(folder + u"/server.ext"_qs);
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=DNS:" + host.toUtf8() +
                     "\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
    extensions.close();
    return openssl(folder,
                   {u"req"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
                    u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs, u"-subj"_qs,
                    u"/CN="_qs + host, u"-keyout"_qs, u"server.key"_qs, u"-out"_qs,
                    u"server.csr"_qs},
                   output) &&
           openssl(folder,
                   {u"x509"_qs, u"-req"_qs, u"-in"_qs, u"server.csr"_qs, u"-CA"_qs,
                    authority + u".crt"_qs, u"-CAkey"_qs, authority + u".key"_qs,
                    u"-CAcreateserial"_qs, u"-days"_qs, u"2"_qs, u"-extfile"_qs, u"server.ext"_qs,
                    u"-out"_qs, u"server.crt"_qs},
                   output);
}

} // namespace

class TestSharedJournalReads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tlsModes_data();
    void tlsModes();
    void certificateChecks_data();
    void certificateChecks();
    void serverWithoutTls();
    void pagesNewestFirst();
    void filteredOnTheServer_data();
    void filteredOnTheServer();
    void toolPrintsEveryPage();

private:
    bool haveServer() const { return server.isRunning(); }
    // A database made by the shipped script, its rows `rows` (statements) added.
    QString scriptedDatabase(const QString &name);
    // The program's connection over TCP to `db`: `host` names the server, 127.0.0.1 is where.
    QString tcpConnection(const QString &db, const QString &host, const QString &rest) const;
    QString admin(const QString &db) const { return server.conninfo(db); }

    QTemporaryDir dir;
    test::PostgresServer server;
    QString serverProblem;
};

#define REQUIRE_SERVER()                                                                           \
    do {                                                                                           \
        if (!haveServer())                                                                         \
            QSKIP(qPrintable(u"no PostgreSQL server to test against: "_qs + serverProblem));       \
    } while (false)

void TestSharedJournalReads::initTestCase()
{
    QVERIFY(dir.isValid());
    for (const char *variable : {"PGPASSFILE", "PGSERVICEFILE", "PGHOST", "PGDATABASE", "PGUSER",
                                 "PGSSLMODE", "PGSSLROOTCERT", "PGPORT"})
        qunsetenv(variable);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        serverProblem = QStringLiteral("no QPSQL driver (package libqt6sql6-psql)");
        return;
    }
    if (test::PostgresServer::binaries().isEmpty()) {
        serverProblem = QStringLiteral("no PostgreSQL in /usr/lib/postgresql (package postgresql)");
        return;
    }
    // The test's authority signs the server's certificate for "localhost"; another authority
    // signs nothing of this server.
    QString output;
    QVERIFY2(makeAuthority(dir.path(), u"authority"_qs, &output), qPrintable(output));
    QVERIFY2(makeAuthority(dir.path(), u"stranger"_qs, &output), qPrintable(output));
    QVERIFY2(makeServerCertificate(dir.path(), u"authority"_qs, u"localhost"_qs, &output),
             qPrintable(output));
    server.listenWithTls(dir.filePath(u"server.crt"_qs), dir.filePath(u"server.key"_qs));
    QVERIFY2(server.start(&serverProblem), qPrintable(serverProblem));
    AdminConnection root(admin(u"postgres"_qs));
    QVERIFY2(root.error().isEmpty(), qPrintable(root.error()));
    QCOMPARE(root.values(u"CREATE ROLE kliro_technicians NOLOGIN"_qs), QStringList());
    QCOMPARE(root.values(u"CREATE ROLE kliro_tech LOGIN IN ROLE kliro_technicians"_qs),
             QStringList());
}

void TestSharedJournalReads::cleanupTestCase()
{
    server.stop();
}

QString TestSharedJournalReads::scriptedDatabase(const QString &name)
{
    AdminConnection root(admin(u"postgres"_qs));
    root.values(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    root.values(QStringLiteral("CREATE DATABASE %1").arg(name));
    QString output;
    if (!server.runScript(name, QStringLiteral(KLIRO_SHARED_JOURNAL_SCRIPT), &output))
        qWarning("%s", qPrintable(output));
    return name;
}

QString TestSharedJournalReads::tcpConnection(const QString &db, const QString &host,
                                              const QString &rest) const
{
    return QStringLiteral("host=%1 hostaddr=127.0.0.1 port=%2 dbname=%3 user=kliro_tech %4")
        .arg(host)
        .arg(server.tcpPort())
        .arg(db, rest)
        .trimmed();
}

void TestSharedJournalReads::tlsModes_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("options"); // empty: refused
    QTest::addColumn<QString>("says");

    const QString weaker = u"допустим только sslmode=verify-full"_qs;
    QTest::newRow("network host: verified by default")
        << u"host=db.example.org dbname=kliro user=ivanov"_qs
        << u"host='db.example.org' dbname='kliro' user='ivanov' sslmode=verify-full "
           "connect_timeout=3"_qs
        << QString();
    QTest::newRow("no host (the default, or PGHOST): verified")
        << u"dbname=kliro"_qs << u"dbname='kliro' sslmode=verify-full connect_timeout=3"_qs
        << QString();
    QTest::newRow("verify-full with an authority's file, as given")
        << u"host=db sslmode=verify-full sslrootcert='/etc/kliro/центр сертификации.crt'"_qs
        << u"host='db' sslmode='verify-full' sslrootcert='/etc/kliro/центр сертификации.crt' "
           "connect_timeout=3"_qs
        << QString();
    QTest::newRow("a socket alone: nothing to add")
        << u"host=/var/run/postgresql dbname=kliro"_qs
        << u"host='/var/run/postgresql' dbname='kliro' connect_timeout=3"_qs << QString();
    QTest::newRow("a socket, TLS off")
        << u"host=/var/run/postgresql sslmode=disable"_qs
        << u"host='/var/run/postgresql' sslmode='disable' connect_timeout=3"_qs << QString();
    QTest::newRow("loopback, require (a tunnel's end)")
        << u"host=localhost port=6432 sslmode=require"_qs
        << u"host='localhost' port='6432' sslmode='require' connect_timeout=3"_qs << QString();
    QTest::newRow("a socket and a network host: verified")
        << u"host=/tmp,db.example.org"_qs
        << u"host='/tmp,db.example.org' sslmode=verify-full connect_timeout=3"_qs << QString();
    for (const char *mode : {"disable", "allow", "prefer", "require", "verify-ca"})
        QTest::addRow("network host, %s", mode)
            << u"host=db.example.org sslmode="_qs + QLatin1StringView(mode) << QString() << weaker;
    QTest::newRow("a service, weaker")
        << u"service=kliro sslmode=require"_qs << QString() << weaker;
    QTest::newRow("loopback name, another address")
        << u"host=localhost hostaddr=10.0.0.5 sslmode=disable"_qs << QString() << weaker;
    QTest::newRow("a socket and a network host, off")
        << u"host=/tmp,db.example.org sslmode=disable"_qs << QString() << weaker;
    QTest::newRow("a mode libpq does not know")
        << u"host=localhost sslmode=verify"_qs << QString() << u"неизвестный режим"_qs;
}

// The mode a connection asks for: verify-full unless only sockets of this computer are named;
// a weaker one only for a server on this computer.
void TestSharedJournalReads::tlsModes()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, options);
    QFETCH(QString, says);
    QString error;
    const std::optional<QString> passed = SharedConnectionOptions(conninfo, &error);
    if (options.isEmpty()) {
        QVERIFY(!passed);
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY2(error.startsWith(u"Подключение к общему журналу не принято: sslmode="_qs),
                 qPrintable(error));
    } else {
        QVERIFY2(passed, qPrintable(error));
        QCOMPARE(*passed, options);
    }
}

void TestSharedJournalReads::certificateChecks_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("says"); // empty: connects

    QTest::newRow("the right authority and name")
        << u"localhost"_qs << u"sslrootcert=%1/authority.crt"_qs << QString();
    QTest::newRow("the right authority and name, verify-full named")
        << u"localhost"_qs << u"sslmode=verify-full sslrootcert=%1/authority.crt"_qs << QString();
    QTest::newRow("another authority")
        << u"localhost"_qs << u"sslrootcert=%1/stranger.crt"_qs
        << u"сертификат сервера не заверен центром сертификации из sslrootcert"_qs;
    QTest::newRow("another host name")
        << u"kliro-db.invalid"_qs << u"sslrootcert=%1/authority.crt"_qs
        << u"сертификат сервера выдан на другое имя («localhost», а подключение к "
           "«kliro-db.invalid»)"_qs;
    QTest::newRow("no authority's file")
        << u"localhost"_qs << u"sslrootcert=%1/none.crt"_qs
        << u"нет файла сертификата центра сертификации, которым проверяется сертификат сервера "
           "(файл «%1/none.crt»)"_qs;
    // A weaker mode where the host is local: TLS all the same, no check of the certificate.
    QTest::newRow("loopback, require") << u"localhost"_qs << u"sslmode=require"_qs << QString();
    // The server takes no clear text on TCP: refused by it, and said so.
    QTest::newRow("loopback, TLS off") << u"localhost"_qs << u"sslmode=disable"_qs
                                       << u"сервер не принял пользователя или пароль"_qs;
}

// The program's own connection over TCP to a server with TLS: it connects only to the server
// the authority vouches for under the name asked, and says what is wrong otherwise.
void TestSharedJournalReads::certificateChecks()
{
    REQUIRE_SERVER();
    QFETCH(QString, host);
    QFETCH(QString, rest);
    QFETCH(QString, says);
    const QString db = u"certified"_qs;
    static bool made = false;
    if (!std::exchange(made, true))
        scriptedDatabase(db);
    const QString conninfo = tcpConnection(db, host, QString(rest).replace(u"%1"_qs, dir.path()));
    const QString message = SharedJournal::check(conninfo);
    if (says.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    QVERIFY2(message.startsWith(u"Общий журнал «"_qs), qPrintable(message));
    QVERIFY2(message.contains(QString(says).replace(u"%1"_qs, dir.path())), qPrintable(message));
}

// A server that takes no TLS at all: the program, asking for it, says so and what to do.
void TestSharedJournalReads::serverWithoutTls()
{
    REQUIRE_SERVER();
    const QString db = scriptedDatabase(u"plain"_qs);
    AdminConnection root(admin(u"postgres"_qs));
    const auto setTls = [&](const char *on) {
        root.values(QStringLiteral("ALTER SYSTEM SET ssl = %1").arg(QLatin1StringView(on)));
        return root.values(u"SELECT pg_reload_conf()"_qs) == QStringList{u"true"_qs};
    };
    QVERIFY(setTls("off"));
    // The reload is the server's own; its setting shows when it has taken it.
    QTRY_COMPARE_WITH_TIMEOUT(AdminConnection(admin(db)).values(u"SHOW ssl"_qs),
                              QStringList{u"off"_qs}, 30000);
    const QString message = SharedJournal::check(
        tcpConnection(db, u"localhost"_qs, u"sslrootcert="_qs + dir.path() + u"/authority.crt"_qs));
    QVERIFY(setTls("on"));
    QVERIFY2(message.contains(u"сервер не принимает защищённые подключения (SSL) — "
                              "администратор сервера включает ssl = on"_qs),
             qPrintable(message));
    QTRY_COMPARE_WITH_TIMEOUT(AdminConnection(admin(db)).values(u"SHOW ssl"_qs),
                              QStringList{u"on"_qs}, 30000);
}

namespace {

// `count` entries of `sites` sites straight into the server's tables, three of every start
// at the same millisecond, so that a page's end falls between entries of one moment: entry i
// starts i / 3 seconds after 2026-01-01 and is of site "Объект №(i % sites)".
QString fillStatement(int count, int sites)
{
    return QStringLiteral(
               "INSERT INTO transfers (id, started_utc, started_local, technician, computer, "
               "port, site, operation, before_image, before_fingerprint, description, "
               "backup_path, passwords_blanked) SELECT gen_random_uuid(), "
               "to_char(timestamp '2026-01-01' + (i / 3) * interval '1 second', "
               "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), to_char(timestamp '2026-01-01' + (i / 3) * "
               "interval '1 second', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"+00:00\"'), 'Иванов', "
               "'ноутбук', '/dev/ttyUSB0', 'Объект №' || (i %% %2), 'read', "
               "decode(repeat('00', 337), 'hex'), '', '', '', 1 FROM generate_series(0, %1 - 1) "
               "AS i")
        .arg(count)
        .arg(sites)
        .replace(u"%%"_qs, u"%"_qs);
}

// The sites of the filter's cases, oldest first, a day apart from 2026-02-28 10:00 UTC.
QStringList filterSites()
{
    return {u"Пост (1).главный"_qs, u"ПОСТ 12"_qs, u"пост 1а"_qs, u"Склад №2 [север]"_qs,
            u"Ёлка_100%"_qs,        u"Елка 2"_qs,  u"Пост 21"_qs};
}

} // namespace

// Page after page, newest first: every entry once, in the server's order, none with an image
// in the list (the entry read whole has its own); entries added between pages neither repeat
// nor push others off, and the last page says nothing follows.
void TestSharedJournalReads::pagesNewestFirst()
{
    REQUIRE_SERVER();
    const QString db = scriptedDatabase(u"paged"_qs);
    AdminConnection root(admin(db));
    QCOMPARE(root.values(fillStatement(100, 7)), QStringList());
    const QStringList order =
        root.values(u"SELECT id FROM transfers ORDER BY started_utc DESC, seq DESC"_qs);
    QCOMPARE(order.size(), 100);

    SharedJournal shared;
    QString error;
    QVERIFY2(shared.open(server.conninfo(db, u"kliro_tech"_qs), &error), qPrintable(error));
    QStringList listed;
    QString after;
    int pages = 0;
    bool added = false;
    do {
        const std::optional<SharedPage> page = shared.page({}, after, 7, &error);
        QVERIFY2(page, qPrintable(error));
        QVERIFY(page->entries.size() <= 7);
        QCOMPARE(page->next.isEmpty(), page->entries.size() < 7 || listed.size() + 7 == 100);
        for (const JournalEntry &entry : page->entries) {
            listed << entry.id;
            QVERIFY(!entry.before);
            QCOMPARE(entry.site.left(8), u"Объект №"_qs);
        }
        after = page->next;
        ++pages;
        // Newer entries arrive meanwhile: they belong above the list, not in its pages.
        if (!std::exchange(added, true))
            QCOMPARE(root.values(fillStatement(5, 1).replace(u"timestamp '2026-01-01'"_qs,
                                                             u"timestamp '2026-06-01'"_qs)),
                     QStringList());
    } while (!after.isEmpty());
    QCOMPARE(listed, order);
    QCOMPARE(pages, 15);
    const std::optional<JournalEntry> whole = shared.entry(order.first(), &error);
    QVERIFY2(whole && whole->before, qPrintable(error));
    // The newer ones head the list read afresh.
    const std::optional<SharedPage> first = shared.page({}, {}, 7, &error);
    QVERIFY2(first, qPrintable(error));
    QCOMPARE(first->entries.first().startedUtc.date(), QDate(2026, 6, 1));
    // A page that takes the last entry exactly says that none follows; one short of it, that one
    // does.
    QCOMPARE(shared.page({}, {}, 105, &error)->next, QString());
    const std::optional<SharedPage> allButOne = shared.page({}, {}, 104, &error);
    QVERIFY(!allButOne->next.isEmpty());
    const std::optional<SharedPage> last = shared.page({}, allButOne->next, 104, &error);
    QCOMPARE(last->entries.size(), 1);
    QCOMPARE(last->entries.first().id, order.last());
    QCOMPARE(last->next, QString());
}

void TestSharedJournalReads::filteredOnTheServer_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("since"); // ISO, UTC; empty: none
    QTest::addColumn<QString>("until");
    QTest::addColumn<QStringList>("sites"); // of the entries listed, newest first

    const QStringList all = filterSites();
    QTest::newRow("any case, Cyrillic")
        << u"пОсТ 1"_qs << QString() << QString() << QStringList{u"пост 1а"_qs, u"ПОСТ 12"_qs};
    QTest::newRow("brackets and dot as they are")
        << u"(1).гл"_qs << QString() << QString() << QStringList{u"Пост (1).главный"_qs};
    QTest::newRow("a dot is no wildcard")
        << u"пост.1"_qs << QString() << QString() << QStringList();
    QTest::newRow("square brackets")
        << u"[СЕВЕР]"_qs << QString() << QString() << QStringList{u"Склад №2 [север]"_qs};
    QTest::newRow("LIKE's wildcards as they are")
        << u"_100%"_qs << QString() << QString() << QStringList{u"Ёлка_100%"_qs};
    QTest::newRow("Ё is not Е") << u"ёлка"_qs << QString() << QString()
                                << QStringList{u"Ёлка_100%"_qs};
    QTest::newRow("a backslash finds nothing")
        << u"\\"_qs << QString() << QString() << QStringList();
    QTest::newRow("the period only")
        << QString() << u"2026-03-02T00:00:00.000Z"_qs << u"2026-03-04T00:00:00.000Z"_qs
        << QStringList{u"Склад №2 [север]"_qs, u"пост 1а"_qs};
    QTest::newRow("site and period")
        << u"пост"_qs << u"2026-03-03T00:00:00.000Z"_qs << QString() << QStringList{u"Пост 21"_qs};
    QTest::newRow("everything") << u"  "_qs << QString() << QString()
                                << QStringList(all.crbegin(), all.crend());
}

// The site and the period chosen on the server: the site in any case in every alphabet, its
// characters as they are (no pattern of the server's), the period by each entry's start.
void TestSharedJournalReads::filteredOnTheServer()
{
    REQUIRE_SERVER();
    QFETCH(QString, site);
    QFETCH(QString, since);
    QFETCH(QString, until);
    QFETCH(QStringList, sites);
    const QString db = u"filtered"_qs;
    static bool made = false;
    if (!std::exchange(made, true)) {
        scriptedDatabase(db);
        AdminConnection root(admin(db));
        // A day apart each, from 2026-02-28.
        QCOMPARE(root.values(fillStatement(7, 1)), QStringList());
        const QStringList names = filterSites();
        const QStringList ids = root.values(u"SELECT id FROM transfers ORDER BY seq"_qs);
        QCOMPARE(ids.size(), names.size());
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(
                root.values(QStringLiteral("UPDATE transfers SET site = '%1', started_utc = "
                                           "'2026-%2T10:00:00.000Z' WHERE id = '%3'")
                                .arg(names[i], QDate(2026, 2, 28).addDays(i).toString(u"MM-dd"_qs),
                                     ids[i])),
                QStringList());
    }
    SharedJournal shared;
    QString error;
    QVERIFY2(shared.open(server.conninfo(db, u"kliro_tech"_qs), &error), qPrintable(error));
    JournalFilter filter;
    filter.site = site;
    filter.since = QDateTime::fromString(since, Qt::ISODateWithMs);
    filter.until = QDateTime::fromString(until, Qt::ISODateWithMs);
    // Pages of two: the filter holds across them.
    QStringList found;
    QString after;
    do {
        const std::optional<SharedPage> page = shared.page(filter, after, 2, &error);
        QVERIFY2(page, qPrintable(error));
        for (const JournalEntry &entry : page->entries)
            found << entry.site;
        after = page->next;
    } while (!after.isEmpty());
    QCOMPARE(found, sites);
}

// `kliro-tool journal --shared` prints every entry however many pages they take, newest first,
// with the site's filter, over TLS to the server the authority vouches for.
void TestSharedJournalReads::toolPrintsEveryPage()
{
    REQUIRE_SERVER();
    const QString db = scriptedDatabase(u"printed"_qs);
    AdminConnection root(admin(db));
    const int count = SharedPageSize * 2 + 17;
    QCOMPARE(root.values(fillStatement(count, 2)), QStringList());
    const QStringList order =
        root.values(u"SELECT id FROM transfers ORDER BY started_utc DESC, seq DESC"_qs);
    const QStringList ofOne = root.values(
        u"SELECT id FROM transfers WHERE site = 'Объект №1' ORDER BY started_utc DESC, seq DESC"_qs);

    const auto listed = [&](const QStringList &filter) {
        QProcess tool;
        tool.start(
            qEnvironmentVariable("KLIRO_TOOL"),
            QStringList{u"journal"_qs, u"--shared"_qs,
                        tcpConnection(db, u"localhost"_qs,
                                      u"sslrootcert="_qs + dir.path() + u"/authority.crt"_qs)} +
                filter);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return QStringList{QString::fromUtf8(tool.readAllStandardError())};
        QStringList ids;
        for (const QString &line :
             QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            ids << line.section(u'\t', 0, 0);
        return ids;
    };
    QCOMPARE(listed({}), order);
    QCOMPARE(listed({u"--site"_qs, u"объект №1"_qs}), ofOne);

    // A weaker mode for a server on the network is a wrong argument, and nothing is asked of
    // any server.
    QProcess weaker;
    weaker.start(qEnvironmentVariable("KLIRO_TOOL"),
                 {u"journal"_qs, u"--shared"_qs, u"host=db.example.org sslmode=require"_qs});
    QVERIFY(weaker.waitForFinished(60000));
    QCOMPARE(weaker.exitCode(), 2);
    const QString said = QString::fromUtf8(weaker.readAllStandardError());
    QVERIFY2(said.contains(u"допустим только sslmode=verify-full"_qs), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestSharedJournalReads)
#include "tst_sharedjournalreads.moc"
