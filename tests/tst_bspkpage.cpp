// The "БСПК" page, the number editor and the "Пользователи" page offscreen, in the real main
// window: labels clicked, keys typed, files loaded, and "Записать" against the emulated panel.
#include "application.h"
#include "cellEditors.h"
#include "cellGestures.h"
#include "choiceCell.h"
#include "communicatorCases.h"
#include "dialogCell.h"
#include "fileCommands.h"
#include "pageCells.h"
#include "untBSPK.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untLink.h"
#include "untMain.h"
#include "untNumberEditor.h"
#include "untPanelSim.h"
#include "untSettingsFile.h"
#include "untUsers.h"
#include "windowTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

constexpr int TransferTimeoutMs = 20000;

QStringList shownErrors;

const QString Connected = QStringLiteral(u"Подключен");
const QString NotConnected = QStringLiteral(u"Не подключен");

// The darkest grey in a widget's picture: its text, on a light ground.
int darkestGrey(QWidget *widget)
{
    const QImage picture = widget->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
    return darkest;
}

// Bytes 148..183 and the users' bytes of one image, the checksum made good.
ImageBytes imageWith(const QByteArray &communicator, const QByteArray &users = {})
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 37 + 11);
    std::copy(communicator.begin(), communicator.end(), image.begin() + CommunicatorFlagsAddress);
    std::copy(users.begin(), users.end(), image.begin() + AccessLevelsAddress);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

bool writeFile(const QString &path, const ImageBytes &image)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(SettingsFileText(image, QStringLiteral("12:00:00,  02.02.2026"), {})) > 0;
}

// Access levels 2A, 4, 2B, 3, ?, 4, 4, 4; passwords "1470", "2580", then empty.
QByteArray usersBytes(const QByteArray &firstPassword = "1470    ")
{
    QByteArray bytes("\x03\x00\x02\x01\x07\x00\x00\x00", 8);
    bytes += firstPassword;
    bytes += "2 5 8 0 ";
    bytes += QByteArray(6 * PasswordSize, ' ');
    return bytes;
}

// A started program with the port open and a file loaded: the pages are up.
struct Shell : test::WindowTest
{
    QTemporaryDir dir;
    BSPKPage *page = frmMain.pageAs<BSPKPage>(PageId::Communicator);
    TfrmNumberEditor *editor = frmMain.editors->frmNumberEditor.get();

    Shell() { openWithoutLine(); }

    bool load(const ImageBytes &image)
    {
        const QString path = dir.filePath(QStringLiteral("settings.kls"));
        return writeFile(path, image) && WindowTest::load(path);
    }

    DialogCell *cell(int tag) const { return PhoneCell(page, tag); }

    // A cell opened by a click: the editor is up over it and the main window disabled.
    void open(int tag)
    {
        QTest::mouseClick(cell(tag), Qt::LeftButton);
        // The editor's own window, not its main window: a pop-up tied to the main window counts
        // as active with it.
        QTRY_COMPARE(QApplication::activeWindow(), editor);
        QVERIFY(!frmMain.isEnabled());
    }
    void type(const QString &keys) { QTest::keyClicks(editor->edtPhones, keys); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(editor->edtPhones, key, modifiers);
    }
    bool closed() const { return !editor->isVisible() && frmMain.isEnabled(); }

    bool sectionEnabled() const
    {
        bool all = true;
        bool none = true;
        const auto look = [&](const QWidget *w) {
            all = all && w->isEnabled();
            none = none && !w->isEnabled();
        };
        for (int entry = 0; entry < PhoneEntryCount; ++entry)
            look(LabelAt(page, u"BSPKPhoneHeading", entry));
        for (int field = 0; field < PhoneFieldCount; ++field)
            look(LabelAt(page, u"BSPKPhoneCaption", field));
        for (int entry = 0; entry < PhoneEntryCount; ++entry)
            for (int field = 0; field < PhoneFieldCount; ++field)
                look(DialogAt(page, PhoneBase(entry), field));
        look(LabelAt(page, u"BSPKCaption", int(CommunicatorRow::CallType)));
        look(ChoiceAt(page, u"BSPKValue", int(CommunicatorRow::CallType))->label);
        if (all == none)
            qWarning("the dial type and the phone section are partly enabled");
        return all;
    }
    QString text(CommunicatorRow row) const
    {
        return ChoiceAt(page, u"BSPKValue", int(row))->label->text();
    }
};

