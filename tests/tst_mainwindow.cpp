// The main window, its states, its file commands and its secondary windows, clicked offscreen.
#include "application.h"
#include "cellEditors.h"
#include "commandBar.h"
#include "fileCommands.h"
#include "journalSession.h"
#include "layoutChecks.h"
#include "pageCells.h"
#include "shapes.h"
#include "testPrompts.h"
#include "untAbout.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untHelp.h"
#include "untInsertion.h"
#include "untMain.h"
#include "untProgress.h"
#include "untSettingsFile.h"
#include "untTextEditor.h"
#include "windowTest.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace kliro;
using namespace kliro::test;

namespace {

// Both lists are filled by the handlers that initTestCase() installs and emptied by init() before
// each test function and data row. A test therefore reads only its own messages, and comparing
// shownErrors with an empty list means that nothing has been reported since the test began or
// since it last cleared the list.
QStringList shownErrors;
QStringList askedQuestions;
// The reply the question handler gives at the moment it is asked. init() does not reset it, so a
// value set by one test stays for the next ones; a test whose result depends on the reply sets it
// before the step that asks.
bool questionAnswer = false;

// Shown for every way of failing to open a port that is tried here: a device that does not exist,
// an empty port list, a file that is no terminal and a port already held.
const QString connectError = QStringLiteral(u"Ошибка подключения к порту!");

// The master side of a pseudo-terminal; its slave is a serial device the dialog can open.
struct PseudoTerminal
{
    // Owned by this object and closed by its destructor. The value -1 means there is nothing to
    // close: either the opening failed or a test has closed the descriptor itself.
    int master = -1;
    // Stays empty when any of the steps in the constructor fails. The constructor reports nothing,
    // so pseudoTerminalOpens() checks for a non-empty name before it relies on the line.
    QString device;

    PseudoTerminal()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        // The slave's name can be used only after grantpt and unlockpt have succeeded on the
        // master, so the order in the condition below matters: an slave that is still locked
        // cannot be opened.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            device = QString::fromLocal8Bit(ptsname(master));
    }
    ~PseudoTerminal()
    {
        if (master >= 0)
            ::close(master);
    }
    // Returns what the first successful read brings, at most 64 bytes, and not a message of a
    // known length. The descriptor is in blocking mode, so callers first wait until the port has
    // written its bytes. An empty array means that no read brought anything.
    QByteArray readSome()
    {
        QByteArray bytes(64, '\0');
        // A read that brings nothing is repeated up to 100 times with 10 ms between, so about one
        // second in all. qWait keeps the event loop running meanwhile, which a plain sleep would
        // not, so a port living in the same thread can still work.
        for (int tries = 0; tries < 100; ++tries) {
            const ssize_t n = ::read(master, bytes.data(), bytes.size());
            if (n > 0)
                return bytes.left(n);
            QTest::qWait(10);
        }
        return {};
    }
};

