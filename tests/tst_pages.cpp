// The Loops and Outputs pages offscreen: real labels clicked, real lists opened and closed.
#include "application.h"
#include "cellEditors.h"
#include "cellGestures.h"
#include "choiceCell.h"
#include "fileCommands.h"
#include "layoutChecks.h"
#include "pageCells.h"
#include "pageWidget.h"
#include "pageWidgets.h"
#include "untAbout.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untInsertion.h"
#include "untLink.h"
#include "untMain.h"
#include "untOuts.h"
#include "untPanelSim.h"
#include "untProgress.h"
#include "untSettingsFile.h"
#include "untShS.h"
#include "untTextEditor.h"
#include "windowTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

const QString Guarded = QStringLiteral(u"Охранный");
const QString NA = QStringLiteral("---");

// After "Записать" the panel's checksum byte is the sum of what it then holds.
sim::PanelMemory withSum(sim::PanelMemory memory)
{
    quint8 sum = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address)
        sum += memory[address];
    memory[ChecksumAddress] = sum;
    return memory;
}

ImageBytes imageWithLoop(int loop, quint8 mode, quint8 delay)
{
    ImageBytes image{};
    image[LoopModesAddress + loop] = mode;
    image[LoopDelaysAddress + loop] = delay;
    return image;
}

} // namespace

class TestPages : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void delayRuleByClicks();
    void delayCellsOfGuardedLoop();
    void notApplicableCellsIgnoreClicks();
    void closeUpWithoutChoice_data();
    void closeUpWithoutChoice();
    void unknownModeUntilChosen();
    void outputsByClicks();
    void loadedFileShowsOnBothPages();
    void mainWindowLoadsEditsAndSaves();
    void mainWindowReadsEditsAndWritesEachPage();
    void everyPageHoldsItsLayout_data();
    void everyActionByKeyboard();
    void everyCataloguePageHasItsWidget();
    void everyPageHoldsItsLayout();

private:
    static ImageBytes sampleImage();
    static void writeSampleFile(const QString &path);
    static void checkSampleShown(ShSPage *loops, OutsPage *outs);

    QTemporaryDir dir;
    SharedData data;
    ShSPage *loops = nullptr;
    OutsPage *outs = nullptr;
};

void TestPages::initTestCase()
{
    test::startWindowTests();
    testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
}

void TestPages::init()
{
    data.resetToStartup();
    loops = new ShSPage(data);
    outs = new OutsPage(data);
    for (PageWidget *page : {static_cast<PageWidget *>(loops), static_cast<PageWidget *>(outs)}) {
        page->resize(782, 510);
        page->refresh();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
    }
}

void TestPages::cleanup()
{
    delete loops;
    delete outs;
}

