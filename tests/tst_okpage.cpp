// The Switches page and its two pickers offscreen, clicked and typed at as a technician does,
// and "Записать" on "Ключи" against the emulated panel.
#include "application.h"
#include "cellEditors.h"
#include "choiceCell.h"
#include "dialogCell.h"
#include "layoutChecks.h"
#include "pageCells.h"
#include "pickerGestures.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untMain.h"
#include "untOK.h"
#include "untPanelSim.h"
#include "untSelectOK.h"
#include "untSelectShS.h"
#include "windowTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

constexpr int TransferTimeoutMs = 20000;

// The switch outputs of the fixture:
//  ОК01 inverse, 60, "И" pair stored 7 then 2, by "ИЛИ" ОК02 and ОК03 and ШС05;
//  ОК05 by "ИЛИ" to itself; ОК04 has ШС11 by "ИЛИ";
//  ОК16 by "ИЛИ" ОК01 and ШС30, ШС31; ШС10 belongs to nobody the pickers may change.
ImageBytes switchImage()
{
    ImageBytes image{};
    image[104] = 0xE7;
    image[105] = 0x42;
    image[289] = 0x06;
    image[297] = 0x10;
    image[319] = 0x01;
    for (int loop = 0; loop < LoopCount; ++loop)
        LoopOrSwitch(image, loop) = LoopOrSwitchNone;
    LoopOrSwitch(image, 4) = 0;
    LoopOrSwitch(image, 9) = 200;
    LoopOrSwitch(image, 10) = 3;
    LoopOrSwitch(image, 29) = 15;
    LoopOrSwitch(image, 30) = 15;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// The loops LoopOrSwitch gives to switch output k, by number.
QList<int> orLoopsOf(const ImageBytes &image, int k)
{
    QList<int> numbers;
    for (int loop = 0; loop < LoopCount; ++loop)
        if (LoopOrSwitch(image, loop) == k)
            numbers << loop + 1;
    return numbers;
}

// The main window connected to nothing, with the fixture decoded as after a load, on "Ключи".
struct Shell : test::WindowTest
{
    OKPage *page = nullptr;

    Shell()
    {
        // The fixture carries no checksum of its own: nothing to report about it.
        data.errorSink = nullptr;
        openWithoutLine();
        frmMain.move(0, 0);
        showSettings(switchImage());
        frmMain.showPage(PageId::Switches);
        page = frmMain.pageAs<OKPage>(PageId::Switches);
    }
};

// The three binding labels of a row and what each opens.
enum class Column
{
    AndLoops,
    OrSwitches,
    OrLoops,
};

DialogCell *bindingLabel(OKPage *page, Column column, int k)
{
    switch (column) {
    case Column::AndLoops:
        return DialogAt(page, u"OKAndLoops", k);
    case Column::OrSwitches:
        return DialogAt(page, u"OKOrSwitches", k);
    case Column::OrLoops:
        return DialogAt(page, u"OKOrLoops", k);
    }
    return nullptr;
}

QLabel *closingBracket(OKPage *page, Column column, int k)
{
    switch (column) {
    case Column::AndLoops:
        return LabelAt(page, u"OKAndClose", k);
    case Column::OrSwitches:
        return LabelAt(page, u"OKOrSwitchesClose", k);
    case Column::OrLoops:
        return LabelAt(page, u"OKOrLoopsClose", k);
    }
    return nullptr;
}

// The ")" sits directly after a self-sizing label's text.
bool bracketFollows(const QLabel *label, const QLabel *close)
{
    return close->x() == label->x() + label->width() && close->isVisible();
}

} // namespace

Q_DECLARE_METATYPE(Column)

class TestSwitchPage : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();

    void rowsAsDecoded();
    void choicesByClicks();
    void pickerOkAndCancel_data();
    void pickerOkAndCancel();
    void pickersByKeyboard();
    void ownItemStaysAsLoaded();
    void longListsHoldTheLayout();
    void writeSwitchPageToPanel();
};

void TestSwitchPage::initTestCase()
{
    test::startWindowTests();
    testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
}

