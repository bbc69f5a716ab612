// Work without a panel and the port changed at will, clicked and keyed offscreen against the
// emulated panel: "Без прибора", files on the pages, the port asked for only when a transfer
// needs it, a settings file named on the command line, "Порт…" with ports that come and
// go, the window's title and keys, the comparison's sentences and the help's own window.
#include "cellEditors.h"
#include "cellGestures.h"
#include "emulatedPanel.h"
#include "fileCommands.h"
#include "journalSession.h"
#include "layoutChecks.h"
#include "pageCells.h"
#include "pageWidget.h"
#include "testPrompts.h"
#include "testSystem.h"
#include "untChanges.h"
#include "untCompare.h"
#include "untConnect.h"
#include "untError.h"
#include "untHelp.h"
#include "untInsertion.h"
#include "untLink.h"
#include "untMain.h"
#include "untOuts.h"
#include "untPanelSim.h"
#include "untProgress.h"
#include "untSettingsFile.h"
#include "untTextEditor.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

using namespace kliro;
using namespace kliro::test;
using kliro::sim::PanelMemory;
using kliro::sim::PanelSim;

namespace {

constexpr int TransferTimeoutMs = 20000;

const QString sample = QStringLiteral(KLIRO_SAMPLE_FILE);

QStringList errors;

// The program as the technician starts it, with emulated panels to connect to.
struct Shell
{
    Shell()
    {
        errors.clear();
        data.errorSink = [](ErrorKind, const QString &text) {
            test::testPrompts().showError(text);
        };
        frmMain.show();
    }

    template <typename T = QPushButton> T *find(const char *name)
    {
        T *widget = frmMain.findChild<T *>(QLatin1StringView(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    QTabWidget *tabs() { return find<QTabWidget>("PageControl"); }

    // The keys pressed where the focus is in the main window, as the technician presses them.
    void keys(QKeyCombination keys)
    {
        frmMain.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &frmMain);
        QWidget *focus = frmMain.focusWidget() ? frmMain.focusWidget() : &frmMain;
        QTest::keyClick(focus, keys.key(), keys.keyboardModifiers());
    }

    void goOffline()
    {
        QVERIFY(frmMain.frmConnect->isVisible());
        QTest::mouseClick(frmMain.frmConnect->btnOffline, Qt::LeftButton);
        QVERIFY(!frmMain.frmConnect->isVisible());
    }

    // The port dialog is up: `device` chosen in it, then "ОК".
    void choosePort(const QString &device, const QString &text = QStringLiteral(u"Прибор"))
    {
        TfrmConnect &dialog = *frmMain.frmConnect;
        QVERIFY(dialog.isVisible());
        if (dialog.cbxCom->findData(device) < 0)
            dialog.insertPortEntry(text, device);
        dialog.cbxCom->setCurrentIndex(dialog.cbxCom->findData(device));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    }

    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible() && !frmMain.link->busy() &&
                                     frmMain.isEnabled(),
                                 TransferTimeoutMs);
    }

    // The captions of the tabs, with their marks.
    QStringList tabTexts()
    {
        QStringList texts;
        for (int i = 0; i < tabs()->count(); ++i)
            texts << tabs()->tabText(i);
        return texts;
    }

    // The connection cell of output `output` on the "Выходы" page set to `code` by the
    // technician's gestures.
    void chooseConnection(int output, int code)
    {
        frmMain.showPage(PageId::Outputs);
        ChoiceCell *cell =
            ChoiceAt(frmMain.pageAs<OutsPage>(PageId::Outputs), u"OutsConnection", output);
        test::clickLabel(cell);
        QTRY_VERIFY(test::popupOpen(cell));
        test::chooseEntry(cell, code);
    }

    SharedData data;
    test::TestSystem system;
    TfrmMain frmMain{data, test::testPrompts(), system};
};

struct NamedPanel
{
    explicit NamedPanel(const QString &name)
    {
        QVERIFY(dir.isValid());
        panel.setMemory(PanelSim::sampleMemory());
        QVERIFY(panel.openPseudoTerminal(dir.filePath(name)));
    }
    QString device() const { return panel.portPath(); }

    QTemporaryDir dir;
    PanelSim panel;
};

} // namespace

class TestOffline : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void init() { errors.clear(); }

    void portEntriesNameTheDevice_data();
    void portEntriesNameTheDevice();
    void settingsFileOnTheCommandLine_data();
    void settingsFileOnTheCommandLine();
    void withoutAPanelTheFilesAreWorkedOn();
    void startedWithAFile_data();
    void startedWithAFile();
    void transfersAskForThePortFirst_data();
    void transfersAskForThePortFirst();
    void comparisonWithThePanelAsksForThePortFirst();
    void portChangedToOneUnderANewName();
    void portChangeKeepsWhatWorksWhenItFails();
    void editsWrittenStayKnownWhenThePortGoes();
    void keysWorkAnywhereInTheWindow();
    void comparisonListsPagesInTabOrderInSentences();
    void helpInTheProgramsOwnWindow();
    void helpFromThePortDialog();
    void helpViewerOfTheSystem_data();
    void helpViewerOfTheSystem();

private:
    QTemporaryDir dir;
};

