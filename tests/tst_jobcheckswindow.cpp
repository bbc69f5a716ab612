// The checks of a write's job in the journal window, offscreen over a real journal file in the
// test's own folder: a change written to the emulated panel, its checks given by keyboard (Space
// in turn, Enter for the note, Esc leaving, a fault refused without its note), each result a
// record of its own with the earlier ones kept under it; the list filtered by the jobs' state,
// open jobs first; the main window's count of open jobs of the recognised panel.
#include "jobChecks.h"
#include "jobChecksView.h"
#include "journalFilterRow.h"
#include "journalSharing.h"
#include "journalWindowTest.h"
#include "recognitionFixtures.h"
#include "untJournalEntry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

using namespace kliro;
using namespace Qt::StringLiterals;

namespace {

QStringList errors;

constexpr int SiteColumn = 3;
constexpr int StateColumn = 7;
constexpr int ResultColumn = 2;
constexpr int NoteColumn = 5;

using test::column;
using test::editedImage;
using test::panelImage;

struct ChecksWindowTest : test::JournalWindowTest
{
    // The edited settings written over those read, and saved: nothing is left at risk.
    void writeChange(const QString &name)
    {
        if (!data.dataPresent)
            readShown();
        showSettings(data.SettingsImage == editedImage() ? panelImage() : editedImage());
        writeAll();
        frmMain.files->dlgSaveCanClose(dir.filePath(name));
        QCoreApplication::sendPostedEvents();
    }

    // The job with its checks as the journal holds them.
    JobChecksState job(const QString &jobOrEntry)
    {
        QString error;
        const std::optional<JobChecksState> found = JobChecks(journal()).job(jobOrEntry, &error);
        if (!found)
            qFatal("no job %s: %s", qPrintable(jobOrEntry), qPrintable(error));
        return *found;
    }

    // The status line's second row whole, as a screen reader reads it (the row shows as much of
    // it as it has room for).
    QString panelLine() const
    {
        return frmMain.findChild<QLabel *>(u"lblFingerprint"_s)->accessibleName();
    }
};

// A whole write `daysAgo` days ago that ended with `result`, as another program would record it.
JournalEntry pastWrite(const QString &site, int daysAgo, TransferResult result)
{
    JournalEntry entry = test::pastEntry(site, TransferOperation::WriteAll, daysAgo);
    entry.result = result;
    return entry;
}

// Typed key by key, as a keyboard with those characters would type them.
void typeText(QWidget *widget, const QString &text)
{
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
}

RetestPlan twoChecks()
{
    RetestPlan plan;
    plan.checks = {PlanCheck{u"ШС04: проверить срабатывание"_s},
                   PlanCheck{SampleCheckText(11), true, 11}};
    plan.seed = 7;
    plan.unaffectedLoops = 5;
    return plan;
}

} // namespace

class TestJobChecksWindow : public QObject
{
    Q_OBJECT
    test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void init();
    void resultsByKeyboard();
    void stateFilterAndOpenJobsFirst_data();
    void stateFilterAndOpenJobsFirst();
    void statusLineCountsOpenJobsOfThePanel();
    void resultsCountAsUnsent();
    void refusedResultKeepsItsNote();
};

void TestJobChecksWindow::initTestCase()
{
    test::startWindowTests();
    test::testPrompts().setErrorHandler([](const QString &text) { errors << text; });
}

void TestJobChecksWindow::init()
{
    errors.clear();
    QVERIFY(SetSharedJournalSetting(QString(), nullptr));
}

