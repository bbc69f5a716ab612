// The register on the team's PostgreSQL server (one the test starts itself), with two
// technicians' logins: the fleet searched by a phone number however it is written, a panel
// recognised from the server's settings without the users' passwords, and the server's own
// rules: a site changed only by the login that added it, a transfer attached only by the login
// that sent it.
#include "emulatedPanel.h"
#include "journalPush.h"
#include "postgresServer.h"
#include "sharedJournal.h"
#include "siteFixtures.h"
#include "teamRecognition.h"
#include "toolProcess.h"
#include "untSettingsFile.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

class TestSharedRegister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void phoneWrittenInDifferentWays_data();
    void phoneWrittenInDifferentWays();
    void ownersOnly();
    void twoLaptopsOneRegister();
    void labelsForTheTeam();
    void labelsToAnOlderServer();
    void aPanelTheTeamWrote();
    void teamServerAway();

private:
    // A laptop's entry `image` of `site` sent to the server as `login`; its id.
    QString sent(const QString &login, const QString &site, const ImageBytes &image);
    // A laptop's journal `name` with the panel `panel` of `site` in its register, labelled with
    // `labels` (added to what it had); the journal's path.
    QString labelledLaptop(const QString &name, const QString &site, const QString &panel,
                           const PanelLabels &labels);
    // `journal push` of the journal at `path` as `login`.
    ToolRun push(const QString &path, const QString &login);
    // The labels of panel "прибор 1" of `site`, as `login` reads them from the server.
    PanelLabels serverLabels(const QString &site, const QString &login);

    QTemporaryDir dir;
    PostgresServer server;
    QString problem;
    QString database = u"register"_s;
};

void TestSharedRegister::initTestCase()
{
    qunsetenv("PGPASSFILE");
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGHOST");
    qunsetenv("PGDATABASE");
    qunsetenv("PGUSER");
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s) || PostgresServer::binaries().isEmpty())
        QSKIP("no PostgreSQL server to test against (packages postgresql, libqt6sql6-psql)");
    QVERIFY2(server.start(&problem), qPrintable(problem));
    QString error;
    QVERIFY2(runRaw(u"QPSQL"_s, server.conninfo(u"postgres"_s),
                    {u"CREATE ROLE kliro_technicians NOLOGIN"_s,
                     u"CREATE ROLE ivanov LOGIN IN ROLE kliro_technicians"_s,
                     u"CREATE ROLE petrov LOGIN IN ROLE kliro_technicians"_s,
                     u"CREATE DATABASE register"_s},
                    &error),
             qPrintable(error));
    const QString setup = SharedJournal::setup(server.conninfo(database));
    QVERIFY2(setup.isEmpty(), qPrintable(setup));
}

void TestSharedRegister::cleanupTestCase()
{
    server.stop();
}

QString TestSharedRegister::sent(const QString &login, const QString &site, const ImageBytes &image)
{
    Journal local;
    QString error;
    if (!local.open(dir.filePath(login + u".sqlite"_s), &error))
        qWarning("%s", qPrintable(error));
    const QString id =
        record(local, site, TransferOperation::Read, image, utc("2026-03-12T09:00:00Z"));
    SharedJournal shared;
    if (!shared.open(server.conninfo(database, login), &error))
        qWarning("%s", qPrintable(error));
    const PushResult pushed = shared.push(local);
    if (!pushed.ok())
        qWarning("%s", qPrintable(pushed.error));
    return id;
}

void TestSharedRegister::phoneWrittenInDifferentWays_data()
{
    phoneQueries();
}