void TestOffline::initTestCase()
{
    test::testPrompts().setErrorHandler([](const QString &text) { errors << text; });
    test::testPrompts().setQuestionHandler([](const QString &) { return true; });
    QVERIFY(dir.isValid());
}

void TestOffline::portEntriesNameTheDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing known") << u"ttyS0"_qs << QString() << QString() << u"ttyS0"_qs;
    QTest::newRow("maker and product") << u"ttyUSB0"_qs << u"FTDI"_qs << u"FT232R USB UART"_qs
                                       << u"ttyUSB0 — FTDI FT232R USB UART"_qs;
    QTest::newRow("product names the maker")
        << u"ttyUSB1"_qs << u"Prolific"_qs << u"PROLIFIC USB-Serial Controller"_qs
        << u"ttyUSB1 — PROLIFIC USB-Serial Controller"_qs;
    QTest::newRow("maker only") << u"COM3"_qs << u"Silicon Labs"_qs << QString()
                                << u"COM3 — Silicon Labs"_qs;
    QTest::newRow("spaces in the system's text")
        << u"ttyACM0"_qs << u" "_qs << u"  USB   Serial "_qs << u"ttyACM0 — USB Serial"_qs;
}

void TestOffline::portEntriesNameTheDevice()
{
    QFETCH(QString, name);
    QFETCH(QString, manufacturer);
    QFETCH(QString, description);
    QFETCH(QString, text);
    QCOMPARE(PortEntryText(name, manufacturer, description), text);
}

void TestOffline::settingsFileOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{u"kliro-configurator"_qs} << QString();
    QTest::newRow("a file") << QStringList{u"kliro-configurator"_qs, u"/home/t/a.kls"_qs}
                            << u"/home/t/a.kls"_qs;
    QTest::newRow("the port's device is no file")
        << QStringList{u"kliro-configurator"_qs, u"--port"_qs, u"/dev/pts/3"_qs, u"b.kls"_qs}
        << u"b.kls"_qs;
    QTest::newRow("options around it")
        << QStringList{u"kliro-configurator"_qs, u"--demo"_qs, u"c.kls"_qs, u"--port=/dev/pts/3"_qs}
        << u"c.kls"_qs;
    QTest::newRow("only options") << QStringList{u"kliro-configurator"_qs, u"--demo"_qs,
                                                 u"--port"_qs, u"x.kls"_qs}
                                  << QString();
    QTest::newRow("a name like an option after --")
        << QStringList{u"kliro-configurator"_qs, u"--"_qs, u"-d.kls"_qs} << u"-d.kls"_qs;
    QTest::newRow("the first of two")
        << QStringList{u"kliro-configurator"_qs, u"e.kls"_qs, u"f.kls"_qs} << u"e.kls"_qs;
}

void TestOffline::settingsFileOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QCOMPARE(SettingsFileNamedOnCommandLine(arguments), file);
}

