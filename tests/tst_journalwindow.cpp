// The journal window ("Журнал…") offscreen over a real journal file in a folder of the test's
// own: the entries of real transfers with the emulated panel newest first, the filters, an
// entry's details and differences, a reason added once, the window following new entries while
// open; an entry's settings before or after put on the pages (with the question before edits
// are lost) or compared with the shown ones, its act as a PDF and as HTML; the count of entries
// not sent to the team's shared journal, "Отправить", and the shared view, against a PostgreSQL
// server the test starts itself (postgresServer.h) and against none; the window by keyboard.
#include "fileCommands.h"
#include "fingerprint.h"
#include "journal.h"
#include "journalAct.h"
#include "journalFilterRow.h"
#include "journalPush.h"
#include "journalSession.h"
#include "journalSettings.h"
#include "journalSharing.h"
#include "journalWindowTest.h"
#include "mainWindowLayout.h"
#include "postgresServer.h"
#include "sharedJournal.h"
#include "shownChanges.h"
#include "testImages.h"
#include "untChanges.h"
#include "untCompare.h"
#include "untHelp.h"
#include "untJournal.h"
#include "untJournalEntry.h"
#include "untSharedJournal.h"
#include "windowTest.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QUuid>

using namespace kliro;
using namespace Qt::StringLiterals;

namespace {

QStringList errors;

using test::column;
using test::editedImage;
using test::JournalWindowTest;
using test::panelImage;
using test::pastEntry;

enum ListColumnIndex
{
    TimeColumn,
    OperationColumn,
    PageColumn,
    SiteColumn,
    ResultColumn,
    TechnicianColumn,
    ComputerColumn,
};

} // namespace

class TestJournalWindow : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

public:
    // Before the application reads any setting: the program's settings (the shared journal's
    // among them) are the test's own, whatever other tests run beside it.
    static void initMain()
    {
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
    }

private slots:
    void initTestCase();
    void init();
    void listsTransfersNewestFirstWithDetails();
    void filters_data();
    void filters();
    void followsNewEntriesKeepingTheSelection();
    void reasonIsAddedOnce();
    void typedReasonIsAskedFor_data();
    void typedReasonIsAskedFor();
    void loadPutsTheSettingsOnThePages_data();
    void loadPutsTheSettingsOnThePages();
    void compareWithTheShownSettings_data();
    void compareWithTheShownSettings();
    void actAsPdfAndHtml_data();
    void actAsPdfAndHtml();
    void unsentCountAndSendWithoutServer();
    void commandsInSightAtTheSmallestSize();
    void sharedViewWithoutServer();
    void sharedViewOnServer();
    void sharedViewReadsPagesOnDemand();
    void conflictsAndBrokenChainShown();
    void byKeyboard();
    void outsideTextIsShownAsText();
    void helpDescribesTheWindow();
    void cleanupTestCase();

private:
    // A connection to a socket folder where no server listens.
    QString noServer() const { return u"host=%1 dbname=kliro user=ivanov"_s.arg(nowhere.path()); }
    // A new empty database on the test's server, as its superuser reaches it; empty on failure.
    QString freshDatabase(const QString &name);

    QTemporaryDir dir;
    QTemporaryDir nowhere;
    test::PostgresServer server;
    QString serverProblem;
};

void TestJournalWindow::initTestCase()
{
    for (const char *name : {"PGPASSFILE", "PGSERVICEFILE", "PGHOST", "PGDATABASE", "PGUSER"})
        qunsetenv(name);
    test::startWindowTests();
    test::testPrompts().setErrorHandler([](const QString &text) { errors << text; });
    // Not installed, the server's case skips; installed, it must run.
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s))
        serverProblem = u"no QPSQL driver (package libqt6sql6-psql)"_s;
    else if (test::PostgresServer::binaries().isEmpty())
        serverProblem = u"no PostgreSQL in /usr/lib/postgresql (package postgresql)"_s;
    else
        QVERIFY2(server.start(&serverProblem), qPrintable(serverProblem));
}

void TestJournalWindow::cleanupTestCase()
{
    server.stop();
}

void TestJournalWindow::init()
{
    errors.clear();
    QVERIFY(SetSharedJournalSetting(QString(), nullptr));
}

QString TestJournalWindow::freshDatabase(const QString &name)
{
    QFile script(dir.filePath(u"database.sql"_s));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    script.write(
        u"DROP DATABASE IF EXISTS %1 WITH (FORCE);\nCREATE DATABASE %1;\n"_s.arg(name).toUtf8());
    script.close();
    QString output;
    if (!server.runScript(u"postgres"_s, script.fileName(), &output)) {
        qWarning("%s", qPrintable(output));
        return {};
    }
    // The journal's tables, as the administrator makes them.
    const QString problem = SharedJournal::setup(server.conninfo(name));
    if (!problem.isEmpty()) {
        qWarning("%s", qPrintable(problem));
        return {};
    }
    return server.conninfo(name);
}