// What a phone cell holds: its text, or, when the text is cut to fit, the whole of it from
// the hint's last line.
QString wholeText(const QLabel *cell)
{
    return cell->text().endsWith(u'…') ? cell->toolTip().section(u'\n', -1) : cell->text();
}

} // namespace

class TestBSPK : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void init() { shownErrors.clear(); }
    void cleanup() { QCOMPARE(shownErrors, QStringList()); }

    void startupPage();
    void loadShowsEveryCase_data();
    void loadShowsEveryCase();
    void modemChoiceAtItsThreeMoments();
    void settingsByKeyboard();
    void phoneEditByMouse();
    void phoneEditByKeyboard();
    void editorKeepsToDigitsAndLimit();
    void overLongFieldIsShownWholeAndMustShrink();
    void minimisingIsNotClosing();
    void closingWithTheEditorOpen();
    void usersPageShowsAndHides();
    void usersPageIgnoresEveryClick();
    void writeSendsOnlyTheCommunicatorBlocks();
};

void TestBSPK::initTestCase()
{
    test::startWindowTests();
    testPrompts().setErrorHandler([](const QString &text) { shownErrors << text; });
}

void TestBSPK::startupPage()
{
    Shell shell;
    // The pages are rendered when settings are first shown; here the start-up working copy.
    shell.frmMain.showDecodedSettings();
    QCOMPARE(shell.text(CommunicatorRow::Number), QStringLiteral("1"));
    QCOMPARE(shell.text(CommunicatorRow::Speed), QStringLiteral("19200"));
    QCOMPARE(shell.text(CommunicatorRow::Modem), NotConnected);
    QCOMPARE(shell.text(CommunicatorRow::CallType), QStringLiteral(u"Тоновый"));
    QVERIFY(!shell.sectionEnabled());
    QCOMPARE(LabelAt(shell.page, u"BSPKPhoneHeading", 1)->text(), QStringLiteral(u"Телефон 2:"));
    QCOMPARE(LabelAt(shell.page, u"BSPKPhoneCaption", 2)->text(),
             QStringLiteral(u"Выход на межгород:"));
    QCOMPARE(shell.cell(21)->text(), QStringLiteral("11"));
    QCOMPARE(shell.cell(12)->toolTip(), QStringLiteral(u"Код выхода на межгородскую линию"));
    QCOMPARE(ChoiceAt(shell.page, u"BSPKValue", 0)->list->count(), 255);
    QCOMPARE(ChoiceAt(shell.page, u"BSPKValue", 0)->list->itemText(254), QStringLiteral("255"));

    // A greyed cell opens nothing.
    shell.show(PageId::Communicator);
    QTest::mouseClick(shell.cell(10), Qt::LeftButton);
    QVERIFY(!shell.editor->isVisible());
    clickLabel(ChoiceAt(shell.page, u"BSPKValue", int(CommunicatorRow::CallType)));
    QVERIFY(ChoiceAt(shell.page, u"BSPKValue", int(CommunicatorRow::CallType))->list->isHidden());
    QVERIFY(shell.frmMain.isEnabled());
}

void TestBSPK::loadShowsEveryCase_data()
{
    addCommunicatorCases();
}

void TestBSPK::loadShowsEveryCase()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    Shell shell;
    QVERIFY(shell.load(imageWith(bytes)));
    QStringList onPage;
    for (int r = 0; r < CommunicatorRowCount; ++r)
        onPage << LabelAt(shell.page, u"BSPKCaption", r)->text() + u'\t' +
                      shell.text(CommunicatorRow(r));
    for (int field = 0; field < PhoneFieldCount; ++field)
        onPage << LabelAt(shell.page, u"BSPKPhoneCaption", field)->text() + u'\t' +
                      wholeText(shell.cell(PhoneCellTag(0, field))) + u'\t' +
                      wholeText(shell.cell(PhoneCellTag(1, field)));
    QCOMPARE(onPage, shown);
    QCOMPARE(shell.sectionEnabled(), (quint8(bytes[0]) & 0x80) != 0);
}