void TestSwitchPage::rowsAsDecoded()
{
    Shell shell;
    OKPage *page = shell.page;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    const auto texts = [page](int k) {
        return QStringList{LabelAt(page, u"OKTitle", k)->text(),
                           ChoiceAt(page, u"OKMode", k)->label->text(),
                           ChoiceAt(page, u"OKDelay", k)->label->text(),
                           DialogAt(page, u"OKAndLoops", k)->text(),
                           DialogAt(page, u"OKOrSwitches", k)->text(),
                           DialogAt(page, u"OKOrLoops", k)->text()};
    };
    QCOMPARE(texts(0), (QStringList{u"ОК01:"_qs, u"Инверсный"_qs, u"60"_qs, u"8, 3"_qs, u"2, 3 "_qs,
                                    u"5 "_qs}));
    QCOMPARE(texts(3),
             (QStringList{u"ОК04:"_qs, u"Прямой"_qs, u"0"_qs, u"нет"_qs, u"нет "_qs, u"11 "_qs}));
    QCOMPARE(texts(4),
             (QStringList{u"ОК05:"_qs, u"Прямой"_qs, u"0"_qs, u"нет"_qs, u"5 "_qs, u"нет "_qs}));
    QCOMPARE(texts(15),
             (QStringList{u"ОК16:"_qs, u"Прямой"_qs, u"0"_qs, u"нет"_qs, u"1 "_qs, u"30, 31 "_qs}));

    for (int k = 0; k < SwitchCount; ++k) {
        // The "И" label: fixed, centred, its brackets fixed around it.
        QLabel *andLoops = DialogAt(page, u"OKAndLoops", k);
        QCOMPARE(andLoops->geometry().topLeft(), QPoint(186, 30 * k + 28));
        QCOMPARE(andLoops->width(), 35);
        QCOMPARE(andLoops->alignment(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(LabelAt(page, u"OKAndOpen", k)->x(), 180);
        QCOMPARE(LabelAt(page, u"OKAndClose", k)->x(), 221);
        QCOMPARE(LabelAt(page, u"OKOrSwitchesOpen", k)->x(), 235);
        QCOMPARE(LabelAt(page, u"OKOrLoopsOpen", k)->x(), 400);
        QCOMPARE(DialogAt(page, u"OKOrSwitches", k)->x(), 243);
        QCOMPARE(DialogAt(page, u"OKOrLoops", k)->x(), 406);
        QVERIFY(bracketFollows(DialogAt(page, u"OKOrSwitches", k),
                               LabelAt(page, u"OKOrSwitchesClose", k)));
        QVERIFY(
            bracketFollows(DialogAt(page, u"OKOrLoops", k), LabelAt(page, u"OKOrLoopsClose", k)));

        QCOMPARE(DialogAt(page, u"OKAndLoops", k)->tag(), 80 + k);
        QCOMPARE(DialogAt(page, u"OKOrSwitches", k)->tag(), k);
        QCOMPARE(DialogAt(page, u"OKOrLoops", k)->tag(), 40 + k);
        const QList<QLabel *> cells = {
            DialogAt(page, u"OKAndLoops", k), DialogAt(page, u"OKOrSwitches", k),
            DialogAt(page, u"OKOrLoops", k), ChoiceAt(page, u"OKMode", k)->label,
            ChoiceAt(page, u"OKDelay", k)->label};
        for (QLabel *cell : cells) {
            QCOMPARE(cell->focusPolicy(), Qt::StrongFocus);
            QCOMPARE(cell->cursor().shape(), Qt::PointingHandCursor);
        }
    }
    QCOMPARE(DialogAt(page, u"OKAndLoops", 0)->toolTip(), u"Привязка двух ШС к ОК по \"И\""_qs);
    QCOMPARE(LabelAt(page, u"OKAndOpen", 0)->toolTip(),
             u"Привязка одного или двух ШС к ОК по \"И\""_qs);
    QCOMPARE(LabelAt(page, u"OKAndClose", 0)->toolTip(),
             u"Привязка одного или двух ШС к ОК по \"И\""_qs);
    for (const QLabel *label :
         QList<QLabel *>{DialogAt(page, u"OKOrSwitches", 1), LabelAt(page, u"OKOrSwitchesOpen", 1),
                         LabelAt(page, u"OKOrSwitchesClose", 1)})
        QCOMPARE(label->toolTip(), u"Привязка любых ОК к выбранному ОК по \"ИЛИ\""_qs);
    for (const QLabel *label :
         QList<QLabel *>{DialogAt(page, u"OKOrLoops", 1), LabelAt(page, u"OKOrLoopsOpen", 1),
                         LabelAt(page, u"OKOrLoopsClose", 1)})
        QCOMPARE(label->toolTip(), u"Привязка любых ШС к выбранному ОК по \"ИЛИ\""_qs);
    QCOMPARE(ChoiceAt(page, u"OKMode", 2)->label->toolTip(), u"Режим работы ОК"_qs);
    QCOMPARE(ChoiceAt(page, u"OKDelay", 2)->label->toolTip(), u"Время задержки по включению ОК"_qs);

    QStringList captions;
    for (const QLabel *label : page->findChildren<QLabel *>())
        if (label->y() == PageRows::CaptionTop)
            captions << label->text();
    QCOMPARE(captions, (QStringList{u"Ключи:"_qs, u"Режим:"_qs, u"Задержка:"_qs, u"ШС по \"И\":"_qs,
                                    u"ОК по \"ИЛИ\":"_qs, u"ШС по \"ИЛИ\":"_qs}));
    const QStringList faults = test::layoutFaults(page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
}

void TestSwitchPage::choicesByClicks()
{
    Shell shell;
    OKPage *page = shell.page;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    QSignalSpy modified(page, &PageWidget::modified);

    pickEntry(ChoiceAt(page, u"OKMode", 2), SwitchModeInverse);
    pickEntry(ChoiceAt(page, u"OKDelay", 2), 7);
    pickEntry(ChoiceAt(page, u"OKDelay", 15), 3);
    pickEntry(ChoiceAt(page, u"OKMode", 0), SwitchModeInverse); // already: no edit
    QCOMPARE(ChoiceAt(page, u"OKMode", 2)->label->text(), u"Инверсный"_qs);
    QCOMPARE(ChoiceAt(page, u"OKDelay", 2)->label->text(), u"210"_qs);
    QCOMPARE(ChoiceAt(page, u"OKDelay", 15)->label->text(), u"90"_qs);
    QCOMPARE(modified.size(), 3);

    // Opened on the label's value and closed without a choice: nothing changes.
    ChoiceCell *delay = ChoiceAt(page, u"OKDelay", 0);
    QTest::mouseClick(delay->label, Qt::LeftButton);
    QCOMPARE(delay->list->currentText(), u"60"_qs);
    QTest::keyClick(delay->list->view(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(delay->label->isVisible() && delay->list->isHidden());
    QCOMPARE(delay->label->text(), u"60"_qs);
    QCOMPARE(modified.size(), 3);

    // The page wrote nothing; the encoder does.
    QCOMPARE(shell.data.SettingsImage, switchImage());
    EncodeSwitches(shell.data.SettingsImage, shell.data.copies.switches,
                   shell.data.copies.bindings);
    QCOMPARE(shell.data.SettingsImage[108], quint8(0x80));
    QCOMPARE(shell.data.SettingsImage[109], quint8(0xE0));
    QCOMPARE(shell.data.SettingsImage[135], quint8(0x60));
}

void TestSwitchPage::pickerOkAndCancel_data()
{
    QTest::addColumn<Column>("column");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QList<int>>("checked"); // on opening
    QTest::addColumn<QList<int>>("greyed");  // on opening
    QTest::addColumn<QList<int>>("clicks");  // check boxes clicked, by number
    QTest::addColumn<QList<int>>("stored");  // the row after "ОК"
    QTest::addColumn<QString>("text");       // the label after "ОК"

    QList<int> allButPair;
    for (int n = 1; n <= LoopCount; ++n)
        if (n != 3 && n != 8)
            allButPair << n;
    // The pair picker opens with only the pair open; unchecking one opens everything, and a
    // new second loop closes it again.
    QTest::newRow("ОК01 И: 8, 3 becomes 3, 20")
        << Column::AndLoops << 0 << u"Привязка ШС к ОК01"_qs << QList<int>{3, 8} << allButPair
        << QList<int>{8, 20, 21} << QList<int>{3, 20} << u"3, 20 "_qs;
    QTest::newRow("ОК09 И, below its row")
        << Column::AndLoops << 8 << u"Привязка ШС к ОК09"_qs << QList<int>{} << QList<int>{}
        << QList<int>{1, 32} << QList<int>{1, 32} << u"1, 32 "_qs;
    QTest::newRow("ОК16 И, above its row")
        << Column::AndLoops << 15 << u"Привязка ШС к ОК16"_qs << QList<int>{} << QList<int>{}
        << QList<int>{31, 32} << QList<int>{31, 32} << u"31, 32 "_qs;
    QTest::newRow("ОК01 ИЛИ ОК: its own item greyed")
        << Column::OrSwitches << 0 << u"Привязка ОК к ОК01"_qs << QList<int>{2, 3} << QList<int>{1}
        << QList<int>{1, 16, 2} << QList<int>{3, 16} << u"3, 16 "_qs;
    QTest::newRow("ОК10 ИЛИ ОК, above its row")
        << Column::OrSwitches << 9 << u"Привязка ОК к ОК10"_qs << QList<int>{} << QList<int>{10}
        << QList<int>{9, 11, 12} << QList<int>{9, 11, 12} << u"9, 11, 12 "_qs;
    QTest::newRow("ОК16 ИЛИ ОК") << Column::OrSwitches << 15 << u"Привязка ОК к ОК16"_qs
                                 << QList<int>{1} << QList<int>{16} << QList<int>{1, 16}
                                 << QList<int>{} << u"нет "_qs;
    // Loops of other switch outputs and of nobody are greyed and keep their owners.
    QTest::newRow("ОК01 ИЛИ ШС") << Column::OrLoops << 0 << u"Привязка ШС к ОК01"_qs
                                 << QList<int>{5} << QList<int>{10, 11, 30, 31}
                                 << QList<int>{1, 2, 3, 10, 30} << QList<int>{1, 2, 3, 5}
                                 << u"1--3, 5 "_qs;
    QTest::newRow("ОК16 ИЛИ ШС") << Column::OrLoops << 15 << u"Привязка ШС к ОК16"_qs
                                 << QList<int>{30, 31} << QList<int>{5, 10, 11}
                                 << QList<int>{30, 32, 5} << QList<int>{31, 32} << u"31, 32 "_qs;
}

// Each picker opened from its label by a mouse click, in its place with its caption; changed
// by clicks on its check boxes and left with "ОК"; then opened again, changed, and left with
// "Отмена" or Esc, which keep everything as stored.
void TestSwitchPage::pickerOkAndCancel()
{
    QFETCH(Column, column);
    QFETCH(int, k);
    QFETCH(QString, caption);
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, greyed);
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, stored);
    QFETCH(QString, text);

    Shell shell;
    OKPage *page = shell.page;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    QSignalSpy modified(page, &PageWidget::modified);
    DialogCell *label = bindingLabel(page, column, k);
    QLabel *close = closingBracket(page, column, k);
    const bool switches = column == Column::OrSwitches;
    TfrmSelectOK *switchPicker = shell.frmMain.editors->frmSelectOK.get();
    TfrmSelectShS *loopPicker = shell.frmMain.editors->frmSelectShS.get();
    QDialog *picker = switches ? static_cast<QDialog *>(switchPicker) : loopPicker;
    QListWidget *list = switches ? switchPicker->clbOKs : loopPicker->clbShSs;
    QPushButton *ok = switches ? switchPicker->btnOK : loopPicker->btnOK;
    QPushButton *cancel = switches ? switchPicker->btnCancel : loopPicker->btnCancel;
    const QLabel *pickerCaption = switches ? switchPicker->lblCaption : loopPicker->lblCaption;
    const auto rowNow = [&] {
        switch (column) {
        case Column::AndLoops:
            return BoundNumbers(shell.data.copies.bindings.SwitchAndLoopBindings[size_t(k)]);
        case Column::OrSwitches:
            return BoundNumbers(shell.data.copies.bindings.SwitchOrSwitchBindings[size_t(k)]);
        case Column::OrLoops:
            break;
        }
        return orLoopsOf(EncodedPageImage(shell.data, PageId::Switches), k);
    };
    QCOMPARE(rowNow(), checked);
    const SwitchesWorkingCopy beforeOk = shell.data.copies.switches;

    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(picker->isVisible());
    QVERIFY(!(switches ? static_cast<QDialog *>(loopPicker) : switchPicker)->isVisible());
    QVERIFY(!shell.frmMain.isEnabled());
    QCOMPARE(pickerCaption->text(), caption);
    const int offset = k < 9 ? 51 : -188;
    QCOMPARE(picker->pos(),
             shell.frmMain.frameGeometry().topLeft() + QPoint(label->x(), label->y() + offset));
    QCOMPARE(list->count(), switches ? SwitchCount : LoopCount);
    QCOMPARE(checkedItems(list), checked);
    QCOMPARE(greyedItems(list), greyed);
    QVERIFY(ok->isEnabled());
    QVERIFY(ok->isDefault());

    for (int n : clicks)
        clickCheckBox(list, n - 1);
    QCOMPARE(checkedItems(list), stored);
    QCOMPARE(rowNow(), checked); // nothing stored yet

    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!picker->isVisible());
    QVERIFY(shell.frmMain.isEnabled());
    QCOMPARE(label->text(), text);
    QCOMPARE(rowNow(), stored);
    QCOMPARE(modified.size(), 1);
    if (column == Column::AndLoops)
        QCOMPARE(close->x(), 221); // the fixed label's ")" stays
    else
        QVERIFY(bracketFollows(label, close));
    for (int other = 0; other < SwitchCount; ++other)
        if (other != k)
            QCOMPARE(shell.data.copies.switches.switches[size_t(other)],
                     beforeOk.switches[size_t(other)]);

    // Changed again and left without "ОК": the row, its label and the image stay.
    const SharedData before = shell.data;
    const int bracket = close->x();
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(checkedItems(list), stored);
    for (int n : clicks)
        clickCheckBox(list, n - 1);
    if (k % 2)
        QTest::mouseClick(cancel, Qt::LeftButton);
    else
        QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!picker->isVisible());
    QVERIFY(shell.frmMain.isEnabled());
    QCOMPARE(label->text(), text);
    QCOMPARE(close->x(), bracket);
    QCOMPARE(rowNow(), stored);
    QCOMPARE(shell.data.SettingsImage, before.SettingsImage);
    QCOMPARE(shell.data.copies.bindings.SwitchAndLoopBindings,
             before.copies.bindings.SwitchAndLoopBindings);
    QCOMPARE(shell.data.copies.bindings.SwitchOrSwitchBindings,
             before.copies.bindings.SwitchOrSwitchBindings);
    QCOMPARE(modified.size(), 1);

    // Opened once more, the picker shows the row as stored, not the checks left behind.
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(checkedItems(list), stored);
    QTest::mouseClick(cancel, Qt::LeftButton);
}

// The keyboard alone: Tab walks a row's cells left to right and on to the next row; Space or
// Enter opens a binding label's picker; Space checks, Enter is "ОК", Esc is "Отмена"; the
// keyboard comes back to the label.
void TestSwitchPage::pickersByKeyboard()
{
    Shell shell;
    OKPage *page = shell.page;
    TfrmSelectShS *loopPicker = shell.frmMain.editors->frmSelectShS.get();
    TfrmSelectOK *switchPicker = shell.frmMain.editors->frmSelectOK.get();
    shell.frmMain.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shell.frmMain));

    ChoiceAt(page, u"OKMode", 14)->label->setFocus();
    const QList<QWidget *> order = {
        ChoiceAt(page, u"OKDelay", 14)->label, DialogAt(page, u"OKAndLoops", 14),
        DialogAt(page, u"OKOrSwitches", 14),   DialogAt(page, u"OKOrLoops", 14),
        ChoiceAt(page, u"OKMode", 15)->label,  ChoiceAt(page, u"OKDelay", 15)->label,
        DialogAt(page, u"OKAndLoops", 15),     DialogAt(page, u"OKOrSwitches", 15),
        DialogAt(page, u"OKOrLoops", 15)};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // ОК16's "ИЛИ" loops by Space: ШС30 unchecked, Enter stores it.
    QTest::keyPress(DialogAt(page, u"OKOrLoops", 15), Qt::Key_Space);
    QVERIFY(loopPicker->isVisible());
    QCOMPARE(loopPicker->lblCaption->text(), u"Привязка ШС к ОК16"_qs);
    QTRY_COMPARE(QApplication::focusWidget(), loopPicker->clbShSs);
    for (int press = 0; press < LoopCount && loopPicker->clbShSs->currentRow() != 29; ++press)
        QTest::keyClick(loopPicker->clbShSs, Qt::Key_Down);
    QCOMPARE(loopPicker->clbShSs->currentRow(), 29);
    QTest::keyClick(loopPicker->clbShSs, Qt::Key_Space);
    QTest::keyClick(loopPicker->clbShSs, Qt::Key_Return);
    QVERIFY(!loopPicker->isVisible());
    QCOMPARE(DialogAt(page, u"OKOrLoops", 15)->text(), u"31 "_qs);
    const ImageBytes sent = EncodedPageImage(shell.data, PageId::Switches);
    QCOMPARE(LoopOrSwitch(sent, 29), LoopOrSwitchNone);
    QTRY_COMPARE(QApplication::focusWidget(), DialogAt(page, u"OKOrLoops", 15));

    // ОК16's "ИЛИ" switches by Enter: the list starts on ОК01; two more checked with Space.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), DialogAt(page, u"OKOrSwitches", 15));
    QTest::keyPress(DialogAt(page, u"OKOrSwitches", 15), Qt::Key_Return);
    QVERIFY(switchPicker->isVisible());
    QCOMPARE(switchPicker->lblCaption->text(), u"Привязка ОК к ОК16"_qs);
    QTRY_COMPARE(QApplication::focusWidget(), switchPicker->clbOKs);
    QCOMPARE(switchPicker->clbOKs->currentRow(), 0);
    QTest::keyClick(switchPicker->clbOKs, Qt::Key_Down);
    QTest::keyClick(switchPicker->clbOKs, Qt::Key_Space);
    QTest::keyClick(switchPicker->clbOKs, Qt::Key_Down);
    QTest::keyClick(switchPicker->clbOKs, Qt::Key_Space);
    QCOMPARE(checkedItems(switchPicker->clbOKs), (QList<int>{1, 2, 3}));
    QTest::keyClick(switchPicker->clbOKs, Qt::Key_Return);
    QVERIFY(!switchPicker->isVisible());
    QCOMPARE(DialogAt(page, u"OKOrSwitches", 15)->text(), u"1--3 "_qs);
    QVERIFY(bracketFollows(DialogAt(page, u"OKOrSwitches", 15),
                           LabelAt(page, u"OKOrSwitchesClose", 15)));
    QTRY_COMPARE(QApplication::focusWidget(), DialogAt(page, u"OKOrSwitches", 15));

    // ОК01's "И" pair from the keyboard, left with Esc: nothing changes.
    DialogAt(page, u"OKAndLoops", 0)->setFocus();
    QTest::keyPress(DialogAt(page, u"OKAndLoops", 0), Qt::Key_Space);
    QVERIFY(loopPicker->isVisible());
    QCOMPARE(loopPicker->lblCaption->text(), u"Привязка ШС к ОК01"_qs);
    QTRY_COMPARE(QApplication::focusWidget(), loopPicker->clbShSs);
    QCOMPARE(loopPicker->clbShSs->currentRow(), 0); // greyed: only the pair is open
    QTest::keyClick(loopPicker->clbShSs, Qt::Key_Down);
    QCOMPARE(loopPicker->clbShSs->currentRow(), 2);
    QTest::keyClick(loopPicker->clbShSs, Qt::Key_Space); // ШС03 off: one loop, "ОК" closed
    QVERIFY(!loopPicker->btnOK->isEnabled());
    QTest::keyClick(loopPicker->clbShSs, Qt::Key_Return); // no "ОК" with one loop
    QVERIFY(loopPicker->isVisible());
    QTest::keyClick(loopPicker->clbShSs, Qt::Key_Escape);
    QVERIFY(!loopPicker->isVisible());
    QCOMPARE(DialogAt(page, u"OKAndLoops", 0)->text(), u"8, 3"_qs);
    QCOMPARE(BoundNumbers(shell.data.copies.bindings.SwitchAndLoopBindings[0]), (QList<int>{3, 8}));
    QTRY_COMPARE(QApplication::focusWidget(), DialogAt(page, u"OKAndLoops", 0));
}