void TestPages::delayRuleByClicks()
{
    // ШС07 guarded with 60 / 150, as read from the panel.
    data.SettingsImage = imageWithLoop(6, 0x01, 0xD5);
    DecodeAll(data);
    loops->refresh();
    ChoiceCell *mode = ChoiceAt(loops, u"ShSMode", 6);
    QCOMPARE(ChoiceAt(loops, u"ShSEntryDelay", 6)->label->text(), QStringLiteral("60"));
    QCOMPARE(ChoiceAt(loops, u"ShSExitDelay", 6)->label->text(), QStringLiteral("150"));
    QSignalSpy modified(loops, &PageWidget::modified);

    // The list opens on the label's value, over the hidden label.
    clickLabel(mode);
    QVERIFY(mode->editing());
    QVERIFY(mode->label->isHidden());
    QVERIFY(mode->list->isVisible());
    QVERIFY(popupOpen(mode));
    QCOMPARE(mode->list->currentText(), Guarded);

    // "Охранный" chosen again: the delays stay as they were, and nothing counts as an edit.
    chooseEntry(mode, LoopModeGuarded);
    QVERIFY(showing(mode, Guarded));
    QVERIFY(showing(ChoiceAt(loops, u"ShSEntryDelay", 6), QStringLiteral("60")));
    QVERIFY(showing(ChoiceAt(loops, u"ShSExitDelay", 6), QStringLiteral("150")));
    QCOMPARE(modified.size(), 0);
    const quint8 delays = data.SettingsImage[LoopDelaysAddress + 6];
    EncodeLoops(data.SettingsImage, data.copies.loops);
    QCOMPARE(data.SettingsImage[LoopDelaysAddress + 6], delays);

    // Another mode: "---", disabled, the separator too; the image is not touched by the page.
    clickLabel(mode);
    chooseEntry(mode, LoopModeFire2);
    QVERIFY(showing(mode, QStringLiteral(u"Пожарный 2")));
    for (ChoiceCell *delay :
         {ChoiceAt(loops, u"ShSEntryDelay", 6), ChoiceAt(loops, u"ShSExitDelay", 6)}) {
        QVERIFY(showing(delay, NA));
        QVERIFY(!delay->label->isEnabled());
    }
    QVERIFY(!LabelAt(loops, u"ShSSeparator", 6)->isEnabled());
    QCOMPARE(modified.size(), 1);
    QCOMPARE(data.SettingsImage[LoopModesAddress + 6], quint8(0x01));
    EncodeLoops(data.SettingsImage, data.copies.loops);
    QCOMPARE(data.SettingsImage[LoopModesAddress + 6], quint8(0x41));
    QCOMPARE(data.SettingsImage[LoopDelaysAddress + 6], quint8(0xD5));

    // No other loop moved.
    for (int loop = 0; loop < LoopCount; ++loop)
        if (loop != 6)
            QVERIFY(showing(ChoiceAt(loops, u"ShSMode", loop), QStringLiteral(u"Выключен")));
}

void TestPages::delayCellsOfGuardedLoop()
{
    ChoiceCell *mode = ChoiceAt(loops, u"ShSMode", 20);
    clickLabel(mode);
    chooseEntry(mode, LoopModeGuarded);
    QVERIFY(LabelAt(loops, u"ShSSeparator", 20)->isEnabled());

    ChoiceCell *entry = ChoiceAt(loops, u"ShSEntryDelay", 20);
    ChoiceCell *exit = ChoiceAt(loops, u"ShSExitDelay", 20);
    clickLabel(entry);
    QVERIFY(popupOpen(entry));
    QCOMPARE(entry->list->currentText(), QStringLiteral("0"));
    chooseEntry(entry, 7);
    clickLabel(exit);
    chooseEntry(exit, 2);
    QVERIFY(showing(entry, QStringLiteral("210")));
    QVERIFY(showing(exit, QStringLiteral("60")));
    QCOMPARE(data.copies.loops.loops[20].entryDelay, 7);
    QCOMPARE(data.copies.loops.loops[20].exitDelay, 2);

    EncodeLoops(data.SettingsImage, data.copies.loops);
    QCOMPARE(data.SettingsImage[LoopModesAddress + 20], quint8(0x01));
    QCOMPARE(data.SettingsImage[LoopDelaysAddress + 20], quint8(0x3A));
}

void TestPages::notApplicableCellsIgnoreClicks()
{
    QSignalSpy modified(loops, &PageWidget::modified);
    for (int loop : {0, 15, 16, 31}) {
        for (ChoiceCell *delay :
             {ChoiceAt(loops, u"ShSEntryDelay", loop), ChoiceAt(loops, u"ShSExitDelay", loop)}) {
            QVERIFY(!delay->label->isEnabled());
            clickLabel(delay);
            QCoreApplication::processEvents();
            QVERIFY(showing(delay, NA));
        }
        // Names never react; only the right column's carry a hint.
        QTest::mouseClick(LabelAt(loops, u"ShSName", loop), Qt::LeftButton);
        QCOMPARE(LabelAt(loops, u"ShSName", loop)->toolTip().isEmpty(), loop < 16);
    }
    QCOMPARE(LabelAt(loops, u"ShSName", 16)->toolTip(),
             QStringLiteral(u"Щелкните для сброса или нормирования"));
    QCOMPARE(modified.size(), 0);
    QCOMPARE(data.copies.loops.loops, LoopsWorkingCopy().loops);
}