void TestBSPK::modemChoiceAtItsThreeMoments()
{
    Shell shell;
    // At the end of the decoder: a file with the modem bit.
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 1, 0, "123W9W8", ""))));
    shell.show(PageId::Communicator);
    QVERIFY(shell.sectionEnabled());
    QSignalSpy modified(shell.page, &PageWidget::modified);

    // After the modem list's close-up: greyed, nothing cleared; back again.
    ChoiceCell *modem = ChoiceAt(shell.page, u"BSPKValue", int(CommunicatorRow::Modem));
    clickLabel(modem);
    QCOMPARE(modem->list->currentText(), Connected);
    chooseEntry(modem, ModemNotConnected);
    QCOMPARE(shell.text(CommunicatorRow::Modem), NotConnected);
    QVERIFY(!shell.sectionEnabled());
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("123"));
    QCOMPARE(modified.size(), 1);
    // Greyed, still readable on the silver band, as the greyed captions are.
    QVERIFY(darkestGrey(shell.cell(10)) <= 0x90);
    QVERIFY(darkestGrey(
                ChoiceAt(shell.page, u"BSPKValue", int(CommunicatorRow::CallType))->label) <= 0x90);
    clickLabel(modem);
    pressEscape(modem);
    QVERIFY(!shell.sectionEnabled());
    QCOMPARE(modified.size(), 1);
    clickLabel(modem);
    chooseEntry(modem, ModemConnected);
    QVERIFY(shell.sectionEnabled());
    QCOMPARE(modified.size(), 2);

    // At the end of a load attempt, even a rejected one: the rule is applied again. The
    // working copy is put out of step by hand to see it happen.
    shell.data.copies.communicator.row(CommunicatorRow::Modem).code = ModemNotConnected;
    const QString bad = shell.dir.filePath(QStringLiteral("bad.kls"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a settings file\r\n");
    file.close();
    QVERIFY(shell.frmMain.files->dlgOpenCanClose(bad));
    QVERIFY(!shell.sectionEnabled());
    QCOMPARE(shownErrors.size(), 1);
    shownErrors.clear();

    // An accepted file without the modem bit greys the section.
    QVERIFY(shell.load(imageWith(communicatorBytes(0x40, 0x36, 1, 0, "5", ""))));
    QVERIFY(!shell.sectionEnabled());
    QCOMPARE(shell.text(CommunicatorRow::CallType), QStringLiteral(u"Импульсный"));
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("5"));
}

void TestBSPK::settingsByKeyboard()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 7, 0, "", ""))));
    shell.show(PageId::Communicator);
    shell.frmMain.activateWindow();

    // Tab goes down the settings, then entry 1's fields, then entry 2's.
    QLabel *number = ChoiceAt(shell.page, u"BSPKValue", 0)->label;
    number->setFocus(Qt::TabFocusReason);
    QVERIFY(number->hasFocus());
    QList<QWidget *> order;
    for (int row = 0; row < CommunicatorRowCount; ++row)
        order << ChoiceAt(shell.page, u"BSPKValue", row)->label;
    for (int tag : {10, 11, 12, 20, 21, 22})
        order << shell.cell(tag);
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }

    // Space opens the speed list on its value; arrows and Enter choose; the focus stays.
    ChoiceCell *speed = ChoiceAt(shell.page, u"BSPKValue", int(CommunicatorRow::Speed));
    speed->label->setFocus(Qt::TabFocusReason);
    QTest::keyClick(speed->label, Qt::Key_Space);
    QVERIFY(speed->editing());
    QCOMPARE(speed->list->currentText(), QStringLiteral("19200"));
    QTest::keyClick(speed->list->view(), Qt::Key_Down);
    QTest::keyClick(speed->list->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(shell.text(CommunicatorRow::Speed), QStringLiteral("28800"));
    QCOMPARE(shell.frmMain.focusWidget(), speed->label);

    // Enter on the device number: the list opens on 7.
    ChoiceCell *device = ChoiceAt(shell.page, u"BSPKValue", int(CommunicatorRow::Number));
    device->label->setFocus(Qt::TabFocusReason);
    QTest::keyClick(device->label, Qt::Key_Return);
    QCOMPARE(device->list->currentIndex(), 6);
    pressEscape(device);
    QCOMPARE(shell.text(CommunicatorRow::Number), QStringLiteral("7"));
    QCOMPARE(shell.data.copies.communicator.row(CommunicatorRow::Speed).code, 7);
}