// A switch output bound to itself by "ИЛИ" (ОК05 in the fixture): the own item shows checked
// and greyed, a click does not take it off, the keyboard passes over it, and "ОК" keeps it.
void TestSwitchPage::ownItemStaysAsLoaded()
{
    Shell shell;
    OKPage *page = shell.page;
    TfrmSelectOK *picker = shell.frmMain.editors->frmSelectOK.get();
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));

    QTest::mouseClick(DialogAt(page, u"OKOrSwitches", 4), Qt::LeftButton);
    QVERIFY(picker->isVisible());
    QCOMPARE(checkedItems(picker->clbOKs), QList<int>{5});
    QCOMPARE(greyedItems(picker->clbOKs), QList<int>{5});
    clickCheckBox(picker->clbOKs, 4);
    QCOMPARE(checkedItems(picker->clbOKs), QList<int>{5});
    QCOMPARE(picker->clbOKs->currentRow(), 0);
    for (int press = 0; press < 4; ++press)
        QTest::keyClick(picker->clbOKs, Qt::Key_Down);
    QCOMPARE(picker->clbOKs->currentRow(), 5); // ОК06: ОК05 passed over
    QTest::keyClick(picker->clbOKs, Qt::Key_Space);
    QTest::keyClick(picker->clbOKs, Qt::Key_Return);
    QVERIFY(!picker->isVisible());
    QCOMPARE(DialogAt(page, u"OKOrSwitches", 4)->text(), u"5, 6 "_qs);
    QCOMPARE(BoundNumbers(shell.data.copies.bindings.SwitchOrSwitchBindings[4]),
             (QList<int>{5, 6}));

    // ОК01's own item is the first: the keyboard starts on ОК02.
    QTest::mouseClick(DialogAt(page, u"OKOrSwitches", 0), Qt::LeftButton);
    QCOMPARE(greyedItems(picker->clbOKs), QList<int>{1});
    QCOMPARE(picker->clbOKs->currentRow(), 1);
    QTest::keyClick(picker->clbOKs, Qt::Key_Space);
    QCOMPARE(checkedItems(picker->clbOKs), QList<int>{3});
    QTest::keyClick(picker->clbOKs, Qt::Key_Escape);
    QCOMPARE(DialogAt(page, u"OKOrSwitches", 0)->text(), u"2, 3 "_qs);

    // A tag that names no switch output opens nothing.
    picker->showFor(16, u"?"_qs, QPoint(100, 100));
    QVERIFY(!picker->isVisible());
    QVERIFY(shell.frmMain.isEnabled());
}