// "Без прибора", then a day in the office: load, edit, see what differs from the file, save
// where the file was.
void TestOffline::withoutAPanelTheFilesAreWorkedOn()
{
    Shell shell;
    TfrmMain &m = shell.frmMain;
    QCOMPARE(m.frmConnect->btnOffline->text(), u"Без прибора"_qs);
    QVERIFY(m.frmConnect->btnOffline->isVisible());
    shell.goOffline();

    // In use, with no port.
    QVERIFY(m.isEnabled());
    QVERIFY(!m.vcComPort->isOpen());
    QVERIFY(m.vcComPort->portName().isEmpty());
    QVERIFY(!shell.find<QLabel>("lblConnectMsg")->isVisible());
    QVERIFY(shell.find<QLabel>("lblFirstMessage1")->isVisible());
    for (const char *enabled : {"btnRead", "btnLoad", "btnHelp", "btnAbout"})
        QVERIFY2(shell.find(enabled)->isEnabled(), enabled);
    for (const char *disabled : {"btnSave", "btnWrite", "btnWriteAll"})
        QVERIFY2(!shell.find(disabled)->isEnabled(), disabled);
    QCOMPARE(m.windowTitle(), u"КЛИРО Конфигуратор (без прибора)"_qs);
    QCOMPARE(m.focusWidget(), shell.find("btnLoad"));
    QCOMPARE(errors, QStringList());

    // Ctrl+O: "Загрузить".
    const QString file = dir.filePath(u"office.kls"_qs);
    QFile::remove(file);
    QVERIFY(QFile::copy(sample, file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    shell.keys(Qt::CTRL | Qt::Key_O);
    auto *dlgOpen = shell.find<SettingsFileDialog>("dlgOpen");
    QTRY_VERIFY(dlgOpen->isVisible());
    dlgOpen->selectFile(file);
    dlgOpen->done(QDialog::Accepted);
    QCOMPARE(errors, QStringList());
    QVERIFY(shell.tabs()->isVisible());
    QCOMPARE(test::toolsOutOfReach(&m, {u"btnReport"_qs, u"btnCompare"_qs}), QStringList());
    QCOMPARE(m.windowTitle(), u"office.kls[*] — КЛИРО Конфигуратор (без прибора)"_qs);
    QVERIFY(!m.isWindowModified());
    QVERIFY(!shell.tabTexts().join(u'|').contains(u'*'));

    // An edit: marked against the file, on its cell and its tab, and in the title.
    const int before = shell.data.copies.outputs.outputs[1].code;
    shell.chooseConnection(1, before == OutputConnected ? OutputDisconnected : OutputConnected);
    QVERIFY(shell.data.copies.outputs.outputs[1].code != before);
    PageWidget *outputs = m.page(PageId::Outputs);
    QCOMPARE(outputs->markedCells(), (QList<CellAt>{{1, 0}}));
    const int outputsTab = shell.tabs()->indexOf(m.tab(PageId::Outputs));
    QCOMPARE(shell.tabs()->tabText(outputsTab), ShownChanges::markedCaption(u"Выходы"_qs));
    QCOMPARE(shell.tabs()->tabToolTip(outputsTab),
             ShownChanges::markedHint(ShownChanges::Reference::File));
    QCOMPARE(shell.tabTexts().join(u'|').count(u'*'), 1);
    QVERIFY(m.isWindowModified());

    // Back as the file has it: nothing marked, nothing to save.
    shell.chooseConnection(1, before);
    QVERIFY(outputs->markedCells().isEmpty());
    QVERIFY(!m.isWindowModified());
    // Showing the passwords is no edit: back as the file has it again, still nothing to save.
    m.showPage(PageId::Users);
    auto *showHide = shell.find<QPushButton>("btnShowHide");
    QTest::mouseClick(showHide, Qt::LeftButton);
    QCOMPARE(showHide->text(), u"Скрыть"_qs);
    shell.chooseConnection(1, before == OutputConnected ? OutputDisconnected : OutputConnected);
    QVERIFY(m.isWindowModified());
    shell.chooseConnection(1, before);
    QVERIFY(!m.isWindowModified());
    m.showPage(PageId::Users);
    QTest::mouseClick(showHide, Qt::LeftButton);
    QCOMPARE(showHide->text(), u"Показать"_qs);
    shell.chooseConnection(1, before == OutputConnected ? OutputDisconnected : OutputConnected);

    // Ctrl+S: offered under the file's name, in its folder; replaced after the question.
    shell.keys(Qt::CTRL | Qt::Key_S);
    auto *dlgSave = shell.find<SettingsFileDialog>("dlgSave");
    QTRY_VERIFY(dlgSave->isVisible());
    QCOMPARE(QFileInfo(dlgSave->directory().absolutePath()), QFileInfo(dir.path()));
    auto *name = dlgSave->findChild<QLineEdit *>(u"fileNameEdit"_qs);
    QVERIFY(name);
    QCOMPARE(name->text(), u"office.kls"_qs);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!dlgSave->isVisible());
    QCOMPARE(errors, QStringList());
    QVERIFY(outputs->markedCells().isEmpty());
    QVERIFY(!m.isWindowModified());
    QCOMPARE(m.windowTitle(), u"office.kls[*] — КЛИРО Конфигуратор (без прибора)"_qs);
    SharedData saved;
    QVERIFY(LoadSettingsFile(saved, file));
    QCOMPARE(saved.copies.outputs.outputs[1].code, shell.data.copies.outputs.outputs[1].code);

    // The description counts too: edited in its editor, the title says so.
    m.showPage(PageId::Provenance);
    QTest::mouseClick(Named<QPlainTextEdit>(m.pageAs<InsertionPage>(PageId::Provenance),
                                            QStringLiteral("memInsertionDescription"))
                          ->viewport(),
                      Qt::LeftButton);
    TfrmTextEditor &editor = *m.editors->frmTextEditor;
    QVERIFY(editor.isVisible());
    editor.memText->setPlainText(u"новое описание"_qs);
    QTest::mouseClick(editor.btnOK, Qt::LeftButton);
    QCOMPARE(shell.data.provenance.description, u"новое описание"_qs);
    QVERIFY(m.isWindowModified());
}

void TestOffline::startedWithAFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contents"); // written to the file first; none: `file` as is
    QTest::addColumn<bool>("loaded");
    QTest::newRow("the sample") << sample << QByteArray() << true;
    QTest::newRow("not a settings file")
        << u"broken.kls"_qs << QByteArray("what is this\r\n") << false;
    QTest::newRow("cut short") << u"short.kls"_qs << QByteArray() << false;
    QTest::newRow("no such file") << u"missing.kls"_qs << QByteArray() << false;
}