void TestBSPK::phoneEditByMouse()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 1, 0, "44W9W8", ""))));
    shell.show(PageId::Communicator);
    QSignalSpy modified(shell.page, &PageWidget::modified);

    shell.open(10);
    QCOMPARE(shell.editor->lblCaption->text(), QStringLiteral(u"Телефон 1 - Номер"));
    QCOMPARE(shell.editor->edtPhones->text(), QStringLiteral("44"));
    QCOMPARE(shell.editor->edtPhones->selectedText(), QStringLiteral("44"));
    QVERIFY(shell.editor->edtPhones->hasFocus());
    // Over the cell.
    QCOMPARE(shell.editor->pos(), shell.cell(10)->mapToGlobal(QPoint(0, 0)));

    // Typing replaces the old value; letters, signs, spaces and W do nothing.
    shell.type(QStringLiteral("12a*- 3W+#,"));
    QCOMPARE(shell.editor->edtPhones->text(), QStringLiteral("123"));
    QTest::mouseClick(shell.editor->btnOK, Qt::LeftButton);
    QVERIFY(shell.closed());
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("123"));
    QCOMPARE(modified.size(), 1);

    // "Отмена" after typing leaves the cell.
    shell.open(22);
    QCOMPARE(shell.editor->lblCaption->text(), QStringLiteral(u"Телефон 2 - Межгород"));
    shell.type(QStringLiteral("77"));
    QTest::mouseClick(shell.editor->btnCancel, Qt::LeftButton);
    QVERIFY(shell.closed());
    QCOMPARE(shell.cell(22)->text(), QString());
    QCOMPARE(modified.size(), 1);

    // "ОК" on an empty box empties the field; the image changes only when encoded.
    shell.open(11);
    shell.key(Qt::Key_Backspace);
    QTest::mouseClick(shell.editor->btnOK, Qt::LeftButton);
    QCOMPARE(shell.cell(11)->text(), QString());
    QCOMPARE(shell.data.SettingsImage[PhonesAddress], quint8('4'));
    EncodePage(shell.data, PageId::Communicator);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&shell.data.SettingsImage[PhonesAddress]),
                        PhoneEntrySize),
             phoneEntry("123WW8"));
}

void TestBSPK::phoneEditByKeyboard()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 1, 0, "", "5W0W8"))));
    shell.show(PageId::Communicator);
    shell.frmMain.activateWindow();

    DialogCell *cell = shell.cell(21);
    cell->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cell, Qt::Key_Space);
    QTRY_COMPARE(QApplication::activeWindow(), shell.editor);
    QCOMPARE(shell.editor->lblCaption->text(), QStringLiteral(u"Телефон 2 - Линия"));
    shell.type(QStringLiteral("99"));
    shell.key(Qt::Key_Escape);
    QVERIFY(shell.closed());
    QCOMPARE(cell->text(), QStringLiteral("0"));

    QCOMPARE(shell.frmMain.focusWidget(), cell); // back on the cell
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(QApplication::activeWindow(), shell.editor);
    QCOMPARE(shell.editor->edtPhones->text(), QStringLiteral("0"));
    shell.key(Qt::Key_End);
    shell.type(QStringLiteral("1"));
    shell.key(Qt::Key_Return);
    QVERIFY(shell.closed());
    QCOMPARE(cell->text(), QStringLiteral("01"));

    // Tab inside the editor moves between its controls and never leaves it.
    QCOMPARE(shell.frmMain.focusWidget(), cell);
    QTest::keyClick(cell, Qt::Key_Enter);
    QTRY_COMPARE(QApplication::activeWindow(), shell.editor);
    shell.key(Qt::Key_Tab);
    QVERIFY(shell.editor->isVisible());
    QVERIFY(shell.editor->focusWidget() == shell.editor->btnOK ||
            shell.editor->focusWidget() == shell.editor->btnCancel);
    QTest::keyClick(shell.editor->focusWidget(), Qt::Key_Escape);
    QVERIFY(shell.closed());
    QCOMPARE(cell->text(), QStringLiteral("01"));
}

