// The history of edits and taking values back, in the main window offscreen against the
// emulated panel: real clicks and keys on the pages, the pickers, the page and tab menus and the
// comparison window.
#include "cellEditors.h"
#include "dialogCell.h"
#include "editHistory.h"
#include "fileCommands.h"
#include "journalSession.h"
#include "pageCells.h"
#include "pickerGestures.h"
#include "untBSPK.h"
#include "untCompare.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untInsertion.h"
#include "untLink.h"
#include "untMain.h"
#include "untNumberEditor.h"
#include "untOK.h"
#include "untOuts.h"
#include "untPanelSim.h"
#include "untProgress.h"
#include "untRelay.h"
#include "untSelectOK.h"
#include "untSelectShS.h"
#include "untSettingsFile.h"
#include "untShS.h"
#include "untTextEditor.h"
#include "windowTest.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;
using kliro::sim::PanelSim;

namespace {

// The main window connected to the sample panel behind a pseudo-terminal, with the panel read by
// "Считать".
struct Shell : PanelWindowTest
{
    Shell()
    {
        read();
        QVERIFY(data.dataPresent);
        activate();
    }
    // The main window active again: a list's popup, once closed, leaves itself the active
    // window offscreen, and the window's keys would go nowhere.
    void activate()
    {
        QApplication::setActiveWindow(&frmMain);
        frmMain.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frmMain));
    }
    QAbstractButton *button(const char *name) const
    {
        return frmMain.findChild<QAbstractButton *>(QLatin1StringView(name));
    }
    void undoKeys() { QTest::keyClick(&frmMain, Qt::Key_Z, Qt::ControlModifier); }
    QString undoHint() const { return button("btnUndo")->toolTip(); }
    QString redoHint() const { return button("btnRedo")->toolTip(); }
    QList<CellAt> marks(PageId page) { return frmMain.page(page)->markedCells(); }
};

// The page's (or the tab's) menu opened by Shift+F10 on `widget`, then its entry `action` by
// keyboard.
void menuByKeys(QWidget *widget, const char *menuName, const char *action)
{
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(widget, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QLatin1StringView(menuName));
    QAction *entry = menu->findChild<QAction *>(QLatin1StringView(action));
    QVERIFY(entry && entry->isEnabled());
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
}

// The comparison window's rows, a page's heading then its differences.
QStringList rows(const TfrmCompare &compare)
{
    QStringList texts;
    const QTreeWidget *list = compare.tvDifferences;
    for (int p = 0; p < list->topLevelItemCount(); ++p) {
        const QTreeWidgetItem *page = list->topLevelItem(p);
        texts << page->text(0);
        for (int r = 0; r < page->childCount(); ++r)
            texts << QStringList{page->child(r)->text(0), page->child(r)->text(2),
                                 page->child(r)->text(3)}
                         .join(u'|');
    }
    return texts;
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void undoAndRedoByKeysAcrossPages();
    void editorsStepsByKeys();
    void newHistoryAfterReadAndLoad();
    void takeBackFromThePanel();
    void takeFromAFileInTheComparison();
    void refusedTakeSaysWhat();
};

void TestUndo::initTestCase()
{
    testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
}