// Confirms `name` in a file dialog the way the technician does: typed, then Enter.
void confirmName(QFileDialog *dialog, const QString &name)
{
    // A failed QVERIFY returns from this helper only. The calling test goes on and runs into its
    // own checks, although the failure has already been recorded.
    QVERIFY(dialog->isVisible());
    // The edit is found by the object name that Qt gives it inside its own file dialog. A native
    // dialog of the platform has no such child, so this helper works only with dialogs drawn by
    // Qt.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    // selectFile() puts the name into the edit in one step, and Return there accepts the dialog
    // just as its default button would. The dialog may refuse and stay open, so callers check its
    // visibility themselves.
    dialog->selectFile(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A started program: the shared data, the main window with its port dialog up.
struct Shell : test::WindowTest
{
    // Decides how far the constructor takes the program. With NotConnected the port dialog is
    // still up and the main window disabled, which is also the state in which the layout tests
    // measure the windows.
    enum Start
    {
        NotConnected,
        Connected, // state 2: a pseudo-terminal opened through the port dialog
    };

    // A member of the derived struct, so it is built after the windows of the base and before the
    // constructor's body uses it. On destruction it goes first: the master end is already closed
    // when the main window and its port are taken down.
    PseudoTerminal pty;

    explicit Shell(Start start = NotConnected)
    {
        if (start == Connected)
            connect(pty);
    }

    void connect(PseudoTerminal &port) { connectTo(port.device, port.device); }

    // "Загрузить" or "Сохранить" with the name typed into the dialog.
    void load(const QString &name) { confirmIn("btnLoad", "dlgOpen", name); }
    void save(const QString &name) { confirmIn("btnSave", "dlgSave", name); }
    // The dialog is made by the first click that needs it: waited for, never taken for there.
    void confirmIn(const char *button, const char *dialogName, const QString &name)
    {
        // Buttons and dialogs are found by object name, so renaming one in the program makes the
        // lookup return null here without any error at compile time.
        QTest::mouseClick(frmMain.findChild<QPushButton *>(button), Qt::LeftButton);
        SettingsFileDialog *dialog = nullptr;
        // The assignment sits inside the condition because QTRY_VERIFY evaluates it again and
        // again while it processes events. A pointer fetched once beforehand would stay null if
        // the dialog were made after the click returned.
        QTRY_VERIFY((dialog = frmMain.findChild<SettingsFileDialog *>(dialogName)) &&
                    dialog->isVisible());
        confirmName(dialog, name);
    }
};

// A valid settings file in which every byte differs from its neighbours.
QByteArray validFile(const QString &description, const QString &time)
{
    // The braces set the whole image to zero, so bytes that the loop and the checksum line do not
    // reach have a known value and the same arguments give the same file each time.
    ImageBytes image{};
    // Each byte is 37 more than the one before, modulo 256: address 0 gives 11, address 1 gives
    // 48, and address 7 gives 270 - 256 = 14. A byte shifted by one place is therefore noticed,
    // which an image of equal bytes would hide.
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 37 + 11);
    // Must follow the loop, because the sum is taken over the finished bytes 0 to
    // LastSettingsAddress. Any later change to one of those bytes would need the sum computed
    // again for the file to load.
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return SettingsFileText(image, time, description);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // WriteOnly empties an existing file first, so a name used by an earlier test starts afresh.
    // The file is flushed and closed when the object goes out of scope, hence the caller can load
    // it as soon as this returns.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

public slots:
    // Called by its name through Qt's meta-object system, as registered in initTestCase(), so a
    // new name has to be changed in that string too. It is a public slot because Qt Test runs the
    // private slots as test functions.
    void openUrl(const QUrl &url) { openedUrls << url; }

private:
    // One folder serves the whole run, so files written by one test are still there for later
    // ones. Names that a test saves to without expecting a question, such as saved.kls and
    // copy.kls, must not have been created before.
    QTemporaryDir dir;
    QList<QUrl> openedUrls;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    // Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
    // around each function and around each row of its data. Functions ending in _data supply the
    // rows of the test they are named after.
    void initTestCase();
    // QDesktopServices keeps a pointer to this object as the receiver for file addresses, so the
    // registration is withdrawn while the object still exists.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init();
    void cleanup();

    void startsNotConnected();
    void layoutOfTheMainWindow();
    void toolsGiveWayToAnEighthTab();
    void layoutOfTheProvenancePage();
    void layoutOfTheAboutBox();
    void secondaryWindowsHoldTheirLayout();
    void pseudoTerminalOpens();
    void portFailuresKeepTheDialog_data();
    void portFailuresKeepTheDialog();
    void portHeldElsewhereThenFree();
    void portListOrderAndFirstSelected();
    void buttonRulesPerPageAfterLoad_data();
    void buttonRulesPerPageAfterLoad();
    void loadFillsTheProvenancePage();
    void secondLoadKeepsTheLayout();
    void rejectedLoadChangesNothing_data();
    void rejectedLoadChangesNothing();
    void saveWritesTheEditedDescription();
    void saveAsksBeforeReplacing();
    void editorClosings_data();
    void editorClosings();
    void descriptionScrollBar();
    void editorKeepsEveryCharacter();
    void textFromAFileIsShownAsText();
    void minimisingIsNotClosing();
    void typedNameLeavesNoCompletionList();
    void fileDialogsAreMadeOnceWhenFirstUsed();
    void qtDialogsSpeakRussian();
    void oneBoxForTheMessagesOfALoad();
    void loadAndSaveAreConfirmed();
    void portsNamedOnTheCommandLine_data();
    void portsNamedOnTheCommandLine();
    void aboutClosesOnAnyClick_data();
    void aboutClosesOnAnyClick();
    void helpOpensAndMinimises();
    void helpFoundWhereItIsShipped_data();
    void helpFoundWhereItIsShipped();
    void helpCoversEveryPageAndCommand();
    void theRealBoxes();
    void closingAfterThePortFailed();
    void closingWithWindowsOpen_data();
    void closingWithWindowsOpen();
    // Last: once the program has been told to end, no event loop of this process runs again.
    void exitEndsTheProgram();
};

void TestMainWindow::initTestCase()
{
    InitApplication();
    // The windows' icon is found among the program's resources.
    QVERIFY(!QApplication::windowIcon().pixmap(32).isNull());
    QVERIFY(dir.isValid());
    // From here on, messages and questions land in the lists instead of opening boxes. A modal box
    // would stop the test in its own event loop with nobody to answer it; only theRealBoxes()
    // opens such boxes through BoxPrompts, with a timer to press the buttons.
    test::testPrompts().setErrorHandler([](const QString &text) { shownErrors << text; });
    test::testPrompts().setQuestionHandler([](const QString &text) {
        askedQuestions << text;
        return questionAnswer;
    });
    // Every file address opened through QDesktopServices now arrives in openUrl() and is recorded,
    // so no viewer is started on the machine that runs the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
}

void TestMainWindow::init()
{
    shownErrors.clear();
    askedQuestions.clear();
    openedUrls.clear();
}

void TestMainWindow::cleanup()
{
    // A modal window left over from one test would block input to the windows of the next, whose
    // failure would then point to the wrong place. Checking here ties it to the test that left it.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestMainWindow::startsNotConnected()
{
    Shell shell;
    TfrmMain &m = shell.frmMain;
    QVERIFY(!m.isEnabled());
    QVERIFY(m.frmConnect->isVisible());
    // The stay-on-top flag belongs to the dialog at this stage and not to the main window, so the
    // dialog cannot be lost behind it. After a port is opened the main window has the flag, which
    // pseudoTerminalOpens() checks.
    QVERIFY(m.frmConnect->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(m.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(m.findChild<QLabel *>("lblConnectMsg")->isVisible());
    QVERIFY(m.findChild<QWidget *>("bvlBottomLine")->isVisible());
    // The list's type is spelled out because its elements are pointers to different widget
    // classes, from which the compiler could not deduce a common type. The same form is used for
    // such loops further down.
    for (QWidget *hidden : std::initializer_list<QWidget *>{
             m.findChild<QLabel *>("lblFirstMessage1"), m.findChild<QLabel *>("lblFirstMessage2"),
             m.findChild<QLabel *>("imgLogo"), m.findChild<QTabWidget *>("PageControl"),
             m.findChild<QPushButton *>("btnShowHide"), m.findChild<QWidget *>("bvl2")})
        QVERIFY(!hidden->isVisible());
    // With no port and no data every button of the bottom row is disabled, those for help and the
    // About box included. The clicks that follow are sent all the same, and the checks after them
    // look for any trace of a command having run.
    for (QPushButton *button :
         {m.findChild<QPushButton *>("btnHelp"), m.findChild<QPushButton *>("btnAbout"),
          m.findChild<QPushButton *>("btnRead"), m.findChild<QPushButton *>("btnLoad"),
          m.findChild<QPushButton *>("btnSave"), m.findChild<QPushButton *>("btnWrite"),
          m.findChild<QPushButton *>("btnWriteAll")})
        QVERIFY(!button->isEnabled());
    // Nothing reacts before a port is open.
    for (QPushButton *button :
         {m.findChild<QPushButton *>("btnLoad"), m.findChild<QPushButton *>("btnAbout"),
          m.findChild<QPushButton *>("btnHelp")})
        QTest::mouseClick(button, Qt::LeftButton);
    // Not even made: a file dialog is made when it is first used.
    QVERIFY(m.findChildren<QFileDialog *>().isEmpty());
    // Each click above has its own trace: a file dialog for the load button, this window for the
    // About button and a recorded address for the help button.
    QVERIFY(!m.frmAbout->isVisible());
    QVERIFY(openedUrls.isEmpty());
    QCOMPARE(m.findChild<QTabWidget *>("PageControl")->currentIndex(), 0);
    QVERIFY(!shell.data.dataPresent);
    // The image's start-up contents: zero except the defaults of 328..332.
    QCOMPARE(ImageChecksum(shell.data.SettingsImage, 0, ImageSize - 1), quint8(167));
    // One default byte is compared on its own. The sum over the whole image would also come out
    // right if two default values had been exchanged, while this check ties a value to its
    // address.
    QCOMPARE(shell.data.SettingsImage[330], quint8(183));
    QCOMPARE(Named<QLabel>(shell.frmMain.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionFileName"))
                 ->text(),
             "--- --- ---");
    QCOMPARE(Named<QLabel>(shell.frmMain.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionChanged"))
                 ->text(),
             "--- --- ---");
    QVERIFY(shownErrors.isEmpty());
}

void TestMainWindow::layoutOfTheMainWindow()
{
    Shell shell;
    TfrmMain &m = shell.frmMain;
    // Full size on a screen with room; never larger (a smaller screen: tst_screen).
    QCOMPARE(m.size(), QSize(791, 562));
    // The maximum equals the current size, so the window cannot be pulled larger. Together with
    // the missing maximise button this keeps the fixed positions listed below valid.
    QCOMPARE(m.maximumSize(), QSize(791, 562));
    QCOMPARE(m.windowTitle(), QStringLiteral(u"КЛИРО Конфигуратор"));
    QVERIFY(!(m.windowFlags() & Qt::WindowMaximizeButtonHint));

    // One row of expectations per control: its place inside its parent, its caption and its
    // tooltip. An empty text or hint in a row is an expectation too, since it is compared like the
    // others.
    struct Control
    {
        QWidget *widget;
        QRect place;
        QString text;
        QString hint;
    };
    // QPushButton and QLabel each have a text() of their own with no shared base for it, so the
    // type is found by casting. Any other widget gives an empty string, which matches the empty
    // text in the rows for the frames, lines and tabs.
    const auto text = [](QWidget *w) {
        if (auto *b = qobject_cast<QPushButton *>(w))
            return b->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        return QString();
    };
    // The five command buttons on the right stand 80 pixels apart: 75 for the button and 5 for the
    // gap, from 392 to 712. The last one ends at 712 + 75 = 787, inside the window's width of 791,
    // so a wider button or another one needs the whole row moved.
    const QList<Control> controls = {
        {m.findChild<QLabel *>("lblConnectMsg"),
         {0, 80, 792, 32},
         u"НЕОБХОДИМО ПОДКЛЮЧИТЬСЯ К COM-ПОРТУ"_qs,
         {}},
        {m.findChild<QLabel *>("lblFirstMessage1"),
         {0, 40, 792, 32},
         u"НЕОБХОДИМО СЧИТАТЬ НАСТРОЙКИ С ПРИБОРА"_qs,
         {}},
        {m.findChild<QLabel *>("lblFirstMessage2"),
         {0, 80, 792, 32},
         u"ИЛИ ЗАГРУЗИТЬ ИХ ИЗ ВНЕШНЕГО ФАЙЛА"_qs,
         {}},
        {m.findChild<QLabel *>("imgLogo"), {0, 120, 792, 401}, {}, {}},
        {m.findChild<QWidget *>("bvlBottomLine"), {5, 512, 781, 17}, {}, {}},
        {m.findChild<QTabWidget *>("PageControl"), {5, 2, 782, 530}, {}, {}},
        {m.findChild<QPushButton *>("btnHelp"),
         {5, 535, 75, 22},
         u"Справка"_qs,
         u"Вызов справки"_qs},
        {m.findChild<QPushButton *>("btnAbout"),
         {85, 535, 75, 22},
         u"О программе"_qs,
         u"Информация о программе"_qs},
        {m.findChild<QPushButton *>("btnShowHide"),
         {305, 535, 75, 22},
         u"Показать"_qs,
         u"Показать/скрыть пароли"_qs},
        {m.findChild<QWidget *>("bvl2"), {385, 535, 9, 22}, {}, {}},
        {m.findChild<QPushButton *>("btnRead"),
         {392, 535, 75, 22},
         u"Считать"_qs,
         u"Считать настройки из устройства"_qs},
        {m.findChild<QPushButton *>("btnLoad"),
         {472, 535, 75, 22},
         u"Загрузить"_qs,
         u"Загрузить настройки из файла"_qs},
        {m.findChild<QPushButton *>("btnSave"),
         {552, 535, 75, 22},
         u"Сохранить"_qs,
         u"Сохранить настройки в файл"_qs},
        {m.findChild<QPushButton *>("btnWrite"),
         {632, 535, 75, 22},
         u"Записать"_qs,
         u"Записать настройки текущей страницы в устройство"_qs},
        {m.findChild<QPushButton *>("btnWriteAll"),
         {712, 535, 75, 22},
         u"Записать все"_qs,
         u"Записать все настройки в устройство"_qs},
    };
    for (const Control &c : controls) {
        // Geometry can be compared for hidden controls as well, which matters because several of
        // these are not shown before a port is open.
        QCOMPARE(c.widget->geometry(), c.place);
        QCOMPARE(text(c.widget), c.text);
        QCOMPARE(c.widget->toolTip(), c.hint);
    }
    // Every caption fits its fixed 75-pixel button.
    for (QPushButton *button : m.findChildren<QPushButton *>())
        if (button->parent() == &m)
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width() - 4,
                     qPrintable(button->text()));

    // With the pages shown, every tab and every tool of the tab row in view.
    shell.openWithoutLine();
    // The pages have to be on screen before the tab row can be measured, and this test has opened
    // no port. An image of zeros is enough, because only the tabs and the tools are looked at and
    // no value on a page.
    shell.showSettings(ImageBytes{});
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // The helpers return a list of descriptions rather than a yes or no, so a failure prints every
    // problem of the row at once. An empty list means the row is in order.
    const QStringList rowFaults = test::tabRowFaults(m.findChild<QTabWidget *>("PageControl"));
    QVERIFY2(rowFaults.isEmpty(), qPrintable(rowFaults.join(u"; ")));
    QCOMPARE(test::toolsOutOfReach(&m, {u"btnUndo"_qs, u"btnRedo"_qs, u"btnCompare"_qs,
                                        u"btnReport"_qs, u"btnJournal"_qs, u"btnChangePort"_qs}),
             QStringList());

    // A tab per page of the catalogue, in its order.
    const QTabWidget *tabs = m.findChild<QTabWidget *>("PageControl");
    // The loop below uses the page's id as the index of its tab. The ids must therefore run from 0
    // in the order of the tabs; a page inserted in the catalogue without matching ids would show
    // another page's caption here.
    QCOMPARE(tabs->count(), PageCatalog().size());
    for (const PageEntry &page : PageCatalog()) {
        QCOMPARE(tabs->tabText(int(page.id)), page.caption);
        QCOMPARE(tabs->widget(int(page.id)), m.tab(page.id));
    }
}

// Tabs and tools that do not fit side by side: the tools fold into one menu button, reached by
// Tab and opened by Space, whose entries are the tools with their states and do what they do;
// their keys still work. With the catalogue's pages again (the seven tabs leave room for the
// tools), the row is as it was, pixel for pixel.
void TestMainWindow::toolsGiveWayToAnEighthTab()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    shell.openWithoutLine();
    shell.showSettings(ImageBytes{});
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    auto *tabs = m.findChild<QTabWidget *>("PageControl");
    auto *toolRow = m.findChild<QWidget *>("toolRow");
    auto *btnTools = m.findChild<QToolButton *>("btnTools");
    auto *mnuCompare = m.findChild<QMenu *>("mnuCompare");
    // The order matters: it is the order from left to right, and folding takes tools from the end
    // of it. The checks below cut this list at the number of tools shown, so a new tool has to be
    // entered at its place in the row.
    const QStringList tools = {u"btnUndo"_qs,      u"btnRedo"_qs,    u"btnCompare"_qs,
                               u"btnReport"_qs,    u"btnJournal"_qs, u"btnSites"_qs,
                               u"btnChangePort"_qs};
    // Asks each button whether it is visible instead of asking the row for a count, so a row that
    // hides the wrong tool is noticed. The result keeps the order of the list above.
    const auto toolsShown = [&] {
        QStringList shown;
        for (const QString &tool : tools)
            if (m.findChild<QAbstractButton *>(tool)->isVisible())
                shown << tool;
        return shown;
    };
    // As many tools as fit beside the tabs, in their order; the others folded into "Ещё".
    auto *foldingRow = static_cast<ToolRow *>(toolRow);
    // The width needed is that of all the tabs at their preferred size plus the tool row with the
    // given number of tools. It is worked out from sizes and not from what is visible, which lets
    // checkFolding() compare the two.
    const auto fits = [&](int shown) {
        return tabs->tabBar()->sizeHint().width() + foldingRow->widthShowing(shown) <=
               tabs->width();
    };
    // True when all the tools together do not fit. Whether this is so with the catalogue's pages
    // alone depends on the font in use, so the test asks instead of assuming it.
    const auto overflows = [&] { return !fits(int(tools.size())); };
    // Holds the folding to three rules: the tools shown are the first ones in order, the menu
    // button is there exactly when some are missing, and no further tool would have fitted. With
    // five of the seven shown, fits(5) must hold and fits(6) must not. Showing none is accepted
    // even if the row is still too wide.
    const auto checkFolding = [&] {
        const QStringList shown = toolsShown();
        QCOMPARE(shown, tools.mid(0, shown.size()));
        QCOMPARE(btnTools->isVisible(), shown.size() < tools.size());
        QVERIFY(fits(int(shown.size())) || shown.isEmpty());
        if (shown.size() < tools.size())
            QVERIFY(!fits(int(shown.size()) + 1));
    };
    checkFolding();
    // The row of the catalogue's pages, drawn with the focus outside it, on "Считать".
    QWidget *outside = m.findChild<QPushButton *>("btnRead");
    // A focus frame drawn in the row would change its pixels. The focus is put on the same button
    // before the later picture too, so that the pictures differ only if the row itself does.
    outside->setFocus(Qt::OtherFocusReason);
    // The full width of the tab widget but only the height of the tab bar: tabs and tools are in
    // the picture while the page's contents are left out.
    const QRect row(QPoint(0, 0), QSize(tabs->width(), tabs->tabBar()->height()));
    // The picture, the place of the row and the list of tools are recorded before anything is
    // changed. They are what the row must return to after the added pages are gone and again after
    // the font is put back.
    const QImage pages = tabs->grab(row).toImage();
    const QRect toolsPlace = toolRow->geometry();
    const QStringList shownWithPages = toolsShown();

    // A page more, as many as it takes for the row to overflow.
    int added = 0;
    // Stops at the first page that makes the row overflow and gives up after three. If the row
    // overflows from the start, no page is added, and the count in added tells the clean-up
    // further down how many to remove.
    while (!overflows() && added < 3)
        tabs->addTab(new QWidget, QStringLiteral(u"Страница %1").arg(++added));
    QVERIFY(overflows());
    QVERIFY(btnTools->isVisible());
    checkFolding();
    // Since the tools shown are the first ones of the list, the folded ones are exactly the rest
    // of it.
    const QStringList folded = tools.mid(toolsShown().size());
    const QStringList faults = test::tabRowFaults(tabs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));

    // Its menu by the keyboard: the tools in their order with their states; "Сравнить…" there
    // drops the comparison's menu from the menu button.
    // After the last tool shown (the bottom row's last where none is).
    const QStringList shownNow = toolsShown();
    m.findChild<QAbstractButton *>(shownNow.isEmpty() ? u"btnWriteAll"_qs : shownNow.last())
        ->setFocus(Qt::TabFocusReason);
    // The key goes to whichever widget really has the focus, and the menu button must be next.
    // This checks the tab order across the change, because the button takes the place of tools
    // that are hidden at this moment.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), btnTools);
    QTest::keyClick(btnTools, Qt::Key_Space);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), u"mnuTools"_qs);
    // The state is written behind the text as 1 or 0, so that one comparison covers captions,
    // order and states. Undo and redo are expected with 0, since nothing has been edited in this
    // test.
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << QStringLiteral("%1 %2").arg(action->text()).arg(action->isEnabled());
    const QStringList allEntries{u"Отменить 0"_qs, u"Повторить 0"_qs, u"Сравнить… 1"_qs,
                                 u"Отчёт… 1"_qs,   u"Журнал… 1"_qs,   u"Объекты… 1"_qs,
                                 u"Порт… 1"_qs};
    // The menu holds only the folded tools, so the expected list is cut from the front. With three
    // of the seven folded, mid(7 - 3) leaves the last three entries: the journal, the sites and
    // the port.
    QCOMPARE(entries, allEntries.mid(tools.size() - folded.size()));
    // On the first that can be chosen; "Сравнить…" there drops its menu from "Ещё".
    if (folded.contains(u"btnCompare"_qs)) {
        // The entries that can stand before this one are undo and redo, both disabled, so it is
        // the first that can be chosen whether or not they are folded too. Return can then be
        // pressed without moving the selection.
        QCOMPARE(menu->activeAction(), menu->findChild<QAction *>("mniCompare"));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(mnuCompare->isVisible());
        // The tool's own button is hidden, so the menu must hang from the button that is visible.
        // Its top is compared with the lower edge of that button, both in screen coordinates.
        QCOMPARE(mnuCompare->y(), btnTools->mapToGlobal(QPoint(0, btnTools->height())).y());
        mnuCompare->hide();
    } else {
        menu->hide();
    }
    // Its keys as before.
    m.activateWindow();
    // Keyboard shortcuts work only in the active window, and becoming active is reported through
    // the event loop. Without the wait the key could arrive too early.
    QVERIFY(QTest::qWaitForWindowActive(&m));
    QTest::keyClick(&m, Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY(mnuCompare->isVisible());
    mnuCompare->hide();

    // The catalogue's pages again: the row as it was.
    while (added-- > 0)
        delete tabs->widget(tabs->count() - 1);
    // Deleting a page's widget also removes its tab. The loop above takes the last tab each time,
    // so the catalogue's own pages keep their indexes.
    QCOMPARE(tabs->count(), PageCatalog().size());
    QCOMPARE(toolsShown(), shownWithPages);
    QCOMPARE(btnTools->isVisible(), overflows());
    QCOMPARE(toolRow->geometry(), toolsPlace);
    outside->setFocus(Qt::OtherFocusReason);
    QCOMPARE(tabs->grab(row).toImage(), pages);

    // A font twice the size takes the room as pages more do, and gives it back.
    const QFont font = tabs->font();
    // A QFont has its size either in pixels or in points, and pixelSize() is -1 when it was given
    // in points. Doubling that value would give no usable size, so the unit that is set is the one
    // that is doubled.
    QFont larger = font;
    if (font.pixelSize() > 0)
        larger.setPixelSize(font.pixelSize() * 2);
    else
        larger.setPointSizeF(font.pointSizeF() * 2);
    tabs->setFont(larger);
    QVERIFY(btnTools->isVisible());
    checkFolding();
    // Fewer tools must be shown than in the ordinary font. Without this a row that ignored the
    // font change could still satisfy the other checks if it had been folded from the start.
    QVERIFY(toolsShown().size() < shownWithPages.size());
    tabs->setFont(font);
    QCOMPARE(toolsShown(), shownWithPages);
    QCOMPARE(toolRow->geometry(), toolsPlace);
    QCOMPARE(tabs->grab(row).toImage(), pages);
}

void TestMainWindow::layoutOfTheProvenancePage()
{
    Shell shell;
    InsertionPage *page = shell.frmMain.pageAs<InsertionPage>(PageId::Provenance);
    QCOMPARE(page->parentWidget(), shell.frmMain.tab(PageId::Provenance));
    const Band *band = Named<Band>(page, QStringLiteral("bandInsertion"));
    QCOMPARE(band->geometry(), QRect(2, 7, 770, 56));
    QCOMPARE(band->fill(), Colors::silver);

    // Describes a label by where it stands and not by its name, so the check also covers labels
    // that the program gives no name.
    struct Caption
    {
        QPoint at;
        QString text;
        QString hint;
    };
    const QString fileHint = u"Путь и название файла, содержащего прошивку"_qs;
    const QString changedHint = u"Время и дата последнего изменения прошивки"_qs;
    const QString descriptionHint = u"Текстовое описание прошивки"_qs;
    const QList<Caption> captions = {
        {{8, 16}, u"Файл:"_qs, fileHint},
        {{8, 40}, u"Изменен:"_qs, changedHint},
        {{8, 72}, u"Описание:"_qs, descriptionHint},
        {{72, 16}, u"--- --- ---"_qs, fileHint},
        {{72, 40}, u"--- --- ---"_qs, changedHint},
    };
    for (const Caption &caption : captions) {
        // Looks a little inside the label's corner: the caption expected at (8, 16) is searched
        // for at (10, 20). This finds whichever child lies there, and the position compared next
        // shows that it starts exactly where it should.
        auto *label = qobject_cast<QLabel *>(page->childAt(caption.at + QPoint(2, 4)));
        QVERIFY2(label, qPrintable(caption.text));
        QCOMPARE(label->pos(), caption.at);
        QCOMPARE(label->text(), caption.text);
        QCOMPARE(label->toolTip(), caption.hint);
        QCOMPARE(label->palette().color(QPalette::Active, QPalette::WindowText), Colors::navy);
    }
    // Ties the two labels found by position above to the names under which the other tests look
    // them up for the file's path and time.
    QCOMPARE(Named<QLabel>(page, QStringLiteral("lblInsertionFileName"))->pos(), QPoint(72, 16));
    QCOMPARE(Named<QLabel>(page, QStringLiteral("lblInsertionChanged"))->pos(), QPoint(72, 40));

    QPlainTextEdit *description =
        Named<QPlainTextEdit>(page, QStringLiteral("memInsertionDescription"));
    QCOMPARE(description->geometry(), QRect(72, 72, 697, 425));
    QVERIFY(description->isReadOnly());
    QCOMPARE(description->frameShape(), QFrame::NoFrame);
    QCOMPARE(description->toolTip(), descriptionHint);
    QCOMPARE(description->focusPolicy(), Qt::ClickFocus); // skipped by Tab
    QCOMPARE(description->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(description->palette().color(QPalette::Base), Colors::buttonFace);
    // The selection keeps its colour when the window is not the active one, instead of fading as
    // the default palette may make it.
    QCOMPARE(description->palette().color(QPalette::Inactive, QPalette::Highlight),
             description->palette().color(QPalette::Active, QPalette::Highlight));
    QVERIFY(description->toPlainText().isEmpty());

    TfrmTextEditor &editor = *shell.frmMain.editors->frmTextEditor;
    // The editor can be measured without being opened, because its controls have fixed places from
    // the moment it is made. The two buttons are 80 wide with 17 pixels between them: 232 + 80 =
    // 312, and the second starts at 329.
    QCOMPARE(editor.memText->geometry(), QRect(8, 8, 401, 217));
    QCOMPARE(editor.memText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(editor.btnOK->geometry(), QRect(232, 232, 80, 22));
    QCOMPARE(editor.btnOK->text(), u"ОК"_qs);
    QVERIFY(editor.btnOK->isDefault());
    QCOMPARE(editor.btnCancel->geometry(), QRect(329, 232, 80, 22));
    QCOMPARE(editor.btnCancel->text(), u"Отмена"_qs);
}

void TestMainWindow::layoutOfTheAboutBox()
{
    Shell shell;
    TfrmAbout &about = *shell.frmMain.frmAbout;
    // The last entry covers the whole box of 299 by 207 pixels and lies over everything else. It
    // is the area that takes the click in aboutClosesOnAnyClick(), so it has to grow if the box
    // does.
    const QList<std::pair<QWidget *, QRect>> places = {
        {about.lblTitle, {62, 22, 216, 24}},    {about.imgIcon, {16, 18, 32, 32}},
        {about.lblName, {16, 64, 273, 20}},     {about.imgPicture, {16, 96, 72, 72}},
        {about.lblCity, {100, 96, 195, 16}},    {about.lblWeb, {100, 124, 195, 16}},
        {about.lblMail, {100, 152, 195, 16}},   {about.lblVersion, {16, 180, 72, 13}},
        {about.lblCredit, {100, 180, 195, 13}}, {about.Label8, {0, 0, 299, 207}},
    };
    for (const auto &[widget, place] : places)
        QCOMPARE(widget->geometry(), place);
    // Every line of text fits its place.
    for (QLabel *label : about.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
    about.show();
    QVERIFY(!about.imgPicture->pixmap().isNull());
    about.hide();
}

// Every small window shows its texts whole, inside its frame, with no control over another.
void TestMainWindow::secondaryWindowsHoldTheirLayout()
{
    Shell shell;
    TfrmMain &m = shell.frmMain;
    for (QWidget *window :
         std::initializer_list<QWidget *>{m.frmConnect.get(), m.frmAbout.get(),
                                          m.editors->frmTextEditor.get(), m.frmProgress.get()}) {
        // All the windows go through the same generic check, so a control added to one of them is
        // covered without a new line here. The exact positions are pinned in the tests of the
        // single windows.
        const QStringList faults = test::layoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
    }
}

void TestMainWindow::pseudoTerminalOpens()
{
    Shell shell(Shell::Connected);
    QVERIFY(!shell.pty.device.isEmpty());
    TfrmMain &m = shell.frmMain;

    QCOMPARE(shownErrors, QStringList());
    QVERIFY(m.vcComPort->isOpen());
    // The line must run at 57600 baud with 8 data bits, no parity, one stop bit and no flow
    // control. The values are read back from the open port, so they show what was applied to it
    // and not only what was asked for.
    QCOMPARE(m.vcComPort->baudRate(), 57600);
    QCOMPARE(m.vcComPort->dataBits(), QSerialPort::Data8);
    QCOMPARE(m.vcComPort->parity(), QSerialPort::NoParity);
    QCOMPARE(m.vcComPort->stopBits(), QSerialPort::OneStop);
    QCOMPARE(m.vcComPort->flowControl(), QSerialPort::NoFlowControl);
    // The opened port is the real line: what it writes arrives at the other end.
    m.vcComPort->write("\x0B"
                       "0008");
    QVERIFY(m.vcComPort->waitForBytesWritten(1000));
    // The literal is split after the escape because a hexadecimal escape in C++ takes in every
    // hexadecimal digit that follows. Written in one piece, the digits 0008 would become part of
    // the escape; split, it is five bytes: 0x0B and then four characters.
    QCOMPARE(shell.pty.readSome(), QByteArray("\x0B"
                                              "0008"));

    // State 2: connected, no data.
    QVERIFY(!m.frmConnect->isVisible());
    QVERIFY(m.isEnabled());
    QVERIFY(m.windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing the flags of a window can hide it in Qt. As the stay-on-top flag has just been
    // gained, the window must also be on screen again.
    QVERIFY(m.isVisible());
    QVERIFY(!m.findChild<QLabel *>("lblConnectMsg")->isVisible());
    QVERIFY(m.findChild<QLabel *>("lblFirstMessage1")->isVisible());
    QVERIFY(m.findChild<QLabel *>("lblFirstMessage2")->isVisible());
    QVERIFY(m.findChild<QLabel *>("imgLogo")->isVisible());
    QVERIFY(!m.findChild<QTabWidget *>("PageControl")->isVisible());
    for (QPushButton *button :
         {m.findChild<QPushButton *>("btnHelp"), m.findChild<QPushButton *>("btnAbout"),
          m.findChild<QPushButton *>("btnRead"), m.findChild<QPushButton *>("btnLoad")})
        QVERIFY(button->isEnabled());
    // These three need settings to send or to save, and a fresh connection has none. Reading and
    // loading, which bring the settings in, are allowed just above.
    for (QPushButton *button :
         {m.findChild<QPushButton *>("btnSave"), m.findChild<QPushButton *>("btnWrite"),
          m.findChild<QPushButton *>("btnWriteAll")})
        QVERIFY(!button->isEnabled());
}

void TestMainWindow::portFailuresKeepTheDialog_data()
{
    QTest::addColumn<QList<PortEntry>>("ports");
    // Each row ends in the same message but fails at another point: the first device cannot be
    // found, the empty list offers nothing to choose, and /dev/null exists and can be opened but
    // accepts no serial settings.
    QTest::newRow("no such device")
        << QList<PortEntry>{{u"COM7"_qs, u"/dev/kliro-no-such-port"_qs}};
    QTest::newRow("empty list") << QList<PortEntry>{};
    QTest::newRow("a file, not a port") << QList<PortEntry>{{u"файл"_qs, u"/dev/null"_qs}};
}

void TestMainWindow::portFailuresKeepTheDialog()
{
    QFETCH(QList<PortEntry>, ports);
    Shell shell;
    TfrmMain &m = shell.frmMain;
    // Declared before the dialog that uses it, and so destroyed after it.
    const test::TestSystem system(ports);
    // A separate dialog is built so that its list of ports comes from the data row. It is wired by
    // hand to the main window's slot, because a dialog made in the test has no connection to it
    // yet.
    TfrmConnect dialog(&m, system);
    QObject::connect(&dialog, &TfrmConnect::portChosen, &m, &TfrmMain::cbxComChosen);
    dialog.show();
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(shownErrors, QStringList{connectError});
    QVERIFY(dialog.isVisible());
    QVERIFY(!m.vcComPort->isOpen());
    QVERIFY(!m.isEnabled());
    QVERIFY(m.findChild<QLabel *>("lblConnectMsg")->isVisible());
    QVERIFY(!m.findChild<QPushButton *>("btnRead")->isEnabled());
    // Neither Esc nor a close request takes the dialog away: the main window would stay
    // disabled for good.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QVERIFY(dialog.isVisible());
}

void TestMainWindow::portHeldElsewhereThenFree()
{
    PseudoTerminal held;
    PseudoTerminal free;
    QSerialPort otherProgram;
    // Stands in for another program holding the line. QSerialPort opens a port exclusively, so the
    // main window's attempt on the same device fails although the device exists and works.
    QVERIFY(OpenComPort(otherProgram, held.device));

    Shell shell;
    TfrmMain &m = shell.frmMain;
    shell.connect(held);
    QCOMPARE(shownErrors, QStringList{connectError});
    QVERIFY(m.frmConnect->isVisible());
    QVERIFY(!m.isEnabled());

    shownErrors.clear();
    // The second attempt goes through the same window after the failure. This shows that a refused
    // port leaves nothing behind which would stop the next one from opening.
    shell.connect(free);
    QCOMPARE(shownErrors, QStringList());
    QVERIFY(m.vcComPort->isOpen());
    // Bytes are sent through the port and read at the other end of the free line, which proves
    // that the window is connected to the second device and not left with the one that was
    // refused.
    m.vcComPort->write("0123");
    QVERIFY(m.vcComPort->waitForBytesWritten(1000));
    QCOMPARE(free.readSome(), QByteArray("0123"));
    QVERIFY(m.isEnabled());
}

void TestMainWindow::portListOrderAndFirstSelected()
{
    Shell shell;
    const test::TestSystem system({{u"COM1"_qs, u"COM1"_qs}, {u"COM3"_qs, u"COM3"_qs}});
    TfrmConnect dialog(&shell.frmMain, system);
    QCOMPARE(dialog.cbxCom->count(), 2);
    QCOMPARE(dialog.cbxCom->itemText(0), u"COM1"_qs);
    QCOMPARE(dialog.cbxCom->itemText(1), u"COM3"_qs);
    // The first entry is chosen without any action by the user, so pressing the OK button straight
    // away opens the first port of the list.
    QCOMPARE(dialog.cbxCom->currentIndex(), 0);
    QVERIFY(!dialog.cbxCom->isEditable());

    dialog.insertPortEntry(u"Эмулятор прибора (/dev/pts/9)"_qs, u"/dev/pts/9"_qs);
    QCOMPARE(dialog.cbxCom->count(), 3);
    // The inserted entry goes to the top and becomes the selected one: index 0 now gives
    // /dev/pts/9, and COM1, which was there before, has moved to 1. Had it been put in front
    // without being selected, the current index would have moved to 1 with the old entry.
    QCOMPARE(dialog.cbxCom->currentIndex(), 0);
    QCOMPARE(dialog.cbxCom->currentData().toString(), u"/dev/pts/9"_qs);
    QCOMPARE(dialog.cbxCom->itemData(1).toString(), u"COM1"_qs);

    // Wider than the system's 210 x 112: the ports' descriptions, "Обновить" and "Без прибора";
    // higher by the row of "Сетевой прибор…".
    QCOMPARE(dialog.size(), QSize(340, 142));
    // The lower buttons are 96 wide with gaps of 10: 16 + 96 + 10 = 122, then 228, ending at 324.
    // That leaves a margin of 16 in the width of 340, and the refresh button above ends at 254 +
    // 70 = 324 as well.
    QCOMPARE(dialog.cbxCom->geometry().topLeft(), QPoint(16, 40));
    QCOMPARE(dialog.cbxCom->width(), 232);
    QCOMPARE(dialog.btnRefresh->geometry(), QRect(254, 39, 70, 23));
    QCOMPARE(dialog.btnNetwork->geometry(), QRect(16, 68, 232, 23));
    QCOMPARE(dialog.btnOK->geometry(), QRect(16, 104, 96, 25));
    QCOMPARE(dialog.btnOffline->geometry(), QRect(122, 104, 96, 25));
    QCOMPARE(dialog.btnExit->geometry(), QRect(228, 104, 96, 25));
    QCOMPARE(dialog.btnOK->text(), u"ОК"_qs);
    QCOMPARE(dialog.btnRefresh->text(), u"Обновить"_qs);
    QCOMPARE(dialog.btnOffline->text(), u"Без прибора"_qs);
    QCOMPARE(dialog.btnExit->text(), u"Выход"_qs);
    QCOMPARE(dialog.lblConnect->text(), u"Подключение к порту:"_qs);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
}

void TestMainWindow::exitEndsTheProgram()
{
    Shell shell;
    QEventLoop loop;
    // The click has to happen while the loop is running, because quitting only ends loops that
    // have already started. A timer of zero fires as soon as exec() handles its events.
    QTimer::singleShot(0, shell.frmMain.frmConnect.get(), [&shell] {
        QTest::mouseClick(shell.frmMain.frmConnect->btnExit, Qt::LeftButton);
    });
    // A safety net so that a broken "Выход" fails instead of hanging.
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
    // Quitting the application ends this loop with code 0, whereas the safety timer ends it with
    // 1. The value alone tells which of the two happened.
    QCOMPARE(loop.exec(), 0);
}

void TestMainWindow::buttonRulesPerPageAfterLoad_data()
{
    // There is one row for each page of the catalogue, and the expected states are derived from
    // the entry itself, so a new page is covered without an edit here. The number in the row's
    // name keeps the names apart.
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("showHide");
    // "Записать" where the page has something to send; "Показать" on the users page only.
    for (const PageEntry &entry : PageCatalog())
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(int(entry.id)).arg(entry.caption)))
            << int(entry.id) << !entry.writeRanges.isEmpty() << (entry.id == PageId::Users);
}

void TestMainWindow::buttonRulesPerPageAfterLoad()
{
    QFETCH(int, page);
    QFETCH(bool, write);
    QFETCH(bool, showHide);
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    // The file must exist before the dialog is asked for it. Its contents are valid, so that only
    // the button rules are under test.
    writeFile(path("rules.kls"), validFile(u"описание"_qs, u"10:20:30,  01.12.2026"_qs));

    shell.load(path("rules.kls"));
    QCOMPARE(shownErrors, QStringList());
    QVERIFY(!m.findChild<SettingsFileDialog *>("dlgOpen")->isVisible());

    // A load lands on page 0: nothing to write there, but the whole image may go.
    QCOMPARE(m.findChild<QTabWidget *>("PageControl")->currentIndex(), 0);
    QVERIFY(!m.findChild<QPushButton *>("btnWrite")->isEnabled());
    QVERIFY(m.findChild<QPushButton *>("btnWriteAll")->isEnabled());
    QVERIFY(m.findChild<QPushButton *>("btnSave")->isEnabled());

    // Selecting the page by its tab, as the technician does.
    QTabBar *tabs = m.findChild<QTabWidget *>("PageControl")->tabBar();
    // The page's number serves as the index of its tab. Clicking in the middle of the tab runs the
    // same handling as a user's click, so the buttons must follow the change of page without any
    // other call.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
    QCOMPARE(m.findChild<QTabWidget *>("PageControl")->currentIndex(), page);
    QCOMPARE(m.findChild<QPushButton *>("btnWrite")->isEnabled(), write);
    QCOMPARE(m.findChild<QPushButton *>("btnShowHide")->isVisible(), showHide);
    QCOMPARE(m.findChild<QWidget *>("bvl2")->isVisible(), showHide);
    QVERIFY(m.findChild<QPushButton *>("btnWriteAll")->isEnabled());
    QVERIFY(m.findChild<QPushButton *>("btnSave")->isEnabled());
    QVERIFY(m.findChild<QPushButton *>("btnRead")->isEnabled());
}

void TestMainWindow::loadFillsTheProvenancePage()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    // Two lines of text with letters outside ASCII, and a file name of the same kind: both must
    // come through the file and the dialog unchanged.
    const QString description = u"Объект: склад №3\nПроверено 01.12.2026"_qs;
    writeFile(path("склад.kls"), validFile(description, u"09:08:07,  01.12.2026"_qs));

    shell.load(path("склад.kls"));

    QCOMPARE(shownErrors, QStringList());
    QVERIFY(shell.data.dataPresent);
    // The value expected is 100 * 37 + 11 = 3711, which is 127 modulo 256. It comes from the
    // pattern of validFile() and shows that the file's bytes have reached the shared image at the
    // right address.
    QCOMPARE(shell.data.SettingsImage[100], quint8(100 * 37 + 11));
    InsertionPage *page = m.pageAs<InsertionPage>(PageId::Provenance);
    // The label shows the full path and not just the name typed, so files with the same name in
    // different folders can be told apart.
    QCOMPARE(Named<QLabel>(page, QStringLiteral("lblInsertionFileName"))->text(),
             QFileInfo(path("склад.kls")).absoluteFilePath());
    QCOMPARE(Named<QLabel>(page, QStringLiteral("lblInsertionChanged"))->text(),
             u"09:08:07,  01.12.2026"_qs);
    QCOMPARE(Named<QPlainTextEdit>(page, QStringLiteral("memInsertionDescription"))->toPlainText(),
             description);
    // The labels size themselves to the text, so a long path is never cut.
    QCOMPARE(Named<QLabel>(page, QStringLiteral("lblInsertionFileName"))->width(),
             Named<QLabel>(page, QStringLiteral("lblInsertionFileName"))->sizeHint().width());

    // State 3: the pages instead of the first-step messages.
    QVERIFY(m.findChild<QTabWidget *>("PageControl")->isVisible());
    for (QWidget *hidden : std::initializer_list<QWidget *>{
             m.findChild<QLabel *>("lblFirstMessage1"), m.findChild<QLabel *>("lblFirstMessage2"),
             m.findChild<QLabel *>("imgLogo"), m.findChild<QWidget *>("bvlBottomLine")})
        QVERIFY(!hidden->isVisible());
}

void TestMainWindow::secondLoadKeepsTheLayout()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    writeFile(path("one.kls"), validFile(u"первый"_qs, u"01:01:01,  01.01.2026"_qs));
    writeFile(path("two.kls"), validFile(u"второй"_qs, u"02:02:02,  02.02.2026"_qs));

    shell.load(path("one.kls"));
    // Page 6 is the one on which the button for showing passwords appears. Any other page would
    // not do, since the test wants a button that depends on the page to be still there after the
    // second load.
    m.findChild<QTabWidget *>("PageControl")->setCurrentIndex(6);
    QVERIFY(m.findChild<QPushButton *>("btnShowHide")->isVisible());

    // A read's completion runs the same path as a load.
    shell.data.provenance.description = u"Считано с прибора"_qs;
    // Stands for the end of a read: the shared data has already been filled, and this call carries
    // it to the pages. The new description has to replace the one from the first file.
    m.showDecodedSettings();
    QCOMPARE(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                   QStringLiteral("memInsertionDescription"))
                 ->toPlainText(),
             u"Считано с прибора"_qs);

    shell.load(path("two.kls"));
    QCOMPARE(shownErrors, QStringList());
    QCOMPARE(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                   QStringLiteral("memInsertionDescription"))
                 ->toPlainText(),
             u"второй"_qs);
    // Loading new settings must leave the user on the page where they were. The buttons that
    // depend on the page are checked with it, because they could be reset even if the page itself
    // stayed.
    QCOMPARE(m.findChild<QTabWidget *>("PageControl")->currentIndex(), 6);
    QVERIFY(m.findChild<QPushButton *>("btnShowHide")->isVisible());
    QVERIFY(!m.findChild<QPushButton *>("btnWrite")->isEnabled());
    QVERIFY(m.findChild<QTabWidget *>("PageControl")->isVisible());
    for (QWidget *hidden : std::initializer_list<QWidget *>{
             m.findChild<QLabel *>("lblFirstMessage1"), m.findChild<QLabel *>("lblFirstMessage2"),
             m.findChild<QLabel *>("imgLogo"), m.findChild<QWidget *>("bvlBottomLine")})
        QVERIFY(!hidden->isVisible());
}

