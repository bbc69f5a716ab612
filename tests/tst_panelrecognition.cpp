// The panel recognised in the window after "Считать", against the register of the program's own
// journal and the emulated panel on a pseudo-terminal: a panel never seen added to the register,
// written and read again as it was left; a panel changed at its keypad (its memory changed in the
// emulated panel directly) found as changed, with the comparison against the last record one key
// away; two panels with the same settings on two sites, the technician choosing; the question
// left with Esc; the new panel's dialog by keyboard.
#include "journalSession.h"
#include "journalSettings.h"
#include "panelRecognition.h"
#include "recognitionFixtures.h"
#include "untCompare.h"
#include "untJournal.h"
#include "untJournalEntry.h"
#include "untNewPanel.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

class TestPanelRecognition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startWindowTests(); }
    // Each case starts from a journal with an empty register.
    void init() { removeJournal(); }
    void cleanup() { environment.prompts.setChoiceHandler({}); }

    void newPanelWrittenThenReadAsLeft();
    void panelChangedAtItsKeypad();
    void twoPanelsWithTheSameSettings();
    void questionLeftWithEscape();
    void newPanelDialogByKeyboard();

private:
    WindowTestEnvironment environment;
};

namespace {

// The rows of the newest entry's differences in the journal window ("Журнал…" by its keys), each
// as its columns joined by tabs.
QStringList newestEntryRows(PanelWindowTest &t)
{
    t.press(Qt::Key_J, Qt::ControlModifier);
    TfrmJournal *window = t.frmMain.frmJournal.get();
    if (!window || !QTest::qWaitFor([window] { return window->isVisible(); }))
        return {u"no journal window"_s};
    // The newest entry, wherever the list puts it (a write whose checks wait stands first).
    QString error;
    const QString newest = t.frmMain.journal->journal().entries({}, &error).value(0).id;
    for (int row = 0; row < window->tvEntries->topLevelItemCount(); ++row) {
        window->tvEntries->setCurrentItem(window->tvEntries->topLevelItem(row));
        if (window->currentId() == newest)
            break;
    }
    QStringList rows;
    const QTreeWidget *tree = window->entryView->tvDifferences;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int column = 0; column < tree->columnCount(); ++column)
            texts << tree->topLevelItem(i)->text(column);
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        rows << texts.join(u'\t');
    }
    window->hide();
    return rows;
}

} // namespace

void TestPanelRecognition::newPanelWrittenThenReadAsLeft()
{
    PanelWindowTest t;
    QStringList asked;
    environment.prompts.setChoiceHandler([&asked](const Choice &choice) {
        if (isRecognitionQuestion(choice))
            asked << choice.text;
        return answerWriteAnyway(choice);
    });
    QStringList offeredSites{u"не спрошено"_s};
    t.frmMain.recognition->askNewPanel = [&offeredSites](const QStringList &sites) {
        offeredSites = sites;
        return std::optional<NamedPanel>({u"Школа № 5"_s, u"прибор 1"_s});
    };
    // A register with no panel asks nothing after a read: the status line says how to add it.
    t.readShown();
    QTRY_VERIFY2(
        statusSays(t, u"Считано; прибора нет в реестре объектов: Ctrl+Shift+N — внести его"_s),
        qPrintable(statusOf(t)));
    QVERIFY(asked.isEmpty());
    t.press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY2(statusSays(t, u"Прибор: «Школа № 5», прибор 1 — внесён в реестр объектов"_s),
                 qPrintable(statusOf(t)));
    QVERIFY(offeredSites.isEmpty()); // the register had no site yet
    QVERIFY(t.frmMain.recognition->panel());
    // Once added, the read is no more to add.
    offeredSites = {u"не спрошено"_s};
    t.press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(offeredSites, QStringList{u"не спрошено"_s});

    // The write goes to the panel the read found; the next read finds it as written.
    t.writeAll();
    SiteRegister sites = registerOf(t);
    QString error;
    const auto afterWrite = sites.lastVisit(t.frmMain.recognition->panel()->id, &error);
    QVERIFY2(afterWrite, qPrintable(error));
    QCOMPARE(afterWrite->operation, TransferOperation::WriteAll);
    QCOMPARE(afterWrite->fingerprint, ImageFingerprint(t.frmMain.link->mirror().bytes()));

    t.readShown();
    QTRY_VERIFY2(statusSays(t, u"Прибор: «Школа № 5», прибор 1 — как после записи %1 (%2)"_s.arg(
                                   today(), TechnicianSetting())),
                 qPrintable(statusOf(t)));
    QVERIFY(asked.isEmpty()); // recognised by its settings: nothing asked
    QVERIFY(environment.prompts.errors.isEmpty());
}

