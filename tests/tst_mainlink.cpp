// The main window's device commands clicked offscreen against the emulated panel, as a
// newcomer in demo mode would: pick the emulator in the port dialog, "Считать", look at the
// pages, then "Записать" on a page.
#include "journalSession.h"
#include "pageCells.h"
#include "testPrompts.h"
#include "testSystem.h"
#include "untConnect.h"
#include "untDemo.h"
#include "untError.h"
#include "untInsertion.h"
#include "untLink.h"
#include "untMain.h"
#include "untPanelSim.h"
#include "untProgress.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using namespace kliro::test;
using kliro::sim::PanelSim;

namespace {

constexpr int TransferTimeoutMs = 20000;

QList<int> writeAddresses(const PanelSim &panel)
{
    QList<int> list;
    for (const QByteArray &request : panel.requests())
        if (request.front() == WriteRequestMark)
            list << request.mid(1, 4).toInt(nullptr, 16);
    return list;
}

// The one box of a read that lost its line: the system's message first, then the port that was
// asked and that the panel was not changed.
QString readLostText(const QString &portName)
{
    return PortLostText() +
           QStringLiteral(u"\nОпрошен порт %1. Настройки в приборе не изменены.").arg(portName);
}

} // namespace

class TestMainLink : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void readThenWriteAPage();
    void lostLineIsReportedAndTheWindowComesBack();
    void lostPortIsChosenAgainUnderItsNewName();

private:
    QStringList errors;
};

void TestMainLink::initTestCase()
{
    test::testPrompts().setErrorHandler([this](const QString &text) { errors << text; });
}