// A list's close-up, a loop picker's and a switch picker's "ОК" on three pages; Ctrl+Z takes them
// back one by one, showing each step's page, and Ctrl+Y and Ctrl+Shift+Z bring them again; the
// marks follow every step.
void TestUndo::undoAndRedoByKeysAcrossPages()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    QVERIFY(!shell.button("btnUndo")->isEnabled());
    QVERIFY(!shell.button("btnRedo")->isEnabled());

    window.showPage(PageId::Loops);
    auto *loops = window.pageAs<ShSPage>(PageId::Loops);
    pickEntry(ChoiceAt(loops, u"ShSMode", 8), LoopModeFire1);
    QCOMPARE(ChoiceAt(loops, u"ShSMode", 8)->label->text(), u"Пожарный 1"_qs);
    QVERIFY(shell.button("btnUndo")->isEnabled());
    QVERIFY(shell.undoHint().startsWith(u"Отменить: ШС09 — режим работы (Ctrl+Z)"_qs));

    window.showPage(PageId::Relays);
    auto *relays = window.pageAs<RelayPage>(PageId::Relays);
    TfrmSelectShS *loopPicker = window.editors->frmSelectShS.get();
    QTest::mouseClick(LabelAt(relays, u"RelayBindingList", 6), Qt::LeftButton);
    QVERIFY(loopPicker->isVisible());
    clickCheckBox(loopPicker->clbShSs, 0);
    QTest::mouseClick(loopPicker->btnOK, Qt::LeftButton);
    QCOMPARE(LabelAt(relays, u"RelayBindingList", 6)->text(), u"1, 7 "_qs);

    window.showPage(PageId::Switches);
    auto *switches = window.pageAs<OKPage>(PageId::Switches);
    TfrmSelectOK *switchPicker = window.editors->frmSelectOK.get();
    QTest::mouseClick(DialogAt(switches, u"OKOrSwitches", 4), Qt::LeftButton);
    QVERIFY(switchPicker->isVisible());
    clickCheckBox(switchPicker->clbOKs, 1);
    QTest::keyClick(switchPicker->clbOKs, Qt::Key_Return);
    QVERIFY(!switchPicker->isVisible());
    QCOMPARE(DialogAt(switches, u"OKOrSwitches", 4)->text(), u"2 "_qs);
    QCOMPARE(shell.marks(PageId::Switches).size(), 1);
    QVERIFY(shell.undoHint().startsWith(u"Отменить: ОК05 — ОК по \"ИЛИ\""_qs));

    // Undone from another page: each step's page comes to the front.
    window.showPage(PageId::Outputs);
    shell.activate();
    shell.undoKeys();
    QCOMPARE(window.currentPage(), PageId::Switches);
    QCOMPARE(DialogAt(switches, u"OKOrSwitches", 4)->text(), u"нет "_qs);
    QVERIFY(BoundNumbers(shell.data.copies.bindings.SwitchOrSwitchBindings[4]).isEmpty());
    QVERIFY(shell.marks(PageId::Switches).isEmpty());
    QVERIFY(shell.redoHint().startsWith(u"Повторить: ОК05 — ОК по \"ИЛИ\""_qs));
    shell.undoKeys();
    QCOMPARE(window.currentPage(), PageId::Relays);
    QCOMPARE(LabelAt(relays, u"RelayBindingList", 6)->text(), u"7 "_qs);
    QCOMPARE(BoundNumbers(shell.data.copies.bindings.RelayLoopBindings[1]), QList<int>{7});
    shell.undoKeys();
    QCOMPARE(window.currentPage(), PageId::Loops);
    QCOMPARE(ChoiceAt(loops, u"ShSMode", 8)->label->text(), u"Охранный"_qs);
    QCOMPARE(ChoiceAt(loops, u"ShSEntryDelay", 8)->label->text(),
             u"30"_qs); // the delays come back too
    QVERIFY(shell.marks(PageId::Loops).isEmpty());
    QVERIFY(!shell.button("btnUndo")->isEnabled());
    shell.undoKeys(); // nothing left: nothing happens
    QCOMPARE(ChoiceAt(loops, u"ShSMode", 8)->label->text(), u"Охранный"_qs);

    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(ChoiceAt(loops, u"ShSMode", 8)->label->text(), u"Пожарный 1"_qs);
    QCOMPARE(shell.marks(PageId::Loops).size(), 3); // the mode and both delays, hidden
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.currentPage(), PageId::Relays);
    QCOMPARE(LabelAt(relays, u"RelayBindingList", 6)->text(), u"1, 7 "_qs);

    // A new edit drops what was undone.
    window.showPage(PageId::Outputs);
    pickEntry(ChoiceAt(window.pageAs<OutsPage>(PageId::Outputs), u"OutsConnection", 0),
              OutputDisconnected);
    QVERIFY(!shell.button("btnRedo")->isEnabled());
    QCOMPARE(window.history->stack->count(), 3);
    // The button does what the keys do.
    QTest::mouseClick(shell.button("btnUndo"), Qt::LeftButton);
    QCOMPARE(shell.data.copies.outputs.outputs[0].code, OutputConnected);
}