// After a read and a write: both entries, the write on top, its facts and differences.
void TestJournalWindow::listsTransfersNewestFirstWithDetails()
{
    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    QCOMPARE(errors, QStringList());
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());

    QTreeWidget *list = window->tvEntries;
    QCOMPARE(column(list, OperationColumn),
             (QStringList{u"Запись всех настроек"_s, u"Считывание"_s}));
    QCOMPARE(column(list, ResultColumn), (QStringList{u"Записано и проверено"_s, u"Считано"_s}));
    QCOMPARE(column(list, SiteColumn), (QStringList{u"Пост охраны"_s, QString()}));
    // The read came before "Техник" was first asked (before the write): no one is named for it.
    QCOMPARE(column(list, TechnicianColumn),
             (QStringList{TechnicianSetting(), TechnicianNotGivenText()}));
    QVERIFY(column(list, TimeColumn).first() >= column(list, TimeColumn).last());
    QVERIFY2(window->lblCount->text().contains(u"2 записи"_s),
             qPrintable(window->lblCount->text()));

    // The newest is selected and shown whole.
    JournalEntryView *view = window->entryView;
    QVERIFY(view->entry());
    QCOMPARE(view->fact("lblResult")->text(), u"Записано и проверено"_s);
    QCOMPARE(view->fact("lblOperation")->text(), u"Запись всех настроек"_s);
    QCOMPARE(view->fact("lblSite")->text(), u"Пост охраны"_s);
    QCOMPARE(view->fact("lblFingerprintBefore")->text(), ImageFingerprint(panelImage()));
    QCOMPARE(view->fact("lblFingerprintAfter")->text(), ImageFingerprint(editedImage()));
    QCOMPARE(view->fact("lblPort")->text(), t.frmMain.vcComPort->portName());
    QVERIFY(view->fact("lblBackup")->text().endsWith(u".kls"_s));
    QVERIFY(view->fact("lblPasswords")->text().startsWith(u"включены"_s));
    QCOMPARE(view->fact("lblReason")->text(), u"не указана"_s);
    // Loop 4's rows only, as the journal holds them.
    QTreeWidget *differences = view->tvDifferences;
    QString error;
    const QList<JournalDifference> held =
        t.journal().entry(window->currentId(), &error)->differences;
    QVERIFY(!held.isEmpty());
    QCOMPARE(differences->topLevelItemCount(), held.size());
    for (int i = 0; i < held.size(); ++i) {
        const QTreeWidgetItem *row = differences->topLevelItem(i);
        QCOMPARE(row->text(0), u"Шлейфы"_s);
        QCOMPARE(row->text(1), u"ШС04:"_s);
        QCOMPARE(row->text(2), held[i].caption);
        QCOMPARE(row->text(3), held[i].before);
        QCOMPARE(row->text(4), held[i].after);
        QVERIFY(row->text(3) != row->text(4));
    }

    // The read below: no differences, and says why.
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(view->fact("lblOperation")->text(), u"Считывание"_s);
    QCOMPARE(view->fact("lblFingerprintBefore")->text(), u"нет"_s);
    QCOMPARE(differences->topLevelItemCount(), 1);
    QVERIFY(differences->topLevelItem(0)->text(0).contains(u"не меняет"_s));
}

void TestJournalWindow::filters_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("sinceDaysAgo"); // -1: no limit
    QTest::addColumn<int>("untilDaysAgo");
    QTest::addColumn<int>("operation"); // -1: all
    QTest::addColumn<QStringList>("sites");

    const int all = -1;
    QTest::newRow("nothing") << QString() << all << all << all
                             << QStringList{u""_s, u"Пост охраны"_s, u"Склад №2"_s,
                                            u"Пост охраны"_s};
    QTest::newRow("site, any case, a part")
        << u"пост"_s << all << all << all << QStringList{u"Пост охраны"_s, u"Пост охраны"_s};
    QTest::newRow("since") << QString() << 5 << all << all
                           << QStringList{u""_s, u"Пост охраны"_s, u"Склад №2"_s};
    QTest::newRow("until, the day whole")
        << QString() << all << 3 << all << QStringList{u"Склад №2"_s, u"Пост охраны"_s};
    QTest::newRow("one day") << QString() << 3 << 3 << all << QStringList{u"Склад №2"_s};
    QTest::newRow("operation") << QString() << all << all << int(TransferOperation::Read)
                               << QStringList{u""_s, u"Пост охраны"_s};
    QTest::newRow("all of them") << u"охран"_s << 20 << 0 << int(TransferOperation::WritePage)
                                 << QStringList{u"Пост охраны"_s};
    QTest::newRow("none") << u"Вокзал"_s << all << all << all << QStringList{};
}

// Site, period and operation narrow the list together, newest first still.
void TestJournalWindow::filters()
{
    QFETCH(QString, site);
    QFETCH(int, sinceDaysAgo);
    QFETCH(int, untilDaysAgo);
    QFETCH(int, operation);
    QFETCH(QStringList, sites);
    JournalWindowTest t;
    for (const JournalEntry &entry : {pastEntry(u"Пост охраны"_s, TransferOperation::Read, 10),
                                      pastEntry(u"Склад №2"_s, TransferOperation::WriteAll, 3),
                                      pastEntry(u"Пост охраны"_s, TransferOperation::WritePage, 1),
                                      pastEntry(QString(), TransferOperation::Read, 0)}) {
        QString error;
        QVERIFY2(t.journal().recordWhole(entry, &error), qPrintable(error));
    }
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    window->filters->edtSite->setText(site);
    const QDate today = QDate::currentDate();
    if (sinceDaysAgo >= 0) {
        window->filters->dteSince->setDate(today.addDays(-sinceDaysAgo));
        QTest::mouseClick(window->filters->chkSince, Qt::LeftButton);
    }
    if (untilDaysAgo >= 0) {
        window->filters->dteUntil->setDate(today.addDays(-untilDaysAgo));
        QTest::mouseClick(window->filters->chkUntil, Qt::LeftButton);
    }
    if (operation >= 0)
        window->filters->cbxOperation->setCurrentIndex(
            window->filters->cbxOperation->findText(OperationText(TransferOperation(operation))));
    QCOMPARE(column(window->tvEntries, SiteColumn), sites);
    if (sites.isEmpty()) {
        QVERIFY(window->lblCount->text().startsWith(u"Записей нет"_s));
        QVERIFY(!window->entryView->entry());
    } else {
        QVERIFY(window->entryView->entry());
    }
}