void TestMainWindow::rejectedLoadChangesNothing_data()
{
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    const QString corrupt = u"Файл испорчен!"_qs;
    // Each kind of bad file is tried twice, since the two starting states have different things to
    // lose: without data the first messages must stay up, and with data the earlier settings must
    // survive.
    for (const bool before : {false, true}) {
        const char *const when = before ? "after a load: " : "before any load: ";
        QTest::addRow("%sbad region sum", when) << before << u"bad-sum.kls"_qs << corrupt;
        QTest::addRow("%snot hex", when)
            << before << u"bad-hex.kls"_qs
            << u"Файл испорчен! Строка 1: «zz» — не шестнадцатеричное число"_qs;
        QTest::addRow("%smissing file", when)
            << before << u"missing.kls"_qs << u"Не удалось открыть файл"_qs;
    }
}

void TestMainWindow::rejectedLoadChangesNothing()
{
    QFETCH(bool, loadedBefore);
    QFETCH(QString, file);
    QFETCH(QString, error);
    const QByteArray good = validFile(u"хороший"_qs, u"03:03:03,  03.03.2026"_qs);
    writeFile(path("good.kls"), good);
    QByteArray badSum = good;
    // The digit is exchanged for another valid one, so the line still reads as hexadecimal and
    // only its sum is wrong. Choosing between 0 and 1 guarantees a change whatever digit was
    // there.
    badSum[70] = badSum[70] == '0' ? '1' : '0'; // a data digit of line 2
    writeFile(path("bad-sum.kls"), badSum);
    QByteArray badHex = good;
    badHex[4] = 'z';
    badHex[5] = 'z';
    writeFile(path("bad-hex.kls"), badHex);

    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    if (loadedBefore) {
        shell.load(path("good.kls"));
        // Moves away from page 0, where the button for writing a page is disabled. The button's
        // state compared at the end then belongs to a page other than the one a first load lands
        // on.
        m.showPage(PageId::Loops);
    }
    QVERIFY(shownErrors.isEmpty());
    // The state is copied before the attempt, so the same comparisons hold for both values of
    // loadedBefore. The image is copied whole because a load that failed halfway could have
    // changed just a few bytes.
    const ImageBytes image = shell.data.SettingsImage;
    const bool present = shell.data.dataPresent;
    InsertionPage *page = m.pageAs<InsertionPage>(PageId::Provenance);
    const QString fileName = Named<QLabel>(page, QStringLiteral("lblInsertionFileName"))->text();
    const QString changed = Named<QLabel>(page, QStringLiteral("lblInsertionChanged"))->text();
    const QString description =
        Named<QPlainTextEdit>(page, QStringLiteral("memInsertionDescription"))->toPlainText();
    const bool pagesShown = m.findChild<QTabWidget *>("PageControl")->isVisible();
    const bool write = m.findChild<QPushButton *>("btnWrite")->isEnabled();

    shell.load(path(file));

    QCOMPARE(shownErrors.size(), 1);
    // Only the beginning is compared, as the message may go on with details such as the line or
    // the reason. One message is expected, so a load that reports the same failure twice is
    // noticed as well.
    QVERIFY2(shownErrors[0].startsWith(error), qPrintable(shownErrors[0]));
    QCOMPARE(shell.data.SettingsImage, image);
    QCOMPARE(shell.data.dataPresent, present);
    QCOMPARE(Named<QLabel>(page, QStringLiteral("lblInsertionFileName"))->text(), fileName);
    QCOMPARE(Named<QLabel>(page, QStringLiteral("lblInsertionChanged"))->text(), changed);
    QCOMPARE(Named<QPlainTextEdit>(page, QStringLiteral("memInsertionDescription"))->toPlainText(),
             description);
    QCOMPARE(m.findChild<QTabWidget *>("PageControl")->isVisible(), pagesShown);
    // The pages and the first messages exclude each other, so one of them must be visible and the
    // other not in both starting states.
    QCOMPARE(m.findChild<QLabel *>("lblFirstMessage1")->isVisible(), !pagesShown);
    QCOMPARE(m.findChild<QPushButton *>("btnWrite")->isEnabled(), write);
    QCOMPARE(m.findChild<QPushButton *>("btnSave")->isEnabled(), present);
}