void TestMainLink::readThenWriteAPage()
{
    errors.clear();
    SharedData data;
    data.errorSink = [](ErrorKind, const QString &text) { test::testPrompts().showError(text); };
    TfrmMain frmMain(data, test::testPrompts());
    frmMain.show();

    // Demo mode: the emulated panel comes first, named so, and is what "ОК" opens.
    const std::unique_ptr<PanelSim> demo = StartDemoPanel(*frmMain.frmConnect, test::testPrompts());
    QVERIFY(demo);
    const PanelSim &panel = *demo;
    QComboBox *list = frmMain.frmConnect->cbxCom;
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(list->itemText(0),
             QStringLiteral(u"Эмулятор прибора (%1)").arg(panel.portPath().mid(5)));
    QCOMPARE(list->itemData(0, Qt::UserRole).toString(), panel.portPath());
    QTest::mouseClick(frmMain.frmConnect->btnOK, Qt::LeftButton);
    QVERIFY(frmMain.vcComPort->isOpen());
    QVERIFY(frmMain.isEnabled());

    data.provenance.description = QStringLiteral(u"набрано до чтения");
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QVERIFY(frmMain.frmProgress->isVisible());
    QVERIFY(!frmMain.isEnabled());
    QVERIFY(!(frmMain.windowFlags() & Qt::WindowStaysOnTopHint));

    QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
    QCOMPARE(errors, QStringList());
    QCOMPARE(panel.requestCount(), 42);
    const auto memory = panel.memory();
    for (int address = 0; address < int(memory.size()); ++address)
        QCOMPARE(data.SettingsImage[address], memory[address]);

    // The pages are up, the provenance says where the settings came from.
    QVERIFY(frmMain.isEnabled());
    QVERIFY(frmMain.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(frmMain.findChild<QTabWidget *>("PageControl")->isVisible());
    QVERIFY(!frmMain.findChild<QLabel *>("lblFirstMessage1")->isVisible());
    QVERIFY(!frmMain.findChild<QLabel *>("imgLogo")->isVisible());
    QCOMPARE(Named<QLabel>(frmMain.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionFileName"))
                 ->text(),
             QStringLiteral(u"--- --- ---"));
    QCOMPARE(Named<QLabel>(frmMain.pageAs<InsertionPage>(PageId::Provenance),
                           QStringLiteral("lblInsertionChanged"))
                 ->text()
                 .size(),
             21);
    QCOMPARE(Named<QPlainTextEdit>(frmMain.pageAs<InsertionPage>(PageId::Provenance),
                                   QStringLiteral("memInsertionDescription"))
                 ->toPlainText(),
             QStringLiteral(u"Считано с прибора"));
    QVERIFY(frmMain.findChild<QPushButton *>("btnWriteAll")->isEnabled());
    QVERIFY(frmMain.findChild<QPushButton *>("btnSave")->isEnabled());
    QVERIFY(!frmMain.findChild<QPushButton *>("btnWrite")->isEnabled()); // page 0

    frmMain.showPage(PageId::Relays);
    QVERIFY(frmMain.findChild<QPushButton *>("btnWrite")->isEnabled());
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnWrite"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
    QCOMPARE(writeAddresses(panel), (QList<int>{32, 40, 48, 56, 96, 328}));
    QCOMPARE(errors, QStringList());
    // Done, and said so in the bottom row without a box.
    QVERIFY2(frmMain.findChild<QLabel *>("lblStatus")
                 ->text()
                 .startsWith(QStringLiteral(u"Записано и проверено в ")),
             qPrintable(frmMain.findChild<QLabel *>("lblStatus")->text()));
    QVERIFY(
        frmMain.findChild<QLabel *>("lblStatus")->toolTip().contains(QStringLiteral(u"«Реле»")));
    QVERIFY(frmMain.findChild<QLabel *>("lblStatus")->isVisible());
    QVERIFY(frmMain.isEnabled());
    QCOMPARE(Named<QPlainTextEdit>(frmMain.pageAs<InsertionPage>(PageId::Provenance),
                                   QStringLiteral("memInsertionDescription"))
                 ->toPlainText(),
             QStringLiteral(u"Считано с прибора"));
}

// The panel's line goes dead in the middle of "Считать": one clear message, the progress
// window gone, the pages as they were, and the window usable for the next try.
void TestMainLink::lostLineIsReportedAndTheWindowComesBack()
{
    errors.clear();
    QTemporaryDir dir;
    PanelSim panel;
    kliro::sim::PanelFaults faults;
    faults.hangUpAtRequest = 10;
    panel.setFaults(faults);
    QVERIFY(panel.openPseudoTerminal(dir.filePath(QStringLiteral("panel"))));

    SharedData data;
    data.errorSink = [](ErrorKind, const QString &text) { test::testPrompts().showError(text); };
    TfrmMain frmMain(data, test::testPrompts());
    frmMain.show();
    frmMain.frmConnect->insertPortEntry(QStringLiteral(u"Эмулятор"), panel.portPath());
    QTest::mouseClick(frmMain.frmConnect->btnOK, Qt::LeftButton);
    const ImageBytes before = data.SettingsImage;

    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
    QTRY_COMPARE(errors, QStringList{readLostText(frmMain.vcComPort->portName())});
    QCOMPARE(data.SettingsImage, before);
    QVERIFY(!frmMain.findChild<QTabWidget *>("PageControl")->isVisible());
    QVERIFY(frmMain.isEnabled());
    QVERIFY(frmMain.findChild<QPushButton *>("btnRead")->isEnabled());

    panel.setFaults({});
    QVERIFY(panel.reconnect());
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(frmMain.findChild<QTabWidget *>("PageControl")->isVisible(),
                             TransferTimeoutMs);
    QCOMPARE(errors.size(), 1);
}

// The adapter is pulled out during a read and comes back under another name: the read reports
// the loss, the next "Считать" cannot open the old name and brings the port dialog back, with
// the new name listed; "ОК" on it and the panel is read, the pages kept all along.
void TestMainLink::lostPortIsChosenAgainUnderItsNewName()
{
    errors.clear();
    QTemporaryDir dir;
    auto first = std::make_unique<PanelSim>();
    QVERIFY(first->openPseudoTerminal(dir.filePath(QStringLiteral("ttyUSB0"))));

    SharedData data;
    data.errorSink = [](ErrorKind, const QString &text) { test::testPrompts().showError(text); };
    test::TestSystem system;
    TfrmMain frmMain(data, test::testPrompts(), system);
    frmMain.show();
    frmMain.frmConnect->insertPortEntry(QStringLiteral(u"Прибор"), first->portPath());
    QTest::mouseClick(frmMain.frmConnect->btnOK, Qt::LeftButton);
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(frmMain.findChild<QTabWidget *>("PageControl")->isVisible(),
                             TransferTimeoutMs);
    QCOMPARE(errors, QStringList());

    // Pulled out in the middle of the next read.
    kliro::sim::PanelFaults faults;
    faults.hangUpAtRequest = first->requestCount() + 5;
    first->setFaults(faults);
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
    QTRY_COMPARE(errors, QStringList{readLostText(frmMain.vcComPort->portName())});

    // Plugged in again: the system names it anew, and the old name is gone for good.
    first.reset();
    PanelSim second;
    QVERIFY(second.openPseudoTerminal(dir.filePath(QStringLiteral("ttyUSB1"))));
    system.ports = QList<PortEntry>{{QStringLiteral(u"Адаптер"), second.portPath()}};
    errors.clear();
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QCOMPARE(errors, QStringList{PortOpenFailedText()});
    QTRY_VERIFY(frmMain.frmConnect->isVisible());
    QVERIFY(!frmMain.isEnabled());
    QVERIFY(
        frmMain.findChild<QTabWidget *>("PageControl")->isVisible()); // the pages stay as they were
    const int at = frmMain.frmConnect->cbxCom->findData(second.portPath());
    QVERIFY(at >= 0);
    frmMain.frmConnect->cbxCom->setCurrentIndex(at);
    QTest::mouseClick(frmMain.frmConnect->btnOK, Qt::LeftButton);
    QVERIFY(!frmMain.frmConnect->isVisible());
    QVERIFY(frmMain.isEnabled());
    QVERIFY(frmMain.findChild<QTabWidget *>("PageControl")->isVisible());
    QVERIFY(!frmMain.findChild<QLabel *>("lblFirstMessage1")->isVisible());

    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible() && second.requestCount() == 42,
                             TransferTimeoutMs);
    QCOMPARE(errors.size(), 1);

    // Chosen again and cancelled: the program goes on with the port closed.
    second.hangUp();
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
    QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
    QTRY_VERIFY(frmMain.frmConnect->isVisible());
    QCOMPARE(frmMain.frmConnect->btnExit->text(), QStringLiteral(u"Отмена"));
    QTest::keyClick(frmMain.frmConnect.get(), Qt::Key_Escape);
    QVERIFY(!frmMain.frmConnect->isVisible());
    QVERIFY(frmMain.isEnabled());
}

QTEST_MAIN(TestMainLink)
#include "tst_mainlink.moc"