void TestBSPK::editorKeepsToDigitsAndLimit()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 1, 0, "123456789012W34", ""))));
    shell.show(PageId::Communicator);

    // 12 + 2 digits: the long-distance field takes none, but OK still closes.
    shell.open(12);
    QCOMPARE(shell.editor->edtPhones->maxLength(), 0);
    shell.type(QStringLiteral("5"));
    QCOMPARE(shell.editor->edtPhones->text(), QString());
    shell.key(Qt::Key_Return);
    QVERIFY(shell.closed());
    QCOMPARE(shell.cell(12)->text(), QString());

    // The number takes up to 12 (14 less the line code's 2).
    shell.open(10);
    shell.type(QStringLiteral("99999999999999"));
    QCOMPARE(shell.editor->edtPhones->text(), QStringLiteral("999999999999"));

    // A pasted text that is not all digits is refused; digits paste.
    shell.key(Qt::Key_A, Qt::ControlModifier);
    shell.key(Qt::Key_Backspace);
    QApplication::clipboard()->setText(QStringLiteral("8 (495) 1"));
    shell.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(shell.editor->edtPhones->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("84951"));
    shell.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(shell.editor->edtPhones->text(), QStringLiteral("84951"));
    shell.key(Qt::Key_Enter);
    QVERIFY(shell.closed());
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("84951"));

    // With the number shorter, the long-distance field has room again: 14 - 5 - 2.
    shell.open(12);
    QCOMPARE(shell.editor->edtPhones->maxLength(), 7);
    shell.key(Qt::Key_Escape);
    QVERIFY(shell.closed());
}

void TestBSPK::overLongFieldIsShownWholeAndMustShrink()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 1, 0, "1234567890123456", ""))));
    shell.show(PageId::Communicator);
    QSignalSpy modified(shell.page, &PageWidget::modified);

    // Given back as it is, nothing changes and no digit is lost.
    shell.open(10);
    QCOMPARE(shell.editor->edtPhones->text(), QStringLiteral("1234567890123456"));
    QVERIFY(shell.editor->btnOK->isEnabled());
    shell.key(Qt::Key_Return);
    QVERIFY(shell.closed());
    QCOMPARE(wholeText(shell.cell(10)), QStringLiteral("1234567890123456"));
    // Wider than its fixed cell: cut with "…", whole in the hint.
    QVERIFY(shell.cell(10)->text().endsWith(u'…'));
    QVERIFY(shell.cell(10)->fontMetrics().horizontalAdvance(shell.cell(10)->text()) <=
            shell.cell(10)->width());
    QCOMPARE(modified.size(), 0);

    // Shortened, it must fit: 15 digits are refused, 14 are taken.
    shell.open(10);
    shell.key(Qt::Key_End);
    shell.key(Qt::Key_Backspace);
    QVERIFY(!shell.editor->btnOK->isEnabled());
    shell.key(Qt::Key_Return);
    QVERIFY(shell.editor->isVisible());
    shell.key(Qt::Key_Backspace);
    QVERIFY(shell.editor->btnOK->isEnabled());
    shell.key(Qt::Key_Return);
    QVERIFY(shell.closed());
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("12345678901234"));
    EncodePage(shell.data, PageId::Communicator);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&shell.data.SettingsImage[PhonesAddress]),
                        PhoneEntrySize),
             QByteArray("12345678901234WW"));
}

void TestBSPK::minimisingIsNotClosing()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 1, 0, "1", ""))));
    shell.show(PageId::Communicator);
    shell.open(10);
    const QPoint place = shell.editor->pos();
    shell.type(QStringLiteral("5"));

    shell.editor->showMinimized();
    QVERIFY(!shell.frmMain.isEnabled());
    QTRY_VERIFY(!shell.editor->isMinimized());
    QVERIFY(shell.editor->isVisible());
    QVERIFY(!shell.frmMain.isEnabled());
    QCOMPARE(shell.editor->pos(), place);
    QCOMPARE(shell.editor->edtPhones->text(), QStringLiteral("5"));

    QTest::mouseClick(shell.editor->btnOK, Qt::LeftButton);
    QVERIFY(shell.closed());
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("5"));

    // Closed by the window manager: as "Отмена".
    shell.open(10);
    shell.type(QStringLiteral("7"));
    QVERIFY(shell.editor->close());
    QVERIFY(shell.closed());
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("5"));
}

void TestBSPK::closingWithTheEditorOpen()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0x80, 0x36, 1, 0, "1", ""))));
    shell.show(PageId::Communicator);
    shell.open(10);
    shell.type(QStringLiteral("5"));
    QVERIFY(shell.frmMain.close());
    QVERIFY(!shell.editor->isVisible());
    QCOMPARE(shell.cell(10)->text(), QStringLiteral("1"));
}

