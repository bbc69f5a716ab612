// The window's recognition after "Считать" with the team's shared journal set, against a real
// PostgreSQL server the test starts and the emulated panel on a pseudo-terminal: a panel another
// technician wrote and sent is recognised from the team's register on a laptop that never saw
// it, and taken into the laptop's register; a server that does not answer leaves the laptop's
// own answer, with a note in the hint and no error.
#include "journalPush.h"
#include "postgresServer.h"
#include "recognitionFixtures.h"
#include "sharedJournal.h"

#include <QSqlDatabase>
#include <QTemporaryDir>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

class TestTeamRecognition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { server.stop(); }
    void init();
    void cleanup() { SetSharedJournalSetting(QString(), nullptr); }

    void panelTheTeamWrote();
    void serverAway();

private:
    WindowTestEnvironment environment;
    QTemporaryDir dir;
    PostgresServer server;
    QStringList errors;
};

void TestTeamRecognition::initTestCase()
{
    for (const char *name : {"PGPASSFILE", "PGSERVICEFILE", "PGHOST", "PGDATABASE", "PGUSER"})
        qunsetenv(name);
    startWindowTests();
    environment.prompts.setErrorHandler([this](const QString &text) { errors << text; });
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s) || PostgresServer::binaries().isEmpty())
        QSKIP("no PostgreSQL server to test against (packages postgresql, libqt6sql6-psql)");
    QString problem;
    QVERIFY2(server.start(&problem), qPrintable(problem));
    QString error;
    QVERIFY2(
        runRaw(u"QPSQL"_s, server.conninfo(u"postgres"_s),
               {u"CREATE ROLE kliro_technicians NOLOGIN"_s,
                u"CREATE ROLE ivanov LOGIN IN ROLE kliro_technicians"_s,
                u"CREATE ROLE petrov LOGIN IN ROLE kliro_technicians"_s, u"CREATE DATABASE team"_s},
               &error),
        qPrintable(error));
    const QString setup = SharedJournal::setup(server.conninfo(u"team"_s));
    QVERIFY2(setup.isEmpty(), qPrintable(setup));
}

void TestTeamRecognition::init()
{
    removeJournal();
    errors.clear();
}

void TestTeamRecognition::panelTheTeamWrote()
{
    // Ivanov's laptop: the panel written, verified, sent, and attached on the server.
    const ImageBytes image = panelImage(u"84951234567"_s);
    const QString ivanov = dir.filePath(u"ivanov.sqlite"_s);
    {
        Journal local;
        QString error;
        QVERIFY2(local.open(ivanov, &error), qPrintable(error));
        SiteRegister sites(local, u"ivanov"_s);
        QVERIFY(!visitedPanel(local, sites, u"Школа № 5"_s, u"прибор 1"_s, image,
                              utc("2026-03-12T09:00:00Z"), TransferOperation::WriteAll)
                     .isEmpty());
    }
    QVERIFY2(PushToSharedJournal(ivanov, server.conninfo(u"team"_s, u"ivanov"_s)).ok(), "push");
    {
        Journal local;
        SharedJournal shared;
        QString error;
        QVERIFY(local.open(ivanov, &error));
        QVERIFY2(shared.open(server.conninfo(u"team"_s, u"ivanov"_s), &error), qPrintable(error));
        QCOMPARE(MirrorAttachments(local, shared, &error), 1);
    }

    // Petrov's laptop, its register empty, the team's journal set.
    QVERIFY(SetSharedJournalSetting(server.conninfo(u"team"_s, u"petrov"_s), nullptr));
    PanelWindowTest t(memoryOf(image));
    QStringList asked;
    environment.prompts.setChoiceHandler([&asked](const Choice &choice) {
        if (isRecognitionQuestion(choice))
            asked << choice.text;
        return choice.defaultAnswer;
    });
    t.readShown();
    const QString expected =
        u"Прибор: «Школа № 5», прибор 1 — как после записи 12.03.2026 (Иванов И. И.)"_s;
    QTRY_VERIFY2(statusSays(t, expected), qPrintable(statusOf(t)));
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(u'\n')));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    // The laptop's register holds the panel under the same names, the read attached to it.
    SiteRegister sites = registerOf(t);
    QString error;
    const auto panel = sites.panelNamed(u"Школа № 5"_s, u"прибор 1"_s, false, &error);
    QVERIFY2(panel, qPrintable(error));
    QCOMPARE(t.frmMain.recognition->panel()->id, *panel);
    const QString read = t.frmMain.journal->journal().entries({}, &error).value(0).id;
    QCOMPARE(sites.panelOf(read, &error), *panel);
    QCOMPARE(sites.lastVisit(*panel, &error)->transferId, read);
    // The team's record is the one to compare with.
    QVERIFY(t.frmMain.recognition->lastRecord());
    QCOMPARE(t.frmMain.recognition->lastRecord()->side,
             u"после записи 12.03.2026 (Иванов И. И.)"_s);
}

void TestTeamRecognition::serverAway()
{
    QTemporaryDir nowhere;
    QVERIFY(nowhere.isValid());
    QVERIFY(
        SetSharedJournalSetting(u"host=%1 dbname=team user=petrov"_s.arg(nowhere.path()), nullptr));
    PanelWindowTest t(memoryOf(panelImage(u"84957770000"_s)));
    t.readShown();
    QTRY_VERIFY2(
        statusSays(t, u"Считано; прибора нет в реестре объектов: Ctrl+Shift+N — внести его"_s),
        qPrintable(statusOf(t)));
    QVERIFY2(statusOf(t).contains(u"Общий журнал бригады недоступен"_s), qPrintable(statusOf(t)));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

QTEST_MAIN(TestTeamRecognition)
#include "tst_teamrecognition.moc"