// A transfer while the window is open shows at once; the entry looked at stays selected.
void TestJournalWindow::followsNewEntriesKeepingTheSelection()
{
    JournalWindowTest t;
    t.readShown();
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QCOMPARE(window->tvEntries->topLevelItemCount(), 1);
    const QString first = window->currentId();

    t.showSettings(editedImage());
    t.writeAll();
    QCOMPARE(errors, QStringList());
    QCOMPARE(column(window->tvEntries, OperationColumn),
             (QStringList{u"Запись всех настроек"_s, u"Считывание"_s}));
    QCOMPARE(window->currentId(), first);
    QCOMPARE(window->entryView->entry()->id, first);
    // Its end came after its start: the list shows the end too.
    QCOMPARE(window->tvEntries->topLevelItem(0)->text(ResultColumn), u"Записано и проверено"_s);

    // Closed, it misses nothing: opened again, the list is read afresh.
    window->close();
    t.read();
    window = t.openJournal();
    QCOMPARE(window->tvEntries->topLevelItemCount(), 3);
}

// A reason goes into the entry once; then it is only shown.
void TestJournalWindow::reasonIsAddedOnce()
{
    JournalWindowTest t;
    t.readShown();
    TfrmJournal *window = t.openJournal();
    JournalEntryView *view = window->entryView;
    QVERIFY(view->edtReason->isVisible());
    QVERIFY(!view->btnReason->isEnabled()); // nothing typed
    view->edtReason->setFocus();
    view->edtReason->insert(u"плановое обслуживание"_s);
    QVERIFY(view->btnReason->isEnabled());
    QTest::keyClick(view->edtReason, Qt::Key_Return);
    QCOMPARE(errors, QStringList());
    QCOMPARE(view->fact("lblReason")->text(), u"плановое обслуживание"_s);
    QVERIFY(!view->edtReason->isVisible());
    QVERIFY2(window->lblDone->text().contains(u"Причина внесена"_s),
             qPrintable(window->lblDone->text()));
    QString error;
    QCOMPARE(t.journal().entry(window->currentId(), &error)->reason, u"плановое обслуживание"_s);
}

void TestJournalWindow::typedReasonIsAskedFor_data()
{
    QTest::addColumn<bool>("closed"); // the window closed, or another entry chosen
    QTest::addColumn<bool>("give");   // the answer "Внести"
    QTest::newRow("another entry, given") << false << true;
    QTest::newRow("another entry, not given") << false << false;
    QTest::newRow("window closed, given") << true << true;
}

// A reason typed and not given is not dropped in silence: choosing another entry or closing the
// window asks, and "Внести" puts it into the entry it was typed for.
void TestJournalWindow::typedReasonIsAskedFor()
{
    QFETCH(bool, closed);
    QFETCH(bool, give);
    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    TfrmJournal *window = t.openJournal();
    JournalEntryView *view = window->entryView;
    const QString typedFor = window->currentId();
    view->edtReason->insert(u"замена платы"_s);

    QStringList questions;
    test::testPrompts().setChoiceHandler([&](const Choice &choice) {
        questions << choice.text;
        return give ? 0 : 1;
    });
    if (closed)
        QTest::keyClick(window, Qt::Key_Escape);
    else
        window->tvEntries->setCurrentItem(window->tvEntries->topLevelItem(1));
    test::testPrompts().setChoiceHandler({});
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains(u"«замена платы»"_s), qPrintable(questions.first()));
    QCOMPARE(window->isVisible(), !closed);
    QVERIFY(view->edtReason->text().isEmpty());

    QString error;
    const QString expected = give ? u"замена платы"_s : QString();
    QTRY_COMPARE(t.journal().entry(typedFor, &error)->reason, expected);
    QCOMPARE(errors, QStringList());
    // Asked once: the next choice has nothing typed to lose.
    window->tvEntries->setCurrentItem(window->tvEntries->topLevelItem(0));
    QCOMPARE(questions.size(), 1);
}

void TestJournalWindow::loadPutsTheSettingsOnThePages_data()
{
    QTest::addColumn<bool>("after");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("answer"); // to the question before edits are lost
    QTest::addColumn<bool>("loaded");

    const int none = -1;
    QTest::newRow("after") << true << false << none << true;
    QTest::newRow("before") << false << false << none << true;
    QTest::newRow("edits dropped") << false << true << int(EditsAnswer::Discard) << true;
    QTest::newRow("edits kept") << false << true << int(EditsAnswer::GoBack) << false;
}

