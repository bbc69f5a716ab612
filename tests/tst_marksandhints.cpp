// What the screen says without a box: the marks on the pages' cells hide no text (the corner
// of a value that differs from the panel, the focus frame of the cell the keyboard is on, the
// tabs' " *"), a picker's greyed item says what holds it, and the number editor how many
// digits are left. Real windows of a started program, clicked and painted offscreen.
#include "application.h"
#include "cellEditors.h"
#include "communicator.h"
#include "dialogCell.h"
#include "fileCommands.h"
#include "layoutChecks.h"
#include "pageCells.h"
#include "pageTabs.h"
#include "pageWidget.h"
#include "sampleProgram.h"
#include "style.h"
#include "untConnect.h"
#include "untError.h"
#include "untMain.h"
#include "untNumberEditor.h"
#include "untOK.h"
#include "untRelay.h"
#include "untSelectOK.h"
#include "untSelectShS.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

using namespace kliro;
using namespace kliro::test;

namespace {

using Program = test::SampleProgram;

// The cells of a page: the labels the keyboard reaches.
QList<QLabel *> cellsOf(PageWidget *page)
{
    QList<QLabel *> cells;
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->focusPolicy() == Qt::StrongFocus && label->isVisibleTo(page) &&
            label->isEnabled() && !label->text().isEmpty())
            cells << label;
    return cells;
}

} // namespace

class TestMarksAndHints : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void everyCellReadsWholeMarkedAndFocused();
    void shortAndLongListsReadWhole_data();
    void shortAndLongListsReadWhole();
    void tabsKeepTheirWidthWhenMarked();
    void greyedPickerItemsSayWhatHoldsThem_data();
    void greyedPickerItemsSayWhatHoldsThem();
    void numberEditorSaysTheDigitsLeft();
};

void TestMarksAndHints::initTestCase()
{
    test::testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
    InitApplication();
}

// Every cell of every page, marked and with the focus, shows each of its letters as it shows
// them plain.
void TestMarksAndHints::everyCellReadsWholeMarkedAndFocused()
{
    Program p;
    int checked = 0;
    for (const PageEntry &entry : PageCatalog()) {
        p.frmMain.showPage(entry.id);
        PageWidget *page = p.frmMain.page(entry.id);
        for (QLabel *cell : cellsOf(page)) {
            // Whole inside the focus frame's room (a trailing space may go under the frame).
            const QString shown = cell->text().trimmed();
            QVERIFY2(cell->fontMetrics().horizontalAdvance(shown) <=
                         cell->width() - 2 * FocusFrameRoom,
                     qPrintable(entry.caption + u": "_qs + shown));
            const QString fault = test::markedTextFault(cell);
            QVERIFY2(fault.isEmpty(), qPrintable(entry.caption + u": "_qs + fault));
            ++checked;
        }
    }
    QVERIFY(checked > 0);
}

void TestMarksAndHints::shortAndLongListsReadWhole_data()
{
    QTest::addColumn<QString>("text");
    // A single short number (the corner's old place), two-digit numbers at the end (the
    // frame's), and a list as long as the relay cell takes.
    for (const char16_t *text :
         {u"7 ", u"1 ", u"4 ", u"21 ", u"16 ", u"32, 32", u"1, 11 ", u"1--3, 5, 6, 9 ", u"нет "})
        QTest::newRow(QString::fromUtf16(text).toUtf8()) << QString::fromUtf16(text);
}

