// The main window offscreen on the technician's own computer: a settings file it saves is its
// owner's alone, and a journal that could not take a write's end is said in the window until
// it has taken it.
#include "journal.h"
#include "journalSession.h"
#include "smallDisk.h"
#include "testImages.h"
#include "windowTest.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

class TestLaptopWindow : public QObject
{
    Q_OBJECT
    WindowTestEnvironment environment;

private slots:
    void initTestCase() { startWindowTests(); }
    void init() { environment.prompts.errors.clear(); }
    void savedFileIsPrivate_data();
    void savedFileIsPrivate();
    void incompleteEntryShownUntilWritten();
};

void TestLaptopWindow::savedFileIsPrivate_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no file there yet
    QTest::newRow("a new file") << -1;
    QTest::newRow("replacing a file others may read") << 0644;
    QTest::newRow("replacing a file others may write") << 0666;
}

// "Сохранить" through its dialog: the file holds the users' passwords, and only its owner may
// read it, as the backups.
void TestLaptopWindow::savedFileIsPrivate()
{
    QFETCH(int, modeBefore);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"saved.kls"_s);
    if (modeBefore >= 0) {
        QVERIFY(writeSettingsFile(path, imageWithoutWarnings()));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(modeBefore)) == 0);
        environment.prompts.setQuestionHandler([](const QString &) { return true; }); // replace
    }
    WindowTest t;
    t.openWithoutLine();
    t.showSettings(imageWithoutWarnings());
    QTest::mouseClick(t.button("btnSave"), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = t.frmMain.findChild<QFileDialog *>(u"dlgSave"_s)) && dialog->isVisible());
    auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(edit);
    dialog->selectFile(path);
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    environment.prompts.setQuestionHandler({});
    QCOMPARE(environment.prompts.errors, QStringList());
    QCOMPARE(modeOf(path), 0600);
    const auto saved = ReadSettingsFile(path, {});
    QVERIFY(saved && saved->image == imageWithoutWarnings());
}

// A write whose end meets a full disk: the box says so, and the band above the command row
// keeps saying that the entry is not saved; the next transfer, once there is room, writes it
// first, and the band goes.
void TestLaptopWindow::incompleteEntryShownUntilWritten()
{
    SmallDisk disk(2048);
    SKIP_WITHOUT(disk);
    PanelWindowTest t;
    Journal &journal = t.frmMain.journal->journal();
    QString error;
    QVERIFY2(journal.open(disk.filePath(u"journal.sqlite"_s), &error), qPrintable(error));
    t.readShown();
    auto *band = t.frmMain.findChild<QLabel *>(u"lblPanelState"_s);
    QVERIFY(band && band->isHidden());

    QString written;
    const auto filling = connect(&journal, &Journal::entryStarted, this, [&](const QString &id) {
        written = id;
        disk.fill();
    });
    t.writeAll();
    disconnect(filling);
    QVERIFY(!written.isEmpty());
    QCOMPARE(journal.pendingCount(), 1);
    const QString told = environment.prompts.errors.join(u'\n');
    QVERIFY2(told.contains(u"на диске нет места"_s) &&
                 told.contains(u"Программа внесёт это в журнал"_s),
             qPrintable(told));
    QVERIFY(band->isVisible());
    QVERIFY2(band->text().startsWith(u"Журнал: запись не сохранена — окончание передачи "_s +
                                     written.left(8)),
             qPrintable(band->text()));
    QVERIFY(band->toolTip().contains(u"на диске нет места"_s));

    disk.free();
    environment.prompts.errors.clear();
    t.read();
    QCOMPARE(environment.prompts.errors, QStringList());
    QCOMPARE(journal.pendingCount(), 0);
    QVERIFY(band->isHidden());
    QCOMPARE(journal.entry(written, &error)->result, TransferResult::Verified);
}

int main(int argc, char *argv[])
{
    MakeMountNamespace();
    QApplication app(argc, argv);
    TestLaptopWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_laptopwindow.moc"