// kliro-configurator FILE.kls: the window in use without a panel, the file's settings on the
// pages; a bad file is told in one box, and the window is left empty, in use.
void TestOffline::startedWithAFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    QFETCH(bool, loaded);
    QString path = QFileInfo(file).isAbsolute() ? file : dir.filePath(file);
    if (file == u"short.kls") {
        QFile whole(sample);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        contents = whole.readAll().left(200);
    }
    if (!contents.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }

    Shell shell;
    TfrmMain &m = shell.frmMain;
    m.startWithFile(path);
    QVERIFY(!m.frmConnect->isVisible());
    QVERIFY(m.isEnabled());
    QVERIFY(!m.vcComPort->isOpen());
    QVERIFY(shell.find("btnRead")->isEnabled());
    QVERIFY(shell.find("btnLoad")->isEnabled());
    QCOMPARE(shell.data.dataPresent, loaded);
    QCOMPARE(shell.tabs()->isVisible(), loaded);
    QCOMPARE(shell.find<QLabel>("lblFirstMessage1")->isVisible(), !loaded);
    if (loaded) {
        QCOMPARE(errors, QStringList());
        QCOMPARE(m.windowTitle(), QStringLiteral(u"%1[*] — КЛИРО Конфигуратор (без прибора)")
                                      .arg(QFileInfo(path).fileName()));
        QCOMPARE(shell.data.provenance.fileName,
                 QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        QVERIFY(shell.find("btnSave")->isEnabled());
    } else {
        // One box: why, then which file and what to do.
        QCOMPARE(errors.size(), 1);
        const QStringList lines = errors[0].split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(u"Файл испорчен!") || lines[0].contains(u"не найден") ||
                     lines[0].contains(u"открыть"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QDir::toNativeSeparators(path)), qPrintable(lines[1]));
        QVERIFY(lines[1].contains(u"«Загрузить»"));
        QCOMPARE(m.windowTitle(), u"КЛИРО Конфигуратор (без прибора)"_qs);
        QVERIFY(!shell.find("btnSave")->isEnabled());
    }
}

void TestOffline::transfersAskForThePortFirst_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("chosen");
    for (const char *command : {"btnRead", "btnWrite", "btnWriteAll"}) {
        QTest::addRow("%s, port chosen", command) << QString::fromLatin1(command) << true;
        QTest::addRow("%s, cancelled", command) << QString::fromLatin1(command) << false;
    }
}

