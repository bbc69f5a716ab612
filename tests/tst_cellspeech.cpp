// What a screen reader and a keyboard meet on the pages, through Qt's own accessibility
// interfaces offscreen: cells named by item, column and value with their role and state; a
// list opening and closing without the focus leaving its cell; the focus visible on every cell
// Tab reaches, on every page; the read-only cells out of the Tab order.
#include "cellGestures.h"
#include "cellMark.h"
#include "cellSpeech.h"
#include "pageCatalog.h"
#include "pageCells.h"
#include "sampleProgram.h"
#include "shapes.h"
#include "untAbout.h"
#include "untInsertion.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

class TestCellSpeech : public QObject
{
    Q_OBJECT
    WindowTestEnvironment environment;

private slots:
    void cellsReadAsTheyStand_data();
    void cellsReadAsTheyStand();
    void markAndValueChangeTheName();
    void listKeepsTheFocusOnItsCell();
    void focusShowsOnEveryCellTabReaches();
    void tabWalksEveryEditableCell();
    void windowsShowNoDecoration();
    void wordsOfColumnsAndValues();
};

void TestCellSpeech::cellsReadAsTheyStand_data()
{
    QTest::addColumn<PageId>("page");
    QTest::addColumn<QString>("cell"); // object name
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("readOnly");
    const auto row = [](const char *what, PageId page, const QString &cell, const QString &name,
                        QAccessible::Role role, bool enabled, bool readOnly) {
        QTest::newRow(what) << page << cell << name << int(role) << enabled << readOnly;
    };
    // The sample settings file as the pages show it.
    row("loop mode", PageId::Loops, u"lblShSMode_3"_s, u"ШС04, режим работы: Пожарный 1"_s,
        QAccessible::ComboBox, true, false);
    row("right column", PageId::Loops, u"lblShSMode_17"_s, u"ШС18, режим работы: Охранный"_s,
        QAccessible::ComboBox, true, false);
    row("delay of a loop not guarded", PageId::Loops, u"lblShSEntryDelay_1"_s,
        u"ШС02, задержка на вход: не используется"_s, QAccessible::ComboBox, false, false);
    row("exit delay apart from entry", PageId::Loops, u"lblShSExitDelay_13"_s,
        u"ШС14, задержка на выход: 90"_s, QAccessible::ComboBox, true, false);
    row("norm", PageId::Loops, u"lblShSNorm_4"_s, u"ШС05, норма, мА: 9.64355"_s,
        QAccessible::StaticText, true, true);
    row("relay cell that does not apply", PageId::Relays, u"lblRelayBindingMode_1"_s,
        u"Охрана, режим привязки: не используется"_s, QAccessible::StaticText, false, true);
    row("binding list", PageId::Switches, u"lblOKAndLoops_1"_s, u"ОК02, ШС по «И»: нет"_s,
        QAccessible::Button, true, false);
    row("communicator row", PageId::Communicator, u"lblBSPKValue_3"_s, u"Тип набора: Тоновый"_s,
        QAccessible::ComboBox, true, false);
    row("masked password", PageId::Users, u"lblUsersPassword_3"_s,
        u"Пользователь 4, пароль: скрыт"_s, QAccessible::StaticText, true, true);
    row("access level", PageId::Users, u"lblUsersAccessLevel_6"_s,
        u"Пользователь 7, уровень доступа: 4"_s, QAccessible::StaticText, true, true);
}

// Each cell says which item and column it is, what it holds, and whether and how it is changed.
void TestCellSpeech::cellsReadAsTheyStand()
{
    QFETCH(PageId, page);
    QFETCH(QString, cell);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(bool, enabled);
    QFETCH(bool, readOnly);
    SampleProgram p;
    p.frmMain.showPage(page);
    auto *widget = Named<QWidget>(p.frmMain.page(page), cell);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(spoken);
    QCOMPARE(spoken->text(QAccessible::Name), name);
    QCOMPARE(int(spoken->role()), role);
    QCOMPARE(!spoken->state().disabled, enabled);
    QCOMPARE(bool(spoken->state().readOnly), readOnly);
    QCOMPARE(bool(spoken->state().focusable), !readOnly);
    QAccessibleActionInterface *actions = spoken->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
             enabled && !readOnly);
    // The system's hint stays the description, said to be read-only where it is.
    QVERIFY(spoken->text(QAccessible::Description).endsWith(widget->toolTip()));
    QCOMPARE(spoken->text(QAccessible::Description).startsWith(u"Только для чтения"_s), readOnly);
}