// The same search as on the laptop, in the server's database; and the panel recognised from the
// settings the server keeps without the users' passwords.
void TestSharedRegister::phoneWrittenInDifferentWays()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    SharedJournal shared;
    QString error;
    QVERIFY2(shared.open(server.conninfo(database, u"ivanov"_s), &error), qPrintable(error));
    SiteRegister sites(shared, u"Иванов И. И."_s);
    const ImageBytes image = panelImage(u"84951234567"_s);
    if (!sites.siteByName(u"Школа № 5"_s, &error)) {
        const QString id = sent(u"ivanov"_s, u"Школа № 5"_s, image);
        const auto site = sites.addSite({{}, u"Школа № 5"_s, {}, {}, {}}, &error);
        QVERIFY2(site, qPrintable(error));
        const auto panel = sites.addPanel(*site, u"прибор 1"_s, &error);
        QVERIFY2(panel, qPrintable(error));
        QVERIFY2(sites.attachTransfer(id, *panel, &error), qPrintable(error));
        const QString other = sent(u"ivanov"_s, u"Депо"_s, panelImage(u"84997654321"_s, 4));
        const auto depot = sites.addSite({{}, u"Депо"_s, {}, {}, {}}, &error);
        const auto depotPanel = sites.addPanel(*depot, u"прибор 1"_s, &error);
        QVERIFY2(sites.attachTransfer(other, *depotPanel, &error), qPrintable(error));
    }
    const auto list = sites.findPhone(query, &error);
    QVERIFY2(list, qPrintable(error));
    QCOMPARE(list->size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(list->first().visit.panel.siteName, u"Школа № 5"_s);
        QCOMPARE(list->first().value, u"84951234567"_s);
        QCOMPARE(list->first().visit.technician, u"Иванов И. И."_s);
    }

    const auto recognised = sites.recognise(image, &error);
    QVERIFY2(recognised, qPrintable(error));
    QCOMPARE(recognised->kind, Recognition::Kind::Same);
    QCOMPARE(recognised->panel->panel.siteName, u"Школа № 5"_s);
    const ChainVerdict verdict = sites.verify();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
}

// A second technician sees the team's register and adds to it, but changes nothing of another
// login's, and attaches no entry another login sent.
void TestSharedRegister::ownersOnly()
{
    SharedJournal mine;
    QString error;
    QVERIFY2(mine.open(server.conninfo(database, u"ivanov"_s), &error), qPrintable(error));
    SiteRegister ivanov(mine, u"Иванов И. И."_s);
    const auto site = ivanov.addSite({{}, u"Поликлиника"_s, {}, {}, {}}, &error);
    QVERIFY2(site, qPrintable(error));
    const QString ivanovsEntry = sent(u"ivanov"_s, u"Поликлиника"_s, panelImage(u"84950000001"_s));

    SharedJournal theirs;
    QVERIFY2(theirs.open(server.conninfo(database, u"petrov"_s), &error), qPrintable(error));
    SiteRegister petrov(theirs, u"Петров П. П."_s);
    QVERIFY(petrov.siteByName(u"Поликлиника"_s, &error));
    QVERIFY(!petrov.changeSite({*site, u"Поликлиника № 2"_s, {}, {}, {}}, &error));
    QVERIFY2(error.contains(u"менять её может только он"_s), qPrintable(error));
    const auto panel = petrov.addPanel(*site, u"прибор 2"_s, &error);
    QVERIFY2(panel, qPrintable(error));
    QVERIFY(!petrov.attachTransfer(ivanovsEntry, *panel, &error));
    QVERIFY2(error.contains(u"дополнять её может только он"_s), qPrintable(error));
    QVERIFY2(ivanov.attachTransfer(ivanovsEntry, *panel, &error), qPrintable(error));
    QVERIFY2(ivanov.changeSite({*site, u"Поликлиника № 2"_s, u"ул. Мира, 3"_s, {}, {}}, &error),
             qPrintable(error));

    // The chain of both logins' changes holds, and no login deletes a site.
    const ChainVerdict verdict = petrov.verify();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
    QVERIFY(!runRaw(u"QPSQL"_s, server.conninfo(database, u"petrov"_s), {u"DELETE FROM sites"_s},
                    &error));
    QVERIFY(!runRaw(u"QPSQL"_s, server.conninfo(database, u"ivanov"_s),
                    {u"UPDATE register_chain SET content = '{}'"_s}, &error));
}