// Offline with a file loaded, a transfer is asked for: the port dialog first, with no
// "Без прибора"; a port chosen, the transfer goes on over it; "Отмена", nothing is sent.
void TestOffline::transfersAskForThePortFirst()
{
    QFETCH(QString, command);
    QFETCH(bool, chosen);
    NamedPanel emulated(u"ttyUSB0"_qs);
    PanelSim &panel = emulated.panel;
    // The panel differs from the file in a byte of "Выходы" and in one no write sends.
    PanelMemory memory = PanelSim::sampleMemory();
    memory[5] ^= 0x5A;
    memory[OutputsWriteRange.first] ^= 0xFF;
    memory[334] = test::panelSum(memory);
    panel.setMemory(memory);

    Shell shell;
    TfrmMain &m = shell.frmMain;
    shell.goOffline();
    QVERIFY(m.files->loadFile(sample));
    m.showPage(PageId::Outputs);
    const ImageBytes shown = shell.data.SettingsImage;

    QTest::mouseClick(shell.find(command.toLatin1().constData()), Qt::LeftButton);
    TfrmConnect &dialog = *m.frmConnect;
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.purpose(), TfrmConnect::Purpose::Transfer);
    QVERIFY(dialog.btnOffline->isHidden());
    QCOMPARE(dialog.btnExit->text(), u"Отмена"_qs);
    QVERIFY(!m.isEnabled());

    if (!chosen) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(m.isEnabled());
        QVERIFY(m.vcComPort->portName().isEmpty());
        QCOMPARE(errors, QStringList());
        QTest::qWait(100);
        QCOMPARE(panel.requestCount(), 0);
        QVERIFY(!m.frmProgress->isVisible());
        // Asked again the next time, and "ОК" with it then goes on: nothing was kept waiting.
        QTest::mouseClick(shell.find("btnLoad"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        shell.find<SettingsFileDialog>("dlgOpen")->reject();
        QTest::mouseClick(shell.find(command.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
    }
    shell.choosePort(emulated.device());
    QVERIFY(!dialog.isVisible());
    QVERIFY(m.vcComPort->isOpen());
    shell.waitIdle();
    QCOMPARE(errors, QStringList());
    QCOMPARE(m.windowTitle().endsWith(QStringLiteral(u"(%1)").arg(m.vcComPort->portName())), true);

    const PanelMemory after = panel.memory();
    if (command == u"btnRead") {
        for (int address = 0; address <= ChecksumAddress; ++address)
            QCOMPARE(shell.data.SettingsImage[address], after[address]);
        QVERIFY(shell.find<QLabel>("lblStatus")->text().startsWith(u"Считано"));
        QCOMPARE(m.windowTitle(), QStringLiteral(u"Настройки прибора[*] — КЛИРО Конфигуратор (%1)")
                                      .arg(m.vcComPort->portName()));
    } else {
        QVERIFY(shell.find<QLabel>("lblStatus")->text().startsWith(u"Записано"));
        // What the page (or everything) sends is the file's; byte 5 ("Прошивка") is sent by
        // neither: the panel keeps its own.
        for (const AddressRange &range :
             command == u"btnWrite" ? CatalogEntry(PageId::Outputs).writeRanges : WriteAllRanges())
            for (int address = range.first; address <= range.last && address < ChecksumAddress;
                 ++address)
                QCOMPARE(after[address], shown[address]);
        QCOMPARE(after[OutputsWriteRange.first], shown[OutputsWriteRange.first]);
        QCOMPARE(after[5], memory[5]);
        QCOMPARE(after[334], test::panelSum(after));
    }
}

// "Сравнить… → С прибором" without a port: the port first, then the panel read and compared.
void TestOffline::comparisonWithThePanelAsksForThePortFirst()
{
    NamedPanel emulated(u"ttyUSB0"_qs);
    Shell shell;
    TfrmMain &m = shell.frmMain;
    shell.goOffline();
    QVERIFY(m.files->loadFile(sample));
    shell.keys(Qt::CTRL | Qt::Key_D);
    auto *menu = shell.find<QMenu>("mnuCompare");
    QTRY_VERIFY(menu->isVisible());
    menu->setActiveAction(shell.find<QAction>("actCompareWithPanel"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(m.frmConnect->isVisible());
    shell.choosePort(emulated.device());
    QTRY_VERIFY_WITH_TIMEOUT(m.frmCompare->isVisible(), TransferTimeoutMs);
    QCOMPARE(errors, QStringList());
    // The sample's users share an empty password: the checks' warning follows the sentence.
    QCOMPARE(m.frmCompare->lblSummary->text().section(u'\n', 0, 0),
             QStringLiteral(u"Показанные настройки совпадают с настройками прибора (%1): "
                            u"различий нет.")
                 .arg(m.vcComPort->portName()));
    QVERIFY(m.frmCompare->lblSummary->text().contains(u"Пустой пароль у пользователей"));
    m.frmCompare->close();
}

// A second adapter is plugged in while the program runs: "Порт…" (Ctrl+Shift+P),
// "Обновить" lists it, "ОК" opens it; the panel behind the old port is forgotten, and the next
// read asks the new one.
void TestOffline::portChangedToOneUnderANewName()
{
    auto first = std::make_unique<NamedPanel>(u"ttyUSB0"_qs);
    Shell shell;
    TfrmMain &m = shell.frmMain;
    TfrmConnect &dialog = *m.frmConnect;
    shell.system.ports = QList<PortEntry>{{u"ttyUSB0 — FTDI FT232R USB UART"_qs, first->device()}};
    QList<PortEntry> &system = *shell.system.ports; // what the computer lists, as it changes
    dialog.choose(TfrmConnect::Purpose::Start);     // the list as at start-up
    shell.choosePort(first->device());
    QCOMPARE(m.focusWidget(), shell.find("btnRead"));
    shell.keys(Qt::Key_F5); // "Считать"
    shell.waitIdle();
    QVERIFY(m.link->mirror().isKnown());
    QCOMPARE(first->panel.requestCount(), 42);

    // An edit, marked against the panel.
    const int before = shell.data.copies.outputs.outputs[1].code;
    shell.chooseConnection(1, before == OutputConnected ? OutputDisconnected : OutputConnected);
    QCOMPARE(m.page(PageId::Outputs)->markedCells(), (QList<CellAt>{{1, 0}}));

    // "Отмена" keeps the port and what is known of its panel.
    shell.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.purpose(), TfrmConnect::Purpose::Change);
    QVERIFY(dialog.btnOffline->isVisible());
    QCOMPARE(dialog.cbxCom->currentData().toString(), first->device()); // the port in use
    QTest::mouseClick(dialog.btnExit, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(m.vcComPort->isOpen());
    QVERIFY(m.link->mirror().isKnown());

    // The second adapter appears, under a name the list did not have.
    NamedPanel second(u"ttyUSB1"_qs);
    shell.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.cbxCom->findData(second.device()), -1);
    system.append({u"ttyUSB1 — Prolific USB-Serial Controller"_qs, second.device()});
    QTest::mouseClick(dialog.btnRefresh, Qt::LeftButton);
    const int at = dialog.cbxCom->findData(second.device());
    QVERIFY(at >= 0);
    QCOMPARE(dialog.cbxCom->itemText(at), u"ttyUSB1 — Prolific USB-Serial Controller"_qs);
    QCOMPARE(dialog.cbxCom->currentData().toString(), first->device()); // still the one chosen
    // The first adapter pulled out, "Обновить" (F5) again: gone from the list.
    first.reset();
    system.removeFirst();
    QTest::keyClick(&dialog, Qt::Key_F5);
    QCOMPARE(dialog.cbxCom->count(), 1);
    QCOMPARE(dialog.cbxCom->currentData().toString(), second.device());
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QVERIFY(m.isEnabled());
    QCOMPARE(errors, QStringList());
    QVERIFY(m.vcComPort->isOpen());
    QCOMPARE(QFileInfo(m.vcComPort->portName()).fileName(), QFileInfo(second.device()).fileName());
    QVERIFY(m.windowTitle().endsWith(QStringLiteral(u"(%1)").arg(m.vcComPort->portName())));
    // The panel behind the new port is not known: no marks against the old one, and the edit
    // is still at risk.
    QVERIFY(!m.link->mirror().isKnown());
    QVERIFY(m.page(PageId::Outputs)->markedCells().isEmpty());
    auto *changes = m.findChild<ShownChanges *>();
    QVERIFY(changes);
    QCOMPARE(changes->editsAtRisk(), QStringList{u"Выходы"_qs});

    // The next read asks the new panel.
    QTest::mouseClick(shell.find("btnRead"), Qt::LeftButton);
    shell.waitIdle();
    QCOMPARE(second.panel.requestCount(), 42);
    QVERIFY(m.link->mirror().isKnown());

    // "Без прибора" from here closes the port; a transfer then asks for one again.
    m.changePort();
    QTest::mouseClick(dialog.btnOffline, Qt::LeftButton);
    QVERIFY(!m.vcComPort->isOpen());
    QVERIFY(!m.link->mirror().isKnown());
    QCOMPARE(m.windowTitle(), u"Настройки прибора[*] — КЛИРО Конфигуратор (без прибора)"_qs);
    QTest::mouseClick(shell.find("btnRead"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.purpose(), TfrmConnect::Purpose::Transfer);
    dialog.reject();
    QCOMPARE(second.panel.requestCount(), 42);
    QCOMPARE(errors, QStringList());
}

// A port that will not open takes nothing away; no port is changed during a transfer.
void TestOffline::portChangeKeepsWhatWorksWhenItFails()
{
    NamedPanel emulated(u"ttyUSB0"_qs);
    PanelSim &panel = emulated.panel;
    Shell shell;
    TfrmMain &m = shell.frmMain;
    TfrmConnect &dialog = *m.frmConnect;
    shell.system.ports = QList<PortEntry>{{u"COM7"_qs, u"/dev/kliro-no-such-port"_qs}};
    shell.choosePort(emulated.device());
    const QString inUse = m.vcComPort->portName();

    m.changePort();
    QVERIFY(dialog.isVisible());
    dialog.cbxCom->setCurrentIndex(dialog.cbxCom->findData(u"/dev/kliro-no-such-port"_qs));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(errors, QStringList{PortOpenFailedText()});
    QVERIFY(dialog.isVisible());
    QVERIFY(m.vcComPort->isOpen());
    QCOMPARE(m.vcComPort->portName(), inUse);
    dialog.reject();

    // Still the line to the panel.
    errors.clear();
    QTest::mouseClick(shell.find("btnRead"), Qt::LeftButton);
    QVERIFY(m.link->busy());
    m.changePort(); // as the keys would, were the window not disabled
    QVERIFY(!dialog.isVisible());
    shell.waitIdle();
    QCOMPARE(errors, QStringList());
    QCOMPARE(panel.requestCount(), 42);
}

// An edit written to the panel is in the panel after its port is closed: nothing to lose, no
// "*" in the title. Only an edit made since is at risk, and only while it differs from that panel.
void TestOffline::editsWrittenStayKnownWhenThePortGoes()
{
    NamedPanel emulated(u"ttyUSB0"_qs);
    Shell shell;
    TfrmMain &m = shell.frmMain;
    shell.choosePort(emulated.device());
    QTest::mouseClick(shell.find("btnRead"), Qt::LeftButton);
    shell.waitIdle();
    const int code = shell.data.copies.outputs.outputs[1].code;
    const int other = code == OutputConnected ? OutputDisconnected : OutputConnected;
    shell.chooseConnection(1, other);
    m.showPage(PageId::Outputs);
    QTest::mouseClick(shell.find("btnWrite"), Qt::LeftButton);
    shell.waitIdle();
    QCOMPARE(errors, QStringList());
    auto *changes = m.findChild<ShownChanges *>();
    QCOMPARE(changes->editsAtRisk(), QStringList());

    m.changePort();
    QTest::mouseClick(m.frmConnect->btnOffline, Qt::LeftButton);
    QVERIFY(!m.vcComPort->isOpen());
    QVERIFY(!m.link->mirror().hasBytes());
    QCOMPARE(changes->editsAtRisk(), QStringList());
    QVERIFY(!m.isWindowModified());

    shell.chooseConnection(1, code);
    QCOMPARE(changes->editsAtRisk(), QStringList{u"Выходы"_qs});
    shell.chooseConnection(1, other); // as written
    QCOMPARE(changes->editsAtRisk(), QStringList());
}

// The keys work wherever the focus is in the main window, and only where the button they
// stand for could be pressed.
void TestOffline::keysWorkAnywhereInTheWindow()
{
    Shell shell;
    TfrmMain &m = shell.frmMain;
    QList<QUrl> opened;
    shell.system.viewer = [&opened](const QUrl &url) {
        opened << url;
        return true;
    };
    shell.goOffline();

    // Ctrl+S before there is anything to save: nothing.
    shell.keys(Qt::CTRL | Qt::Key_S);
    const auto *dlgSave = m.findChild<SettingsFileDialog *>("dlgSave");
    QVERIFY(!dlgSave || !dlgSave->isVisible());
    // Ctrl+Tab before the pages are shown: nothing.
    shell.keys(Qt::CTRL | Qt::Key_Tab);
    QCOMPARE(m.currentPage(), PageId::Provenance);

    QVERIFY(m.files->loadFile(sample));
    // The focus in a cell of a page, then Ctrl+Tab through every page and round.
    m.showPage(PageId::Loops);
    QWidget *cell = m.page(PageId::Loops)->shownCell(0, ColumnId::atCell(0));
    QVERIFY(cell);
    cell->setFocus();
    // The pages in the catalogue's order, from the one after "Шлейфы" round to "Шлейфы".
    const QList<PageEntry> &pages = PageCatalog();
    const qsizetype loops = int(PageId::Loops);
    QList<PageId> visited, expected;
    for (qsizetype i = 1; i <= pages.size(); ++i) {
        shell.keys(Qt::CTRL | Qt::Key_Tab);
        visited << m.currentPage();
        expected << pages[(loops + i) % pages.size()].id;
    }
    QCOMPARE(visited, expected);
    shell.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab);
    QCOMPARE(m.currentPage(), pages[loops - 1].id);
    shell.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab); // as the keyboard sends it
    QCOMPARE(m.currentPage(), pages.first().id);
    // Back from the first page to the last.
    shell.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab);
    QCOMPARE(m.currentPage(), pages.last().id);

    // F1: the help.
    shell.keys(Qt::Key_F1);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(HelpFilePath())});
    m.showNormal();
    // Ctrl+S: the save dialog.
    shell.keys(Qt::CTRL | Qt::Key_S);
    QTRY_VERIFY(shell.find<SettingsFileDialog>("dlgSave")->isVisible());
    shell.find<SettingsFileDialog>("dlgSave")->reject();
    // F5: "Считать", which asks for the port first.
    shell.keys(Qt::Key_F5);
    QTRY_VERIFY(m.frmConnect->isVisible());
    m.frmConnect->reject();
    // Ctrl+O: the open dialog.
    shell.keys(Qt::CTRL | Qt::Key_O);
    QTRY_VERIFY(shell.find<SettingsFileDialog>("dlgOpen")->isVisible());
    shell.find<SettingsFileDialog>("dlgOpen")->reject();
    QCOMPARE(errors, QStringList());
}

