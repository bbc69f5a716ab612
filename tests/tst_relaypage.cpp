// The Relay page and the loop picker offscreen, clicked and typed at as a technician does, and
// "Записать" on "Реле" against the emulated panel.
#include "application.h"
#include "cellEditors.h"
#include "choiceCell.h"
#include "dialogCell.h"
#include "pageCells.h"
#include "pickerGestures.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untMain.h"
#include "untPanelSim.h"
#include "untRelay.h"
#include "untSelectShS.h"
#include "windowTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

constexpr int TransferTimeoutMs = 20000;

// The relays of the fixture: Пожар inverse 05м., Реле 1 by ИЛИ bound to ШС07, Реле 3 bound
// to ШС30 and ШС31, ПЦН to nothing; ШС08's loop bits around its relay bits.
ImageBytes relayImage()
{
    ImageBytes image{};
    image[96] = 0x0A;
    image[100] = 0xF1; // bits 3..7 belong to no relay
    image[LoopModesAddress + 6] = 0x08;
    image[LoopModesAddress + 7] = 0xC1;
    image[LoopModesAddress + 29] = 0x20;
    image[LoopModesAddress + 30] = 0x21;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// The ")" sits directly after the binding list's text.
bool bracketFollows(const RelayPage *page, int row)
{
    const QLabel *list = LabelAt(page, u"RelayBindingList", row);
    return list->width() == list->sizeHint().width() &&
           LabelAt(page, u"RelayCloseBracket", row)->x() == list->x() + list->width();
}

// The main window connected to nothing, with the fixture decoded as after a load, on "Реле".
struct Shell : test::WindowTest
{
    RelayPage *page = nullptr;
    TfrmSelectShS *picker = nullptr;

    Shell()
    {
        // The fixture carries no checksum of its own: nothing to report about it.
        data.errorSink = nullptr;
        openWithoutLine();
        frmMain.move(0, 0);
        showSettings(relayImage());
        frmMain.showPage(PageId::Relays);
        page = frmMain.pageAs<RelayPage>(PageId::Relays);
        picker = frmMain.editors->frmSelectShS.get();
    }

    void clickBindingList(int row)
    {
        QTest::mouseClick(LabelAt(page, u"RelayBindingList", row), Qt::LeftButton);
    }
};

} // namespace

class TestRelayPage : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();

    void rowsAsDecoded();
    void fixedCellsIgnoreClicks();
    void choicesByClicks();
    void pickerOkByMouse();
    void pickerCancel_data();
    void pickerCancel();
    void pickerByKeyboard();
    void pickerKeptOnScreen();
    void minimisingIsNotClosing();
    void pairModeInTheWindow();
    void exclusiveModeInTheWindow();
    void writeRelayPageToPanel();
};

void TestRelayPage::initTestCase()
{
    test::startWindowTests();
    testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
}

void TestRelayPage::rowsAsDecoded()
{
    Shell shell;
    RelayPage *page = shell.page;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    const auto texts = [page](int row) {
        return QStringList{LabelAt(page, u"RelayMode", row)->text(),
                           LabelAt(page, u"RelayActivity", row)->text(),
                           LabelAt(page, u"RelayBindingMode", row)->text(),
                           LabelAt(page, u"RelayBindingList", row)->text()};
    };
    QCOMPARE(texts(0), (QStringList{u"Инверсный"_qs, u"05м."_qs, u"---"_qs, u"--- --- ---"_qs}));
    QCOMPARE(texts(3), (QStringList{u"Нормальный"_qs, u"---"_qs, u"---"_qs, u"--- --- ---"_qs}));
    QCOMPARE(texts(4), (QStringList{u"---"_qs, u"01м."_qs, u"---"_qs, u"--- --- ---"_qs}));
    QCOMPARE(texts(5), (QStringList{u"---"_qs, u"01м."_qs, u"---"_qs, u"нет "_qs}));
    QCOMPARE(texts(6), (QStringList{u"Нормальный"_qs, u"01м."_qs, u"\"ИЛИ\""_qs, u"7 "_qs}));
    QCOMPARE(texts(8), (QStringList{u"Нормальный"_qs, u"01м."_qs, u"\"И\""_qs, u"30, 31 "_qs}));
    QCOMPARE(LabelAt(page, u"RelayTitle", 5)->text(), u"ПЦН (18 КГц):"_qs);

    for (int row = 0; row < RelayCount; ++row) {
        const bool hasList = row >= 5;
        QCOMPARE(DialogAt(page, u"RelayBindingList", row) != nullptr, hasList);
        QCOMPARE(LabelAt(page, u"RelayBindingList", row)->isEnabled(), hasList);
        QCOMPARE(LabelAt(page, u"RelayOpenBracket", row)->isEnabled(), hasList);
        QCOMPARE(LabelAt(page, u"RelayCloseBracket", row)->isEnabled(), hasList);
        QVERIFY(bracketFollows(page, row));
        QCOMPARE(LabelAt(page, u"RelayBindingMode", row)->isEnabled(), row >= 6);
        if (hasList) {
            QCOMPARE(LabelAt(page, u"RelayBindingList", row)->toolTip(), u"Привязка ШС к реле"_qs);
            QCOMPARE(DialogAt(page, u"RelayBindingList", row)->tag(), row);
            QCOMPARE(LabelAt(page, u"RelayBindingList", row)->focusPolicy(), Qt::StrongFocus);
        }
    }
    QCOMPARE(LabelAt(page, u"RelayMode", 6)->toolTip(), u"Режим работы реле"_qs);
    QCOMPARE(LabelAt(page, u"RelayActivity", 6)->toolTip(), u"Время активного состояния реле"_qs);
    QCOMPARE(LabelAt(page, u"RelayBindingMode", 6)->toolTip(), u"Режим привязки ШС к реле"_qs);
}