// The number editor's and the description editor's "ОК" by the keyboard are steps too; an editor
// closed without a change makes none.
void TestUndo::editorsStepsByKeys()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    window.showPage(PageId::Communicator);
    auto *bspk = window.pageAs<BSPKPage>(PageId::Communicator);
    TfrmNumberEditor *numbers = window.editors->frmNumberEditor.get();
    DialogCell *line = DialogAt(bspk, PhoneBase(1), 1);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Space);
    QVERIFY(numbers->isVisible());
    numbers->edtPhones->selectAll();
    QTest::keyClicks(numbers->edtPhones, u"55"_qs);
    QTest::keyClick(numbers->edtPhones, Qt::Key_Return);
    QVERIFY(!numbers->isVisible());
    QCOMPARE(line->text(), u"55"_qs);
    QVERIFY(shell.undoHint().startsWith(u"Отменить: Выход на линию — телефон 2"_qs));

    // Opened and confirmed as it was: no step.
    QTest::keyClick(line, Qt::Key_Space);
    QVERIFY(numbers->isVisible());
    QTest::keyClick(numbers->edtPhones, Qt::Key_Return);
    QCOMPARE(window.history->stack->count(), 1);

    window.showPage(PageId::Provenance);
    auto *insertion = window.pageAs<InsertionPage>(PageId::Provenance);
    TfrmTextEditor *texts = window.editors->frmTextEditor.get();
    Named<QPlainTextEdit>(insertion, QStringLiteral("memInsertionDescription"))->setFocus();
    QTest::keyClick(Named<QPlainTextEdit>(insertion, QStringLiteral("memInsertionDescription")),
                    Qt::Key_Return);
    QVERIFY(texts->isVisible());
    QTest::keyClicks(texts->memText, u"Shop 5"_qs);
    QTest::keyClick(texts->memText, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!texts->isVisible());
    QVERIFY(shell.data.provenance.description.contains(u"Shop 5"_qs));
    QVERIFY(shell.undoHint().startsWith(u"Отменить: Описание"_qs));

    shell.activate();
    shell.undoKeys();
    QVERIFY(!shell.data.provenance.description.contains(u"Shop 5"_qs));
    QVERIFY(!Named<QPlainTextEdit>(insertion, QStringLiteral("memInsertionDescription"))
                 ->toPlainText()
                 .contains(u"Shop 5"_qs));
    shell.undoKeys();
    QCOMPARE(window.currentPage(), PageId::Communicator);
    QCOMPARE(line->text(), u"9"_qs);

    // Whether passwords show is the button's: a redo leaves it as it is.
    window.showPage(PageId::Users);
    QTest::mouseClick(shell.button("btnShowHide"), Qt::LeftButton);
    QVERIFY(window.shownOptions().passwordsShown);
    shell.activate();
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(line->text(), u"55"_qs);
    QVERIFY(window.shownOptions().passwordsShown);
    QCOMPARE(shell.button("btnShowHide")->text(), u"Скрыть"_qs);
    QVERIFY(LabelAt(window.page(PageId::Users), u"UsersPassword", 0)->text() !=
            MaskedPasswordText());
}

// A read and a load each start a new history: nothing of the settings they replaced can be
// undone into the new ones.
void TestUndo::newHistoryAfterReadAndLoad()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    window.showPage(PageId::Outputs);
    pickEntry(ChoiceAt(window.pageAs<OutsPage>(PageId::Outputs), u"OutsConnection", 1),
              OutputDisconnected);
    QVERIFY(window.history->stack->canUndo());

    const QString file = shell.dir.filePath(QStringLiteral("saved.kls"));
    QVERIFY(SaveSettingsFile(shell.data, file).has_value());
    QVERIFY(window.files->dlgOpenCanClose(file));
    QVERIFY(!window.history->stack->canUndo());
    QVERIFY(!shell.button("btnUndo")->isEnabled());

    pickEntry(ChoiceAt(window.pageAs<OutsPage>(PageId::Outputs), u"OutsConnection", 1),
              OutputConnected);
    QVERIFY(window.history->stack->canUndo());
    testPrompts().setQuestionHandler([](const QString &) { return true; }); // drop the edit
    QTest::mouseClick(shell.button("btnRead"), Qt::LeftButton);
    shell.waitIdle();
    testPrompts().setQuestionHandler({});
    QVERIFY(!window.history->stack->canUndo());
    QCOMPARE(window.history->stack->count(), 0);
}