void TestMainWindow::saveWritesTheEditedDescription()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    writeFile(path("source.kls"), validFile(u"старое"_qs, u"04:04:04,  04.04.2026"_qs));
    shell.load(path("source.kls"));

    // The description typed in the editor is what the next save writes.
    QTest::mouseClick(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                            QStringLiteral("memInsertionDescription"))
                          ->viewport(),
                      Qt::LeftButton);
    QVERIFY(m.editors->frmTextEditor->isVisible());
    // Setting the text changes only the editor. The shared description takes it over when the OK
    // button is pressed, and saving before that would write the old one.
    m.editors->frmTextEditor->memText->setPlainText(u"Новое описание\nвторая строка"_qs);
    QTest::mouseClick(m.editors->frmTextEditor->btnOK, Qt::LeftButton);

    // The name is given without an extension and the file is expected as saved.kls. No question
    // may be asked, since no file of that name exists in the folder yet.
    shell.save(path("saved"));
    QCOMPARE(shownErrors, QStringList());
    QVERIFY(askedQuestions.isEmpty());
    QVERIFY(!m.findChild<SettingsFileDialog *>("dlgSave")->isVisible());
    QVERIFY(QFileInfo::exists(path("saved.kls")));
    // Saving changes nothing shown on the provenance page.
    QCOMPARE(Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionFileName"))
                 ->text(),
             QFileInfo(path("source.kls")).absoluteFilePath());
    QCOMPARE(Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionChanged"))
                 ->text(),
             u"04:04:04,  04.04.2026"_qs);

    // A second, empty set of data is filled from the saved file, so the comparison is with what
    // was really written. The loop includes the checksum byte, which also has to survive the round
    // trip.
    SharedData reloaded;
    QVERIFY(LoadSettingsFile(reloaded, path("saved.kls")));
    QCOMPARE(reloaded.provenance.description, u"Новое описание\nвторая строка"_qs);
    for (int address = 0; address <= ChecksumAddress; ++address)
        QCOMPARE(reloaded.SettingsImage[address], shell.data.SettingsImage[address]);
}