// The comparison window lists the pages as the tabs stand, and says so in whole sentences.
void TestOffline::comparisonListsPagesInTabOrderInSentences()
{
    SharedData shown;
    QVERIFY(LoadSettingsFile(shown, sample));
    QWidget mainWindow;
    const ShownOptions view;
    TfrmCompare compare(&mainWindow, shown, view);
    const TfrmCompare::Source source{u"с файлом b.kls"_qs, u"от файла b.kls"_qs};

    auto same = std::make_unique<SharedData>();
    QVERIFY(LoadSettingsFile(*same, sample));
    compare.compareWith(std::move(same), u"В файле"_qs, source);
    QCOMPARE(compare.lblSummary->text().section(u'\n', 0, 0),
             u"Показанные настройки совпадают с файлом b.kls: различий нет."_qs);

    // One difference on "Шлейфы" (read before "Выходы" by the panel), one on "Выходы", two on
    // "БСПК".
    auto other = std::make_unique<SharedData>();
    QVERIFY(LoadSettingsFile(*other, sample));
    other->copies.loops.chooseEntryDelay(8, 0);
    other->copies.outputs.chooseConnection(
        1, other->copies.outputs.outputs[1].code == OutputConnected ? OutputDisconnected
                                                                    : OutputConnected);
    EncodeAll(*other);
    DecodeAll(*other);
    compare.compareWith(std::move(other), u"В файле"_qs, source);
    QStringList pages;
    for (int i = 0; i < compare.tvDifferences->topLevelItemCount(); ++i)
        pages << compare.tvDifferences->topLevelItem(i)->text(0);
    QCOMPARE(pages, (QStringList{u"Выходы — 1 различие"_qs, u"Шлейфы — 1 различие"_qs}));
    QVERIFY2(compare.lblSummary->text().startsWith(
                 u"Показанные настройки отличаются от файла b.kls: 2 различия."_qs),
             qPrintable(compare.lblSummary->text()));
    // A row still leads to its own page.
    QList<PageId> requested;
    connect(&compare, &TfrmCompare::pageRequested, this,
            [&requested](PageId page, int) { requested << page; });
    QTreeWidget *list = compare.tvDifferences;
    list->setCurrentItem(list->topLevelItem(1)->child(0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(requested, QList<PageId>{PageId::Loops});
}

// F1 at the port dialog, where the main window's "Справка" waits behind it: the help's page on
// connecting (with the serial port's rights), in the system's viewer or the program's own
// window, which can be used while the dialog stays up.
void TestOffline::helpFromThePortDialog()
{
    for (const bool hasViewer : {true, false}) {
        Shell shell;
        TfrmMain &m = shell.frmMain;
        QList<QUrl> opened;
        shell.system.viewer = [&opened, hasViewer](const QUrl &url) {
            opened << url;
            return hasViewer;
        };
        QTRY_VERIFY(m.frmConnect->isVisible());
        QTest::keyClick(m.frmConnect->cbxCom, Qt::Key_F1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().fragment(), u"connect"_qs);
        QCOMPARE(opened.first().adjusted(QUrl::RemoveFragment),
                 QUrl::fromLocalFile(HelpFilePath()));
        QVERIFY(m.frmConnect->isVisible());
        QCOMPARE(errors, QStringList());
        if (hasViewer) {
            QVERIFY(!m.frmHelp || !m.frmHelp->isVisible());
            continue;
        }
        QVERIFY(m.frmHelp && m.frmHelp->isVisible());
        QVERIFY(m.frmHelp->txtHelp->isEnabled());
        // Scrolled to the section: its heading is on the page's first lines shown.
        const QTextCursor top = m.frmHelp->txtHelp->cursorForPosition(QPoint(4, 4));
        const QString shown = m.frmHelp->txtHelp->toPlainText().mid(top.position(), 400);
        QVERIFY2(shown.contains(u"Подключение к порту"_qs), qPrintable(shown));
    }
}

// No viewer on the system: the same pages in a window of the program, no error, and the main
// window stays up beside it.
void TestOffline::helpInTheProgramsOwnWindow()
{
    Shell shell;
    TfrmMain &m = shell.frmMain;
    shell.system.viewer = [](const QUrl &) { return false; };
    shell.goOffline();
    QTest::mouseClick(shell.find("btnHelp"), Qt::LeftButton);
    QCOMPARE(errors, QStringList());
    QVERIFY(!m.isMinimized());
    QVERIFY(m.frmHelp);
    QVERIFY(m.frmHelp->isVisible());
    QCOMPARE(m.frmHelp->txtHelp->source(), QUrl::fromLocalFile(HelpFilePath()));
    const QString text = m.frmHelp->txtHelp->toPlainText();
    for (const QString &topic : {u"Без прибора"_qs, u"Смена порта"_qs, u"Ctrl+Tab"_qs})
        QVERIFY2(text.contains(topic), qPrintable(topic));
    // Ctrl+F goes to the search field; Enter finds the text, F3 its next place, round the
    // page's end back to the first; a text the page lacks is said so and loses no selection.
    TfrmHelp &help = *m.frmHelp;
    QVERIFY(QTest::qWaitForWindowActive(&help));
    QTest::keyClick(help.txtHelp, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(help.edtFind->hasFocus());
    const QString wanted = u"Ctrl+Tab"_qs;
    QTest::keyClicks(help.edtFind, wanted);
    QTest::keyClick(help.edtFind, Qt::Key_Return);
    QCOMPARE(help.txtHelp->textCursor().selectedText(), wanted);
    const int first = help.txtHelp->textCursor().selectionStart();
    QCOMPARE(first, int(text.indexOf(wanted)));
    const int places = int(text.count(wanted));
    QList<int> seen{first};
    for (int i = 0; i < places; ++i) {
        QTest::keyClick(help.edtFind, Qt::Key_F3);
        QCOMPARE(help.txtHelp->textCursor().selectedText(), wanted);
        seen << help.txtHelp->textCursor().selectionStart();
    }
    QCOMPARE(seen.last(), first); // round the end
    QVERIFY(std::is_sorted(seen.begin(), seen.end() - 1));
    QTest::keyClick(help.edtFind, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(help.txtHelp->textCursor().selectionStart(), seen[seen.size() - 2]);
    QCOMPARE(help.lblFound->text(), QString());
    help.edtFind->setText(u"Нет такого текста"_qs); // typed keys reach a field only as Latin-1
    QTest::keyClick(help.edtFind, Qt::Key_Return);
    QCOMPARE(help.lblFound->text(), u"Не найдено"_qs);
    QCOMPARE(help.txtHelp->textCursor().selectedText(), wanted);

    // Esc closes it; the main window is usable all along.
    QVERIFY(m.isEnabled());
    QTest::keyClick(m.frmHelp->txtHelp, Qt::Key_Escape);
    QVERIFY(!m.frmHelp->isVisible());
    // Asked again: shown again, at the contents.
    QTest::mouseClick(shell.find("btnHelp"), Qt::LeftButton);
    QVERIFY(m.frmHelp->isVisible());
    m.frmHelp->close();
}

void TestOffline::helpViewerOfTheSystem_data()
{
    QTest::addColumn<QByteArray>("browser"); // $BROWSER
    QTest::addColumn<QString>("program");    // the one program on the path
    QTest::addColumn<QByteArray>("script");  // what it is
    QTest::addColumn<bool>("viewer");
    QTest::newRow("nothing") << QByteArray() << QString() << QByteArray() << false;
    QTest::newRow("$BROWSER") << QByteArray("lynx") << QString() << QByteArray() << true;
    QTest::newRow("x-www-browser")
        << QByteArray() << u"x-www-browser"_qs << QByteArray("#!/bin/sh\nexit 0\n") << true;
    QTest::newRow("a desktop default")
        << QByteArray() << u"xdg-mime"_qs
        << QByteArray("#!/bin/sh\n[ \"$*\" = 'query default text/html' ] && echo firefox.desktop\n")
        << true;
    QTest::newRow("no desktop default")
        << QByteArray() << u"xdg-mime"_qs << QByteArray("#!/bin/sh\necho\n") << false;
    QTest::newRow("xdg-mime fails") << QByteArray() << u"xdg-mime"_qs
                                    << QByteArray("#!/bin/sh\necho x.desktop; exit 4\n") << false;
}

// Where xdg-open would start and fail unseen, the help goes to the program's own window.
void TestOffline::helpViewerOfTheSystem()
{
    QFETCH(QByteArray, browser);
    QFETCH(QString, program);
    QFETCH(QByteArray, script);
    QFETCH(bool, viewer);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    if (!program.isEmpty()) {
        QFile file(bin.filePath(program));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    const QByteArray browserBefore = qgetenv("BROWSER");
    qputenv("PATH", QFile::encodeName(bin.path()));
    if (browser.isEmpty())
        qunsetenv("BROWSER");
    else
        qputenv("BROWSER", browser);
    const bool found = SystemHasHtmlViewer();
    qputenv("PATH", path);
    if (browserBefore.isEmpty())
        qunsetenv("BROWSER");
    else
        qputenv("BROWSER", browserBefore);
    QCOMPARE(found, viewer);
}

QTEST_MAIN(TestOffline)
#include "tst_offline.moc"