// "Вернуть значение прибора" on a marked cell by Shift+F10 and by a right click,
// "Вернуть страницу как в приборе" in a tab's menu; each is one step that Ctrl+Z takes back.
void TestUndo::takeBackFromThePanel()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    window.showPage(PageId::Loops);
    auto *loops = window.pageAs<ShSPage>(PageId::Loops);
    pickEntry(ChoiceAt(loops, u"ShSMode", 8), LoopModeFire1);
    pickEntry(ChoiceAt(loops, u"ShSMode", 20), LoopModeGuarded);
    pickEntry(ChoiceAt(loops, u"ShSExitDelay", 20), 3);
    QCOMPARE(shell.marks(PageId::Loops).size(), 6); // each loop's mode and both its delays

    // A cell without a mark offers only the page.
    ChoiceAt(loops, u"ShSMode", 0)->label->setFocus();
    QTest::keyClick(ChoiceAt(loops, u"ShSMode", 0)->label, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(loops->menu() && loops->menu()->isVisible());
    QVERIFY(!loops->menu()->findChild<QAction *>("actTakeCell")->isEnabled());
    QVERIFY(loops->menu()->findChild<QAction *>("actTakePage")->isEnabled());
    QTest::keyClick(loops->menu(), Qt::Key_Escape);
    QTRY_VERIFY(!loops->menu()->isVisible());

    // By the keyboard: the mode comes back as the panel holds it, with its delays.
    shell.activate();
    menuByKeys(ChoiceAt(loops, u"ShSMode", 8)->label, "mnuCell", "actTakeCell");
    QCOMPARE(ChoiceAt(loops, u"ShSMode", 8)->label->text(), u"Охранный"_qs);
    QCOMPARE(ChoiceAt(loops, u"ShSEntryDelay", 8)->label->text(),
             u"0"_qs); // the close-up rule: reset
    QVERIFY(shell.undoHint().startsWith(
        u"Отменить: ШС09 — режим работы (значение прибора) (Ctrl+Z)"_qs));
    QCOMPARE(shell.marks(PageId::Loops).size(), 5);

    // By the mouse, on the entry delay now marked.
    QLabel *delay = ChoiceAt(loops, u"ShSEntryDelay", 8)->label;
    QContextMenuEvent click(QContextMenuEvent::Mouse, delay->rect().center(),
                            delay->mapToGlobal(delay->rect().center()));
    QApplication::sendEvent(delay, &click);
    QVERIFY(loops->menu()->isVisible());
    QAction *takeCell = loops->menu()->findChild<QAction *>("actTakeCell");
    QVERIFY(takeCell->isEnabled());
    takeCell->trigger();
    loops->menu()->hide();
    QCOMPARE(ChoiceAt(loops, u"ShSEntryDelay", 8)->label->text(), u"30"_qs);
    QCOMPARE(ChoiceAt(loops, u"ShSExitDelay", 8)->label->text(),
             u"0"_qs); // only the cell asked for
    QCOMPARE(shell.marks(PageId::Loops).size(), 4);

    // The tab's menu: the whole page, one step.
    shell.activate();
    menuByKeys(window.findChild<QTabWidget *>("PageControl")->tabBar(), "mnuTab", "actTakePage");
    QVERIFY(shell.marks(PageId::Loops).isEmpty());
    QCOMPARE(ChoiceAt(loops, u"ShSMode", 20)->label->text(), u"Выключен"_qs);
    QCOMPARE(ChoiceAt(loops, u"ShSExitDelay", 8)->label->text(), u"60"_qs);
    QVERIFY(shell.undoHint().startsWith(u"Отменить: страница «Шлейфы» как в приборе"_qs));

    window.showPage(PageId::Outputs);
    shell.activate();
    shell.undoKeys();
    QCOMPARE(window.currentPage(), PageId::Loops);
    QCOMPARE(shell.marks(PageId::Loops).size(), 4);
    QCOMPARE(ChoiceAt(loops, u"ShSMode", 20)->label->text(), u"Охранный"_qs);
    QCOMPARE(window.history->stack->count(), 6); // three edits, three takes
}