void TestMainWindow::saveAsksBeforeReplacing()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    writeFile(path("source2.kls"), validFile(u"описание"_qs, u"05:05:05,  05.05.2026"_qs));
    shell.load(path("source2.kls"));
    // Deliberately not a settings file. Its text is easy to compare, and it would be lost at once
    // if the program opened the file for writing before it asked.
    writeFile(path("existing.kls"), "previous contents");

    // Typed without ".kls": the question is about the file that would really be replaced.
    questionAnswer = false;
    shell.save(path("existing"));
    QCOMPARE(askedQuestions.size(), 1);
    QVERIFY(askedQuestions[0].contains(u"existing.kls"_qs));
    QVERIFY(m.findChild<SettingsFileDialog *>("dlgSave")
                ->isVisible()); // declined: the dialog stays for another name
    QFile previous(path("existing.kls"));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("previous contents"));
    previous.close();

    questionAnswer = true;
    // The dialog is still open after the refusal, so the name is confirmed in it directly.
    // Shell::save() would press the main window's button once more. The name has its extension
    // this time, and the question must come for this form too.
    confirmName(m.findChild<SettingsFileDialog *>("dlgSave"), path("existing.kls"));
    QCOMPARE(askedQuestions.size(), 2);
    QVERIFY(!m.findChild<SettingsFileDialog *>("dlgSave")->isVisible());
    SharedData reloaded;
    QVERIFY(LoadSettingsFile(reloaded, path("existing.kls")));
    QCOMPARE(reloaded.provenance.description, u"описание"_qs);
    QCOMPARE(shownErrors, QStringList());
}