void TestPages::closeUpWithoutChoice_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("modeByte"); // of that loop; its delay byte is 0x2D, 150 / 150
    QTest::addColumn<QString>("text");
    // "escape"; "elsewhere", as a click outside the list closes it; "system", the popup window
    // closed under the list (the application loses the focus)
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("delays"); // the loop's delays after the close-up
    QTest::addColumn<int>("edits");

    QTest::newRow("output, Escape") << "outs" << 3 << 0 << u"Подключен"_qs << "escape"
                                    << "" << 0;
    QTest::newRow("output, closed elsewhere") << "outs" << 0 << 0 << u"Подключен"_qs << "elsewhere"
                                              << "" << 0;
    QTest::newRow("Пожарный 1 loop, Escape")
        << "loops" << 12 << 0x81 << u"Пожарный 1"_qs << "escape" << NA << 0;
    QTest::newRow("Пожарный 2 loop, closed by the system")
        << "loops" << 13 << 0x41 << u"Пожарный 2"_qs << "system" << NA << 0;
    QTest::newRow("unknown loop, Escape")
        << "loops" << 4 << 0xC1 << u"Неизвестный"_qs << "escape" << NA << 0;
    // A guarded loop's list opened and closed keeps the loop's delays (150 / 150).
    QTest::newRow("guarded loop, Escape") << "loops" << 9 << 0x01 << Guarded << "escape"
                                          << "150" << 0;
    QTest::newRow("guarded loop, elsewhere") << "loops" << 25 << 0x01 << Guarded << "elsewhere"
                                             << "150" << 0;
}

void TestPages::closeUpWithoutChoice()
{
    QFETCH(QString, page);
    QFETCH(int, index);
    QFETCH(int, modeByte);
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(QString, delays);
    QFETCH(int, edits);

    data.SettingsImage = imageWithLoop(index, quint8(modeByte), 0x2D);
    DecodeAll(data);
    loops->refresh();
    outs->refresh();
    const OutputsWorkingCopy outputsBefore = data.copies.outputs;
    PageWidget *widget = page == u"outs" ? static_cast<PageWidget *>(outs) : loops;
    ChoiceCell *cell = page == u"outs" ? ChoiceAt(outs, u"OutsConnection", index)
                                       : ChoiceAt(loops, u"ShSMode", index);
    QSignalSpy modified(widget, &PageWidget::modified);

    clickLabel(cell);
    QVERIFY(popupOpen(cell));
    if (how == u"escape")
        pressEscape(cell);
    else if (how == u"elsewhere")
        cell->list->hidePopup();
    else
        cell->list->view()->window()->close();
    QCoreApplication::processEvents();
    QVERIFY(showing(cell, text));
    QCOMPARE(modified.size(), edits);
    QCOMPARE(data.copies.outputs.outputs, outputsBefore.outputs);
    if (page == u"loops") {
        QCOMPARE(data.copies.loops.loops[index].modeText, text);
        QVERIFY(showing(ChoiceAt(loops, u"ShSEntryDelay", index), delays));
        QVERIFY(showing(ChoiceAt(loops, u"ShSExitDelay", index), delays));
    }

    // The cell opens again as before.
    clickLabel(cell);
    QVERIFY(popupOpen(cell));
    pressEscape(cell);
    QVERIFY(showing(cell, text));
}

void TestPages::unknownModeUntilChosen()
{
    data.SettingsImage = imageWithLoop(30, 0xC5, 0x3F); // (1, 1), a relay bit, delay 210/210
    DecodeAll(data);
    loops->refresh();
    ChoiceCell *mode = ChoiceAt(loops, u"ShSMode", 30);
    QVERIFY(showing(mode, u"Неизвестный"_qs));
    QVERIFY(showing(ChoiceAt(loops, u"ShSExitDelay", 30), NA));

    // Opening it offers no entry as selected.
    clickLabel(mode);
    QCOMPARE(mode->list->currentIndex(), -1);
    pressEscape(mode);
    EncodeLoops(data.SettingsImage, data.copies.loops);
    QCOMPARE(data.SettingsImage[LoopModesAddress + 30], quint8(0xC5));

    clickLabel(mode);
    chooseEntry(mode, LoopModeGuarded);
    QVERIFY(showing(mode, Guarded));
    QVERIFY(showing(ChoiceAt(loops, u"ShSExitDelay", 30), QStringLiteral("0")));
    EncodeLoops(data.SettingsImage, data.copies.loops);
    QCOMPARE(data.SettingsImage[LoopModesAddress + 30], quint8(0x05));
    QCOMPARE(data.SettingsImage[LoopDelaysAddress + 30], quint8(0x00));
}