// The longest lists the bindings can make: every text whole or, for the switch outputs' list
// that would reach the loops' "(", cut with "…" and whole in its hint; no two controls overlap.
void TestSwitchPage::longListsHoldTheLayout()
{
    Shell shell;
    OKPage *page = shell.page;
    QVERIFY(QTest::qWaitForWindowExposed(&shell.frmMain));
    ImageBytes image = switchImage();
    // ОК02 by "ИЛИ" to every switch output but 3, 6, 9, 11, 14: eleven numbers in pairs.
    image[290] = 0xDA;
    image[291] = 0xDB;
    // ОК03 by "ИЛИ" to every loop but 3, 6, ... 30: twenty-two numbers in pairs.
    for (int loop = 0; loop < LoopCount; ++loop)
        LoopOrSwitch(image, loop) = (loop + 1) % 3 ? 2 : LoopOrSwitchNone;
    image[106] = 0x7F; // ОК02: 32, 32
    image[107] = 0x1F;
    shell.data.SettingsImage = image;
    DecodeAll(shell.data);
    shell.frmMain.showDecodedSettings();

    const QString switches = u"1, 2, 4, 5, 7, 8, 10, 12, 13, 15, 16 "_qs;
    QCOMPARE(shell.data.copies.switches.switches[1].orSwitchesText, switches);
    DialogCell *orSwitches = DialogAt(page, u"OKOrSwitches", 1);
    QVERIFY(orSwitches->text().endsWith(u'…'));
    QVERIFY(orSwitches->toolTip().endsWith(u'\n' + switches));
    QVERIFY(LabelAt(page, u"OKOrSwitchesClose", 1)->geometry().right() <
            LabelAt(page, u"OKOrLoopsOpen", 1)->x());
    QVERIFY(bracketFollows(orSwitches, LabelAt(page, u"OKOrSwitchesClose", 1)));

    const QString loops =
        u"1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 26, 28, 29, 31, 32 "_qs;
    QCOMPARE(DialogAt(page, u"OKOrLoops", 2)->text(), loops);
    QVERIFY(bracketFollows(DialogAt(page, u"OKOrLoops", 2), LabelAt(page, u"OKOrLoopsClose", 2)));
    QCOMPARE(DialogAt(page, u"OKAndLoops", 1)->text(), u"32, 32"_qs);

    QStringList faults = test::layoutFaults(page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));

    // A shorter list again: the whole text, the plain hint, the ")" after it.
    QTest::mouseClick(orSwitches, Qt::LeftButton);
    TfrmSelectOK *picker = shell.frmMain.editors->frmSelectOK.get();
    for (int n : {4, 5, 7, 8, 10, 12, 13, 15, 16})
        clickCheckBox(picker->clbOKs, n - 1);
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QCOMPARE(orSwitches->text(), u"1, 2 "_qs);
    QCOMPARE(orSwitches->toolTip(), u"Привязка любых ОК к выбранному ОК по \"ИЛИ\""_qs);
    QVERIFY(bracketFollows(orSwitches, LabelAt(page, u"OKOrSwitchesClose", 1)));

    // A pair of two-digit loops stays whole in the fixed label, also inside its focus frame.
    QTest::mouseClick(DialogAt(page, u"OKAndLoops", 1), Qt::LeftButton);
    TfrmSelectShS *loopPicker = shell.frmMain.editors->frmSelectShS.get();
    QCOMPARE(checkedItems(loopPicker->clbShSs), QList<int>{32}); // one loop from 32, 32
    for (int item : {31, 30, 31})
        clickCheckBox(loopPicker->clbShSs, item);
    QTest::mouseClick(loopPicker->btnOK, Qt::LeftButton);
    QTRY_VERIFY(DialogAt(page, u"OKAndLoops", 1)->hasFocus());
    page->refresh(); // rendered again inside the frame
    QCOMPARE(DialogAt(page, u"OKAndLoops", 1)->text(), u"31, 32 "_qs);
    faults = test::layoutFaults(page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
}

