// The journal window ("Журнал…") offscreen over a real journal file in a folder of the test's
// own: the entries of real transfers with the emulated panel newest first, the filters, an
// entry's details and differences, a reason added once, the window following new entries while
// open; an entry's settings before or after put on the pages (with the question before edits
// are lost) or compared with the shown ones, its act as a PDF and as HTML; the window by
// keyboard.
#include "fileCommands.h"
#include "fingerprint.h"
#include "journal.h"
#include "journalSession.h"
#include "journalSettings.h"
#include "shownChanges.h"
#include "testImages.h"
#include "untChanges.h"
#include "untCompare.h"
#include "untJournal.h"
#include "untJournalEntry.h"
#include "windowTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

using namespace kliro;
using namespace Qt::StringLiterals;

namespace {

QStringList errors;

// The settings the panel starts with and those a write gives it: loop 4 becomes "Охранный".
ImageBytes panelImage()
{
    return test::imageWithoutWarnings();
}

ImageBytes editedImage()
{
    ImageBytes image = panelImage();
    image[LoopModesAddress + 3] = 0x01;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// The program with the emulated panel, its journal a file in the test's folder.
struct JournalWindowTest : test::PanelWindowTest
{
    JournalWindowTest() : PanelWindowTest(test::memoryOf(panelImage()))
    {
        QString error;
        QVERIFY2(journal().open(dir.filePath(u"journal.sqlite"_s), &error), qPrintable(error));
    }

    Journal &journal() { return frmMain.journal->journal(); }

    // "Журнал…" by its keys, as the technician opens it.
    TfrmJournal *openJournal()
    {
        frmMain.activateWindow();
        if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == &frmMain; }))
            return nullptr;
        QTest::keyClick(frmMain.focusWidget() ? frmMain.focusWidget() : &frmMain, Qt::Key_J,
                        Qt::ControlModifier);
        TfrmJournal *window = frmMain.frmJournal.get();
        if (window && !QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
            return nullptr;
        return window;
    }

    // A read, then "Записать все" of the edited settings named for `site`, then "Сохранить"
    // (the description is in no panel): nothing is left at risk.
    void readThenWrite(const QString &site)
    {
        readShown();
        showSettings(editedImage());
        data.provenance.description = site + u"\nдобавлен охранный шлейф"_s;
        writeAll();
        frmMain.files->dlgSaveCanClose(dir.filePath(u"записано.kls"_s));
    }
};

// The texts of the list's rows, one column.
QStringList column(const QTreeWidget *list, int index)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(index);
    return texts;
}

enum ListColumnIndex
{
    TimeColumn,
    OperationColumn,
    PageColumn,
    SiteColumn,
    ResultColumn,
    TechnicianColumn,
};

// An entry of a whole transfer started `daysAgo` days ago, as another program would record it.
JournalEntry pastEntry(const QString &site, TransferOperation operation, int daysAgo)
{
    JournalEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.startedLocal = QDateTime::currentDateTime().addDays(-daysAgo);
    entry.startedUtc = entry.startedLocal.toUTC();
    entry.technician = u"Петров П. П."_s;
    entry.computer = u"ноутбук-3"_s;
    entry.port = u"/dev/ttyUSB1"_s;
    entry.site = site;
    entry.operation = operation;
    const bool write = operation != TransferOperation::Read;
    if (operation == TransferOperation::WritePage)
        entry.page = PageId::Loops;
    entry.before = panelImage();
    entry.after = write ? editedImage() : panelImage();
    entry.result = write ? TransferResult::Verified : TransferResult::Done;
    entry.endedLocal = entry.startedLocal.addSecs(30);
    entry.endedUtc = entry.endedLocal.toUTC();
    return entry;
}

} // namespace

class TestJournalWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listsTransfersNewestFirstWithDetails();
    void filters_data();
    void filters();
    void followsNewEntriesKeepingTheSelection();
    void reasonIsAddedOnce();
    void loadPutsTheSettingsOnThePages_data();
    void loadPutsTheSettingsOnThePages();
    void compareWithTheShownSettings_data();
    void compareWithTheShownSettings();
    void actAsPdfAndHtml_data();
    void actAsPdfAndHtml();
    void byKeyboard();
};

void TestJournalWindow::initTestCase()
{
    test::startWindowTests();
    setErrorHandlerForTests([](const QString &text) { errors << text; });
}

void TestJournalWindow::init()
{
    errors.clear();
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
    QCOMPARE(column(list, TechnicianColumn),
             (QStringList{TechnicianSetting(), TechnicianSetting()}));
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
    window->edtSite->setText(site);
    const QDate today = QDate::currentDate();
    if (sinceDaysAgo >= 0) {
        window->dteSince->setDate(today.addDays(-sinceDaysAgo));
        QTest::mouseClick(window->chkSince, Qt::LeftButton);
    }
    if (untilDaysAgo >= 0) {
        window->dteUntil->setDate(today.addDays(-untilDaysAgo));
        QTest::mouseClick(window->chkUntil, Qt::LeftButton);
    }
    if (operation >= 0)
        window->cbxOperation->setCurrentIndex(
            window->cbxOperation->findText(OperationText(TransferOperation(operation))));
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
    setEditsQuestionHandlerForTests([&asked, answer](const QString &text) {
        asked << text;
        return answer < 0 ? EditsAnswer::Discard : EditsAnswer(answer);
    });
    TfrmJournal *window = t.openJournal();
    QVERIFY(window);
    JournalEntryView *view = window->entryView;
    QCOMPARE(view->entry()->operation, TransferOperation::WriteAll);
    QTest::mouseClick(after ? view->rbtAfter : view->rbtBefore, Qt::LeftButton);
    QTest::mouseClick(view->btnLoad, Qt::LeftButton);
    setEditsQuestionHandlerForTests([](const QString &) { return EditsAnswer::Discard; });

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
    QVERIFY(view->dlgActCanClose(t.dir.filePath(name)));
    dialog->reject();
    const QString file = t.dir.filePath(written);
    QVERIFY(QFileInfo::exists(file));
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
          ImageFingerprint(editedImage()), u"ШС04"_s, TechnicianSetting()})
        QVERIFY2(text.contains(expected), qPrintable(expected));

    // Asked to replace it, "Нет" keeps the dialog open and the file as it was.
    QStringList asked;
    setQuestionHandlerForTests([&asked](const QString &question) {
        asked << question;
        return false;
    });
    QVERIFY(!view->dlgActCanClose(file));
    setQuestionHandlerForTests({});
    QCOMPARE(asked.size(), 1);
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
             window->edtSite, window->chkSince, window->chkUntil, window->cbxOperation,
             window->btnRefresh, view->edtReason, view->rbtAfter, view->btnLoad, view->btnCompare,
             window->btnTechnician, window->btnClose})
        QVERIFY2(reached.contains(control), qPrintable(control->objectName()));

    // Enter presses the focused button, and only that.
    window->btnTechnician->setFocus();
    QStringList asked;
    setTechnicianQuestionHandlerForTests([&asked](const QString &offered) {
        asked << offered;
        return std::optional<QString>(u"Сидоров С. С."_s);
    });
    QTest::keyClick(window->btnTechnician, Qt::Key_Return);
    test::answerTechnicianQuestion();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(TechnicianSetting(), u"Сидоров С. С."_s);
    QVERIFY(window->isVisible());

    QTest::keyClick(window->tvEntries, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