void TestBSPK::usersPageShowsAndHides()
{
    Shell shell;
    UsersPage *users = shell.frmMain.pageAs<UsersPage>(PageId::Users);
    QPushButton *button = shell.frmMain.findChild<QPushButton *>("btnShowHide");

    // Before anything is read: the factory password behind "Показать", masked on a page not
    // yet rendered too.
    QCOMPARE(LabelAt(users, u"UsersPassword", 7)->text(), QStringLiteral("********"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(LabelAt(users, u"UsersPassword", 7)->text(),
             QString::fromLatin1(FactoryDefaultPassword()));
    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(shell.load(imageWith(communicatorBytes(0, 0x36, 1, 0, "", ""), usersBytes())));
    shell.show(PageId::Users);
    QVERIFY(button->isVisible());
    QVERIFY(!shell.frmMain.findChild<QPushButton *>("btnWrite")->isEnabled());
    QCOMPARE(button->text(), QStringLiteral(u"Показать"));
    QCOMPARE(button->toolTip(), QStringLiteral(u"Показать/скрыть пароли"));
    const QStringList levels = {"2A", "4", "2B", "3", "?", "4", "4", "4"};
    for (int user = 0; user < UserCount; ++user) {
        QCOMPARE(LabelAt(users, u"UsersTitle", user)->text(),
                 QStringLiteral(u"Пользователь %1:").arg(user + 1));
        QCOMPARE(LabelAt(users, u"UsersPassword", user)->text(), QStringLiteral("********"));
        QCOMPARE(LabelAt(users, u"UsersAccessLevel", user)->text(), levels[user]);
        QCOMPARE(
            LabelAt(users, u"UsersPassword", user)->toolTip(),
            u"Пароль пользователя. Для отображения паролей щелкните на кнопке \"Показать\""_qs);
        QCOMPARE(LabelAt(users, u"UsersAccessLevel", user)->toolTip(),
                 u"Уровень доступа пользователя к меню устройства"_qs);
    }

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral(u"Скрыть"));
    QCOMPARE(button->toolTip(), QStringLiteral(u"Показать/скрыть пароли"));
    QCOMPARE(LabelAt(users, u"UsersPassword", 0)->text(), QStringLiteral("1470"));
    QCOMPARE(LabelAt(users, u"UsersPassword", 1)->text(), QStringLiteral("2580"));
    QCOMPARE(LabelAt(users, u"UsersPassword", 2)->text(), QString());
    QCOMPARE(LabelAt(users, u"UsersPassword", 3)->toolTip(),
             u"Пароль пользователя. Для скрытия паролей щелкните на кнопке \"Скрыть\""_qs);

    // Shown they stay, across page changes and a new load, with the new values.
    shell.show(PageId::Communicator);
    QVERIFY(!button->isVisible());
    QVERIFY(shell.frmMain.findChild<QPushButton *>("btnWrite")->isEnabled());
    QVERIFY(shell.load(imageWith(communicatorBytes(0, 0x36, 1, 0, "", ""), usersBytes("9   "
                                                                                      "    "))));
    shell.show(PageId::Users);
    QCOMPARE(button->text(), QStringLiteral(u"Скрыть"));
    QCOMPARE(LabelAt(users, u"UsersPassword", 0)->text(), QStringLiteral("9"));

    // Enter on the focused button hides them again.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(button->text(), QStringLiteral(u"Показать"));
    for (int user = 0; user < UserCount; ++user)
        QCOMPARE(LabelAt(users, u"UsersPassword", user)->text(), QStringLiteral("********"));

    // A load while masked leaves them masked.
    QVERIFY(shell.load(imageWith(communicatorBytes(0, 0x36, 1, 0, "", ""), usersBytes())));
    QCOMPARE(LabelAt(users, u"UsersPassword", 0)->text(), QStringLiteral("********"));
}

void TestBSPK::usersPageIgnoresEveryClick()
{
    Shell shell;
    QVERIFY(shell.load(imageWith(communicatorBytes(0, 0x36, 1, 0, "", ""), usersBytes())));
    shell.show(PageId::Users);
    UsersPage *users = shell.frmMain.pageAs<UsersPage>(PageId::Users);
    QSignalSpy modified(users, &PageWidget::modified);
    const ImageBytes before = shell.data.SettingsImage;
    const QList<QWidget *> windowsBefore = QApplication::topLevelWidgets();

    for (QLabel *label : users->findChildren<QLabel *>()) {
        const QString text = label->text();
        QTest::mouseClick(label, Qt::LeftButton);
        QTest::mouseDClick(label, Qt::LeftButton);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(modified.size(), 0);
    QVERIFY(shell.frmMain.isEnabled());
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(window == &shell.frmMain || !window->isVisible());
    QCOMPARE(shell.data.SettingsImage, before);

    // "Записать" does nothing here, even if asked.
    QVERIFY(!shell.frmMain.findChild<QPushButton *>("btnWrite")->isEnabled());
    QVERIFY(!shell.frmMain.link->writePage(PageId::Users));
    QVERIFY(!shell.frmMain.link->busy());
}

// "Считать", edits on the "БСПК" page by mouse and keyboard, then "Записать": the panel gets
// the page's blocks 148..180 and the checksum's block, and nothing else changes in it; the
// block at 180 carries the access levels 184..187 back as they were read. "Записать все" sends
// nothing of 184..255.
void TestBSPK::writeSendsOnlyTheCommunicatorBlocks()
{
    const ImageBytes image = imageWith(
        communicatorBytes(0x05, 0x36, 12, 0x99, "123W9W8", QByteArray("7\0zz", 4)), usersBytes());
    sim::PanelMemory memory = test::memoryOf(image);
    test::PanelWindowTest shell(memory);
    if (QTest::currentTestFailed())
        return;
    TfrmMain &frmMain = shell.frmMain;
    sim::PanelSim &panel = shell.panel;
    shell.readShown();
    frmMain.showPage(PageId::Communicator);
    QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
    BSPKPage *page = frmMain.pageAs<BSPKPage>(PageId::Communicator);
    TfrmNumberEditor *editor = frmMain.editors->frmNumberEditor.get();

    // Modem on by mouse, pulse by keyboard; the number 1 by mouse, the line code by keyboard.
    ChoiceCell *modem = ChoiceAt(page, u"BSPKValue", int(CommunicatorRow::Modem));
    clickLabel(modem);
    chooseEntry(modem, ModemConnected);
    ChoiceCell *dial = ChoiceAt(page, u"BSPKValue", int(CommunicatorRow::CallType));
    dial->label->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dial->label, Qt::Key_Space);
    chooseEntry(dial, 1);
    QTest::mouseClick(PhoneCell(page, 10), Qt::LeftButton);
    QTest::keyClicks(editor->edtPhones, QStringLiteral("5551234"));
    QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    PhoneCell(page, 21)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(PhoneCell(page, 21), Qt::Key_Space);
    QTest::keyClicks(editor->edtPhones, QStringLiteral("0"));
    QTest::keyClick(editor->edtPhones, Qt::Key_Return);
    QVERIFY(frmMain.isEnabled());

    const int requests = panel.requestCount();
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnWrite"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel.requestCount() >= requests + 42 + 6 + 42 && frmMain.isEnabled(),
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
    QCOMPARE(written, (QList<int>{148, 156, 164, 172, 180, 328}));

    memory[CommunicatorFlagsAddress] = 0xC5;
    const QByteArray entries = phoneEntry("5551234W9W8") + phoneEntry("7W0W");
    std::copy(entries.begin(), entries.end(), memory.begin() + PhonesAddress);
    quint8 sum = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address)
        sum += memory[address];
    memory[ChecksumAddress] = sum;
    QCOMPARE(panel.memory(), memory); // 149..151, 184..187 and the rest as they were

    // "Записать все" from the users page: nothing in 184..255 is sent.
    frmMain.showPage(PageId::Users);
    const int before = panel.requestCount();
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnWriteAll"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!frmMain.link->busy() && frmMain.isEnabled(), TransferTimeoutMs);
    for (const QByteArray &request : panel.requests().mid(before)) {
        if (request.front() != '\x0F')
            continue; // the panel is read whole before the write and after it
        const int first = request.mid(1, 4).toInt(nullptr, 16);
        QVERIFY2(first + BlockSize - 1 < AccessLevelsAddress || first > UsersRange.last,
                 qPrintable(QString::number(first)));
    }
    QVERIFY(panel.requestCount() > before);
}

QTEST_MAIN(TestBSPK)
#include "tst_bspkpage.moc"