// "Загрузить на страницы" of the settings before or after a write: the pages show them, the
// status line and the journal window say so; with edits neither written nor saved, the question
// of "Загрузить" comes first.
void TestJournalWindow::loadPutsTheSettingsOnThePages()
{
    QFETCH(bool, after);
    QFETCH(bool, edited);
    QFETCH(int, answer);
    QFETCH(bool, loaded);
    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    // An edit of its own on "Выходы": neither in the panel nor in a file.
    ImageBytes shown = editedImage();
    if (edited) {
        shown[OutputsAddress] ^= 0x01;
        shown[ChecksumAddress] = ImageChecksum(shown, 0, LastSettingsAddress);
        t.showSettings(shown);
    }
    QStringList asked;
    test::testPrompts().setEditsQuestionHandler([&asked, answer](const QString &text) {
        asked << text;
        return answer < 0 ? EditsAnswer::Discard : EditsAnswer(answer);
    });
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    JournalEntryView *view = window->entryView;
    QCOMPARE(view->entry()->operation, TransferOperation::WriteAll);
    QTest::mouseClick(after ? view->rbtAfter : view->rbtBefore, Qt::LeftButton);
    QTest::mouseClick(view->btnLoad, Qt::LeftButton);

    QCOMPARE(asked.size(), edited ? 1 : 0);
    if (edited)
        QVERIFY2(asked.first().contains(u"из журнала заменят их"_s), qPrintable(asked.first()));
    const ImageBytes expected = loaded ? (after ? editedImage() : panelImage()) : shown;
    QCOMPARE(ShownDifferences(t.data, *DecodedSettings(expected), true).size(), 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    auto *status = t.frmMain.findChild<QLabel *>(u"lblStatus"_s);
    if (!loaded) {
        QVERIFY(!status->text().startsWith(u"Загружено из журнала"_s));
        return;
    }
    QVERIFY2(status->text().startsWith(u"Загружено из журнала"_s), qPrintable(status->text()));
    QVERIFY2(window->lblDone->text().contains(after ? u"после передачи"_s : u"до передачи"_s),
             qPrintable(window->lblDone->text()));
    // The site first, as a description names it; then where the settings came from.
    QCOMPARE(t.data.provenance.description.section(u'\n', 0, 0), u"Пост охраны"_s);
    QVERIFY(t.data.provenance.description.contains(JournalDescriptionPrefix()));
    QVERIFY2(t.frmMain.windowTitle().startsWith(u"Журнал, "_s),
             qPrintable(t.frmMain.windowTitle()));
    // What they replaced is in the journal still: no edit is at risk now.
    QVERIFY(t.frmMain.findChild<ShownChanges *>()->editsAtRisk().isEmpty());
}

void TestJournalWindow::compareWithTheShownSettings_data()
{
    QTest::addColumn<bool>("after");
    QTest::newRow("before: loop 4 differs") << false;
    QTest::newRow("after: as shown") << true;
}

// "Сравнить с показанными": the comparison window, the entry's settings on the other side.
void TestJournalWindow::compareWithTheShownSettings()
{
    QFETCH(bool, after);
    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    JournalEntryView *view = window->entryView;
    QTest::mouseClick(after ? view->rbtAfter : view->rbtBefore, Qt::LeftButton);
    QTest::mouseClick(view->btnCompare, Qt::LeftButton);

    TfrmCompare &compare = *t.frmMain.frmCompare;
    QVERIFY(compare.isVisible());
    QVERIFY(!compare.comparesWithPanel());
    const QList<ShownDifference> expected =
        ShownDifferences(t.data, *DecodedSettings(after ? editedImage() : panelImage()));
    QCOMPARE(compare.differences().size(), expected.size());
    QCOMPARE(expected.isEmpty(), after);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(compare.differences()[i].page, PageId::Loops);
        QCOMPARE(compare.differences()[i].itemTitle, u"ШС04:"_s);
        QCOMPARE(compare.differences()[i].second, expected[i].second);
    }
    QVERIFY2(compare.lblSummary->text().contains(after ? u"совпадают с журналом"_s
                                                       : u"отличаются от журнала"_s),
             qPrintable(compare.lblSummary->text()));
    QCOMPARE(compare.tvDifferences->headerItem()->text(3),
             after ? u"В журнале (после)"_s : u"В журнале (до)"_s);
    QCOMPARE(compare.otherWords(), u"из журнала"_s);
}

void TestJournalWindow::actAsPdfAndHtml_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("pdf") << u"акт.pdf"_s << u"акт.pdf"_s;
    QTest::newRow("html") << u"акт.html"_s << u"акт.html"_s;
    QTest::newRow("no extension: pdf") << u"акт"_s << u"акт.pdf"_s;
}