// A cell that differs from the panel says so; a choice is read at once in the name; a screen
// reader's "press" opens the list as Space does.
void TestCellSpeech::markAndValueChangeTheName()
{
    SampleProgram p;
    p.frmMain.showPage(PageId::Loops);
    ChoiceCell *mode = ChoiceAt(p.frmMain.page(PageId::Loops), u"ShSMode", 3);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(mode->label);
    SetCellMark(mode->label, true);
    QCOMPARE(spoken->text(QAccessible::Name), u"ШС04, режим работы: Пожарный 1, изменено"_s);
    SetCellMark(mode->label, false);
    QCOMPARE(spoken->text(QAccessible::Name), u"ШС04, режим работы: Пожарный 1"_s);

    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(popupOpen(mode));
    // The open list is the same cell to a screen reader; its entries are there while it is open.
    QCOMPARE(QAccessible::queryAccessibleInterface(mode->list)->text(QAccessible::Name),
             u"ШС04, режим работы: Пожарный 1"_s);
    QTest::keyClick(mode->list->view(), Qt::Key_Down);
    QTest::keyClick(mode->list->view(), Qt::Key_Return);
    QTRY_VERIFY(showing(mode, u"Пожарный 2"_s));
    // The edit differs from the settings loaded: the cell is marked, and says so.
    QTRY_VERIFY(CellMarked(mode->label));
    QCOMPARE(spoken->text(QAccessible::Name), u"ШС04, режим работы: Пожарный 2, изменено"_s);
}

// Opening a list and closing it, chosen or not, the focus goes from the label to its list and
// back, never through another cell on the way.
void TestCellSpeech::listKeepsTheFocusOnItsCell()
{
    SampleProgram p;
    p.frmMain.showPage(PageId::Loops);
    ChoiceCell *mode = ChoiceAt(p.frmMain.page(PageId::Loops), u"ShSMode", 5);
    for (const Qt::Key close : {Qt::Key_Escape, Qt::Key_Return}) {
        mode->label->setFocus(Qt::TabFocusReason);
        QVERIFY(mode->label->hasFocus());
        QList<QPointer<QWidget>> focused;
        const QMetaObject::Connection watch =
            connect(qApp, &QApplication::focusChanged, this,
                    [&](QWidget *, QWidget *now) { focused << now; });
        QTest::keyClick(mode->label, Qt::Key_Space);
        QTRY_VERIFY(popupOpen(mode));
        QTest::keyClick(mode->list->view(), close);
        QTRY_VERIFY(!mode->editing());
        QApplication::setActiveWindow(&p.frmMain);
        QTRY_COMPARE(p.frmMain.focusWidget(), mode->label);
        disconnect(watch);
        QWidget *popup = mode->list->view()->window();
        for (const QPointer<QWidget> &now : std::as_const(focused)) {
            const bool ownCell = !now || now == mode->label || now == mode->list || now == popup ||
                                 popup->isAncestorOf(now);
            if (!ownCell)
                QFAIL(qPrintable(u"the focus passed through "_s + now->objectName()));
        }
    }
}

// On every page, every cell Tab reaches looks different with the focus; the cells that only
// show a value and the description are not in the Tab order.
void TestCellSpeech::focusShowsOnEveryCellTabReaches()
{
    SampleProgram p;
    for (const PageEntry &entry : PageCatalog()) {
        p.frmMain.showPage(entry.id);
        QApplication::setActiveWindow(&p.frmMain);
        QVERIFY(QTest::qWaitForWindowActive(&p.frmMain));
        PageWidget *page = p.frmMain.page(entry.id);
        QList<QWidget *> cells;
        if (entry.shownItems) {
            const QList<ShownItem> items = entry.shownItems(p.data, page->shownOptions());
            for (int item = 0; item < items.size(); ++item)
                for (int column = 0; column < items[item].cells.size(); ++column)
                    cells << page->shownCell(item, ColumnId::atCell(column));
        } else {
            cells << Named<QPlainTextEdit>(page, u"memInsertionDescription"_s);
        }
        int reached = 0;
        for (QWidget *cell : std::as_const(cells)) {
            const bool readOnly = QAccessible::queryAccessibleInterface(cell)->state().readOnly ||
                                  qobject_cast<QPlainTextEdit *>(cell);
            const QString where = entry.caption + u' ' + cell->objectName();
            QCOMPARE(bool(cell->focusPolicy() & Qt::TabFocus), !readOnly);
            if (readOnly && !qobject_cast<QPlainTextEdit *>(cell))
                continue;
            if (!cell->isEnabled())
                continue;
            // Clicked, the description takes the focus too, and shows it.
            cell->clearFocus();
            const QRect area = cell->geometry().adjusted(-2, -2, 2, 2);
            const QImage plain = page->grab(area).toImage();
            cell->setFocus(readOnly ? Qt::MouseFocusReason : Qt::TabFocusReason);
            QVERIFY2(cell->hasFocus(), qPrintable(where));
            const QImage focused = page->grab(area).toImage();
            QVERIFY2(plain != focused, qPrintable(where));
            cell->clearFocus();
            ++reached;
        }
        QVERIFY2(reached > 0 || entry.id == PageId::Users, qPrintable(entry.caption));
    }
}