// A file's values taken in the comparison window, one row and then several at once; each take is
// one step, and the open comparison follows undo.
void TestUndo::takeFromAFileInTheComparison()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    SharedData edited = shell.data;
    edited.errorSink = {};
    edited.copies.loops.chooseEntryDelay(8, 0);
    edited.copies.outputs.chooseConnection(1, OutputDisconnected);
    edited.copies.communicator.choose(CommunicatorRow::Modem, ModemNotConnected);
    edited.SettingsImage[PasswordsAddress] = '9'; // shown, never edited
    const QString file = shell.dir.filePath(QStringLiteral("other.kls"));
    QVERIFY(SaveSettingsFile(edited, file).has_value());
    QVERIFY(window.files->dlgCompareCanClose(file));

    TfrmCompare &compare = *window.frmCompare;
    QTRY_VERIFY(compare.isVisible());
    const QStringList loop{u"Шлейфы — 1 различие"_qs, u"ШС09:|30/60|0/60"_qs};
    const QStringList output{u"Выходы — 1 различие"_qs, u"Свет (С):|Подключен|Отключен"_qs};
    const QStringList modem{u"БСПК — 1 различие"_qs, u"Модем:|Подключен|Не подключен"_qs};
    const QStringList user{u"Пользователи — 1 различие"_qs,
                           u"Пользователь 1:|********|********"_qs};
    QCOMPARE(rows(compare), output + loop + modem + user); // in tab order
    QCOMPARE(compare.btnTake->text(), u"Взять значение из файла"_qs);

    // One row, by Shift+F10 and the menu.
    QTreeWidget *list = compare.tvDifferences;
    list->setCurrentItem(list->topLevelItem(0)->child(0));
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = compare.findChild<QMenu *>("mnuRow");
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(menu->activeAction()->text(), u"Взять значение из файла"_qs);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(shell.data.copies.outputs.outputs[1].code, OutputDisconnected);
    QCOMPARE(window.currentPage(), PageId::Outputs);
    QCOMPARE(rows(compare), loop + modem + user);

    // Two rows selected together, one of them a page's row (all of its differences): one step,
    // the modem by its rule (the phones go grey).
    list->clearSelection();
    list->topLevelItem(0)->child(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(compare.btnTake, Qt::LeftButton);
    QCOMPARE(rows(compare), user);
    QCOMPARE(shell.data.copies.loops.loops[8].entryDelay, 0);
    QVERIFY(!shell.data.copies.communicator.phonesEnabled);
    QVERIFY(shell.undoHint().startsWith(u"Отменить: 2 значения из файла"_qs));

    // The users page edits nothing: its row offers nothing to take.
    list->clearSelection();
    list->topLevelItem(0)->child(0)->setSelected(true);
    QVERIFY(!compare.btnTake->isEnabled());

    // Ctrl+Z in the comparison window itself; not while a picker holds the main window.
    window.showPage(PageId::Relays);
    TfrmSelectShS *picker = window.editors->frmSelectShS.get();
    QTest::mouseClick(LabelAt(window.pageAs<RelayPage>(PageId::Relays), u"RelayBindingList", 6),
                      Qt::LeftButton);
    QVERIFY(picker->isVisible() && !window.isEnabled());
    QApplication::setActiveWindow(&compare);
    compare.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&compare));
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rows(compare), user);
    QTest::keyClick(picker->clbShSs, Qt::Key_Escape);
    QVERIFY(!picker->isVisible() && window.isEnabled());
    QApplication::setActiveWindow(&compare);
    compare.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&compare));
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rows(compare), loop + modem + user);
    QVERIFY(shell.data.copies.communicator.phonesEnabled);
    shell.undoKeys();
    QCOMPARE(rows(compare), output + loop + modem + user);
}

// A value the pages' rules refuse is named in one message, and nothing else changes.
void TestUndo::refusedTakeSaysWhat()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    SharedData edited = shell.data;
    edited.errorSink = {};
    edited.copies.outputs.chooseConnection(1, OutputDisconnected);
    EncodeAll(edited);
    // ОК05 bound by "И" to loop 6 twice: one loop, which the pair's picker would not confirm.
    ImageBytes &image = edited.SettingsImage;
    const int pair = SwitchSettingsAddress + 2 * 4;
    image[pair] = quint8((image[pair] & 0x80) | 0x60 | 5);
    image[pair + 1] = quint8((image[pair + 1] & 0xE0) | 5);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    const QString file = shell.dir.filePath(QStringLiteral("one-loop-pair.kls"));
    QString reason;
    QVERIFY2(WriteFileWhole(file, SettingsFileText(image, FormatNow(), {}), &reason),
             qPrintable(reason));
    QVERIFY(window.files->dlgCompareCanClose(file));
    TfrmCompare &compare = *window.frmCompare;
    QCOMPARE(compare.differences().size(), 2);

    QStringList errors;
    testPrompts().setErrorHandler([&errors](const QString &text) { errors << text; });
    QTreeWidget *list = compare.tvDifferences;
    list->clearSelection();
    for (int page = 0; page < list->topLevelItemCount(); ++page)
        list->topLevelItem(page)->setSelected(true);
    QTest::mouseClick(compare.btnTake, Qt::LeftButton);
    testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });

    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(u"Не взято значение из файла"_qs), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(u"ОК05 — ШС по \"И\""_qs), qPrintable(errors[0]));
    QCOMPARE(shell.data.copies.outputs.outputs[1].code, OutputDisconnected); // the rest is taken
    QCOMPARE(shell.data.copies.switches.switches[4].andLoopsText, u"нет"_qs);
    QVERIFY(BoundNumbers(shell.data.copies.bindings.SwitchAndLoopBindings[4]).isEmpty());
    QCOMPARE(window.history->stack->count(), 1);
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