void TestRelayPage::fixedCellsIgnoreClicks()
{
    Shell shell;
    RelayPage *page = shell.page;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    QSignalSpy modified(page, &PageWidget::modified);
    const RelaysWorkingCopy before = shell.data.copies.relays;

    // The mode of Звук and ПЦН, the activity of Свет, the binding mode of rows 0..5 and the
    // lists of rows 0..4: disabled labels with nothing behind them.
    QVERIFY(!ChoiceAt(page, u"RelayMode", 4) && !ChoiceAt(page, u"RelayMode", 5) &&
            !ChoiceAt(page, u"RelayActivity", 3));
    QList<QLabel *> fixed = {LabelAt(page, u"RelayMode", 4), LabelAt(page, u"RelayMode", 5),
                             LabelAt(page, u"RelayActivity", 3)};
    for (int row = 0; row <= 5; ++row) {
        QVERIFY(!ChoiceAt(page, u"RelayBindingMode", row));
        fixed << LabelAt(page, u"RelayBindingMode", row);
    }
    for (int row = 0; row <= 4; ++row)
        fixed << LabelAt(page, u"RelayBindingList", row);
    for (QLabel *label : fixed) {
        QVERIFY(!label->isEnabled());
        QTest::mouseClick(label, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(label->isVisible());
    }
    QVERIFY(!shell.picker->isVisible());
    QVERIFY(shell.frmMain.isEnabled());
    QCOMPARE(modified.size(), 0);
    QCOMPARE(shell.data.copies.relays.relays, before.relays);
}

void TestRelayPage::choicesByClicks()
{
    Shell shell;
    RelayPage *page = shell.page;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    QSignalSpy modified(page, &PageWidget::modified);

    pickEntry(ChoiceAt(page, u"RelayBindingMode", 8), RelayBindingOr);
    pickEntry(ChoiceAt(page, u"RelayActivity", 4), 7);
    pickEntry(ChoiceAt(page, u"RelayMode", 3), RelayModeInverse);
    pickEntry(ChoiceAt(page, u"RelayMode", 0), RelayModeInverse); // already: no edit
    QCOMPARE(LabelAt(page, u"RelayBindingMode", 8)->text(), u"\"ИЛИ\""_qs);
    QCOMPARE(LabelAt(page, u"RelayActivity", 4)->text(), u"Н.О."_qs);
    QCOMPARE(LabelAt(page, u"RelayMode", 3)->text(), u"Инверсный"_qs);
    QCOMPARE(modified.size(), 3);

    // Closed without a choice: the label shows its text again, nothing changes.
    ChoiceCell *activity = ChoiceAt(page, u"RelayActivity", 5);
    QTest::mouseClick(activity->label, Qt::LeftButton);
    QCOMPARE(activity->list->currentText(), u"01м."_qs);
    QTest::keyClick(activity->list->view(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(activity->label->isVisible() && activity->list->isHidden());
    QCOMPARE(activity->label->text(), u"01м."_qs);
    QCOMPARE(modified.size(), 3);

    // The page wrote nothing; the encoder does.
    QCOMPARE(shell.data.SettingsImage, relayImage());
    EncodeRelays(shell.data.SettingsImage, shell.data.copies.relays, shell.data.copies.bindings);
    QCOMPARE(shell.data.SettingsImage[97], quint8(0xF0)); // Свет inverse, Звук Н.О.
    QCOMPARE(shell.data.SettingsImage[100], quint8(0xF5));
}

void TestRelayPage::pickerOkByMouse()
{
    Shell shell;
    RelayPage *page = shell.page;
    TfrmSelectShS *picker = shell.picker;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    QSignalSpy modified(page, &PageWidget::modified);

    shell.clickBindingList(6);
    QVERIFY(picker->isVisible());
    QVERIFY(!shell.frmMain.isEnabled());
    QCOMPARE(picker->lblCaption->text(), u"Привязка ШС к Реле 1"_qs);
    const QLabel *list = LabelAt(page, u"RelayBindingList", 6);
    QCOMPARE(picker->pos(),
             shell.frmMain.frameGeometry().topLeft() + QPoint(list->x(), list->y() + 51));
    QCOMPARE(list->x(), 388);
    QCOMPARE(checkedItems(picker->clbShSs), QList<int>{7});
    QCOMPARE(enabledItems(picker->clbShSs).size(), LoopCount);
    QVERIFY(picker->btnOK->isEnabled());
    QVERIFY(picker->btnOK->isDefault());

    // Loops in both columns, the old one unchecked.
    for (int item : {0, 1, 2, 4, 6, 16})
        clickCheckBox(picker->clbShSs, item);
    QCOMPARE(checkedItems(picker->clbShSs), (QList<int>{1, 2, 3, 5, 17}));
    QCOMPARE(shell.data.copies.bindings.RelayLoopBindings[1][6], quint8(1)); // nothing stored yet

    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QVERIFY(!picker->isVisible());
    QVERIFY(shell.frmMain.isEnabled());
    QCOMPARE(list->text(), u"1--3, 5, 17 "_qs);
    QVERIFY(bracketFollows(page, 6));
    QCOMPARE(BoundNumbers(shell.data.copies.bindings.RelayLoopBindings[1]),
             (QList<int>{1, 2, 3, 5, 17}));
    QCOMPARE(modified.size(), 1);

    // A shorter text again: the ")" comes back with it.
    shell.clickBindingList(6);
    QCOMPARE(checkedItems(picker->clbShSs), (QList<int>{1, 2, 3, 5, 17}));
    for (int item : {0, 1, 2, 4, 16})
        clickCheckBox(picker->clbShSs, item);
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QCOMPARE(list->text(), u"нет "_qs);
    QVERIFY(bracketFollows(page, 6));
    QCOMPARE(modified.size(), 2);

    // "ОК" without a change is no edit.
    shell.clickBindingList(5);
    QCOMPARE(picker->lblCaption->text(), u"Привязка ШС к ПЦН (18 КГц)"_qs);
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QCOMPARE(modified.size(), 2);

    EncodeRelays(shell.data.SettingsImage, shell.data.copies.relays, shell.data.copies.bindings);
    QCOMPARE(shell.data.SettingsImage[LoopModesAddress + 6], quint8(0x00));
    QCOMPARE(shell.data.SettingsImage[LoopModesAddress + 7], quint8(0xC1));
    QCOMPARE(shell.data.SettingsImage[LoopModesAddress + 30], quint8(0x21));
}

void TestRelayPage::pickerCancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Отмена") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("closed by the window manager") << "close";
}

void TestRelayPage::pickerCancel()
{
    QFETCH(QString, how);
    Shell shell;
    RelayPage *page = shell.page;
    TfrmSelectShS *picker = shell.picker;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    QSignalSpy modified(page, &PageWidget::modified);
    const SharedData before = shell.data;
    const int bracket = LabelAt(page, u"RelayCloseBracket", 8)->x();

    shell.clickBindingList(8);
    QCOMPARE(picker->lblCaption->text(), u"Привязка ШС к Реле 3"_qs);
    QCOMPARE(checkedItems(picker->clbShSs), (QList<int>{30, 31}));
    clickCheckBox(picker->clbShSs, 29);
    clickCheckBox(picker->clbShSs, 0);
    QCOMPARE(checkedItems(picker->clbShSs), (QList<int>{1, 31}));

    if (how == u"button")
        QTest::mouseClick(picker->btnCancel, Qt::LeftButton);
    else if (how == u"escape")
        QTest::keyClick(picker->clbShSs, Qt::Key_Escape);
    else
        picker->close();
    QVERIFY(!picker->isVisible());
    QVERIFY(shell.frmMain.isEnabled());
    QCOMPARE(LabelAt(page, u"RelayBindingList", 8)->text(), u"30, 31 "_qs);
    QCOMPARE(LabelAt(page, u"RelayCloseBracket", 8)->x(), bracket);
    QCOMPARE(shell.data.copies.bindings.RelayLoopBindings,
             before.copies.bindings.RelayLoopBindings);
    QCOMPARE(shell.data.copies.relays.relays, before.copies.relays.relays);
    QCOMPARE(shell.data.SettingsImage, before.SettingsImage);
    QCOMPARE(modified.size(), 0);

    // Opened again, it shows the row as stored, not the checks left behind.
    shell.clickBindingList(8);
    QCOMPARE(checkedItems(picker->clbShSs), (QList<int>{30, 31}));
    QTest::mouseClick(picker->btnCancel, Qt::LeftButton);
}

void TestRelayPage::pickerByKeyboard()
{
    Shell shell;
    RelayPage *page = shell.page;
    TfrmSelectShS *picker = shell.picker;
    shell.frmMain.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shell.frmMain));

    // Tab walks to the ПЦН list, then through the four lists in order, and on off the page.
    for (int press = 0;
         press < 40 && QApplication::focusWidget() != LabelAt(page, u"RelayBindingList", 5);
         ++press) {
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : &shell.frmMain;
        QTest::keyClick(from, Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), LabelAt(page, u"RelayBindingList", 5));
    // On through the next row's cells, left to right, to its list.
    for (int row : {6, 7, 8}) {
        for (int press = 0;
             press < 4 && QApplication::focusWidget() != LabelAt(page, u"RelayBindingList", row);
             ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(page->isAncestorOf(QApplication::focusWidget()));
        }
        QCOMPARE(QApplication::focusWidget(), LabelAt(page, u"RelayBindingList", row));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!page->isAncestorOf(QApplication::focusWidget()));
    LabelAt(page, u"RelayBindingList", 6)->setFocus();

    // Space opens the picker on the first loop; Space checks, Enter is "ОК". (The key's
    // release goes to the picker, which has the keyboard by then.)
    QTest::keyPress(LabelAt(page, u"RelayBindingList", 6), Qt::Key_Space);
    QVERIFY(picker->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), picker->clbShSs);
    QCOMPARE(picker->clbShSs->currentRow(), 0);
    QTest::keyClick(picker->clbShSs, Qt::Key_Space);
    QTest::keyClick(picker->clbShSs, Qt::Key_Down);
    QTest::keyClick(picker->clbShSs, Qt::Key_Down);
    QTest::keyClick(picker->clbShSs, Qt::Key_Space);
    QCOMPARE(checkedItems(picker->clbShSs), (QList<int>{1, 3, 7}));
    QTest::keyClick(picker->clbShSs, Qt::Key_Return);
    QVERIFY(!picker->isVisible());
    QCOMPARE(LabelAt(page, u"RelayBindingList", 6)->text(), u"1, 3, 7 "_qs);

    // The keyboard is back on the list it opened from; Tab goes on from there. Enter opens
    // the picker too; Esc leaves the row as it was.
    QTRY_COMPARE(QApplication::focusWidget(), LabelAt(page, u"RelayBindingList", 6));
    for (int press = 0;
         press < 8 && QApplication::focusWidget() != LabelAt(page, u"RelayBindingList", 8); ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), LabelAt(page, u"RelayBindingList", 8));
    QTest::keyPress(LabelAt(page, u"RelayBindingList", 8), Qt::Key_Return);
    QCOMPARE(picker->lblCaption->text(), u"Привязка ШС к Реле 3"_qs);
    QTest::keyClick(picker->clbShSs, Qt::Key_Space);
    QTest::keyClick(picker->clbShSs, Qt::Key_Escape);
    QVERIFY(!picker->isVisible());
    QCOMPARE(LabelAt(page, u"RelayBindingList", 8)->text(), u"30, 31 "_qs);
    QTRY_COMPARE(QApplication::focusWidget(), LabelAt(page, u"RelayBindingList", 8));
}