void TestPanelRecognition::panelChangedAtItsKeypad()
{
    PanelWindowTest t;
    readAsNewPanel(t, u"Склад"_s, u"Прибор 1, щитовая"_s);
    t.writeAll();
    const ImageBytes written = t.frmMain.link->mirror().bytes();

    // Someone at the keypad: three loops changed in the panel itself.
    const ImageBytes changed = withLoopsChanged(written, 3);
    const int differences =
        int(ShownDifferences(*DecodedSettings(written), *DecodedSettings(changed)).size());
    QVERIFY(differences > 0);
    t.panel.setMemory(memoryOf(changed));
    QString offered;
    environment.prompts.setChoiceHandler([&offered](const Choice &choice) {
        if (!isRecognitionQuestion(choice))
            return answerWriteAnyway(choice);
        offered = choice.text;
        return 0; // the first candidate: the panel itself
    });
    t.readShown();
    QTRY_VERIFY2(
        statusSays(t, u"Прибор: «Склад», Прибор 1, щитовая — изменён после записи %1: %2"_s.arg(
                          today(), DifferencesText(differences))),
        qPrintable(statusOf(t)));
    QVERIFY2(offered.contains(u"«Склад», Прибор 1, щитовая — %1 после записи"_s.arg(
                 DifferencesText(differences))),
             qPrintable(offered));
    // The status line at the window's size shows the verdict: the names give way.
    auto *status = t.frmMain.findChild<QLabel *>(u"lblStatus"_s);
    QVERIFY2(status->text().contains(u"— изменён после записи %1"_s.arg(today())),
             qPrintable(status->text()));

    // One key away: the shown settings (the panel as found) against the record of the write.
    t.press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(t.frmMain.frmCompare->isVisible());
    const std::optional<JournalImage> record = t.frmMain.recognition->lastRecord();
    QVERIFY(record);
    QCOMPARE(record->image, written);
    QCOMPARE(int(ShownDifferences(*t.frmMain.frmCompare->otherSettings(), t.data).size()),
             differences);
    t.frmMain.frmCompare->hide();

    // The read's entry keeps what it found changed, under the record it was set beside.
    QStringList expected{u"Изменено с прошлой записи %1 (%2):"_s.arg(today(), TechnicianSetting())};
    for (const JournalDifference &difference : ReadDifferences(written, changed))
        expected << QStringList{difference.page, difference.itemTitle, difference.caption,
                                difference.before, difference.after}
                        .join(u'\t');
    QCOMPARE(expected.size(), differences + 1);
    QVERIFY2(expected.at(1).startsWith(u"Шлейфы\tШС01:"_s), qPrintable(expected.at(1)));
    // Then what the window knew of the panel before the read (it wrote it): the same here.
    const QStringList shown = newestEntryRows(t);
    QCOMPARE(shown.mid(0, expected.size()), expected);
    QCOMPARE(shown.value(expected.size()),
             u"Изменено с того, что программа знала до считывания:"_s);
    QCOMPARE(shown.mid(expected.size() + 1), expected.mid(1));

    // The read now stands as the panel's last record: read again, it is as read.
    environment.prompts.setChoiceHandler([](const Choice &choice) {
        if (isRecognitionQuestion(choice))
            qFatal("a panel known by its settings is not asked about");
        return answerWriteAnyway(choice);
    });
    t.readShown();
    QTRY_VERIFY2(
        statusSays(t, u"Прибор: «Склад», Прибор 1, щитовая — как после считывания %1 (%2)"_s.arg(
                          today(), TechnicianSetting())),
        qPrintable(statusOf(t)));
    // Read as recorded, the entry finds nothing changed.
    QCOMPARE(newestEntryRows(t), QStringList{u"Считывание не меняет настроек прибора."_s});
    QVERIFY(environment.prompts.errors.isEmpty());
}