void TestMainWindow::editorClosings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("taken");
    // Only the OK button takes the text over. The other three ways of leaving must drop it,
    // including a close request that comes from outside the editor.
    QTest::newRow("ОК") << u"ok"_qs << true;
    QTest::newRow("Отмена") << u"cancel"_qs << false;
    QTest::newRow("Esc") << u"esc"_qs << false;
    QTest::newRow("closed from outside") << u"close"_qs << false;
}

void TestMainWindow::editorClosings()
{
    QFETCH(QString, how);
    QFETCH(bool, taken);
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    // The description is put straight into the shared data and shown from there, so no file is
    // needed. This is also why the label for the time keeps its placeholder to the end of the
    // test.
    shell.data.provenance.description = u"до правки"_qs;
    m.showDecodedSettings();

    // A scrolling text widget receives its mouse events through its viewport, so the click is sent
    // there. Sent to the widget itself, it would not take the path of a real click.
    QTest::mouseClick(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                            QStringLiteral("memInsertionDescription"))
                          ->viewport(),
                      Qt::LeftButton);
    TfrmTextEditor &editor = *m.editors->frmTextEditor;
    QVERIFY(editor.isVisible());
    // While the editor is open, the main window is disabled, which keeps the page and the shared
    // description from being changed underneath it. Every way of closing has to enable the window
    // again.
    QVERIFY(!m.isEnabled());
    QCOMPARE(editor.memText->toPlainText(), u"до правки"_qs);
    QCOMPARE(editor.size(), QSize(417, 263));
    QVERIFY(editor.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(editor.windowFlags() & Qt::FramelessWindowHint);

    // Replaces the selection the way typing or pasting does, so the editor holds a changed text
    // when it is closed. The same new text is entered for all four rows, so only the way of
    // closing can explain a different result.
    editor.memText->selectAll();
    editor.memText->insertPlainText(u"после правки"_qs);
    if (how == "ok")
        QTest::mouseClick(editor.btnOK, Qt::LeftButton);
    else if (how == "cancel")
        QTest::mouseClick(editor.btnCancel, Qt::LeftButton);
    else if (how == "esc")
        QTest::keyClick(editor.memText, Qt::Key_Escape);
    else
        editor.close();

    QVERIFY(!editor.isVisible());
    QVERIFY(m.isEnabled());
    const QString expected = taken ? u"после правки"_qs : u"до правки"_qs;
    // Both the shared data and the page are compared. An editor that updated only one of them
    // would show one description and save another.
    QCOMPARE(shell.data.provenance.description, expected);
    QCOMPARE(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                   QStringLiteral("memInsertionDescription"))
                 ->toPlainText(),
             expected);
    // Editing the description is no change of the settings' time or origin.
    QCOMPARE(Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionChanged"))
                 ->text(),
             u"--- --- ---"_qs);
}

// The description gets its scroll bar whenever it does not fit: 33 short lines, or a few
// long lines that wrap; 32 short lines fit without one.
void TestMainWindow::descriptionScrollBar()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    m.showDecodedSettings();
    m.showPage(PageId::Provenance);
    // Whether the bar is needed depends on the final size of the text area, which is settled once
    // the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    QPlainTextEdit *description = Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                                        QStringLiteral("memInsertionDescription"));
    // Writes the text into the shared data, lets the page take it from there and then runs pending
    // events, because laying out the text may update the scroll bar through the event loop.
    // Without that step the answer could belong to the previous text.
    const auto barShownFor = [&](const QString &text) {
        shell.data.provenance.description = text;
        m.pageAs<InsertionPage>(PageId::Provenance)->refresh();
        QCoreApplication::processEvents();
        return description->verticalScrollBar()->isVisible();
    };
    QStringList lines;
    for (int i = 1; i <= 33; ++i)
        lines << QStringLiteral(u"строка %1").arg(i);
    QVERIFY(barShownFor(lines.join(u'\n')));
    QVERIFY(!barShownFor(lines.mid(0, 32).join(u'\n')));
    // Ten lines would fit if each stayed on one row. At 400 letters each they wrap, so the rule
    // has to count the rows after wrapping and not the line breaks in the text.
    QVERIFY(barShownFor(QStringList(10, QString(400, u'ж')).join(u'\n')));
    // Going back to an empty text also checks that the bar disappears again and does not stay once
    // it has been shown.
    QVERIFY(!barShownFor(QString()));
}

// "ОК" without typing writes back exactly what the editor holds: a no-break space stays one.
// Ctrl+Enter is "ОК" from the keyboard.
void TestMainWindow::editorKeepsEveryCharacter()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    // Qt turns a no-break space into an ordinary one when a text widget is asked for its plain
    // text. The address here contains three of them, so taking the text over in that way would
    // change it without anyone typing.
    const QString text = u"ул.\u00A0Ленина,\u00A0д.\u00A05\nвторая строка"_qs;
    shell.data.provenance.description = text;
    m.pageAs<InsertionPage>(PageId::Provenance)->refresh();

    QTest::mouseClick(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                            QStringLiteral("memInsertionDescription"))
                          ->viewport(),
                      Qt::LeftButton);
    QVERIFY(m.editors->frmTextEditor->isVisible());
    QTest::mouseClick(m.editors->frmTextEditor->btnOK, Qt::LeftButton);
    // The shared data is compared and not the text on the page, because reading the page's widget
    // as plain text would itself replace the no-break spaces.
    QCOMPARE(shell.data.provenance.description, text);

    QTest::mouseClick(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                            QStringLiteral("memInsertionDescription"))
                          ->viewport(),
                      Qt::LeftButton);
    QPlainTextEdit *memText = m.editors->frmTextEditor->memText;
    // The cursor goes to the end so that the typed sign is appended there. The expected result is
    // then the old text plus one character, with the no-break spaces kept even though the text has
    // been edited.
    memText->moveCursor(QTextCursor::End);
    QTest::keyClicks(memText, u"!"_qs);
    QTest::keyClick(memText, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!m.editors->frmTextEditor->isVisible());
    QCOMPARE(shell.data.provenance.description, text + u'!');
    QVERIFY(m.isEnabled());
}

// Line 16 and the file's name are shown as they stand, never read as markup.
void TestMainWindow::textFromAFileIsShownAsText()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    const QString name = path(u"<b>жирный.kls"_qs);
    writeFile(name, validFile(u"<i>описание</i>"_qs, u"<font size=7>12:00</font>"_qs));
    // The function that the open dialog consults is called directly with the name. The test is
    // about showing the text, so it leaves out the dialog and the typing.
    QVERIFY(m.files->dlgOpenCanClose(name));
    for (QLabel *label : {Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                                        QStringLiteral("lblInsertionFileName")),
                          Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                                        QStringLiteral("lblInsertionChanged"))})
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionChanged"))
                 ->text(),
             u"<font size=7>12:00</font>"_qs);
    QVERIFY(Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                          QStringLiteral("lblInsertionFileName"))
                ->text()
                .endsWith(u"<b>жирный.kls"_qs));
    // Sized to the text as written: markup would have made it short (or, here, huge).
    QCOMPARE(Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionChanged"))
                 ->width(),
             Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionChanged"))
                 ->sizeHint()
                 .width());
    // As markup, the size in the tag would draw the time in very large letters. A label lower than
    // 30 pixels shows that the tag was not obeyed.
    QVERIFY(Named<QLabel>(m.pageAs<InsertionPage>(PageId::Provenance),
                          QStringLiteral("lblInsertionChanged"))
                ->height() < 30);
}