void TestPages::outputsByClicks()
{
    QSignalSpy modified(outs, &PageWidget::modified);
    ChoiceCell *cell = ChoiceAt(outs, u"OutsConnection", 7);
    clickLabel(cell);
    QCOMPARE(cell->list->currentText(), QStringLiteral(u"Подключен"));
    chooseEntry(cell, OutputDisconnected);
    QVERIFY(showing(cell, QStringLiteral(u"Отключен")));
    QCOMPARE(modified.size(), 1);

    // The same entry again changes nothing.
    clickLabel(cell);
    chooseEntry(cell, OutputDisconnected);
    QVERIFY(showing(cell, QStringLiteral(u"Отключен")));
    QCOMPARE(modified.size(), 1);

    data.SettingsImage[OutputsAddress + 1] = 0x77;
    EncodeOutputs(data.SettingsImage, data.copies.outputs);
    QCOMPARE(data.SettingsImage[OutputsAddress], quint8(0x80));
    QCOMPARE(data.SettingsImage[OutputsAddress + 1], quint8(0x77));
    for (int output = 0; output < 7; ++output)
        QVERIFY(showing(ChoiceAt(outs, u"OutsConnection", output), QStringLiteral(u"Подключен")));
}

// ШС04 guarded 60 / 150 with norm 10.0097, ШС18 "Пожарный 1", outputs 0 and 2 disconnected.
ImageBytes TestPages::sampleImage()
{
    ImageBytes image = imageWithLoop(3, 0x01, 0xD5);
    image[LoopNormsAddress + 3] = 82;
    image[LoopModesAddress + 17] = 0x81;
    image[OutputsAddress] = 0x05;
    image[OutputsAddress + 1] = 0x99; // no page's
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

void TestPages::writeSampleFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SettingsFileText(sampleImage(), QStringLiteral("12:00:00,  02.02.2026"), {}));
}

void TestPages::checkSampleShown(ShSPage *loops, OutsPage *outs)
{
    QVERIFY(showing(ChoiceAt(loops, u"ShSMode", 3), Guarded));
    QVERIFY(showing(ChoiceAt(loops, u"ShSEntryDelay", 3), QStringLiteral("60")));
    QVERIFY(showing(ChoiceAt(loops, u"ShSExitDelay", 3), QStringLiteral("150")));
    QCOMPARE(LabelAt(loops, u"ShSNorm", 3)->text(), QStringLiteral("10.0097"));
    QVERIFY(showing(ChoiceAt(loops, u"ShSMode", 17), QStringLiteral(u"Пожарный 1")));
    QVERIFY(showing(ChoiceAt(outs, u"OutsConnection", 0), QStringLiteral(u"Отключен")));
    QVERIFY(showing(ChoiceAt(outs, u"OutsConnection", 1), QStringLiteral(u"Подключен")));
    QVERIFY(showing(ChoiceAt(outs, u"OutsConnection", 2), QStringLiteral(u"Отключен")));
}

void TestPages::loadedFileShowsOnBothPages()
{
    const QString path = dir.filePath(QStringLiteral("a.kls"));
    writeSampleFile(path);
    QLocale::setDefault(QLocale::c());
    QVERIFY(LoadSettingsFile(data, path));
    loops->refresh();
    outs->refresh();
    checkSampleShown(loops, outs);
}