void TestPanelRecognition::twoPanelsWithTheSameSettings()
{
    PanelWindowTest t;
    // A first read, left out of the register, gives the settings as the panel sends them.
    environment.prompts.setChoiceHandler([](const Choice &choice) { return choice.escapeAnswer; });
    t.readShown();
    QTRY_VERIFY2(
        statusSays(t, u"Считано; прибора нет в реестре объектов: Ctrl+Shift+N — внести его"_s),
        qPrintable(statusOf(t)));
    const ImageBytes image = t.frmMain.link->mirror().bytes();
    SiteRegister sites = registerOf(t);
    const QString school =
        visitedPanel(t.frmMain.journal->journal(), sites, u"Школа № 5"_s, u"прибор 1"_s, image,
                     utc("2026-03-12T09:00:00Z"), TransferOperation::WriteAll);
    const QString hospital =
        visitedPanel(t.frmMain.journal->journal(), sites, u"Больница"_s, u"прибор 2"_s, image,
                     utc("2026-03-14T09:00:00Z"), TransferOperation::WriteAll);
    QVERIFY(!school.isEmpty() && !hospital.isEmpty());

    QStringList answers;
    environment.prompts.setChoiceHandler([&answers](const Choice &choice) {
        if (!isRecognitionQuestion(choice))
            return answerWriteAnyway(choice);
        answers = choice.answers;
        return int(choice.answers.indexOf(u"2. прибор 1"_s));
    });
    t.readShown();
    QTRY_VERIFY2(
        statusSays(t,
                   u"Прибор: «Школа № 5», прибор 1 — как после записи 12.03.2026 (Иванов И. И.)"_s),
        qPrintable(statusOf(t)));
    QCOMPARE(answers, (QStringList{u"1. прибор 2"_s, u"2. прибор 1"_s} + UnrecognisedAnswers()));
    QCOMPARE(t.frmMain.recognition->panel()->id, school);
    QString error;
    const auto visit = sites.lastVisit(school, &error);
    QVERIFY2(visit, qPrintable(error));
    QCOMPARE(visit->operation, TransferOperation::Read);
    QCOMPARE(visit->whenUtc.date(), QDateTime::currentDateTimeUtc().date());
    // The other panel keeps its own last record.
    QCOMPARE(sites.lastVisit(hospital, &error)->operation, TransferOperation::WriteAll);
}

void TestPanelRecognition::questionLeftWithEscape()
{
    PanelWindowTest t;
    environment.prompts.setChoiceHandler([](const Choice &choice) { return choice.escapeAnswer; });
    // A panel the register does not have: the question left, nothing added.
    t.readShown();
    QCoreApplication::processEvents();
    QVERIFY(t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->text().startsWith(u"Считано"_s));
    SiteRegister sites = registerOf(t);
    QString error;
    QVERIFY(sites.sites(&error)->isEmpty());
    const ImageBytes other = withLoopsChanged(t.frmMain.link->mirror().bytes(), 1);
    const QString known = visitedPanel(t.frmMain.journal->journal(), sites, u"Склад"_s,
                                       u"Прибор 1"_s, other, utc("2026-03-12T09:00:00Z"));
    QVERIFY(!known.isEmpty());
    bool newPanelAsked = false;
    t.frmMain.recognition->askNewPanel = [&newPanelAsked](const QStringList &) {
        newPanelAsked = true;
        return std::optional<NamedPanel>();
    };
    // A panel close to one of the register's: the candidate refused, nothing attached.
    t.readShown();
    QCoreApplication::processEvents();
    QVERIFY(t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->text().startsWith(u"Считано"_s));
    QVERIFY(!newPanelAsked);
    QVERIFY(!t.frmMain.recognition->panel());
    QCOMPARE(sites.lastVisit(known, &error)->fingerprint, ImageFingerprint(other));

    // Without a panel found, Ctrl+Shift+D compares nothing.
    t.press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!t.frmMain.frmCompare->isVisible());
}

void TestPanelRecognition::newPanelDialogByKeyboard()
{
    TfrmNewPanel dialog({u"Больница"_s, u"Школа № 5"_s});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.cbxSite);
    QVERIFY(dialog.cbxSite->currentText().isEmpty());
    // Without a site, Enter adds nothing.
    QTest::keyClick(dialog.cbxSite, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QTest::keyClicks(dialog.cbxSite, u"Sklad 2 "_s);
    QTest::keyClick(dialog.cbxSite, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.edtPanel);
    QCOMPARE(dialog.edtPanel->text(), u"Прибор 1"_s); // offered, to accept or change
    QTest::keyClick(dialog.edtPanel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.edtPanel, u"P2"_s);
    QTest::keyClick(dialog.edtPanel, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.named().site, u"Sklad 2"_s);
    QCOMPARE(dialog.named().panel, u"P2"_s);

    // One of the register's sites chosen from the list by the arrow keys; Esc adds nothing.
    TfrmNewPanel again({u"Больница"_s, u"Школа № 5"_s});
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTest::keyClick(again.cbxSite, Qt::Key_Down);
    QTest::keyClick(again.cbxSite, Qt::Key_Down);
    QCOMPARE(again.named().site, u"Школа № 5"_s);
    QTest::keyClick(again.cbxSite, Qt::Key_Escape);
    QCOMPARE(again.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestPanelRecognition)
#include "tst_panelrecognition.moc"