// A pop-up that is minimised has not closed: the main window stays disabled behind it, and
// the window comes back.
void TestMainWindow::minimisingIsNotClosing()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    for (QWidget *popup :
         std::initializer_list<QWidget *>{m.frmAbout.get(), m.editors->frmTextEditor.get()}) {
        popup->show();
        // Showing a pop-up disables the main window and hiding it enables the window again. The
        // event sent below looks like a hide but does not come from a call to hide(), and the two
        // have to be told apart.
        QVERIFY(!m.isEnabled());
        popup->setWindowState(Qt::WindowMinimized);
        QHideEvent hidden; // what the window system sends as it takes the window away
        QCoreApplication::sendEvent(popup, &hidden);
        QVERIFY(!m.isEnabled());
        // The window is brought back through the event loop, so the check is repeated for a while
        // instead of being made once. The hide() after it is a real closing and has to release the
        // main window.
        QTRY_VERIFY(!popup->isMinimized());
        popup->hide();
        QVERIFY(m.isEnabled());
    }
}

// "Загрузить", a name typed letter by letter, Enter: the file dialog's completion list goes
// with the dialog, and the next click on the main window reaches its button.
void TestMainWindow::typedNameLeavesNoCompletionList()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    writeFile(path(u"site.kls"_qs), validFile(u"первый"_qs, u"12:00:00,  02.02.2026"_qs));
    // The second file shares its beginning with the first, so the letters typed first match two
    // names. The different descriptions show later which of the two was loaded.
    writeFile(path(u"site-2.kls"_qs), validFile(u"второй"_qs, u"12:00:00,  02.02.2026"_qs));
    QTest::mouseClick(m.findChild<QPushButton *>("btnLoad"), Qt::LeftButton);
    QVERIFY(m.findChild<SettingsFileDialog *>("dlgOpen")->isVisible());
    // Names are completed from the dialog's current folder, and the short name typed below is
    // resolved against it too.
    m.findChild<SettingsFileDialog *>("dlgOpen")->setDirectory(dir.path());
    auto *edit = m.findChild<SettingsFileDialog *>("dlgOpen")->findChild<QLineEdit *>(
        QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setFocus();
    QVERIFY(edit->completer());
    // The dialog lists the folder in the background; completion needs the list.
    QTest::qWait(300);
    QTest::keyClicks(edit, u"sit"_qs);
    QTRY_VERIFY(edit->completer()->popup()->isVisible());
    QTest::keyClicks(edit, u"e.kls"_qs);
    // While the completion list is open, it is the widget that receives the keys, so Return is
    // sent to the list and not to the edit. That one key has to close the list and accept the
    // dialog.
    QTest::keyClick(edit->completer()->popup(), Qt::Key_Return);
    QTRY_VERIFY(!m.findChild<SettingsFileDialog *>("dlgOpen")->isVisible());
    QCOMPARE(shell.data.provenance.description, u"первый"_qs);
    QVERIFY(!edit->completer()->popup()->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);

    QTest::mouseClick(m.findChild<QPushButton *>("btnSave"), Qt::LeftButton);
    QVERIFY(m.findChild<SettingsFileDialog *>("dlgSave")->isVisible());
    m.findChild<SettingsFileDialog *>("dlgSave")->reject();
}

// A file with three bad lines: one box, the three messages one a line, each naming its line.
void TestMainWindow::oneBoxForTheMessagesOfALoad()
{
    QByteArray bad = validFile(u"плохой"_qs, u"03:03:03,  03.03.2026"_qs);
    QList<QByteArray> lines = bad.split('\n');
    for (const int line : {1, 4, 9})
        lines[line][2] = lines[line][2] == '0' ? '1' : '0';
    writeFile(path("three-bad.kls"), lines.join('\n'));
    Shell shell(Shell::Connected);
    shell.load(path("three-bad.kls"));
    QCOMPARE(shownErrors.size(), 1);
    // All the messages arrive as one text with a line break between them. Splitting it gives back
    // the single messages, which must come in the order of the lines in the file.
    const QStringList shown = shownErrors.first().split(u'\n');
    QCOMPARE(shown.size(), 3);
    for (qsizetype i = 0; i < shown.size(); ++i)
        QVERIFY2(shown[i].startsWith(u"Файл испорчен! Строка %1:"_qs.arg(QList{2, 5, 10}[i])),
                 qPrintable(shown[i]));
}

// A load and a save say in the bottom row what was done and when; a failed save does not.
void TestMainWindow::loadAndSaveAreConfirmed()
{
    writeFile(path("site.kls"), validFile(u"щит"_qs, u"03:03:03,  03.03.2026"_qs));
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    // The port's opening is the first thing said there.
    QVERIFY2(m.findChild<QLabel *>("lblStatus")->text().startsWith(u"Подключено в "_qs),
             qPrintable(m.findChild<QLabel *>("lblStatus")->text()));
    shell.load(path("site.kls"));
    QVERIFY2(m.findChild<QLabel *>("lblStatus")->text().startsWith(u"Загружено в "_qs),
             qPrintable(m.findChild<QLabel *>("lblStatus")->text()));
    // The bottom row has room for the action and the time only, so the file's name is expected in
    // the tooltip.
    QVERIFY(m.findChild<QLabel *>("lblStatus")->toolTip().contains(u"site.kls"_qs));

    shell.save(path("copy"));
    QVERIFY(QFileInfo::exists(path("copy.kls")));
    QVERIFY2(m.findChild<QLabel *>("lblStatus")->text().startsWith(u"Сохранено в "_qs),
             qPrintable(m.findChild<QLabel *>("lblStatus")->text()));
    QVERIFY(m.findChild<QLabel *>("lblStatus")->toolTip().contains(u"copy.kls"_qs));
    QVERIFY(m.findChild<QLabel *>("lblStatus")
                ->fontMetrics()
                .horizontalAdvance(m.findChild<QLabel *>("lblStatus")->text()) <=
            m.findChild<QLabel *>("lblStatus")->width());

    // Emptied beforehand, because the text of the successful save would otherwise still stand
    // there and look like a confirmation of the failed one.
    m.findChild<QLabel *>("lblStatus")->clear();
    // The folder in this name does not exist, so the save cannot succeed. Exactly one message has
    // to say so, and the status label has to stay empty.
    shell.save(path("no-such-folder/x"));
    QCOMPARE(m.findChild<QLabel *>("lblStatus")->text(), QString());
    QCOMPARE(shownErrors.size(), 1);
    QVERIFY2(shownErrors.first().contains(u"не найдена"_qs), qPrintable(shownErrors.first()));
}

// The file dialogs and Qt's standard buttons are Russian too.
void TestMainWindow::qtDialogsSpeakRussian()
{
    // Built directly from Qt's standard buttons without giving any text, so the caption shows
    // which translation is loaded in the application.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"Отмена"_qs);
    Shell shell(Shell::Connected);
    QTest::mouseClick(shell.frmMain.findChild<QPushButton *>("btnLoad"), Qt::LeftButton);
    // The label is found by the name Qt gives it in its own dialog. Only the absence of the
    // English text is checked, so the exact wording of Qt's translation may vary.
    const auto *labels =
        shell.frmMain.findChild<SettingsFileDialog *>("dlgOpen")->findChild<QLabel *>(
            QStringLiteral("fileNameLabel"));
    QVERIFY(labels);
    QVERIFY2(!labels->text().contains(u"File name"_qs), qPrintable(labels->text()));
    shell.frmMain.findChild<SettingsFileDialog *>("dlgOpen")->reject();
}

// Made when first used, then kept: opened again, each is the same dialog, in the folder it was
// left in, and one command's dialog is not made by another's.
void TestMainWindow::fileDialogsAreMadeOnceWhenFirstUsed()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    QVERIFY(m.findChildren<QFileDialog *>().isEmpty());
    const QString folder = path(u"папка"_qs);
    QVERIFY(QDir().mkpath(folder));

    QTest::mouseClick(m.findChild<QPushButton *>("btnLoad"), Qt::LeftButton);
    auto *dlgOpen = m.findChild<SettingsFileDialog *>("dlgOpen");
    QVERIFY(dlgOpen && dlgOpen->isVisible());
    // The list is compared as a whole: one entry means that the save dialog was not made along
    // with this one. The same comparison after the second click shows that no second open dialog
    // was added.
    QCOMPARE(m.findChildren<QFileDialog *>(), QList<QFileDialog *>{dlgOpen});
    dlgOpen->setDirectory(folder);
    dlgOpen->reject();

    QTest::mouseClick(m.findChild<QPushButton *>("btnLoad"), Qt::LeftButton);
    QCOMPARE(m.findChildren<QFileDialog *>(), QList<QFileDialog *>{dlgOpen});
    QVERIFY(dlgOpen->isVisible());
    // File information objects are compared instead of strings, so two spellings of the same
    // folder, for example through a symbolic link, count as equal.
    QCOMPARE(QFileInfo(dlgOpen->directory().absolutePath()), QFileInfo(folder));
    QCOMPARE(dlgOpen->nameFilters(), QStringList{u"KLIRO Tune Settings (*.kls)"_qs});
    dlgOpen->reject();
    QCOMPARE(shownErrors, QStringList());
}

void TestMainWindow::portsNamedOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("devices");
    QTest::newRow("none") << QStringList{"kliro-configurator"} << QStringList{};
    QTest::newRow("demo only") << QStringList{"kliro-configurator", "--demo"} << QStringList{};
    // The rows cover both ways of writing the option, with a space and with an equals sign.
    // Several ports are kept in the order given, other options are passed over, and an option
    // without a device after it adds nothing.
    QTest::newRow("one") << QStringList{"kliro-configurator", "--port", "/dev/pts/7"}
                         << QStringList{"/dev/pts/7"};
    QTest::newRow("with equals, beside the demo")
        << QStringList{"kliro-configurator", "--demo", "--port=/dev/ttyUSB1"}
        << QStringList{"/dev/ttyUSB1"};
    QTest::newRow("two") << QStringList{"k", "--port", "COM3", "--port", "COM7"}
                         << QStringList{"COM3", "COM7"};
    QTest::newRow("no device after it") << QStringList{"k", "--port"} << QStringList{};
}

void TestMainWindow::portsNamedOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, devices);
    QCOMPARE(PortsNamedOnCommandLine(arguments), devices);
}