// "Акт…" through its dialog: the act of the selected write, confirmed in both windows.
void TestJournalWindow::actAsPdfAndHtml()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    JournalEntryView *view = window->entryView;
    QTest::mouseClick(view->btnAct, Qt::LeftButton);
    auto *dialog = view->findChild<SettingsFileDialog *>(u"dlgAct"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The first act is offered in the documents folder (or home), not the working folder.
    QCOMPARE(dialog->directory().absolutePath(), StartingFolder());
    QVERIFY(view->dlgActCanClose(t.dir.filePath(name)));
    dialog->reject();
    const QString file = t.dir.filePath(written);
    QVERIFY(QFileInfo::exists(file));
    // The next one where the last went.
    QTest::mouseClick(view->btnAct, Qt::LeftButton);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->directory().absolutePath(), QDir(t.dir.path()).absolutePath());
    dialog->reject();
    QVERIFY2(window->lblDone->text().contains(u"Акт изменения настроек сохранён"_s),
             qPrintable(window->lblDone->text()));
    QVERIFY(t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->text().startsWith(u"Акт сохранён"_s));

    QString text;
    if (written.endsWith(u".html"_s)) {
        QFile html(file);
        QVERIFY(html.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(html.readAll());
    } else {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext (Debian package poppler-utils) is needed to read the PDF");
        QProcess pdftotext;
        pdftotext.start(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, file, u"-"_s});
        QVERIFY(pdftotext.waitForFinished(30000));
        text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    }
    for (const QString &expected :
         {u"Акт изменения настроек"_s, u"Пост охраны"_s, ImageFingerprint(panelImage()),
          ImageFingerprint(editedImage()), u"ШС04"_s, TechnicianSetting(),
          // The write's job with its plan, no check given a result yet.
          ChecksUnfinishedNotice(), u"Состояние работы: открыто"_s, u"(выборка)"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected));

    // Asked to replace it, "Нет" keeps the dialog open and the file as it was.
    QStringList asked;
    test::testPrompts().setQuestionHandler([&asked](const QString &question) {
        asked << question;
        return false;
    });
    QVERIFY(!view->dlgActCanClose(file));
    test::testPrompts().setQuestionHandler({});
    QCOMPARE(asked.size(), 1);
}

// No shared journal set: the count and "Отправить" say so. One set on a server that is not
// there: the count of entries left, and "Отправить" says why none went.
void TestJournalWindow::unsentCountAndSendWithoutServer()
{
    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    JournalSharing *sharing = window->sharing;
    QCOMPARE(sharing->lblUnsent->text(), u"Общий журнал не настроен."_s);
    QTest::mouseClick(sharing->btnSend, Qt::LeftButton);
    QVERIFY2(window->lblDone->text().contains(u"Общий журнал не настроен"_s),
             qPrintable(window->lblDone->text()));

    // "Общий журнал…" keeps a connection; what is unsent is sent to it at once, and the push
    // that fails says so, as "Отправить" would.
    const int width = window->width();
    QSignalSpy ended(t.frmMain.journal, &JournalSession::pushEnded);
    QTest::mouseClick(sharing->btnSharedSetting, Qt::LeftButton);
    auto *setting = window->findChild<TfrmSharedJournal *>();
    QVERIFY(setting);
    QVERIFY(setting->isVisible());
    setting->edtConnection->setText(noServer());
    QTest::mouseClick(setting->btnSave, Qt::LeftButton);
    QCOMPARE(SharedJournalSetting(), noServer());
    QCOMPARE(sharing->lblUnsent->text(), u"Отправка в общий журнал…"_s);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
    QVERIFY2(window->lblDone->text().contains(u"сервер не отвечает"_s),
             qPrintable(window->lblDone->text()));
    // The write's plan of checks goes with its entries.
    const QString failed =
        u"Не отправлено в общий журнал: 2 записи и 1 запись о проверках. Отправка не удалась: "_s;
    QVERIFY2(sharing->lblUnsent->text().startsWith(failed), qPrintable(sharing->lblUnsent->text()));
    ended.clear();
    window->lblDone->clear();
    QTest::mouseClick(sharing->btnSend, Qt::LeftButton);
    QVERIFY(!sharing->btnSend->isEnabled()); // the window is not held up meanwhile
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
    QVERIFY(sharing->btnSend->isEnabled());
    QVERIFY2(window->lblDone->text().contains(u"сервер не отвечает"_s),
             qPrintable(window->lblDone->text()));
    QVERIFY(sharing->lblUnsent->text().startsWith(failed));
    // However long the server's words, the window keeps its width and its buttons in it.
    QCoreApplication::processEvents();
    QCOMPARE(window->width(), width);
    for (const QWidget *button :
         {static_cast<QWidget *>(window->btnClose), static_cast<QWidget *>(window->btnTechnician),
          static_cast<QWidget *>(sharing->btnSharedSetting)}) {
        const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
        QVERIFY2(window->rect().contains(place), qPrintable(button->objectName()));
    }
    // A new entry counts at once.
    t.read();
    QTRY_VERIFY(sharing->lblUnsent->text().startsWith(
        u"Не отправлено в общий журнал: 3 записи и 1 запись о проверках. Отправка не удалась: "_s));
}

// The window fits the main window's screen; made as small as the main window can be (a
// 1366 x 768 screen at twice the size), its commands and its count are still whole in sight:
// only the lists scroll.
void TestJournalWindow::commandsInSightAtTheSmallestSize()
{
    JournalWindowTest t;
    t.readShown();
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    window->resize(mainWindow::SmallestSize.expandedTo(window->minimumSizeHint()));
    QVERIFY(window->height() <= 384);
    QCoreApplication::processEvents();
    for (const QWidget *shown :
         {static_cast<QWidget *>(window->btnClose), static_cast<QWidget *>(window->btnTechnician),
          static_cast<QWidget *>(window->lblCount)}) {
        QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
        QCOMPARE(shown->visibleRegion(), QRegion(shown->rect()));
    }
}