// Two technicians' laptops, each with its own register: their entries pushed to the team's server
// land on one site and one panel there by the names they were given on the laptops, and the
// fleet search on the server finds the panel.
void TestSharedRegister::twoLaptopsOneRegister()
{
    const ImageBytes image = panelImage(u"84957770000"_s);
    QStringList entries;
    for (const QString &login : {u"ivanov"_s, u"petrov"_s}) {
        Journal local;
        QString error;
        const QString path = dir.filePath(login + u"-laptop.sqlite"_s);
        QVERIFY2(local.open(path, &error), qPrintable(error));
        SiteRegister sites(local, login);
        const QString panel = visitedPanel(local, sites, u"Детский сад № 2"_s, u"щитовая"_s, image,
                                           utc("2026-04-01T09:00:00Z"));
        QVERIFY(!panel.isEmpty());
        entries << sites.lastVisit(panel, &error)->transferId;
        local.close();
        QVERIFY2(PushToSharedJournal(path, server.conninfo(database, login)).ok(), "push");
        QVERIFY(local.open(path, &error));
        SharedJournal shared;
        QVERIFY2(shared.open(server.conninfo(database, login), &error), qPrintable(error));
        QCOMPARE(MirrorAttachments(local, shared, &error), 1);
        // Once attached, never again.
        QCOMPARE(MirrorAttachments(local, shared, &error), 0);
    }
    SharedJournal team;
    QString error;
    QVERIFY2(team.open(server.conninfo(database, u"petrov"_s), &error), qPrintable(error));
    SiteRegister sites(team);
    const auto site = sites.siteByName(u"Детский сад № 2"_s, &error);
    QVERIFY2(site, qPrintable(error));
    const auto panels = sites.panels(site->id, &error);
    QCOMPARE(panels->size(), 1);
    QCOMPARE(sites.panelOf(entries[0], &error), panels->first().id);
    QCOMPARE(sites.panelOf(entries[1], &error), panels->first().id);
    const auto found = sites.findPhone(u"+7 495 777-00-00"_s, &error);
    QVERIFY2(found, qPrintable(error));
    QCOMPARE(found->size(), 1);
    QCOMPARE(found->first().visit.panel.name, u"щитовая"_s);
    QVERIFY(sites.verify().intact());

    // The panel's history, as the journal window lists it from the server: both laptops'
    // entries, and nothing of another panel's name.
    JournalFilter history;
    history.panelSite = u"Детский сад № 2"_s;
    history.panelName = u"щитовая"_s;
    QStringList listed;
    for (const JournalEntry &entry : team.entries(history, &error))
        listed << entry.id;
    QVERIFY2(error.isEmpty(), qPrintable(error));
    std::sort(listed.begin(), listed.end());
    std::sort(entries.begin(), entries.end());
    QCOMPARE(listed, entries);
    const auto page = team.page(history, {}, SharedPageSize, &error);
    QVERIFY2(page, qPrintable(error));
    QCOMPARE(page->entries.size(), 2);
    history.panelName = u"прибор 1"_s;
    QVERIFY(team.entries(history, &error).isEmpty());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The same from the command line.
    const QString conninfo = server.conninfo(database, u"petrov"_s);
    ToolRun run = runTool({u"find"_s, u"--shared"_s, conninfo, u"--phone"_s, u"8 495 777-00-00"_s});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith(u"Детский сад № 2\tщитовая\tБСПК/Номер телефона/Телефон 1\t"
                                u"84957770000\t01.04.2026\t"_s),
             qPrintable(run.out + run.err));
    run = runTool({u"sites"_s, u"--shared"_s, conninfo});
    QCOMPARE(run.status, 0);
    QVERIFY2((u'\n' + run.out).contains(u"\nДетский сад № 2\tщитовая\t01.04.2026\t"_s),
             qPrintable(run.out));
}