// "Считать" from the emulated panel, edits on "Ключи" by click and through the three pickers,
// and "Записать": the panel's switch bytes change as edited, the pairs come back in ascending
// order, and nothing else changes, not even another page's pending edit.
void TestSwitchPage::writeSwitchPageToPanel()
{
    sim::PanelMemory memory{};
    for (int address = 0; address < int(memory.size()); ++address)
        memory[address] = quint8(address * 29 + 7);
    const ImageBytes fixture = switchImage();
    for (const AddressRange &range : CatalogEntry(PageId::Switches).writeRanges)
        std::copy(fixture.begin() + range.first, fixture.begin() + range.last + 1,
                  memory.begin() + range.first);
    memory[ChecksumAddress] = test::panelSum(memory);
    test::PanelWindowTest shell(memory);
    if (QTest::currentTestFailed())
        return;
    SharedData &shared = shell.data;
    TfrmMain &frmMain = shell.frmMain;
    sim::PanelSim &panel = shell.panel;
    shell.readShown();

    frmMain.showPage(PageId::Switches);
    QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
    OKPage *page = frmMain.pageAs<OKPage>(PageId::Switches);
    QCOMPARE(DialogAt(page, u"OKAndLoops", 0)->text(), u"8, 3"_qs);
    pickEntry(ChoiceAt(page, u"OKMode", 2), SwitchModeInverse); // ОК03 inverse
    pickEntry(ChoiceAt(page, u"OKDelay", 15), 5);               // ОК16 150
    // ОК02 "И" ШС01 and ШС17.
    QTest::mouseClick(DialogAt(page, u"OKAndLoops", 1), Qt::LeftButton);
    clickCheckBox(frmMain.editors->frmSelectShS->clbShSs, 16);
    clickCheckBox(frmMain.editors->frmSelectShS->clbShSs, 0);
    QTest::mouseClick(frmMain.editors->frmSelectShS->btnOK, Qt::LeftButton);
    // ОК12 "ИЛИ" ОК09 and ОК16.
    QTest::mouseClick(DialogAt(page, u"OKOrSwitches", 11), Qt::LeftButton);
    clickCheckBox(frmMain.editors->frmSelectOK->clbOKs, 8);
    clickCheckBox(frmMain.editors->frmSelectOK->clbOKs, 15);
    QTest::mouseClick(frmMain.editors->frmSelectOK->btnOK, Qt::LeftButton);
    // ОК07 "ИЛИ" ШС01 and ШС05 (taken from ОК01).
    QTest::mouseClick(DialogAt(page, u"OKOrLoops", 0), Qt::LeftButton);
    clickCheckBox(frmMain.editors->frmSelectShS->clbShSs, 4);
    QTest::mouseClick(frmMain.editors->frmSelectShS->btnOK, Qt::LeftButton);
    QTest::mouseClick(DialogAt(page, u"OKOrLoops", 6), Qt::LeftButton);
    clickCheckBox(frmMain.editors->frmSelectShS->clbShSs, 0);
    clickCheckBox(frmMain.editors->frmSelectShS->clbShSs, 4);
    QTest::mouseClick(frmMain.editors->frmSelectShS->btnOK, Qt::LeftButton);
    QCOMPARE(DialogAt(page, u"OKOrLoops", 6)->text(), u"1, 5 "_qs);
    shared.copies.relays.chooseMode(0, RelayModeInverse); // another page's edit: not sent

    const int requests = panel.requestCount();
    QVERIFY(frmMain.findChild<QPushButton *>("btnWrite")->isEnabled());
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnWrite"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel.requestCount() > requests && frmMain.isEnabled(),
                             TransferTimeoutMs);
    // The panel read first (42 blocks), the blocks written, then the whole memory read back.
    QList<int> written;
    QList<int> readBack;
    for (const QByteArray &request : panel.requests().mid(requests + 42)) {
        QList<int> &kind = request.front() == '\x0F' ? written : readBack;
        QVERIFY(readBack.isEmpty() || &kind == &readBack);
        kind << request.mid(1, 4).toInt(nullptr, 16);
    }
    QCOMPARE(readBack.size(), 42);
    QCOMPARE(readBack.first(), 0);
    QCOMPARE(readBack.last(), 328);
    // The page's blocks, then the block at 328 that keeps the panel's checksum true.
    QCOMPARE(written,
             (QList<int>{104, 112, 120, 128, 256, 264, 272, 280, 288, 296, 304, 312, 328}));

    sim::PanelMemory expected = memory;
    expected[104] = 0xE2; // ОК01: the pair in ascending order, 3 then 8
    expected[105] = 0x47;
    expected[106] = 0x60; // ОК02: ШС01 and ШС17
    expected[107] = 0x10;
    expected[108] = 0x80; // ОК03 inverse
    expected[135] = 0xA0; // ОК16 150
    expected[310] = 0x81; // ОК12: ОК09 and ОК16
    LoopOrSwitch(expected, 0) = 6;
    LoopOrSwitch(expected, 4) = 6;
    quint8 sum = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address)
        sum += expected[address];
    expected[ChecksumAddress] = sum;
    QCOMPARE(panel.memory(), expected);
}

QTEST_MAIN(TestSwitchPage)
#include "tst_okpage.moc"