// The shared view with no server behind its setting: read without holding the window up, then
// the reason in Russian.
void TestJournalWindow::sharedViewWithoutServer()
{
    JournalWindowTest t;
    t.readShown();
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QTest::mouseClick(window->rbtShared, Qt::LeftButton);
    QVERIFY2(window->lblCount->text().contains(u"не настроен"_s),
             qPrintable(window->lblCount->text()));
    QCOMPARE(window->tvEntries->topLevelItemCount(), 0);

    QVERIFY(SetSharedJournalSetting(noServer(), nullptr));
    QTest::mouseClick(window->filters->btnRefresh, Qt::LeftButton);
    QCOMPARE(window->lblCount->text(), u"Чтение общего журнала…"_s);
    QTRY_VERIFY_WITH_TIMEOUT(window->lblCount->text().contains(u"сервер не отвечает"_s), 15000);
    QVERIFY(window->lblCount->text().startsWith(u"Общий журнал не прочитан"_s));
    QCOMPARE(window->tvEntries->topLevelItemCount(), 0);
    // Back to this computer's journal: its entries.
    QTest::mouseClick(window->rbtLocal, Qt::LeftButton);
    QCOMPARE(window->tvEntries->topLevelItemCount(), 1);
}

// Against a real PostgreSQL server: "Отправить" sends this computer's entries; the shared view
// lists every technician's, with their computers; a shared entry says its passwords are not
// in it, and loading it keeps the shown passwords; a new transfer reaches the view by itself.
void TestJournalWindow::sharedViewOnServer()
{
    if (!server.isRunning())
        QSKIP(qPrintable(u"no PostgreSQL server to test against: "_s + serverProblem));
    const QString conninfo = freshDatabase(u"kliro_window"_s);
    QVERIFY(!conninfo.isEmpty());
    // Another technician's laptop has sent its own entry already.
    const QString other = dir.filePath(u"другой.sqlite"_s);
    {
        Journal laptop;
        QString error;
        QVERIFY2(laptop.open(other, &error), qPrintable(error));
        QVERIFY2(
            laptop.recordWhole(pastEntry(u"Склад №2"_s, TransferOperation::WriteAll, 2), &error),
            qPrintable(error));
    }
    const PushResult theirs = PushToSharedJournal(other, conninfo);
    QVERIFY2(theirs.ok(), qPrintable(theirs.error));

    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    QVERIFY(SetSharedJournalSetting(conninfo, nullptr));
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    JournalSharing *sharing = window->sharing;
    QCOMPARE(sharing->lblUnsent->text(),
             u"Не отправлено в общий журнал: 2 записи и 1 запись о проверках."_s);
    QTest::mouseClick(sharing->btnSend, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sharing->lblUnsent->text(),
                              u"Все записи отправлены в общий журнал."_s, 15000);
    QVERIFY2(window->lblDone->text().contains(u"Отправлено в общий журнал: 2 записи"_s),
             qPrintable(window->lblDone->text()));

    QTest::mouseClick(window->rbtShared, Qt::LeftButton);
    QVERIFY(!window->tvEntries->isColumnHidden(ComputerColumn));
    QTRY_COMPARE_WITH_TIMEOUT(window->tvEntries->topLevelItemCount(), 3, 15000);
    QCOMPARE(column(window->tvEntries, OperationColumn),
             (QStringList{u"Запись всех настроек"_s, u"Считывание"_s, u"Запись всех настроек"_s}));
    // Beside each name the login that sent it, as the server stamped it.
    const QString mine = TechnicianSetting() + u" (postgres)"_s;
    QCOMPARE(column(window->tvEntries, TechnicianColumn),
             (QStringList{mine, mine, u"Петров П. П. (postgres)"_s}));
    QCOMPARE(
        column(window->tvEntries, ComputerColumn),
        (QStringList{QSysInfo::machineHostName(), QSysInfo::machineHostName(), u"ноутбук-3"_s}));
    // The filter goes to the server.
    window->filters->edtSite->setText(u"склад"_s);
    QTRY_COMPARE_WITH_TIMEOUT(column(window->tvEntries, SiteColumn), QStringList{u"Склад №2"_s},
                              15000);
    window->filters->edtSite->clear();
    QTRY_COMPARE_WITH_TIMEOUT(window->tvEntries->topLevelItemCount(), 3, 15000);

    // The entry looked at stays selected through the filter; then our write, read whole from
    // the server.
    QCOMPARE(window->tvEntries->currentItem()->text(SiteColumn), u"Склад №2"_s);
    window->tvEntries->setCurrentItem(window->tvEntries->topLevelItem(0));
    JournalEntryView *view = window->entryView;
    QVERIFY(!view->entry());
    QTRY_VERIFY_WITH_TIMEOUT(view->entry().has_value(), 15000);
    QCOMPARE(view->entry()->site, u"Пост охраны"_s);
    QVERIFY(view->fact("lblPasswords")->text().startsWith(u"не включены"_s));
    QVERIFY(!view->edtReason->isVisible()); // a reason goes into this computer's journal
    QCOMPARE(view->tvDifferences->topLevelItem(0)->text(1), u"ШС04:"_s);

    // Loaded, it keeps the passwords shown.
    const auto passwords = t.data.copies.users.PasswordSlots;
    QTest::mouseClick(view->rbtBefore, Qt::LeftButton);
    QTest::mouseClick(view->btnLoad, Qt::LeftButton);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QCOMPARE(t.data.copies.users.PasswordSlots, passwords);
    QVERIFY(DifferingCells(t.data, *DecodedSettings(panelImage()), PageId::Loops).isEmpty());
    QVERIFY2(t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->toolTip().contains(u"паролей"_s),
             qPrintable(t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->toolTip()));
    // Compared with the shown settings, it leaves the passwords out and says so.
    QTest::mouseClick(view->btnCompare, Qt::LeftButton);
    QVERIFY(t.frmMain.frmCompare->isVisible());
    QVERIFY(t.frmMain.frmCompare->lblSummary->text().contains(u"Пароли пользователей не "
                                                              u"сравниваются"_s));
    QVERIFY(t.frmMain.frmCompare->differences().isEmpty());
    // Its act says the same.
    QVERIFY(view->dlgActCanClose(t.dir.filePath(u"общий.html"_s)));
    QFile act(t.dir.filePath(u"общий.html"_s));
    QVERIFY(act.open(QIODevice::ReadOnly));
    const QString actText = QString::fromUtf8(act.readAll());
    QVERIFY(actText.contains(ActWithoutPasswordsText()));
    QCOMPARE(view->entry()->chainHash.size(), 64);
    QVERIFY(actText.contains(view->entry()->chainHash));

    // A read while the shared view is open: sent after it, and listed.
    t.read();
    QTRY_COMPARE_WITH_TIMEOUT(window->tvEntries->topLevelItemCount(), 4, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(sharing->lblUnsent->text(),
                              u"Все записи отправлены в общий журнал."_s, 15000);
}

// The shared view of a large journal reads a page at a time: the newest first, the next when the
// list is scrolled to its end or the keyboard reaches its last row, each entry once and in
// order, the row the technician is on kept; the count says while earlier entries remain.
void TestJournalWindow::sharedViewReadsPagesOnDemand()
{
    if (!server.isRunning())
        QSKIP(qPrintable(u"no PostgreSQL server to test against: "_s + serverProblem));
    const QString conninfo = freshDatabase(u"kliro_pages"_s);
    QVERIFY(!conninfo.isEmpty());
    // The entries go in straight, a second apart, entry i of site "Объект №i".
    const int count = SharedPageSize * 2 + 5;
    QFile script(dir.filePath(u"entries.sql"_s));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(u"INSERT INTO transfers (id, started_utc, started_local, technician, computer, "
                 "port, site, operation, before_fingerprint, description, backup_path, "
                 "passwords_blanked) SELECT gen_random_uuid(), to_char(timestamp "
                 "'2026-01-01' + i * interval '1 second', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
                 "to_char(timestamp '2026-01-01' + i * interval '1 second', "
                 "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"+00:00\"'), 'Петров', 'ноутбук-3', 'COM3', "
                 "'Объект №' || i, 'read', '', '', '', 1 FROM generate_series(0, %1 - 1) AS i;\n"_s
                     .arg(count)
                     .toUtf8());
    script.close();
    QString output;
    QVERIFY2(server.runScript(u"kliro_pages"_s, script.fileName(), &output), qPrintable(output));

    JournalWindowTest t;
    QVERIFY(SetSharedJournalSetting(conninfo, nullptr));
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QTreeWidget *list = window->tvEntries;
    QTest::mouseClick(window->rbtShared, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), SharedPageSize, 15000);
    QVERIFY2(window->lblCount->text().contains(u"когда список прокручен до конца"_s),
             qPrintable(window->lblCount->text()));
    QCOMPARE(list->currentItem(), list->topLevelItem(0));

    // Scrolled to its end: the next page below, the current row where it was.
    list->scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), SharedPageSize * 2, 15000);
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    // The keyboard at the last row: the last page.
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), count, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(window->lblCount->text(),
                              u"Показано: %1, новые сверху."_s.arg(JournalEntriesCount(count)),
                              15000);
    QStringList expected;
    for (int i = count - 1; i >= 0; --i)
        expected << u"Объект №%1"_s.arg(i);
    QCOMPARE(column(list, SiteColumn), expected);
    // The end reached, nothing more is asked for.
    list->scrollToTop();
    list->scrollToBottom();
    QCOMPARE(list->topLevelItemCount(), count);

    // A filter reads its first page afresh.
    window->filters->edtSite->setText(u"объект №40"_s);
    QTRY_COMPARE_WITH_TIMEOUT(column(list, SiteColumn),
                              (QStringList{u"Объект №404"_s, u"Объект №403"_s, u"Объект №402"_s,
                                           u"Объект №401"_s, u"Объект №400"_s, u"Объект №40"_s}),
                              15000);
}