// Space gives the next result in turn, Enter the result with its note; a fault needs its note;
// every result is a record, the standing one shown, the earlier ones under it.
void TestJobChecksWindow::resultsByKeyboard()
{
    ChecksWindowTest t;
    t.writeChange(u"записано.kls"_s);
    QCOMPARE(errors, QStringList());
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QCOMPARE(window->tvEntries->topLevelItem(0)->text(StateColumn), u"открыто"_s);
    const QString entry = window->currentId();
    const JobChecksState before = t.job(entry);
    // The change's check of loop 4 and at least one loop of the sample.
    QVERIFY(before.plan.checks.size() >= 2);
    QVERIFY(before.plan.checks.first().line.startsWith(u"ШС04"_s));

    JobChecksView *view = window->checksView;
    QVERIFY(view->isVisible());
    QTreeWidget *list = view->tvChecks;
    QCOMPARE(list->accessibleName(), u"Проверки после записи"_s);
    QStringList lines;
    for (const PlanCheck &check : before.plan.checks)
        lines << check.line;
    QCOMPARE(column(list, 1), lines);
    QVERIFY2(view->lblState->text().contains(u"открыто"_s), qPrintable(view->lblState->text()));
    QVERIFY(
        view->lblState->text().contains(u"Проверено: 0 из %1"_s.arg(before.plan.checks.size())));
    // Tab goes from the list of entries on to the checks, straight after the differences.
    QCOMPARE(QApplication::focusWidget(), window->tvEntries);
    QWidget *left = nullptr;
    for (int press = 0; press < 30 && QApplication::focusWidget() != list; ++press) {
        left = QApplication::focusWidget();
        QTest::keyClick(left, Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(left, window->entryView->tvDifferences);
    QCOMPARE(list->currentItem(), list->topLevelItem(0));

    // Space: "Исправно" at once, with the technician and time.
    QTest::keyClick(list, Qt::Key_Space);
    JobChecksState job = t.job(entry);
    QCOMPARE(job.history.size(), 1);
    QCOMPARE(job.history[0].check, 0);
    QCOMPARE(job.history[0].result, CheckResult::Sound);
    QCOMPARE(job.history[0].technician, TechnicianSetting());
    QCOMPARE(list->topLevelItem(0)->text(ResultColumn), u"Исправно"_s);
    QCOMPARE(list->topLevelItem(0)->data(ResultColumn, Qt::AccessibleTextRole).toString(),
             u"Проверка 1, результат: Исправно"_s);
    QVERIFY(view->lblState->text().contains(u"Проверено: 1 из"_s));

    // Space again: "Неисправно" asks for its note; without one it is refused, nothing recorded.
    QTest::keyClick(list, Qt::Key_Space);
    CheckNoteDialog *dialog = view->dlgNote;
    QTRY_VERIFY(dialog->isActiveWindow());
    QCOMPARE(dialog->cbxResult->currentText(), u"Неисправно"_s);
    QCOMPARE(QApplication::focusWidget(), dialog->edtNote);
    QTest::keyClick(dialog->edtNote, Qt::Key_Return);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(u"примечание"_s), qPrintable(errors[0]));
    QVERIFY(dialog->isVisible());
    QCOMPARE(t.job(entry).history.size(), 1);
    errors.clear();

    typeText(dialog->edtNote, u"извещатель не срабатывает"_s);
    QTest::keyClick(dialog->edtNote, Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    job = t.job(entry);
    QCOMPARE(job.history.size(), 2);
    QCOMPARE(job.history[1].result, CheckResult::Faulty);
    QCOMPARE(job.history[1].note, u"извещатель не срабатывает"_s);
    QTreeWidgetItem *first = list->topLevelItem(0);
    QCOMPARE(first->text(ResultColumn), u"Неисправно"_s);
    QCOMPARE(first->text(NoteColumn), u"извещатель не срабатывает"_s);
    // The earlier result under it, and in its hint.
    QCOMPARE(first->childCount(), 1);
    QCOMPARE(first->child(0)->text(ResultColumn), u"Исправно"_s);
    QVERIFY2(first->toolTip(1).contains(u"Ранее"_s), qPrintable(first->toolTip(1)));
    QCOMPARE(list->currentItem(), first);
    QTRY_COMPARE(QApplication::focusWidget(), list);

    // Enter opens the standing result with its note; Esc leaves, nothing recorded.
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(dialog->isActiveWindow());
    QCOMPARE(dialog->cbxResult->currentText(), u"Неисправно"_s);
    QCOMPARE(dialog->edtNote->text(), u"извещатель не срабатывает"_s);
    QTest::keyClick(dialog->edtNote, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(t.job(entry).history.size(), 2);

    // The other checks by the arrows and Space: the job closes, with its fault.
    for (int row = 1; row < before.plan.checks.size(); ++row) {
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(view->currentCheck(), row);
        QTest::keyClick(list, Qt::Key_Space);
    }
    QCOMPARE(errors, QStringList());
    job = t.job(entry);
    QCOMPARE(job.state, JobState::ClosedWithFaults);
    QVERIFY2(view->lblState->text().contains(u"закрыто, есть неисправности"_s),
             qPrintable(view->lblState->text()));
    QCOMPARE(window->currentId(), entry);
    QCOMPARE(window->tvEntries->currentItem()->text(StateColumn), u"закрыто, есть неисправности"_s);

    // A later result stands over the fault: the first check "Не проверено" again, the job open.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Space);
    job = t.job(entry);
    QCOMPARE(job.state, JobState::Open);
    QCOMPARE(list->topLevelItem(0)->text(ResultColumn), u"Не проверено"_s);
    QCOMPARE(list->topLevelItem(0)->childCount(), 2);
    QCOMPARE(errors, QStringList());
}

void TestJobChecksWindow::stateFilterAndOpenJobsFirst_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("sites");
    QTest::addColumn<QStringList>("states");

    // The jobs that wait first, though older; then the others newest first, the read among
    // them.
    QTest::newRow("all") << u"Все"_s << QStringList{u"Школа"_s, u"Склад"_s, u"Пост"_s, u"Вокзал"_s}
                         << QStringList{u"запись не проверена"_s, u"открыто"_s, QString(),
                                        u"закрыто"_s};
    QTest::newRow("open") << u"Открытые"_s << QStringList{u"Склад"_s} << QStringList{u"открыто"_s};
    QTest::newRow("closed") << u"Закрытые"_s << QStringList{u"Вокзал"_s}
                            << QStringList{u"закрыто"_s};
    QTest::newRow("write unverified") << u"Запись не проверена"_s << QStringList{u"Школа"_s}
                                      << QStringList{u"запись не проверена"_s};
}

void TestJobChecksWindow::stateFilterAndOpenJobsFirst()
{
    QFETCH(QString, state);
    QFETCH(QStringList, sites);
    QFETCH(QStringList, states);
    ChecksWindowTest t;
    QString error;
    const JournalEntry read = test::pastEntry(u"Пост"_s, TransferOperation::Read, 0);
    const JournalEntry open = pastWrite(u"Склад"_s, 5, TransferResult::Verified);
    const JournalEntry closed = pastWrite(u"Вокзал"_s, 2, TransferResult::Verified);
    const JournalEntry cut = pastWrite(u"Школа"_s, 1, TransferResult::Interrupted);
    JobChecks checks(t.journal(), u"Петров П. П."_s);
    for (const JournalEntry &entry : {read, open, closed, cut})
        QVERIFY2(t.journal().recordWhole(entry, &error), qPrintable(error));
    for (const JournalEntry &entry : {open, closed, cut})
        QVERIFY2(checks.keepPlan(entry.id, twoChecks(), &error), qPrintable(error));
    for (int check = 0; check < 2; ++check) {
        CheckOutcome sound;
        sound.check = check;
        sound.result = CheckResult::Sound;
        QVERIFY2(checks.giveResult(closed.id, sound, &error), qPrintable(error));
    }

    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QComboBox *filter = window->filters->cbxState;
    filter->setCurrentIndex(filter->findText(state));
    QCOMPARE(column(window->tvEntries, SiteColumn), sites);
    QCOMPARE(column(window->tvEntries, StateColumn), states);
    // The first row's job shown below with its checks; a read has none, and says why.
    JobChecksView *view = window->checksView;
    QVERIFY(view->job());
    QCOMPARE(view->job()->jobId, window->currentId());
    QVERIFY(view->tvChecks->isVisible());
    if (const qsizetype row = sites.indexOf(u"Пост"_s); row >= 0) {
        window->tvEntries->setCurrentItem(window->tvEntries->topLevelItem(int(row)));
        QVERIFY(!view->job());
        QVERIFY(!view->tvChecks->isVisible());
        QVERIFY2(view->lblState->text().contains(u"не изменила прибор"_s),
                 qPrintable(view->lblState->text()));
    }
}

// The status line's second row counts the recognised panel's open jobs: after a write, less
// when a job's checks are all given, none for a panel the register does not know.
void TestJobChecksWindow::statusLineCountsOpenJobsOfThePanel()
{
    ChecksWindowTest t;
    t.writeChange(u"без прибора.kls"_s);
    QVERIFY2(!t.panelLine().contains(u"Открытых проверок"_s), qPrintable(t.panelLine()));

    test::readAsNewPanel(t, u"Склад №2"_s, u"Прибор 1"_s);
    t.writeChange(u"первая.kls"_s);
    QTRY_VERIFY2(t.panelLine().contains(u"Открытых проверок по прибору: 1"_s),
                 qPrintable(t.panelLine()));
    t.writeChange(u"вторая.kls"_s);
    QTRY_VERIFY2(t.panelLine().contains(u"Открытых проверок по прибору: 2"_s),
                 qPrintable(t.panelLine()));

    // Every check of the newest job given in the window: one job left open.
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QTreeWidget *list = window->checksView->tvChecks;
    list->setFocus();
    const int count = list->topLevelItemCount();
    QVERIFY(count >= 2);
    for (int row = 0; row < count; ++row) {
        list->setCurrentItem(list->topLevelItem(row));
        QTest::keyClick(list, Qt::Key_Space);
    }
    QCOMPARE(errors, QStringList());
    QVERIFY2(t.panelLine().contains(u"Открытых проверок по прибору: 1"_s),
             qPrintable(t.panelLine()));
    QVERIFY(t.panelLine().startsWith(u"В приборе: "_s));
}

// A result given waits for the team's journal as an entry does: the window's count says so, and
// it is not "all sent".
void TestJobChecksWindow::resultsCountAsUnsent()
{
    ChecksWindowTest t;
    QTemporaryDir nowhere; // a socket folder where no server listens
    QVERIFY(SetSharedJournalSetting(u"host=%1 dbname=kliro user=ivanov"_s.arg(nowhere.path()),
                                    nullptr));
    QString error;
    const JournalEntry write = pastWrite(u"Склад"_s, 1, TransferResult::Verified);
    QVERIFY2(t.journal().recordWhole(write, &error), qPrintable(error));
    QVERIFY2(JobChecks(t.journal()).keepPlan(write.id, twoChecks(), &error), qPrintable(error));
    QSignalSpy ended(t.frmMain.journal, &JournalSession::pushEnded);
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    QLabel *unsent = window->sharing->lblUnsent;
    QVERIFY2(unsent->text().startsWith(
                 u"Не отправлено в общий журнал: 1 запись и 1 запись о проверках."_s),
             qPrintable(unsent->text()));

    QTreeWidget *list = window->checksView->tvChecks;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(t.job(write.id).history.size(), 1);
    // Given, the result is sent at once: the push fails here, and the result waits.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 15000);
    QTRY_VERIFY2(unsent->text().startsWith(
                     u"Не отправлено в общий журнал: 1 запись и 2 записи о проверках."_s),
                 qPrintable(unsent->text()));
}

// A result the journal does not take is said, and the note typed for it stays in the dialog.
void TestJobChecksWindow::refusedResultKeepsItsNote()
{
    ChecksWindowTest t;
    QString error;
    const JournalEntry write = pastWrite(u"Склад"_s, 1, TransferResult::Verified);
    QVERIFY2(t.journal().recordWhole(write, &error), qPrintable(error));
    QVERIFY2(JobChecks(t.journal()).keepPlan(write.id, twoChecks(), &error), qPrintable(error));
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    JobChecksView *view = window->checksView;
    view->tvChecks->setFocus();
    QTest::keyClick(view->tvChecks, Qt::Key_Return);
    CheckNoteDialog *dialog = view->dlgNote;
    QTRY_VERIFY(dialog->isActiveWindow());
    dialog->cbxResult->setCurrentIndex(dialog->cbxResult->findText(u"Неисправно"_s));
    dialog->edtNote->setFocus();
    typeText(dialog->edtNote, u"обрыв"_s);

    t.journal().close();
    QTest::keyClick(dialog->edtNote, Qt::Key_Return);
    QCOMPARE(errors.size(), 1);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->edtNote->text(), u"обрыв"_s);

    // The journal back, the same dialog gives it.
    errors.clear();
    QVERIFY2(t.journal().open(t.dir.filePath(u"journal.sqlite"_s), &error), qPrintable(error));
    QTest::keyClick(dialog->edtNote, Qt::Key_Return);
    QCOMPARE(errors, QStringList());
    QVERIFY(!dialog->isVisible());
    const JobChecksState job = t.job(write.id);
    QCOMPARE(job.history.size(), 1);
    QCOMPARE(job.history[0].note, u"обрыв"_s);
}

QTEST_MAIN(TestJobChecksWindow)
#include "tst_jobcheckswindow.moc"