void TestRelayPage::pickerKeptOnScreen()
{
    // The lowest row opens the picker below the screen's edge unless it is kept on it.
    Shell shell;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    shell.frmMain.move(screen.right() - 450,
                       screen.bottom() - shell.frmMain.frameGeometry().height() + 1);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    shell.clickBindingList(8);
    QVERIFY(shell.picker->isVisible());
    QVERIFY2(screen.contains(shell.picker->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2").arg(shell.picker->x()).arg(shell.picker->y())));
    QTest::mouseClick(shell.picker->btnCancel, Qt::LeftButton);
}

void TestRelayPage::minimisingIsNotClosing()
{
    Shell shell;
    TfrmSelectShS *picker = shell.picker;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    shell.clickBindingList(7);
    const QPoint place = picker->pos();
    clickCheckBox(picker->clbShSs, 11);

    picker->showMinimized();
    QTRY_VERIFY(picker->isMinimized());
    QVERIFY(!shell.frmMain.isEnabled());
    picker->showNormal();
    QTRY_VERIFY(!picker->isMinimized());
    QVERIFY(!shell.frmMain.isEnabled());
    QCOMPARE(picker->pos(), place);
    QCOMPARE(checkedItems(picker->clbShSs), QList<int>{12}); // the checks are still there

    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QVERIFY(shell.frmMain.isEnabled());
    QCOMPARE(LabelAt(shell.page, u"RelayBindingList", 7)->text(), u"12 "_qs);
}

// The Switches page will open these modes; the window's side of their rules is checked here.
void TestRelayPage::pairModeInTheWindow()
{
    Shell shell;
    TfrmSelectShS *picker = shell.picker;
    QListWidget *list = picker->clbShSs;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    QSignalSpy stored(picker, &TfrmSelectShS::checksStored);

    picker->showFor(81, u"Привязка ШС к ОК2"_qs, QPoint(100, 100));
    QVERIFY(picker->isVisible());
    QVERIFY(!shell.frmMain.isEnabled());
    QCOMPARE(enabledItems(list).size(), LoopCount);
    QVERIFY(picker->btnOK->isEnabled());

    clickCheckBox(list, 3);
    QVERIFY(!picker->btnOK->isEnabled());
    QTest::keyClick(list, Qt::Key_Return); // "ОК" is closed: Enter does nothing
    QVERIFY(picker->isVisible());
    QCOMPARE(stored.size(), 0);

    clickCheckBox(list, 20);
    QCOMPARE(enabledItems(list), (QList<int>{4, 21}));
    QVERIFY(picker->btnOK->isEnabled());
    clickCheckBox(list, 0); // closed: no third loop
    QCOMPARE(checkedItems(list), (QList<int>{4, 21}));

    clickCheckBox(list, 20);
    QCOMPARE(enabledItems(list).size(), LoopCount);
    QVERIFY(!picker->btnOK->isEnabled());

    // Left with one loop and "ОК" closed, the picker opens for a relay with "ОК" open.
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(shell.frmMain.isEnabled());
    shell.clickBindingList(5);
    QVERIFY(picker->btnOK->isEnabled());
    QCOMPARE(enabledItems(list).size(), LoopCount);
    QTest::mouseClick(picker->btnCancel, Qt::LeftButton);

    // A complete pair is stored into its row.
    picker->showFor(81, u"Привязка ШС к ОК2"_qs, QPoint(100, 100));
    clickCheckBox(list, 3);
    clickCheckBox(list, 20);
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.last().at(0).toInt(), 81);
    QCOMPARE(BoundNumbers(shell.data.copies.bindings.SwitchAndLoopBindings[1]),
             (QList<int>{4, 21}));
    QCOMPARE(shell.data.SettingsImage, relayImage());

    // A tag that names no loop row opens nothing.
    picker->showFor(60, u"?"_qs, QPoint(100, 100));
    QVERIFY(!picker->isVisible());
    QVERIFY(shell.frmMain.isEnabled());
}

void TestRelayPage::exclusiveModeInTheWindow()
{
    Shell shell;
    TfrmSelectShS *picker = shell.picker;
    QListWidget *list = picker->clbShSs;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    ImageBytes &image = shell.data.SettingsImage;
    for (int loop = 0; loop < LoopCount; ++loop)
        LoopOrSwitch(image, loop) = LoopOrSwitchNone;
    LoopOrSwitch(image, 0) = 4;  // ОК5's
    LoopOrSwitch(image, 1) = 9;  // ОК10's
    LoopOrSwitch(image, 2) = 20; // nobody's the picker may change
    DecodeAll(shell.data);

    picker->showFor(44, u"Привязка ШС к ОК5"_qs, QPoint(100, 100));
    QCOMPARE(checkedItems(list), QList<int>{1});
    QVERIFY(!(list->item(1)->flags() & Qt::ItemIsEnabled));
    QVERIFY(!(list->item(2)->flags() & Qt::ItemIsEnabled));
    clickCheckBox(list, 1); // greyed: stays
    clickCheckBox(list, 0);
    clickCheckBox(list, 31);
    QCOMPARE(checkedItems(list), QList<int>{32});
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);

    const ImageBytes sent = EncodedPageImage(shell.data, PageId::Switches);
    QCOMPARE(LoopOrSwitch(sent, 0), LoopOrSwitchNone);
    QCOMPARE(LoopOrSwitch(sent, 1), quint8(9));
    QCOMPARE(LoopOrSwitch(sent, 2), quint8(20));
    QCOMPARE(LoopOrSwitch(sent, 31), quint8(4));
}

