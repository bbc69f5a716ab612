// The labels of the panel found on the line, on the pages offscreen with the emulated panel: a
// label given from a cell's menu and by Ctrl+L, kept in the register, said in the cell's
// accessible description and in the status line while the cell has the focus, undone and redone
// with the edits; none to give while no panel is found; the labels in the comparison with the
// panel's last record, and back on the pages after the next read.
#include "cellSpeech.h"
#include "communicator.h"
#include "editHistory.h"
#include "pageLabels.h"
#include "pageWidget.h"
#include "recognitionFixtures.h"
#include "untCompare.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTreeWidget>
#include <QUndoStack>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

// The cell of `item` on the shown page that takes the focus, and another of no labelled item.
QWidget *cellOf(WindowTest &t, PageId page, const QString &item)
{
    for (QWidget *cell : t.frmMain.page(page)->findChildren<QWidget *>())
        if (LabelItemOfCell(cell) == item && (cell->focusPolicy() & Qt::TabFocus))
            return cell;
    return nullptr;
}

QString descriptionOf(QWidget *cell)
{
    return QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Description);
}

QString shownStatus(const WindowTest &t)
{
    return t.frmMain.findChild<QLabel *>(u"lblStatus"_s)->text();
}

} // namespace

class TestPageLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startWindowTests(); }
    void init() { removeJournal(); }
    void cleanup() { environment.prompts.setChoiceHandler({}); }

    void labelGivenAndUndone();
    void labelFromTheCellMenu();
    void noPanelNoLabels();
    void labelsInTheComparisonAndAfterTheNextRead();
    void usersLabelledByKeyboard();

private:
    WindowTestEnvironment environment;
};

void TestPageLabels::labelGivenAndUndone()
{
    PanelWindowTest t;
    readAsNewPanel(t, u"Школа № 5"_s, u"прибор 1"_s);
    t.show(PageId::Loops);
    QWidget *loop3 = cellOf(t, PageId::Loops, u"ШС03"_s);
    QWidget *loop4 = cellOf(t, PageId::Loops, u"ШС04"_s);
    QVERIFY(loop3 && loop4);
    const QString hint = descriptionOf(loop3);
    QStringList asked;
    t.frmMain.labels->askLabel = [&asked](const QString &item, const QString &current) {
        asked << item + u'|' + current;
        return std::optional<QString>(u"  Склад, 2 этаж "_s);
    };
    const QString before = shownStatus(t);

    loop3->setFocus();
    QTest::keyClick(loop3, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(asked, QStringList{u"ШС03|"_s});
    QString error;
    const QString panelId = t.frmMain.recognition->panel()->id;
    QCOMPARE(registerOf(t).labels(panelId, &error)->value(u"ШС03"_s), u"Склад, 2 этаж"_s);
    // The cells' own hints stay; the label comes first.
    QCOMPARE(descriptionOf(loop3), (QStringList{u"Подпись: Склад, 2 этаж."_s, hint}.join(u' ')));
    QCOMPARE(descriptionOf(loop4).contains(u"Подпись"_s), false);
    QCOMPARE(shownStatus(t), u"ШС03 — Склад, 2 этаж"_s);
    // The next cell has no label: the status line says what it said before.
    loop4->setFocus();
    QCOMPARE(shownStatus(t), before);
    loop3->setFocus();
    QCOMPARE(shownStatus(t), u"ШС03 — Склад, 2 этаж"_s);

    // Undone and redone as an edit is, in the register too.
    t.press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!registerOf(t).labels(panelId, &error)->contains(u"ШС03"_s));
    QCOMPARE(descriptionOf(loop3), hint);
    t.press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(registerOf(t).labels(panelId, &error)->value(u"ШС03"_s), u"Склад, 2 этаж"_s);

    // An empty label takes it away; the undo gives it back.
    t.frmMain.labels->askLabel = [](const QString &, const QString &) {
        return std::optional<QString>(QString());
    };
    loop3->setFocus();
    QTest::keyClick(loop3, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!registerOf(t).labels(panelId, &error)->contains(u"ШС03"_s));
    t.press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(registerOf(t).labels(panelId, &error)->value(u"ШС03"_s), u"Склад, 2 этаж"_s);
    QVERIFY(environment.prompts.errors.isEmpty());
}