void TestMainWindow::aboutClosesOnAnyClick_data()
{
    QTest::addColumn<QPoint>("at");
    // The first four points lie over different controls: (170, 34) is inside the title at (62, 22)
    // with 216 by 24 pixels, and (52, 132) is inside the picture at (16, 96) with 72 by 72. The
    // last point is near the corner, where only the covering label is.
    QTest::newRow("title") << QPoint(170, 34);
    QTest::newRow("icon") << QPoint(32, 34);
    QTest::newRow("large picture") << QPoint(52, 132);
    QTest::newRow("version line") << QPoint(40, 186);
    QTest::newRow("empty corner") << QPoint(296, 204);
}

void TestMainWindow::aboutClosesOnAnyClick()
{
    QFETCH(QPoint, at);
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;

    QTest::mouseClick(m.findChild<QPushButton *>("btnAbout"), Qt::LeftButton);
    TfrmAbout &about = *m.frmAbout;
    QVERIFY(about.isVisible());
    QVERIFY(!m.isEnabled());
    QCOMPARE(about.size(), QSize(299, 207));
    QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(about.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(about.lblTitle->text(), u"КЛИРО Конфигуратор"_qs);
    QCOMPARE(about.lblVersion->text(), u"Версия: 1.0"_qs);
    QVERIFY(!about.imgIcon->pixmap().isNull());

    // Whatever lies at the point, the click area over everything takes the click.
    QCOMPARE(about.childAt(at), about.Label8);
    // The position is meant relative to the label that is clicked. That label starts at (0, 0) of
    // the box, so the box's coordinates can be used unchanged.
    QTest::mouseClick(about.childAt(at), Qt::LeftButton, {}, at);
    QVERIFY(!about.isVisible());
    QVERIFY(m.isEnabled());
}

void TestMainWindow::helpOpensAndMinimises()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    // A system with a viewer (whether this one has one is its own business).
    shell.system.viewer = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    QTest::mouseClick(m.findChild<QPushButton *>("btnHelp"), Qt::LeftButton);
    QCOMPARE(shownErrors, QStringList());
    // The address arrives here by way of the viewer set above and the handler registered for
    // files. One entry means that the page was opened once, and the window then minimises to leave
    // the screen to it.
    QCOMPARE(openedUrls, QList<QUrl>{QUrl::fromLocalFile(HelpFilePath())});
    QVERIFY(m.isMinimized());
}

void TestMainWindow::helpFoundWhereItIsShipped_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    const QString beside = u"bin/help/index.html"_qs;
    const QString installed = u"share/kliro-configurator/help/index.html"_qs;
    // Each row lists the files to create and the one expected, both relative to a folder that
    // stands for the place of installation. When nothing is found, the path beside the program is
    // still returned, so that a message can name it.
    QTest::newRow("build folder") << QStringList{beside} << beside;
    QTest::newRow("installed") << QStringList{installed} << installed;
    QTest::newRow("beside wins") << QStringList{beside, installed} << beside;
    // An installed folder without the help page itself is not the help.
    QTest::newRow("installed folder only")
        << QStringList{u"share/kliro-configurator/help/x"_qs} << beside;
    QTest::newRow("none: named beside") << QStringList{} << beside;
}

// The program in bin/ of a folder laid out as the package installs it (/usr/bin, /usr/share).
void TestMainWindow::helpFoundWhereItIsShipped()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    // A fresh folder for every row. In the shared one, the files made for an earlier row would
    // still be found and would change which place wins.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(u"bin"_qs));
    for (const QString &file : files) {
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(file).path()));
        // Opening for writing creates an empty file, and that is enough because only the presence
        // of the page is examined. The folder has to be made first, as QFile does not create
        // missing folders.
        QFile page(root.filePath(file));
        QVERIFY(page.open(QIODevice::WriteOnly));
    }
    QCOMPARE(HelpFilePath(root.filePath(u"bin"_qs)), root.filePath(expected));
}

void TestMainWindow::helpCoversEveryPageAndCommand()
{
    QFile help(HelpFilePath());
    QVERIFY2(help.open(QIODevice::ReadOnly), qPrintable(HelpFilePath()));
    const QString text = QString::fromUtf8(help.readAll());
    Shell shell;
    TfrmMain &m = shell.frmMain;
    // The captions are collected from the running window and not listed by hand. A new page,
    // button or tool therefore fails this test until the help text mentions it by exactly the
    // words shown on screen.
    QStringList expected;
    for (int i = 0; i < m.findChild<QTabWidget *>("PageControl")->count(); ++i)
        expected << m.findChild<QTabWidget *>("PageControl")->tabText(i);
    for (QPushButton *button : m.findChildren<QPushButton *>())
        if (button->parent() == &m)
            expected << button->text();
    // The tools of the tab row too.
    for (QToolButton *tool : m.findChild<QWidget *>("toolRow")->findChildren<QToolButton *>())
        expected << tool->text();
    // Things the loops above do not collect: two headings and the extension of the settings files.
    expected << u"Подключение к порту"_qs << u"О программе"_qs << u".kls"_qs;
    for (const QString &caption : expected)
        QVERIFY2(text.contains(caption), qPrintable(caption));
}

// Answers the next modal message box by its button `answer`, recording what it showed.
struct BoxAnswer
{
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QTimer timer;

    explicit BoxAnswer(const QString &answer)
    {
        // A modal box blocks its caller until it is answered, so the answer has to come from a
        // timer that fires inside the box's own event loop. The object must be created before the
        // call that opens the box.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            // There is no modal widget until the box is up, and another kind of modal window gives
            // null as well. In both cases the timer goes on and tries again 10 ms later.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before the button is pressed, so one object answers one box. For the next
            // box a new object is needed, as theRealBoxes() does with its scopes.
            timer.stop();
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // The loop goes on after the click, so the captions of the buttons behind the chosen
            // one are recorded too. The box still exists at that point, because the call that
            // opened it returns only after this handler has finished.
            for (QAbstractButton *button : box->buttons()) {
                buttons << button->text();
                if (button->text() == answer)
                    button->click();
            }
        });
        timer.start();
    }
};

void TestMainWindow::theRealBoxes()
{
    // The prompts that open real boxes, used directly. The handlers installed in initTestCase()
    // belong to another object and are not involved here.
    BoxPrompts boxes;
    {
        BoxAnswer answer(u"OK"_qs);
        boxes.showError(u"Файл испорчен!"_qs);
        QCOMPARE(answer.caption, u"Error"_qs);
        QCOMPARE(answer.text, u"Файл испорчен!"_qs);
        QCOMPARE(answer.icon, QMessageBox::Critical);
        QCOMPARE(answer.buttons, QStringList{u"OK"_qs});
    }
    // Both answers are tried, since a function that returned the same value each time would pass
    // with only one of them.
    for (const bool yes : {true, false}) {
        BoxAnswer answer(yes ? u"Да"_qs : u"Нет"_qs);
        QCOMPARE(boxes.askYesNo(u"Заменить?"_qs), yes);
        QCOMPARE(answer.text, u"Заменить?"_qs);
        QCOMPARE(answer.buttons.size(), 2);
    }
}

void TestMainWindow::closingAfterThePortFailed()
{
    Shell shell(Shell::Connected);
    TfrmMain &m = shell.frmMain;
    QStringList portErrors;
    // Errors of the port are passed on to the recorded messages. The connection stays in place
    // until the end, so an error raised while the window closes the port would be recorded as
    // well.
    connect(m.vcComPort, &QSerialPort::errorOccurred,
            [&portErrors](QSerialPort::SerialPortError e) {
                if (e != QSerialPort::NoError)
                    test::testPrompts().showError(u"порт: %1"_qs.arg(e));
            });
    // The other end hangs up, as a pulled-out adapter does.
    ::close(shell.pty.master);
    // The descriptor has just been closed by hand. Setting it to -1 keeps the destructor from
    // closing the same number again, which by then might belong to another open file.
    shell.pty.master = -1;
    // The write makes the port notice that the other end has gone. The result of the wait is not
    // checked, because a failure is exactly what is expected here.
    m.vcComPort->write("0000");
    m.vcComPort->waitForBytesWritten(100);
    QTRY_VERIFY(!shownErrors.isEmpty()); // the port has failed
    // The messages about the lost line are dropped, so the comparison at the end concerns only
    // what the closing itself has to say.
    shownErrors.clear();

    QVERIFY(m.close());
    QVERIFY(!m.vcComPort->isOpen());
    QCOMPARE(shownErrors, QStringList());
}

void TestMainWindow::closingWithWindowsOpen_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("port dialog") << u"connect"_qs;
    QTest::newRow("About box") << u"about"_qs;
    QTest::newRow("text editor") << u"editor"_qs;
    QTest::newRow("open dialog") << u"open"_qs;
    QTest::newRow("a message box") << u"box"_qs;
}

void TestMainWindow::closingWithWindowsOpen()
{
    QFETCH(QString, window);
    // The port dialog is up only before a connection, so this row starts without one. All the
    // other windows are reached from the connected state.
    Shell shell(window == "connect" ? Shell::NotConnected : Shell::Connected);
    TfrmMain &m = shell.frmMain;
    if (window == "about")
        QTest::mouseClick(m.findChild<QPushButton *>("btnAbout"), Qt::LeftButton);
    if (window == "editor")
        QTest::mouseClick(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                                QStringLiteral("memInsertionDescription"))
                              ->viewport(),
                          Qt::LeftButton);
    if (window == "open") {
        QTest::mouseClick(m.findChild<QPushButton *>("btnLoad"), Qt::LeftButton);
        QVERIFY(m.findChild<SettingsFileDialog *>("dlgOpen")->isVisible());
    }
    // Built in every row but shown only in its own. It has no parent, so closing the main window
    // does not hide it by the ordinary rule for child windows, and the program has to deal with it
    // itself.
    QMessageBox box(QMessageBox::Critical, u"Error"_qs, u"текст"_qs, QMessageBox::Ok);
    if (window == "box")
        box.show();

    // close() returns true only if the window accepted the request. An open pop-up or dialog must
    // not be a reason to refuse.
    QVERIFY(m.close());
    QVERIFY(!m.vcComPort->isOpen());
    // The open dialog exists only in the row that used it and is null in the others, which is why
    // the check allows for null.
    for (QWidget *w : std::initializer_list<QWidget *>{
             m.frmConnect.get(), m.frmAbout.get(), m.editors->frmTextEditor.get(),
             m.findChild<SettingsFileDialog *>("dlgOpen")})
        QVERIFY(!w || !w->isVisible());
    // The program ends: no window of its own is left up.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), w->metaObject()->className());
    QCOMPARE(shownErrors, QStringList());
}

// Supplies main() with a QApplication, which exists before initTestCase() runs. The generated code
// included below is needed because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