// From the tabs round to the tabs again, Tab meets every cell of the page that can be changed
// now and none that cannot; the loops come in their order, the left column before the right.
void TestCellSpeech::tabWalksEveryEditableCell()
{
    SampleProgram p;
    auto *tabs = p.frmMain.findChild<QTabWidget *>(u"PageControl"_s)->tabBar();
    for (const PageEntry &entry : PageCatalog()) {
        if (!entry.shownItems)
            continue;
        p.frmMain.showPage(entry.id);
        QApplication::setActiveWindow(&p.frmMain);
        QVERIFY(QTest::qWaitForWindowActive(&p.frmMain));
        PageWidget *page = p.frmMain.page(entry.id);
        QSet<QWidget *> editable;
        QHash<QWidget *, int> itemOf;
        const QList<ShownItem> items = entry.shownItems(p.data, page->shownOptions());
        for (int item = 0; item < items.size(); ++item)
            for (int column = 0; column < items[item].cells.size(); ++column) {
                QWidget *cell = page->shownCell(item, ColumnId::atCell(column));
                itemOf.insert(cell, item);
                if (cell->isEnabled() &&
                    !QAccessible::queryAccessibleInterface(cell)->state().readOnly)
                    editable.insert(cell);
            }
        tabs->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked;
        for (int press = 0; press < 1000; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == tabs)
                break;
            if (itemOf.contains(QApplication::focusWidget()))
                walked << QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), tabs);
        QCOMPARE(QSet<QWidget *>(walked.begin(), walked.end()), editable);
        QCOMPARE(walked.size(), editable.size()); // each once
        if (entry.id == PageId::Loops)
            for (qsizetype at = 1; at < walked.size(); ++at)
                QVERIFY2(itemOf[walked[at - 1]] <= itemOf[walked[at]],
                         qPrintable(walked[at]->objectName()));
    }
}

// A pop-up's frame and a page's bands and hidden lists are nothing to a screen reader; what
// stays is what a window shows.
void TestCellSpeech::windowsShowNoDecoration()
{
    SampleProgram p;
    p.frmMain.showPage(PageId::Loops);
    for (QWidget *window : {static_cast<QWidget *>(p.frmMain.frmAbout.get()),
                            static_cast<QWidget *>(p.frmMain.page(PageId::Loops))}) {
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(window);
        QVERIFY(spoken->childCount() > 0);
        for (int index = 0; index < spoken->childCount(); ++index) {
            QAccessibleInterface *child = spoken->child(index);
            QVERIFY(child);
            QCOMPARE(spoken->indexOfChild(child), index);
            auto *widget = qobject_cast<QWidget *>(child->object());
            QVERIFY(!qobject_cast<Band *>(widget) && !qobject_cast<Bevel *>(widget));
            QVERIFY2(!widget->isHidden(), qPrintable(widget->objectName()));
        }
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(p.frmMain.frmAbout.get())->role(),
             QAccessible::Dialog);
    QCOMPARE(QAccessible::queryAccessibleInterface(&p.frmMain)->role(), QAccessible::Window);
}

void TestCellSpeech::wordsOfColumnsAndValues()
{
    // The captions the pages head their columns with, as a sentence reads them.
    QCOMPARE(ColumnWords(u"Режим работы:"_s), u"режим работы"_s);
    QCOMPARE(ColumnWords(u"ШС по \"ИЛИ\":"_s), u"ШС по «ИЛИ»"_s);
    QCOMPARE(ColumnWords(u"Телефон 1:"_s), u"телефон 1"_s);
    QCOMPARE(ColumnWords(QString()), QString());
    // What no word shows.
    QCOMPARE(SpokenValue(u"---"_s), u"не используется"_s);
    QCOMPARE(SpokenValue(u"--- --- ---"_s), u"не используется"_s);
    QCOMPARE(SpokenValue(u""_s), u"пусто"_s);
    QCOMPARE(SpokenValue(u"********"_s), u"скрыт"_s);
    QCOMPARE(SpokenValue(u"31, 32 "_s), u"31, 32"_s);
    QCOMPARE(SpokenValue(u"1470"_s), u"1470"_s);
}

QTEST_MAIN(TestCellSpeech)
#include "tst_cellspeech.moc"