// The binding lists the relay and switches pages fit to their text, and the fixed "И" cell.
void TestMarksAndHints::shortAndLongListsReadWhole()
{
    QFETCH(QString, text);
    Program p;
    p.frmMain.showPage(PageId::Relays);
    auto *relays = p.frmMain.pageAs<RelayPage>(PageId::Relays);
    QVERIFY(relays);
    p.frmMain.showPage(PageId::Switches);
    auto *switches = p.frmMain.pageAs<OKPage>(PageId::Switches);
    QVERIFY(switches);

    p.frmMain.showPage(PageId::Relays);
    DialogCell *relayList = DialogAt(relays, u"RelayBindingList", 6);
    relayList->render(text, true, true);
    QString fault = test::markedTextFault(relayList);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    p.frmMain.showPage(PageId::Switches);
    for (DialogCell *cell :
         {DialogAt(switches, u"OKOrLoops", 0), DialogAt(switches, u"OKOrSwitches", 0)}) {
        cell->render(text, true, true);
        fault = test::markedTextFault(cell);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    DialogCell *pair = DialogAt(switches, u"OKAndLoops", 0);
    pair->render(text);
    fault = test::markedTextFault(pair);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// A page that differs from the panel says so with " *" on its tab; no tab moves for it.
void TestMarksAndHints::tabsKeepTheirWidthWhenMarked()
{
    Program p;
    QTabBar *bar = p.frmMain.findChild<QTabWidget *>(u"PageControl"_qs)->tabBar();
    QList<QRect> plain;
    for (int i = 0; i < bar->count(); ++i)
        plain << bar->tabRect(i);
    // Every page marked as differing from the panel, as after a load of other settings.
    auto *tabs = p.frmMain.findChild<PageTabs *>(u"PageControl"_qs);
    for (const PageEntry &entry : PageCatalog())
        tabs->markPage(entry.id, {CellAt{}}, QString());
    QVERIFY(bar->tabText(int(PageId::Loops)).endsWith(u'*'));
    for (int i = 0; i < bar->count(); ++i) {
        QCOMPARE(bar->tabRect(i), plain[i]);
        const int room = bar->tabRect(i).width();
        QVERIFY2(bar->fontMetrics().horizontalAdvance(bar->tabText(i)) < room,
                 qPrintable(bar->tabText(i)));
    }
}

void TestMarksAndHints::greyedPickerItemsSayWhatHoldsThem_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("hint"); // empty: an item the technician may change

    // ОК01's "ИЛИ" loops: ШС05 belongs to ОК03, ШС06 holds a code no switch output has.
    QTest::newRow("loop of another switch output")
        << PickerTag::OrLoopsBase + 0 << 4 << u"ШС05 привязан к ОК03"_qs;
    QTest::newRow("loop with an unknown owner")
        << PickerTag::OrLoopsBase + 0 << 5
        << u"ШС06 привязан к несуществующему ОК (код 17) и не меняется"_qs;
    QTest::newRow("free loop") << PickerTag::OrLoopsBase + 0 << 6 << QString();
    QTest::newRow("own loop") << PickerTag::OrLoopsBase + 2 << 4 << QString();
    // ОК02's "И" pair ШС01 and ШС02: every other loop waits for one of them to go.
    QTest::newRow("beyond the pair")
        << PickerTag::AndLoopsBase + 1 << 9
        << u"ШС10: по \"И\" уже выбраны два ШС; снимите один из них"_qs;
    QTest::newRow("in the pair") << PickerTag::AndLoopsBase + 1 << 0 << QString();
    QTest::newRow("relay loop") << PickerTag::RelayFirst << 9 << QString();
    // The switch picker: ОК03's own item.
    QTest::newRow("own switch output")
        << -(2 + 1) << 2 << u"ОК03 — этот же ОК: его привязка к себе не меняется"_qs;
    QTest::newRow("other switch output") << -(2 + 1) << 3 << QString();
}

void TestMarksAndHints::greyedPickerItemsSayWhatHoldsThem()
{
    QFETCH(int, tag);
    QFETCH(int, item);
    QFETCH(QString, hint);
    Program p;
    p.data.copies.bindings.LoopOrSwitchOwners[4] = 2;
    p.data.copies.bindings.LoopOrSwitchOwners[5] = 17;
    p.data.copies.bindings.LoopOrSwitchOwners[6] = LoopOrSwitchNone;
    p.data.copies.bindings.SwitchAndLoopBindings[1].fill(0);
    p.data.copies.bindings.SwitchAndLoopBindings[1][0] = 1;
    p.data.copies.bindings.SwitchAndLoopBindings[1][1] = 1;

    QListWidget *list = nullptr;
    QWidget *picker = nullptr;
    const QPoint place = p.frmMain.mapToGlobal(QPoint(300, 100));
    if (tag < 0) {
        TfrmSelectOK *switches = p.frmMain.editors->frmSelectOK.get();
        switches->showFor(-tag - 1, u"Привязка ОК"_qs, place);
        list = switches->clbOKs;
        picker = switches;
    } else {
        TfrmSelectShS *loops = p.frmMain.editors->frmSelectShS.get();
        loops->showFor(tag, u"Привязка ШС"_qs, place);
        list = loops->clbShSs;
        picker = loops;
    }
    QVERIFY(picker->isVisible());
    QCOMPARE(list->item(item)->toolTip(), hint);
    QCOMPARE(bool(list->item(item)->flags() & Qt::ItemIsEnabled), hint.isEmpty());
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!picker->isVisible());
}

// Full, the field says so as a digit is refused; with room again, how much; a field with no
// room at all says so as it opens.
void TestMarksAndHints::numberEditorSaysTheDigitsLeft()
{
    Program p;
    TfrmNumberEditor *editor = p.frmMain.editors->frmNumberEditor.get();
    const QPoint place = p.frmMain.mapToGlobal(QPoint(300, 300));
    editor->edit(PhoneCellTag(1, 1), u"1"_qs, 2, place);
    QTRY_COMPARE(QApplication::activeWindow(), editor);
    QCOMPARE(editor->edtPhones->toolTip(), u"Осталось цифр: 1 из 2"_qs);
    QTest::keyClick(editor->edtPhones, Qt::Key_End);
    QTest::keyClicks(editor->edtPhones, u"2"_qs);
    QCOMPARE(editor->edtPhones->toolTip(), u"Поле заполнено: осталось цифр: 0 из 2"_qs);
    QVERIFY(!QToolTip::isVisible());
    QTest::keyClicks(editor->edtPhones, u"3"_qs);
    QCOMPARE(editor->edtPhones->text(), u"12"_qs);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), u"Поле заполнено: осталось цифр: 0 из 2"_qs);
    QTest::keyClick(editor->edtPhones, Qt::Key_Backspace);
    QCOMPARE(editor->edtPhones->toolTip(), u"Осталось цифр: 1 из 2"_qs);
    QTest::keyClick(editor->edtPhones, Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
    QToolTip::hideText();

    editor->edit(PhoneCellTag(1, 2), QString(), 0, place);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().startsWith(u"Поле заполнено"_qs));
    QTest::keyClick(editor->edtPhones, Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
}

QTEST_MAIN(TestMarksAndHints)
#include "tst_marksandhints.moc"