// Through the main window: "Загрузить" refreshes both pages, a click edits one, "Сохранить"
// encodes the edit into the file.
void TestPages::mainWindowLoadsEditsAndSaves()
{
    SharedData shared;
    TfrmMain frmMain(shared, testPrompts());
    frmMain.show();
    frmMain.frmConnect->hide();
    frmMain.portOpened();
    const QString path = dir.filePath(QStringLiteral("b.kls"));
    writeSampleFile(path);
    QLocale::setDefault(QLocale::c());

    QVERIFY(frmMain.files->dlgOpenCanClose(path));
    frmMain.showPage(PageId::Loops);
    QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
    checkSampleShown(frmMain.pageAs<ShSPage>(PageId::Loops),
                     frmMain.pageAs<OutsPage>(PageId::Outputs));

    ChoiceCell *mode = ChoiceAt(frmMain.pageAs<ShSPage>(PageId::Loops), u"ShSMode", 3);
    clickLabel(mode);
    chooseEntry(mode, LoopModeFire1);
    QVERIFY(showing(ChoiceAt(frmMain.pageAs<ShSPage>(PageId::Loops), u"ShSEntryDelay", 3), NA));

    const QString saved = dir.filePath(QStringLiteral("c.kls"));
    QVERIFY(frmMain.files->dlgSaveCanClose(saved));
    SharedData reloaded;
    QVERIFY(LoadSettingsFile(reloaded, saved));
    QCOMPARE(reloaded.SettingsImage[LoopModesAddress + 3], quint8(0x81));
    QCOMPARE(reloaded.SettingsImage[LoopDelaysAddress + 3], quint8(0xD5)); // not guarded: kept
    QCOMPARE(reloaded.SettingsImage[LoopModesAddress + 17], quint8(0x81));
    QCOMPARE(reloaded.SettingsImage[OutputsAddress], quint8(0x05));
    QCOMPARE(reloaded.SettingsImage[LoopNormsAddress + 3], quint8(82));
}