QString TestSharedRegister::labelledLaptop(const QString &name, const QString &site,
                                           const QString &panel, const PanelLabels &labels)
{
    const QString path = dir.filePath(name + u".sqlite"_s);
    Journal local;
    QString error;
    if (!local.open(path, &error))
        qWarning("%s", qPrintable(error));
    SiteRegister sites(local, name);
    const std::optional<QString> id = sites.panelNamed(site, panel, true, &error);
    if (!id || !sites.setLabels(*id, labels, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

ToolRun TestSharedRegister::push(const QString &path, const QString &login)
{
    return runTool({u"journal"_s, u"push"_s, u"--journal"_s, path, u"--shared"_s,
                    server.conninfo(database, login)});
}

PanelLabels TestSharedRegister::serverLabels(const QString &site, const QString &login)
{
    SharedJournal shared;
    QString error;
    if (!shared.open(server.conninfo(database, login), &error))
        qWarning("%s", qPrintable(error));
    SiteRegister sites(shared);
    const auto panel = sites.panelNamed(site, u"прибор 1"_s, false, &error);
    if (!panel)
        return {{u"?"_s, error}};
    return sites.labels(*panel, &error).value_or(PanelLabels{{u"?"_s, error}});
}

// Labels go to the team's server with a push, as rows of the login that sent them, and every
// login reads them there: a later label stands over an earlier one (an earlier one sent later
// does not), one taken away is gone. Only the login that added a panel labels its items: another
// login's push of labels for it is a conflict, reported and sent again next time; what the server
// holds is never changed or deleted.
void TestSharedRegister::labelsForTheTeam()
{
    const QString site = u"Библиотека"_s;
    // A second laptop of the same technician, labelled before the first.
    const QString older =
        labelledLaptop(u"ivanov-old"_s, site, u"прибор 1"_s, {{u"ШС03"_s, u"Старая подпись"_s}});
    const QString laptop =
        labelledLaptop(u"ivanov-labels"_s, site, u"прибор 1"_s,
                       {{u"ШС03"_s, u"Склад, 2 этаж"_s}, {u"ШС04"_s, u"Касса"_s}});
    ToolRun run = push(laptop, u"ivanov"_s);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"Отправлено в общий журнал подписей пунктов: 2"_s),
             qPrintable(run.out + run.err));
    const PanelLabels first{{u"ШС03"_s, u"Склад, 2 этаж"_s}, {u"ШС04"_s, u"Касса"_s}};
    QCOMPARE(serverLabels(site, u"petrov"_s), first);
    // Sent once: a push again sends none, and the earlier label of the other laptop none either.
    run = push(laptop, u"ivanov"_s);
    QCOMPARE(run.status, 0);
    QVERIFY2(!run.out.contains(u"подписей"_s), qPrintable(run.out));
    run = push(older, u"ivanov"_s);
    QCOMPARE(run.status, 0);
    QVERIFY2(!run.out.contains(u"подписей"_s), qPrintable(run.out));
    QCOMPARE(serverLabels(site, u"petrov"_s), first);

    // The other login reads them wherever it reads the team's register.
    const QString conninfo = server.conninfo(database, u"petrov"_s);
    const QString csv = dir.filePath(u"labels.csv"_s);
    run = runTool({u"labels"_s, site, u"--shared"_s, conninfo, u"--export"_s, csv});
    QCOMPARE(run.status, 0);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(LabelsFromCsv(file.readAll(), &problem), std::optional<PanelLabels>(first));
    std::unique_ptr<SharedData> settings = DecodedSettings(panelImage(u"84950000002"_s));
    const QString kls = dir.filePath(u"library.kls"_s);
    QVERIFY(SaveSettingsFile(*settings, kls));
    run = runTool({u"show"_s, u"--labels"_s, site, u"--shared"_s, conninfo, kls});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"ШС03 (Склад, 2 этаж):"_s), qPrintable(run.out + run.err));

    // A later label over the earlier; one taken away. The rows before stay as they were.
    labelledLaptop(u"ivanov-labels"_s, site, u"прибор 1"_s,
                   {{u"ШС03"_s, u"Склад, 3 этаж"_s}, {u"ШС04"_s, QString()}});
    run = push(laptop, u"ivanov"_s);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"Отправлено в общий журнал подписей пунктов: 2"_s),
             qPrintable(run.out));
    QCOMPARE(serverLabels(site, u"petrov"_s), (PanelLabels{{u"ШС03"_s, u"Склад, 3 этаж"_s}}));

    // Another login's laptop, with a panel of the same names and one of its own on the site.
    const QString theirs =
        labelledLaptop(u"petrov-labels"_s, site, u"прибор 1"_s, {{u"ШС01"_s, u"Вход"_s}});
    labelledLaptop(u"petrov-labels"_s, site, u"прибор 2"_s, {{u"ШС01"_s, u"Подвал"_s}});
    // Its own panel's labels go; the other's are refused each time, never marked sent.
    QStringList sentNow;
    for (int attempt = 0; attempt < 2; ++attempt) {
        run = push(theirs, u"petrov"_s);
        sentNow << run.out;
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(u"Подписи прибора «Библиотека», прибор 1 (ШС01) не отправлены: "
                                  u"в общем журнале этот прибор внёс вход «ivanov», подписывать "
                                  u"его пункты может только он."_s),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(u"Не отправлено из-за расхождений с общим журналом: 1."_s),
                 qPrintable(run.err));
        // The refusal is told in Russian only: nothing of the database driver's own, no empty
        // line.
        for (const QString &line : run.err.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.contains(QRegularExpression(u"^kliro-tool: .*[А-Яа-яЁё]"_s)),
                     qPrintable(run.err));
    }
    QVERIFY2(sentNow[0].contains(u"Отправлено в общий журнал подписей пунктов: 1"_s),
             qPrintable(sentNow[0]));
    QVERIFY2(!sentNow[1].contains(u"подписей"_s), qPrintable(sentNow[1]));
    QCOMPARE(serverLabels(site, u"ivanov"_s), (PanelLabels{{u"ШС03"_s, u"Склад, 3 этаж"_s}}));
    {
        SharedJournal shared;
        QVERIFY2(shared.open(server.conninfo(database, u"ivanov"_s), &problem),
                 qPrintable(problem));
        SiteRegister sites(shared);
        const auto panel = sites.panelNamed(site, u"прибор 2"_s, false, &problem);
        QVERIFY2(panel, qPrintable(problem));
        QCOMPARE(sites.labels(*panel, &problem),
                 std::optional<PanelLabels>({{u"ШС01"_s, u"Подвал"_s}}));
    }

    // Past the program, the server's own rules refuse the same and any change of a row.
    QString error;
    const auto refused = [&](const QString &login, const QString &statement) {
        return !runRaw(u"QPSQL"_s, server.conninfo(database, login), {statement}, &error);
    };
    const QString ivanovsPanel =
        u"(SELECT panel_id FROM panels WHERE name = 'прибор 1' AND login = 'ivanov' AND site_id = "
        "(SELECT site_id FROM sites WHERE name = 'Библиотека'))"_s;
    QVERIFY(refused(u"petrov"_s,
                    u"INSERT INTO panel_labels (panel_id, item, label, set_utc, "
                    "technician) SELECT %1, 'ШС05', 'Чужая', '2099', 'п'"_s.arg(ivanovsPanel)));
    QVERIFY2(error.contains(u"подписывать его пункты может только он"_s), qPrintable(error));
    QVERIFY(refused(u"petrov"_s, u"INSERT INTO panel_labels (panel_id, item, label, set_utc, "
                                 "technician, login) SELECT %1, 'ШС05', 'Чужая', '2099', 'п', "
                                 "'ivanov'"_s.arg(ivanovsPanel)));
    // Not even the panel's own login gives a label that would steer a terminal.
    QVERIFY(refused(
        u"ivanov"_s,
        u"INSERT INTO panel_labels (panel_id, item, label, set_utc, "
        "technician) SELECT %1, 'ШС05', E'\\x1b[2JКасса', '2099', 'и'"_s.arg(ivanovsPanel)));
    QVERIFY2(error.contains(u"panel_labels_label_check"_s), qPrintable(error));
    QVERIFY(refused(u"ivanov"_s, u"UPDATE panel_labels SET label = 'Касса'"_s));
    QVERIFY(refused(u"ivanov"_s, u"DELETE FROM panel_labels"_s));
    QCOMPARE(serverLabels(site, u"petrov"_s), (PanelLabels{{u"ШС03"_s, u"Склад, 3 этаж"_s}}));

    SharedJournal team;
    QVERIFY2(team.open(conninfo, &error), qPrintable(error));
    const ChainVerdict verdict = SiteRegister(team).verify();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));
}

