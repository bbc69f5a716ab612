// The main window over the mirror, offscreen against the emulated panel: the marks on cells
// that differ from the panel and the tabs that say so, and the question before edits that are
// neither written nor saved would be lost.
#include "cellMark.h"
#include "choiceCell.h"
#include "fileCommands.h"
#include "pageCells.h"
#include "pageWidget.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untLink.h"
#include "untMain.h"
#include "untOuts.h"
#include "untPanelSim.h"
#include "untProgress.h"
#include "untSettingsFile.h"
#include "untShS.h"
#include "windowTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kliro;
using namespace kliro::test;

Q_DECLARE_METATYPE(kliro::EditsAnswer)

namespace {

void choose(ChoiceCell *cell, int code)
{
    QTest::mouseClick(cell->label, Qt::LeftButton);
    QAbstractItemView *view = cell->list->view();
    view->setCurrentIndex(cell->list->model()->index(code, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The sample panel behind a pseudo-terminal, the main window connected to it.
struct Shell : test::PanelWindowTest
{
    PageWidget *page(PageId id) { return frmMain.page(id); }
    QString tabText(PageId id) const
    {
        return frmMain.findChild<QTabWidget *>("PageControl")->tabText(int(id));
    }
    // The pages with marks, by their tab captions as they read now.
    QStringList markedTabs() const
    {
        QStringList tabs;
        for (const PageEntry &entry : PageCatalog())
            if (tabText(entry.id) != entry.caption)
                tabs << tabText(entry.id);
        return tabs;
    }
    QString saveFile(const ImageBytes &image, const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(SettingsFileText(image, QStringLiteral("12:00:00,  01.03.2026"), {}));
        return path;
    }
};

} // namespace

class TestMirrorWindow : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void init();
    void marksFollowEditsWritesAndReads();
    void loadedFileIsMarkedWhereAWriteWouldChangeIt();
    void questionBeforeLosingEdits_data();
    void questionBeforeLosingEdits();
    void questionBoxKeys_data();
    void questionBoxKeys();

private:
    QStringList errors;
    QStringList questions;
    EditsAnswer answer = EditsAnswer::GoBack;
};

void TestMirrorWindow::initTestCase()
{
    test::testPrompts().setErrorHandler([this](const QString &text) { errors << text; });
}

void TestMirrorWindow::init()
{
    errors.clear();
    questions.clear();
    answer = EditsAnswer::GoBack;
    test::testPrompts().setEditsQuestionHandler([this](const QString &text) {
        questions << text;
        return answer;
    });
}

// A mark on the cell the technician changed and on its tab; gone once written; none after
// reading the panel again, which finds its checksum true.
void TestMirrorWindow::marksFollowEditsWritesAndReads()
{
    Shell shell;
    shell.read();
    QCOMPARE(shell.markedTabs(), QStringList());
    auto *loops = static_cast<ShSPage *>(shell.page(PageId::Loops));
    const QString before = shell.data.copies.loops.loops[4].modeText;
    const int original = shell.data.copies.loops.loops[4].mode;
    const int other = original == LoopModeFire2 ? LoopModeGuarded : LoopModeFire2;

    shell.frmMain.showPage(PageId::Loops);
    choose(ChoiceAt(loops, u"ShSMode", 4), other);
    QVERIFY(shell.data.copies.loops.loops[4].modeText != before);
    QVERIFY(loops->markedCells().contains(CellAt{4, 0}));
    QVERIFY(CellMarked(ChoiceAt(loops, u"ShSMode", 4)->label));
    QVERIFY(!CellMarked(ChoiceAt(loops, u"ShSMode", 3)->label));
    QVERIFY(!CellMarked(LabelAt(loops, u"ShSNorm", 4)));
    QCOMPARE(shell.markedTabs(), QStringList{QStringLiteral(u"Шлейфы *")});

    // Chosen back, the mode is the panel's again.
    choose(ChoiceAt(loops, u"ShSMode", 4), original);
    QVERIFY(!CellMarked(ChoiceAt(loops, u"ShSMode", 4)->label));
    choose(ChoiceAt(loops, u"ShSMode", 4), other);
    QVERIFY(CellMarked(ChoiceAt(loops, u"ShSMode", 4)->label));

    shell.write(PageId::Loops);
    QCOMPARE(errors, QStringList());
    QCOMPARE(loops->markedCells(), QList<CellAt>());
    QVERIFY(!CellMarked(ChoiceAt(loops, u"ShSMode", 4)->label));
    QCOMPARE(shell.markedTabs(), QStringList());
    QCOMPARE(QDir(shell.dir.filePath(QStringLiteral("backups"))).entryList(QDir::Files).size(), 1);

    // Nothing is lost by reading now: no question, and the panel's sum holds.
    shell.read();
    QCOMPARE(questions, QStringList());
    QCOMPARE(errors, QStringList());
    QCOMPARE(shell.data.copies.loops.loops[4].mode, other);
    QCOMPARE(shell.markedTabs(), QStringList());
}

// After "Загрузить" the marks show what "Записать" would change on each page: cells the file
// has otherwise, but never the loops' norm currents, which no write sends; writing one page
// clears its marks and leaves the others'. A loaded file is no edit to ask about.
void TestMirrorWindow::loadedFileIsMarkedWhereAWriteWouldChangeIt()
{
    Shell shell;
    shell.read();
    ImageBytes image = shell.data.SettingsImage;
    image[0] ^= 0x20;                    // loop 1's norm current
    image[OutputsAddress] ^= 0x04;       // output 3
    image[LoopModesAddress + 6] ^= 0x01; // loop 7's mode
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    QVERIFY(
        shell.frmMain.files->dlgOpenCanClose(shell.saveFile(image, QStringLiteral("other.kls"))));
    QCOMPARE(errors, QStringList());

    auto *loops = static_cast<ShSPage *>(shell.page(PageId::Loops));
    auto *outs = static_cast<OutsPage *>(shell.page(PageId::Outputs));
    QCOMPARE(outs->markedCells(), (QList<CellAt>{CellAt{2, 0}}));
    QVERIFY(CellMarked(ChoiceAt(outs, u"OutsConnection", 2)->label));
    QVERIFY(loops->markedCells().contains(CellAt{6, 0}));
    QVERIFY(!loops->markedCells().contains(CellAt{0, 3}));
    QVERIFY(LabelAt(loops, u"ShSNorm", 0)->text() !=
            DecodedSettings(shell.frmMain.link->mirror().bytes())->copies.loops.loops[0].normText);
    QCOMPARE(shell.markedTabs(),
             (QStringList{QStringLiteral(u"Выходы *"), QStringLiteral(u"Шлейфы *")}));

    shell.write(PageId::Outputs);
    QCOMPARE(errors, QStringList());
    QCOMPARE(outs->markedCells(), QList<CellAt>());
    QVERIFY(!CellMarked(ChoiceAt(outs, u"OutsConnection", 2)->label));
    QCOMPARE(shell.markedTabs(), QStringList{QStringLiteral(u"Шлейфы *")});

    QVERIFY(shell.frmMain.close());
    QCOMPARE(questions, QStringList());
}

void TestMirrorWindow::questionBeforeLosingEdits_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<EditsAnswer>("reply");
    for (const QString &command :
         {QStringLiteral(u"Считать"), QStringLiteral(u"Загрузить"), QStringLiteral(u"закрыть")}) {
        QTest::addRow("%s, Отмена", qPrintable(command)) << command << EditsAnswer::GoBack;
        QTest::addRow("%s, Не сохранять", qPrintable(command)) << command << EditsAnswer::Discard;
        QTest::addRow("%s, Сохранить", qPrintable(command)) << command << EditsAnswer::Save;
    }
}

// An edit neither written nor saved: "Считать", "Загрузить" and closing ask first. "Отмена"
// changes nothing; "Не сохранять" goes on; "Сохранить в файл" saves, then goes on.
void TestMirrorWindow::questionBeforeLosingEdits()
{
    QFETCH(QString, command);
    QFETCH(EditsAnswer, reply);
    Shell shell;
    shell.read();
    auto *outs = static_cast<OutsPage *>(shell.page(PageId::Outputs));
    shell.frmMain.showPage(PageId::Outputs);
    const int edited = shell.data.copies.outputs.outputs[1].code == 0 ? 1 : 0;
    choose(ChoiceAt(outs, u"OutsConnection", 1), edited);
    QCOMPARE(shell.markedTabs(), QStringList{QStringLiteral(u"Выходы *")});

    const QString saved = shell.dir.filePath(QStringLiteral("kept.kls"));
    if (reply == EditsAnswer::Save)
        QTimer::singleShot(0, &shell.frmMain, [&shell, saved] {
            QVERIFY(shell.frmMain.findChild<SettingsFileDialog *>("dlgSave")->isVisible());
            shell.frmMain.findChild<SettingsFileDialog *>("dlgSave")->selectFile(saved);
            static_cast<QDialog *>(shell.frmMain.findChild<SettingsFileDialog *>("dlgSave"))
                ->accept();
        });
    answer = reply;
    const int requests = shell.panel.requestCount();
    bool closed = false;
    if (command == u"Считать")
        QTest::mouseClick(shell.frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    else if (command == u"Загрузить")
        QTest::mouseClick(shell.frmMain.findChild<QPushButton *>("btnLoad"), Qt::LeftButton);
    else
        closed = shell.frmMain.close();

    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains(QStringLiteral(u"«Выходы»")),
             qPrintable(questions.first()));
    QVERIFY(!questions.first().contains(QStringLiteral(u"«Шлейфы»")));
    const bool goesOn = reply != EditsAnswer::GoBack;
    if (command == u"Считать") {
        shell.waitIdle();
        QCOMPARE(shell.panel.requestCount() > requests, goesOn);
        QCOMPARE(shell.data.copies.outputs.outputs[1].code == edited, !goesOn);
    } else if (command == u"Загрузить") {
        auto *dlgOpen = shell.frmMain.findChild<SettingsFileDialog *>("dlgOpen");
        QCOMPARE(dlgOpen && dlgOpen->isVisible(), goesOn);
        if (dlgOpen)
            dlgOpen->reject();
    } else {
        QCOMPARE(closed, goesOn);
        QCOMPARE(shell.frmMain.isVisible(), !goesOn);
    }
    QCOMPARE(QFile::exists(saved), reply == EditsAnswer::Save);
    if (reply == EditsAnswer::Save) {
        SharedData kept;
        QVERIFY(LoadSettingsFile(kept, saved));
        QCOMPARE(kept.copies.outputs.outputs[1].code, edited);
    }
    QCOMPARE(errors, QStringList());
}

void TestMirrorWindow::questionBoxKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<EditsAnswer>("expected");
    QTest::newRow("Enter: save") << int(Qt::Key_Return) << EditsAnswer::Save;
    QTest::newRow("Esc: back") << int(Qt::Key_Escape) << EditsAnswer::GoBack;
}

// The question's own box: Enter takes the safe default, Esc goes back.
void TestMirrorWindow::questionBoxKeys()
{
    QFETCH(int, key);
    QFETCH(EditsAnswer, expected);
    BoxPrompts boxes;
    QString shown;
    QTimer::singleShot(0, [&shown, key] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        const auto buttons = box->findChildren<QPushButton *>();
        for (const QPushButton *button : buttons)
            shown += button->text() + u'|';
        QTest::keyClick(box, Qt::Key(key));
    });
    QCOMPARE(boxes.askAboutEdits(QStringLiteral(u"Изменения не сохранены")), expected);
    for (const QString &text : {QStringLiteral(u"Сохранить в файл|"),
                                QStringLiteral(u"Не сохранять|"), QStringLiteral(u"Отмена|")})
        QVERIFY2(shown.contains(text), qPrintable(shown));
}

QTEST_MAIN(TestMirrorWindow)
#include "tst_mirrorwindow.moc"