// "Считать" from the emulated panel shows both pages; "Записать" on each page after a click
// sends that page's blocks, with the edit, and nothing of the other page.
void TestPages::mainWindowReadsEditsAndWritesEachPage()
{
    constexpr int TransferTimeoutMs = 20000;
    const ImageBytes image = sampleImage();
    sim::PanelMemory memory = test::memoryOf(image);
    test::PanelWindowTest shell(memory);
    if (QTest::currentTestFailed())
        return;
    SharedData &shared = shell.data;
    TfrmMain &frmMain = shell.frmMain;
    sim::PanelSim &panel = shell.panel;
    QLocale::setDefault(QLocale::c());

    shell.readShown();
    checkSampleShown(frmMain.pageAs<ShSPage>(PageId::Loops),
                     frmMain.pageAs<OutsPage>(PageId::Outputs));

    const auto write = [&](PageId page, ChoiceCell *cell, int code) {
        frmMain.showPage(page);
        QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
        clickLabel(cell);
        chooseEntry(cell, code);
        const int requests = panel.requestCount();
        QTest::mouseClick(frmMain.findChild<QPushButton *>("btnWrite"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(panel.requestCount() > requests && frmMain.isEnabled(),
                                 TransferTimeoutMs);
    };

    // ШС04 to "Пожарный 2": its delay byte stays; the outputs' byte is not sent.
    shared.copies.outputs.chooseConnection(5, OutputDisconnected); // an edit of the other page
    frmMain.pageAs<OutsPage>(PageId::Outputs)->refresh();
    write(PageId::Loops, ChoiceAt(frmMain.pageAs<ShSPage>(PageId::Loops), u"ShSMode", 3),
          LoopModeFire2);
    memory[LoopModesAddress + 3] = 0x41;
    QCOMPARE(panel.memory(), withSum(memory));

    // "Звук (З):" connected again, and "Реле (Р):" as chosen before: byte 320 alone changes.
    write(PageId::Outputs,
          ChoiceAt(frmMain.pageAs<OutsPage>(PageId::Outputs), u"OutsConnection", 0),
          OutputConnected);
    memory[OutputsAddress] = 0x24;
    QCOMPARE(panel.memory(), withSum(memory));
}

void TestPages::everyPageHoldsItsLayout_data()
{
    QTest::addColumn<QByteArray>("image");
    const auto filled = [](quint8 fill) {
        ImageBytes image{};
        image.fill(fill);
        image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
        return QByteArray(reinterpret_cast<const char *>(image.data()), ImageSize);
    };
    const ImageBytes sample = sampleImage();
    QTest::newRow("sample") << QByteArray(reinterpret_cast<const char *>(sample.data()), ImageSize);
    QTest::newRow("all clear") << filled(0x00);
    QTest::newRow("all set") << filled(0xFF);
    QTest::newRow("alternate bits") << filled(0xAA);
}

// Whatever the settings, every page shows each text whole, inside its tab, with no control
// over another.
void TestPages::everyPageHoldsItsLayout()
{
    QFETCH(QByteArray, image);
    SharedData shared;
    TfrmMain frmMain(shared, testPrompts());
    frmMain.frmConnect->hide();
    frmMain.portOpened();
    ImageBytes bytes{};
    std::copy(image.begin(), image.end(), bytes.begin());
    const QString path = dir.filePath(QStringLiteral("layout.kls"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SettingsFileText(bytes, QStringLiteral("12:00:00,  02.02.2026"), {}));
    file.close();
    QVERIFY(frmMain.files->dlgOpenCanClose(path));
    frmMain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frmMain));

    for (const PageEntry &entry : PageCatalog()) {
        PageWidget *page = frmMain.page(entry.id);
        QVERIFY(page->parentWidget());
        frmMain.findChild<QTabWidget *>("PageControl")->setCurrentWidget(page->parentWidget());
        QCOMPARE(page->size(), page->parentWidget()->size());
        const QStringList faults = test::layoutFaults(page);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
    }
}

namespace {

// Tab until `target` has the focus; false when it never comes within `presses`.
bool tabTo(QWidget *target, int presses = 200)
{
    for (int press = 0; press < presses && QApplication::focusWidget() != target; ++press) {
        QWidget *from = QApplication::focusWidget();
        if (!from)
            return false;
        QTest::keyClick(from, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

} // namespace

// No mouse at all: cells in row order by Tab, a list opened by Space and chosen by Enter, a
// button pressed by Enter with the focus back on it after, the description edited.
void TestPages::everyActionByKeyboard()
{
    SharedData shared;
    TfrmMain frmMain(shared, testPrompts());
    frmMain.frmConnect->hide();
    frmMain.portOpened();
    const QString path = dir.filePath(QStringLiteral("keys.kls"));
    writeSampleFile(path);
    QVERIFY(frmMain.files->dlgOpenCanClose(path));
    frmMain.show();
    frmMain.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frmMain));

    // Ctrl+Tab goes from page to page; Tab walks the loops down the left column, then down the
    // right one.
    frmMain.findChild<QTabWidget *>("PageControl")->tabBar()->setFocus();
    QTest::keyClick(frmMain.findChild<QTabWidget *>("PageControl")->tabBar(), Qt::Key_Tab,
                    Qt::ControlModifier);
    QTest::keyClick(frmMain.findChild<QTabWidget *>("PageControl")->tabBar(), Qt::Key_Tab,
                    Qt::ControlModifier);
    QCOMPARE(frmMain.currentPage(), PageId::Loops);
    ShSPage *loops = frmMain.pageAs<ShSPage>(PageId::Loops);
    // From the tabs, the first Tab goes into the page, before any command button.
    QTest::keyClick(frmMain.findChild<QTabWidget *>("PageControl")->tabBar(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ChoiceAt(loops, u"ShSMode", 0)->label);
    QTest::keyClick(ChoiceAt(loops, u"ShSMode", 0)->label, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ChoiceAt(loops, u"ShSMode", 1)->label);
    // From ШС16's cells on to ШС17's, not back to the top of the left column.
    ChoiceAt(loops, u"ShSMode", 15)->label->setFocus();
    QVERIFY(tabTo(ChoiceAt(loops, u"ShSMode", 16)->label, 3));
    ChoiceAt(loops, u"ShSMode", 1)->label->setFocus();

    // ШС02, "Выключен" in the sample: Space opens its list, Down and Enter choose the next.
    QCOMPARE(shared.copies.loops.loops[1].mode, LoopModeOff);
    QTest::keyClick(ChoiceAt(loops, u"ShSMode", 1)->label, Qt::Key_Space);
    QVERIFY(popupOpen(ChoiceAt(loops, u"ShSMode", 1)));
    QWidget *popup = ChoiceAt(loops, u"ShSMode", 1)->list->view();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_VERIFY(showing(ChoiceAt(loops, u"ShSMode", 1), QStringLiteral(u"Пожарный 1")));
    QCOMPARE(shared.copies.loops.loops[1].mode, LoopModeFire1);
    QTRY_COMPARE(frmMain.focusWidget(), ChoiceAt(loops, u"ShSMode", 1)->label);
    QApplication::setActiveWindow(&frmMain);

    // Enter presses the focused button; the About box goes with Esc and the focus comes back.
    frmMain.findChild<QPushButton *>("btnAbout")->setFocus();
    QTest::keyClick(frmMain.findChild<QPushButton *>("btnAbout"), Qt::Key_Return);
    QVERIFY(frmMain.frmAbout->isVisible());
    QTest::keyClick(frmMain.frmAbout.get(), Qt::Key_Escape);
    QTRY_VERIFY(!frmMain.frmAbout->isVisible());
    QTRY_COMPARE(frmMain.focusWidget(), frmMain.findChild<QPushButton *>("btnAbout"));
    QVERIFY(QTest::qWaitForWindowActive(&frmMain));

    // The description: skipped by Tab, opened by F2 from the tabs, taken by Ctrl+Enter; the
    // focus is then on it, and Enter opens it again.
    frmMain.showPage(PageId::Provenance);
    // The offscreen platform leaves the closed list's popup as the active window.
    QApplication::setActiveWindow(&frmMain);
    auto *description = Named<QPlainTextEdit>(frmMain.pageAs<InsertionPage>(PageId::Provenance),
                                              QStringLiteral("memInsertionDescription"));
    frmMain.findChild<QTabWidget *>("PageControl")->tabBar()->setFocus();
    QVERIFY(!tabTo(description));
    frmMain.findChild<QTabWidget *>("PageControl")->tabBar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QVERIFY(frmMain.editors->frmTextEditor->isVisible());
    QTest::keyClicks(frmMain.editors->frmTextEditor->memText, QStringLiteral("Shield 2"));
    QTest::keyClick(frmMain.editors->frmTextEditor->memText, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!frmMain.editors->frmTextEditor->isVisible());
    QCOMPARE(shared.provenance.description, QStringLiteral("Shield 2"));
    QTRY_COMPARE(frmMain.focusWidget(), description);
    QTest::keyClick(description, Qt::Key_Return);
    QVERIFY(frmMain.editors->frmTextEditor->isVisible());
    QTest::keyClick(frmMain.editors->frmTextEditor->memText, Qt::Key_Escape);
    QVERIFY(!frmMain.editors->frmTextEditor->isVisible());
    // F2 belongs to that page only.
    frmMain.showPage(PageId::Loops);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QVERIFY(!frmMain.editors->frmTextEditor->isVisible());
}

// The table of page widgets covers the catalogue, and the main window hosts each page in its
// own tab.
void TestPages::everyCataloguePageHasItsWidget()
{
    SharedData shared;
    for (const PageEntry &entry : PageCatalog()) {
        const std::unique_ptr<PageWidget> page(MakePageWidget(entry.id, shared));
        QVERIFY2(page, qPrintable(entry.caption));
        page->refresh();
    }
    QVERIFY(!MakePageWidget(PageId(PageCount), shared));
    TfrmMain frmMain(shared, testPrompts());
    frmMain.frmConnect->hide();
    for (const PageEntry &entry : PageCatalog()) {
        QVERIFY2(frmMain.page(entry.id), qPrintable(entry.caption));
        QVERIFY(frmMain.tab(entry.id)->isAncestorOf(frmMain.page(entry.id)));
    }
}

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