// A server made by the script before labels were rows of their own keeps none: a push with
// labels says so and fails, nothing marked; a push of a laptop that labels nothing goes on as
// before.
void TestSharedRegister::labelsToAnOlderServer()
{
    QString error;
    QVERIFY2(
        runRaw(u"QPSQL"_s, server.conninfo(u"postgres"_s), {u"CREATE DATABASE older"_s}, &error),
        qPrintable(error));
    QVERIFY2(SharedJournal::setup(server.conninfo(u"older"_s)).isEmpty(), "setup");
    QVERIFY2(runRaw(u"QPSQL"_s, server.conninfo(u"older"_s),
                    {u"ALTER TABLE panel_labels DROP COLUMN set_utc"_s}, &error),
             qPrintable(error));
    const auto pushTo = [&](const QString &path) {
        return runTool({u"journal"_s, u"push"_s, u"--journal"_s, path, u"--shared"_s,
                        server.conninfo(u"older"_s, u"ivanov"_s)});
    };
    const QString unlabelled = dir.filePath(u"unlabelled.sqlite"_s);
    {
        Journal local;
        QVERIFY2(local.open(unlabelled, &error), qPrintable(error));
        record(local, u"Почта"_s, TransferOperation::Read, panelImage(u"84950000003"_s),
               utc("2026-05-01T09:00:00Z"));
    }
    ToolRun run = pushTo(unlabelled);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"Отправлено в общий журнал записей: 1"_s), qPrintable(run.out));

    const QString labelled =
        labelledLaptop(u"ivanov-older"_s, u"Почта"_s, u"прибор 1"_s, {{u"ШС01"_s, u"Вход"_s}});
    for (int attempt = 0; attempt < 2; ++attempt) {
        run = pushTo(labelled);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(u"Подписи пунктов не отправлены в общий журнал"_s) &&
                     run.err.contains(u"прежней версией скрипта shared-journal.sql"_s),
                 qPrintable(run.err));
    }
}