// "Считать" from the emulated panel, edits on "Реле" by click and through the picker, and
// "Записать": the panel's relay bytes change, and nothing else, not even the loops' bits in
// the same bytes or a pending edit of the loops page.
void TestRelayPage::writeRelayPageToPanel()
{
    sim::PanelMemory memory{};
    for (int address = 0; address < int(memory.size()); ++address)
        memory[address] = quint8(address * 29 + 7);
    const ImageBytes fixture = relayImage();
    std::copy(fixture.begin() + LoopModesAddress, fixture.begin() + LoopModesAddress + LoopCount,
              memory.begin() + LoopModesAddress);
    std::copy(fixture.begin() + 96, fixture.begin() + 104, memory.begin() + 96);
    memory[101] = 0x5A;
    memory[ChecksumAddress] = test::panelSum(memory);
    test::PanelWindowTest shell(memory);
    if (QTest::currentTestFailed())
        return;
    SharedData &shared = shell.data;
    TfrmMain &frmMain = shell.frmMain;
    sim::PanelSim &panel = shell.panel;
    shell.readShown();

    frmMain.showPage(PageId::Relays);
    QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
    RelayPage *page = frmMain.pageAs<RelayPage>(PageId::Relays);
    QCOMPARE(LabelAt(page, u"RelayBindingList", 6)->text(), u"7 "_qs);
    pickEntry(ChoiceAt(page, u"RelayActivity", 5), 7);                  // ПЦН Н.О.
    pickEntry(ChoiceAt(page, u"RelayBindingMode", 6), RelayBindingAnd); // Реле 1 by И
    QTest::mouseClick(LabelAt(page, u"RelayBindingList", 5), Qt::LeftButton);
    clickCheckBox(frmMain.editors->frmSelectShS->clbShSs, 7);
    clickCheckBox(frmMain.editors->frmSelectShS->clbShSs, 31);
    QTest::mouseClick(frmMain.editors->frmSelectShS->btnOK, Qt::LeftButton);
    QCOMPARE(LabelAt(page, u"RelayBindingList", 5)->text(), u"8, 32 "_qs);
    shared.copies.loops.chooseMode(7, LoopModeGuarded); // another page's edit: not sent

    const int requests = panel.requestCount();
    QVERIFY(frmMain.findChild<QPushButton *>("btnWrite")->isEnabled());
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnWrite"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel.requestCount() > requests && frmMain.isEnabled(),
                             TransferTimeoutMs);

    sim::PanelMemory expected = memory;
    expected[99] = 0x70;                    // ПЦН Н.О. in bits 4..6
    expected[100] = 0xF0;                   // Реле 1 back to "И"; bits 3..7 kept
    expected[101] = 0;                      // 101..103 are written 0
    expected[LoopModesAddress + 7] = 0xC5;  // ШС08 to ПЦН; its loop bits as the panel has them
    expected[LoopModesAddress + 31] = 0x04; // ШС32 to ПЦН
    quint8 sum = 0;                         // and the checksum block after the page
    for (int address = 0; address <= LastSettingsAddress; ++address)
        sum += expected[address];
    expected[ChecksumAddress] = sum;
    QCOMPARE(panel.memory(), expected);
}

QTEST_MAIN(TestRelayPage)
#include "tst_relaypage.moc"