void TestPageLabels::labelFromTheCellMenu()
{
    PanelWindowTest t;
    readAsNewPanel(t, u"Склад"_s, u"Прибор 1"_s);
    t.show(PageId::Switches);
    QWidget *output = cellOf(t, PageId::Switches, u"ОК02"_s);

    QVERIFY(output);
    t.frmMain.labels->askLabel = [](const QString &, const QString &) {
        return std::optional<QString>(u"Дверь склада"_s);
    };
    output->setFocus();
    QTest::keyClick(output, Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = t.frmMain.page(PageId::Switches)->findChild<QMenu *>(u"mnuCell"_s);
    QTRY_VERIFY(menu && menu->isVisible());
    auto *action = menu->findChild<QAction *>(u"actLabel"_s);
    if (!action)
        for (QAction *each : menu->actions())
            if (each->objectName() == u"actLabel")
                action = each;
    QVERIFY(action && action->isEnabled());
    QCOMPARE(action->text(), u"Подпись ОК02…"_s);
    // The page's own actions stay first.
    QCOMPARE(menu->actions().first()->objectName(), u"actTakeCell"_s);
    menu->hide();
    action->trigger();
    QString error;
    QTRY_COMPARE(registerOf(t).labels(t.frmMain.recognition->panel()->id, &error)->value(u"ОК02"_s),
                 u"Дверь склада"_s);
    QVERIFY(descriptionOf(output).startsWith(u"Подпись: Дверь склада."_s));
}

void TestPageLabels::noPanelNoLabels()
{
    PanelWindowTest t;
    environment.prompts.setChoiceHandler([](const Choice &choice) { return choice.escapeAnswer; });
    t.readShown();
    QCoreApplication::processEvents();
    QVERIFY(!t.frmMain.recognition->panel());
    t.show(PageId::Loops);
    QWidget *loop1 = cellOf(t, PageId::Loops, u"ШС01"_s);
    QVERIFY(loop1);
    bool asked = false;
    t.frmMain.labels->askLabel = [&asked](const QString &, const QString &) {
        asked = true;
        return std::optional<QString>(u"Склад"_s);
    };
    loop1->setFocus();
    QTest::keyClick(loop1, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!asked);
    QCOMPARE(environment.prompts.errors.size(), 1);
    QVERIFY2(environment.prompts.errors.first().startsWith(u"Подпись ШС01 не изменена"_s),
             qPrintable(environment.prompts.errors.first()));
    environment.prompts.errors.clear();
    QVERIFY(!t.frmMain.history->stack->canUndo());

    // The users' page, where the item is chosen: told before anything is asked.
    t.show(PageId::Users);
    t.frmMain.labels->askItem = [&asked](const QStringList &) {
        asked = true;
        return std::optional<QString>(u"Пользователь 1"_s);
    };
    t.press(Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!asked);
    QCOMPARE(environment.prompts.errors.size(), 1);
    QVERIFY2(environment.prompts.errors.first().contains(u"прибор на линии не опознан"_s),
             qPrintable(environment.prompts.errors.first()));
    environment.prompts.errors.clear();
}

void TestPageLabels::labelsInTheComparisonAndAfterTheNextRead()
{
    PanelWindowTest t;
    readAsNewPanel(t, u"Школа № 5"_s, u"прибор 1"_s);
    const ImageBytes read = t.frmMain.link->mirror().bytes();
    QVERIFY(t.frmMain.labels->setLabel(u"ШС02"_s, u"Склад, 2 этаж"_s));
    QVERIFY(t.frmMain.labels->setLabel(u"Телефон 1"_s, u"ПЦН"_s));

    // The panel changed at its keypad: its first three loops and the first number's first digit.
    ImageBytes changed = withLoopsChanged(read, 3);
    changed[PhonesAddress] = changed[PhonesAddress] == '1' ? '2' : '1';
    changed[ChecksumAddress] = ImageChecksum(changed, 0, LastSettingsAddress);
    t.panel.setMemory(memoryOf(changed));
    environment.prompts.setChoiceHandler([](const Choice &choice) {
        return isRecognitionQuestion(choice) ? 0 : answerWriteAnyway(choice);
    });
    t.readShown();
    QTRY_VERIFY(
        statusSays(t, u"Прибор: «Школа № 5», прибор 1 — изменён после считывания %1: %2"_s.arg(
                          today(), DifferencesText(4))));
    QCOMPARE(t.frmMain.labels->labels().value(u"ШС02"_s), u"Склад, 2 этаж"_s);
    t.show(PageId::Loops);
    QVERIFY(descriptionOf(cellOf(t, PageId::Loops, u"ШС02"_s)).startsWith(u"Подпись: Склад"_s));

    t.press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(t.frmMain.frmCompare->isVisible());
    auto *list = t.frmMain.frmCompare->findChild<QTreeWidget *>();
    QVERIFY(list);
    QStringList titles;
    for (int page = 0; page < list->topLevelItemCount(); ++page)
        for (int row = 0; row < list->topLevelItem(page)->childCount(); ++row) {
            const QTreeWidgetItem *item = list->topLevelItem(page)->child(row);
            titles << (item->text(0) + u' ' + item->text(1)).trimmed();
        }
    QCOMPARE(titles,
             (QStringList{u"ШС01: Режим работы:"_s, u"ШС02 (Склад, 2 этаж): Режим работы:"_s,
                          u"ШС03: Режим работы:"_s, u"Номер телефона: Телефон 1 (ПЦН):"_s}));
}

void TestPageLabels::usersLabelledByKeyboard()
{
    PanelWindowTest t;
    readAsNewPanel(t, u"Школа № 5"_s, u"прибор 1"_s);
    t.show(PageId::Users);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && LabelItemOfCell(focus).isEmpty());
    QStringList offered;
    t.frmMain.labels->askItem = [&offered](const QStringList &items) {
        offered = items;
        return std::optional<QString>(items.value(1));
    };
    QStringList asked;
    t.frmMain.labels->askLabel = [&asked](const QString &item, const QString &current) {
        asked << item + u'|' + current;
        return std::optional<QString>(u"Директор"_s);
    };
    t.press(Qt::Key_L, Qt::ControlModifier);
    QStringList users;
    for (int user = 1; user <= 8; ++user)
        users << u"Пользователь %1"_s.arg(user);
    QCOMPARE(offered, users);
    QCOMPARE(asked, QStringList{u"Пользователь 2|"_s});
    QString error;
    const QString panelId = t.frmMain.recognition->panel()->id;
    QCOMPARE(registerOf(t).labels(panelId, &error)->value(u"Пользователь 2"_s), u"Директор"_s);
    auto *password = t.frmMain.page(PageId::Users)->findChild<QWidget *>(u"lblUsersPassword_1"_s);
    QVERIFY(password);
    QVERIFY2(descriptionOf(password).startsWith(u"Подпись: Директор."_s),
             qPrintable(descriptionOf(password)));
    // The cells stay out of the Tab order, as cells that are only read are.
    QVERIFY(!(password->focusPolicy() & Qt::TabFocus));

    // Closed without a choice: nothing asked, nothing changed.
    t.frmMain.labels->askItem = [](const QStringList &) { return std::optional<QString>(); };
    asked.clear();
    t.press(Qt::Key_L, Qt::ControlModifier);
    QVERIFY(asked.isEmpty());
    t.press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!registerOf(t).labels(panelId, &error)->contains(u"Пользователь 2"_s));
    QVERIFY2(environment.prompts.errors.isEmpty(),
             qPrintable(environment.prompts.errors.join(u'\n')));
}

QTEST_MAIN(TestPageLabels)
#include "tst_pagelabels.moc"