// An entry whose id another login took on the server before this laptop sent it: "Отправить"
// says which entry and which login, and the count beside the button keeps saying it. Then the
// laptop's journal is changed behind the program's back: the window says so at the top, for as
// long as it is open again and again.
void TestJournalWindow::conflictsAndBrokenChainShown()
{
    if (!server.isRunning())
        QSKIP(qPrintable(u"no PostgreSQL server to test against: "_s + serverProblem));
    const QString conninfo = freshDatabase(u"kliro_conflicts"_s);
    QVERIFY(!conninfo.isEmpty());
    JournalWindowTest t;
    t.readThenWrite(u"Пост охраны"_s);
    const QList<JournalEntry> entries = t.journal().entries();
    QCOMPARE(entries.size(), 2);
    const QString taken = entries.first().id;
    QFile script(dir.filePath(u"taken.sql"_s));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(u"DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'petrov') "
                 "THEN CREATE ROLE petrov LOGIN IN ROLE kliro_technicians; END IF; END $$;\n"
                 "SET SESSION AUTHORIZATION petrov;\n"
                 "INSERT INTO transfers (id, started_utc, started_local, technician, computer, "
                 "port, site, operation, before_fingerprint, description, backup_path) VALUES "
                 "('%1', '2026-02-02T10:00:00.000Z', '2026-02-02T13:00:00.000+03:00', 'Петров', "
                 "'ноутбук', 'COM3', 'Пост охраны', 'write-all', 'AAAA', '', '');\n"_s.arg(taken)
                     .toUtf8());
    script.close();
    QString output;
    QVERIFY2(server.runScript(u"kliro_conflicts"_s, script.fileName(), &output),
             qPrintable(output));

    QVERIFY(SetSharedJournalSetting(conninfo, nullptr));
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QVERIFY(!window->lblChain->isVisible());
    JournalSharing *sharing = window->sharing;
    QTest::mouseClick(sharing->btnSend, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sharing->lblUnsent->text().contains(u"Расхождения с общим журналом"_s),
                             15000);
    QVERIFY2(sharing->lblUnsent->text().startsWith(
                 u"Не отправлено в общий журнал: 1 запись и 1 запись о проверках."_s),
             qPrintable(sharing->lblUnsent->text()));
    QVERIFY(sharing->lblUnsent->toolTip().contains(taken));
    QVERIFY2(window->lblDone->text().contains(taken) &&
                 window->lblDone->text().contains(u"«petrov»"_s),
             qPrintable(window->lblDone->text()));
    sharing->refreshCount();
    QVERIFY(sharing->lblUnsent->text().contains(u"Расхождения с общим журналом"_s));

    {
        const QString name = u"edit"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(t.dir.filePath(u"journal.sqlite"_s));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(u"DROP TRIGGER transfer_ends_kept"_s));
            QVERIFY(query.exec(
                u"UPDATE transfer_ends SET result = 'failed' WHERE transfer_id = '%1'"_s.arg(
                    taken)));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    for (int time = 0; time < 2; ++time) {
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
        QTRY_VERIFY(!window->isVisible());
        window = t.openJournal();
        QVERIFY(window);
        QVERIFY(window->lblChain->isVisible());
        QVERIFY2(window->lblChain->text().contains(u"нарушена"_s) &&
                     window->lblChain->text().contains(taken),
                 qPrintable(window->lblChain->text()));
    }
}