namespace {

// The emulated panel's memory as `image` holds it, its sum true.
void setMemory(EmulatedPanel &emulated, const ImageBytes &image)
{
    PanelMemory memory{};
    std::copy_n(image.begin(), memory.size(), memory.begin());
    memory[ChecksumAddress] = panelSum(memory);
    emulated.panel.setMemory(memory);
}

} // namespace

// A panel Ivanov wrote and sent, read on Petrov's laptop, whose own register knows only another
// site's panel a few items away: the team's record is the panel. Petrov's register takes it under
// the same names with the read attached, and kliro-tool read says the same; diff --last compares
// with Ivanov's later write rather than Petrov's older read.
void TestSharedRegister::aPanelTheTeamWrote()
{
    const QString site = u"Школа № 5"_s;
    const ImageBytes written = panelImage(u"84951234567"_s);
    const ImageBytes other = panelImage(u"84951234567"_s, 6);
    const QString ivanovPath = dir.filePath(u"ivanov-school.sqlite"_s);
    const QString petrov = server.conninfo(database, u"petrov"_s);
    // Ivanov's laptop: the panel written, verified, sent and attached on the server.
    const auto ivanovWrites = [&](const ImageBytes &image, const QDateTime &when) {
        Journal local;
        QString error;
        QVERIFY2(local.open(ivanovPath, &error), qPrintable(error));
        SiteRegister sites(local, u"ivanov"_s);
        const auto id = sites.panelNamed(site, u"прибор 1"_s, true, &error);
        QVERIFY2(id, qPrintable(error));
        QVERIFY(sites.attachTransfer(
            record(local, site, TransferOperation::WriteAll, image, when, TransferResult::Verified),
            *id, &error));
        local.close();
        QVERIFY2(PushToSharedJournal(ivanovPath, server.conninfo(database, u"ivanov"_s)).ok(),
                 "push");
        QVERIFY(local.open(ivanovPath, &error));
        SharedJournal shared;
        QVERIFY2(shared.open(server.conninfo(database, u"ivanov"_s), &error), qPrintable(error));
        QCOMPARE(MirrorAttachments(local, shared, &error), 1);
    };
    ivanovWrites(written, utc("2026-03-12T09:00:00Z"));
    if (QTest::currentTestFailed())
        return;
    const QString expected = u"Прибор: «Школа № 5», прибор 1 — как после записи 12.03.2026 "
                             u"(Иванов И. И.)"_s;

    // Petrov's laptop: the other site's panel in its register, then the read.
    const QString petrovPath = dir.filePath(u"petrov-own.sqlite"_s);
    Journal local;
    QString error;
    QVERIFY2(local.open(petrovPath, &error), qPrintable(error));
    SiteRegister sites(local, u"petrov"_s);
    QVERIFY(
        !visitedPanel(local, sites, u"Склад"_s, u"прибор 1"_s, other, utc("2026-02-01T09:00:00Z"))
             .isEmpty());
    const QString readId =
        record(local, QString(), TransferOperation::Read, written, utc("2026-03-20T09:00:00Z"));
    QVERIFY(sites.recognise(written, &error)->kind == Recognition::Kind::Candidates);
    QString note;
    auto found = RecogniseWithTeam(sites, petrov, written, &error, &note);
    QVERIFY2(found, qPrintable(error));
    QVERIFY2(note.isEmpty(), qPrintable(note));
    QVERIFY(found->kind == Recognition::Kind::Same);
    PanelVisit visit = *found->panel;
    QVERIFY(visit.team);
    QCOMPARE(visit.operation, TransferOperation::WriteAll);
    QCOMPARE(AttachReadTo(sites, readId, visit, written, &error), 0);
    QCOMPARE(RecognitionText(visit, 0), expected);
    const auto mine = sites.panelNamed(site, u"прибор 1"_s, false, &error);
    QVERIFY2(mine, qPrintable(error));
    QCOMPARE(visit.panel.id, *mine);
    QCOMPARE(sites.panelOf(readId, &error), *mine);
    QCOMPARE(sites.lastVisit(*mine, &error)->transferId, readId);
    // From now on the laptop knows the panel itself.
    found = sites.recognise(written, &error);
    QVERIFY(found->kind == Recognition::Kind::Same && !found->panel->team);
    QCOMPARE(found->panel->panel.id, *mine);

    // Neither register has a read's fingerprint: both offer theirs, closest first, each site and
    // panel once (the laptop's own entry for a name both hold).
    const ImageBytes changed = panelImage(u"84951234567"_s, 2);
    found = RecogniseWithTeam(sites, petrov, changed, &error, &note, 10);
    QVERIFY2(found, qPrintable(error));
    QVERIFY(found->kind == Recognition::Kind::Candidates);
    QStringList names;
    for (const PanelCandidate &candidate : found->candidates)
        names << candidate.visit.panel.siteName + u'/' + candidate.visit.panel.name;
    QCOMPARE(names.first(), u"Школа № 5/прибор 1"_s);
    QVERIFY(!found->candidates.first().visit.team);
    QCOMPARE(found->candidates.first().differences, 2);
    QCOMPARE(names.count(u"Школа № 5/прибор 1"_s), 1);
    QVERIFY2(names.contains(u"Склад/прибор 1"_s), qPrintable(names.join(u", ")));
    for (qsizetype i = 1; i < found->candidates.size(); ++i)
        QVERIFY(found->candidates[i - 1].differences <= found->candidates[i].differences);
    local.close();

    // kliro-tool read on another laptop of Petrov's, its register empty.
    EmulatedPanel emulated;
    setMemory(emulated, written);
    const QString toolPath = dir.filePath(u"petrov-tool.sqlite"_s);
    ToolRun run = runTool({u"read"_s, u"--port"_s, emulated.panel.portPath(), u"--journal"_s,
                           toolPath, u"--shared"_s, petrov, dir.filePath(u"read.kls"_s)});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(expected), qPrintable(run.out + run.err));
    run = runTool({u"sites"_s, u"--journal"_s, toolPath});
    QVERIFY2((u'\n' + run.out).contains(u"\nШкола № 5\tприбор 1\t"_s), qPrintable(run.out));

    // Ivanov writes the panel again later; then it is set back at the keypad. Petrov's laptop
    // still holds its read, as the panel is now: diff --last compares with Ivanov's write.
    ivanovWrites(changed, utc("2026-04-01T09:00:00Z"));
    if (QTest::currentTestFailed())
        return;
    const QStringList diff{u"diff"_s,   u"--port"_s,    emulated.panel.portPath(),
                           u"--last"_s, u"--journal"_s, petrovPath};
    run = runTool(diff);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(u"как после считывания 20.03.2026"_s), qPrintable(run.err));
    run = runTool(diff + QStringList{u"--shared"_s, petrov});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"Прибор: «Школа № 5», прибор 1 — изменён после записи 01.04.2026: "
                              u"2 различия"_s),
             qPrintable(run.err));
    QCOMPARE(run.out.count(u'\n'), 2);

    // Two of the laptop's own panels with the read's settings: the technician chooses between
    // them, whatever the team's register holds.
    QVERIFY(local.open(petrovPath, &error));
    for (const QString &name : {u"Склад 2"_s, u"Склад 3"_s})
        QVERIFY(
            !visitedPanel(local, sites, name, u"прибор 1"_s, changed, utc("2026-04-02T09:00:00Z"))
                 .isEmpty());
    found = RecogniseWithTeam(sites, petrov, changed, &error, &note);
    QVERIFY2(found, qPrintable(error));
    QVERIFY(found->kind == Recognition::Kind::Candidates);
    QCOMPARE(found->candidates.size(), 2);
    for (const PanelCandidate &candidate : found->candidates)
        QVERIFY(!candidate.visit.team && candidate.differences == 0);
}