// Ctrl+J opens it with the keyboard in the list; Tab reaches the filters and the buttons; Esc
// closes it.
void TestJournalWindow::byKeyboard()
{
    JournalWindowTest t;
    t.readShown();
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(QApplication::focusWidget(), window->tvEntries);

    QList<QWidget *> reached;
    for (int press = 0; press < 40; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (reached.contains(QApplication::focusWidget()))
            break;
        reached << QApplication::focusWidget();
    }
    JournalEntryView *view = window->entryView;
    for (QWidget *control : std::initializer_list<QWidget *>{
             window->rbtLocal, window->sharing->btnSend, window->sharing->btnSharedSetting,
             window->filters->edtSite, window->filters->chkSince, window->filters->chkUntil,
             window->filters->cbxOperation, window->filters->btnRefresh, view->edtReason,
             view->rbtAfter, view->btnLoad, view->btnCompare, window->btnTechnician,
             window->btnClose})
        QVERIFY2(reached.contains(control), qPrintable(control->objectName()));

    // Enter presses the focused button, and only that.
    window->btnTechnician->setFocus();
    QStringList asked;
    test::testPrompts().setTechnicianQuestionHandler([&asked](const QString &offered) {
        asked << offered;
        return std::optional<QString>(u"Сидоров С. С."_s);
    });
    QTest::keyClick(window->btnTechnician, Qt::Key_Return);
    test::testPrompts().setTechnicianQuestionHandler({});
    QCOMPARE(asked.size(), 1);
    QCOMPARE(TechnicianSetting(), u"Сидоров С. С."_s);
    QVERIFY(window->isVisible());

    QTest::keyClick(window->tvEntries, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

// A site as another program (or another technician) named it is shown as it is written.
void TestJournalWindow::outsideTextIsShownAsText()
{
    const QString site = u"<b>Склад</b> <img src=\"x.png\"> & Co"_s;
    JournalWindowTest t;
    QString error;
    QVERIFY2(t.journal().recordWhole(pastEntry(site, TransferOperation::WriteAll, 1), &error),
             qPrintable(error));
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QCOMPARE(window->tvEntries->topLevelItem(0)->text(SiteColumn), site);
    QLabel *shown = window->entryView->fact("lblSite");
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    QCOMPARE(shown->text(), site);
    QTest::mouseClick(window->entryView->btnLoad, Qt::LeftButton);
    const QString hint = t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->toolTip();
    QVERIFY2(QTextDocumentFragment::fromHtml(hint).toPlainText().contains(site), qPrintable(hint));
    QCOMPARE(t.data.provenance.description.section(u'\n', 0, 0), site);
}

// Every button and switch of the window is named in the help, as the window names it.
void TestJournalWindow::helpDescribesTheWindow()
{
    QFile help(HelpFilePath());
    QVERIFY2(help.open(QIODevice::ReadOnly), qPrintable(HelpFilePath()));
    const QString text = QString::fromUtf8(help.readAll());
    JournalWindowTest t;
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QStringList captions{window->windowTitle().section(u" — "_s, 0, 0), u"Ctrl+J"_s};
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (!button->text().isEmpty())
            captions << button->text().remove(u'&');
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() && label->text().contains(u'&'))
            captions << label->text().remove(u'&').chopped(1);
    for (const QString &caption : captions)
        QVERIFY2(text.contains(caption, Qt::CaseInsensitive), qPrintable(caption));
}

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