// A team's server that does not answer changes nothing: the laptop's own answer stands, with a
// note, and the read is kept as always.
void TestSharedRegister::teamServerAway()
{
    QTemporaryDir nowhere;
    QVERIFY(nowhere.isValid());
    const QString away = u"host=%1 dbname=register user=petrov"_s.arg(nowhere.path());
    const QString path = dir.filePath(u"petrov-away.sqlite"_s);
    const ImageBytes image = panelImage(u"84957770000"_s);
    {
        Journal local;
        QString error;
        QVERIFY2(local.open(path, &error), qPrintable(error));
        SiteRegister sites(local, u"petrov"_s);
        QString note;
        const auto found = RecogniseWithTeam(sites, away, image, &error, &note);
        QVERIFY2(found, qPrintable(error));
        QVERIFY(found->kind == Recognition::Kind::Unknown);
        QVERIFY2(note.startsWith(u"Общий журнал бригады недоступен"_s), qPrintable(note));
    }
    EmulatedPanel emulated;
    setMemory(emulated, image);
    const QString out = dir.filePath(u"away.kls"_s);
    const ToolRun run = runTool({u"read"_s, u"--port"_s, emulated.panel.portPath(), u"--journal"_s,
                                 path, u"--shared"_s, away, out});
    QCOMPARE(run.status, 0);
    QVERIFY(QFileInfo::exists(out));
    QVERIFY2(run.out.contains(u"Прибора нет в реестре объектов"_s), qPrintable(run.out));
    QVERIFY2(run.err.contains(u"Общий журнал бригады недоступен"_s), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestSharedRegister)
#include "tst_sharedregister.moc"
