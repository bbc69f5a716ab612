// The main window over a panel behind ser2net, offscreen: the address added in the port dialog
// by keyboard alone, remembered, connected to by the first "Считать" under the progress window,
// a page written; and an address nobody answers on, told in one box with the cause.
#include "emulatedPanel.h"
#include "networkPlaces.h"
#include "serialServer.h"
#include "testPrompts.h"
#include "untConnect.h"
#include "untLink.h"
#include "untMain.h"
#include "untNetworkPlace.h"
#include "untProgress.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

constexpr int TransferTimeoutMs = 20000;

struct ErrorsTold
{
    ErrorsTold()
    {
        data.errorSink = [](ErrorKind, const QString &text) { testPrompts().showError(text); };
    }
    SharedData data;
};

// The main window, its errors told to the test's prompts, shown in its port dialog.
struct ShownWindow : ErrorsTold
{
    ShownWindow() { frmMain.show(); }
    // `device` chosen in the port dialog, brought up by "Порт…" where it is not up.
    void choose(const QString &device)
    {
        if (!frmMain.frmConnect->isVisible())
            frmMain.changePort();
        frmMain.frmConnect->insertPortEntry(device, device);
        QTest::mouseClick(frmMain.frmConnect->btnOK, Qt::LeftButton);
    }
    void click(const char *button)
    {
        QTest::mouseClick(frmMain.findChild<QPushButton *>(button), Qt::LeftButton);
    }

    TfrmMain frmMain{data, testPrompts()};
};

} // namespace

class TestNetWindow : public QObject
{
    Q_OBJECT
    WindowTestEnvironment environment;
    QStringList errors;

private slots:
    void initTestCase()
    {
        testPrompts().setErrorHandler([this](const QString &text) { errors << text; });
    }

    void addressAddedByKeyboardThenReadAndPageWritten()
    {
        errors.clear();
        EmulatedPanel panel;
        panel.panel.setMemory(PanelSim::sampleMemory());
        Ser2net server(panel.dir.path(), panel.panel.portPath(), QStringLiteral("telnet(rfc2217)"));

        ShownWindow window;
        TfrmMain &frmMain = window.frmMain;
        const SharedData &data = window.data;
        TfrmConnect &connect = *frmMain.frmConnect;
        QVERIFY(connect.isVisible());

        // Tab to "Сетевой прибор…" and Space; type the address, the kind by arrow, Enter.
        connect.btnNetwork->setFocus();
        QTest::keyClick(connect.btnNetwork, Qt::Key_Space);
        auto *place = connect.findChild<TfrmNetworkPlace *>();
        QVERIFY(place);
        QTRY_VERIFY(place->isVisible());
        QCOMPARE(place->focusWidget(), place->edtAddress);
        QTest::keyClicks(place->edtAddress, QStringLiteral("127.0.0.1:%1").arg(server.port));
        QTest::keyClick(place->edtAddress, Qt::Key_Tab);
        QCOMPARE(place->focusWidget(), place->cbxKind);
        QTest::keyClick(place->cbxKind, Qt::Key_Down);
        QCOMPARE(place->cbxKind->currentText(), QStringLiteral(u"по сети, RFC 2217"));
        QTest::keyClick(place->cbxKind, Qt::Key_Return);
        QVERIFY(!place->isVisible());

        // Listed after the serial ports, in words, chosen, and remembered for the next start.
        const QString address = server.address(u"rfc2217"_qs);
        QCOMPARE(connect.cbxCom->currentText(), address + QStringLiteral(u" — по сети, RFC 2217"));
        QCOMPARE(connect.cbxCom->currentIndex(), connect.cbxCom->count() - 1);
        // The closed box cuts the kind off; its hint holds the entry whole.
        QCOMPARE(connect.cbxCom->toolTip(), connect.cbxCom->currentText());
        QCOMPARE(RememberedNetworkPlaces().size(), 1);
        QCOMPARE(connect.focusWidget(), connect.btnOK);
        QTest::keyClick(connect.btnOK, Qt::Key_Return);
        QVERIFY(!connect.isVisible());
        QVERIFY(frmMain.windowTitle().contains(address));

        // "Считать": the connection under the progress window, then the read.
        window.click("btnRead");
        QVERIFY(frmMain.frmProgress->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(frmMain.findChild<QTabWidget *>("PageControl")->isVisible(),
                                 TransferTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
        QCOMPARE(errors, QStringList());
        const auto memory = panel.panel.memory();
        for (int at = 0; at <= LastSettingsAddress; ++at)
            QCOMPARE(data.SettingsImage[at], memory[at]);

        // "Записать" on a page that writes: verified through the network.
        auto *tabs = frmMain.findChild<QTabWidget *>("PageControl");
        tabs->setCurrentIndex(1);
        window.click("btnWrite");
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain.link->busy(), TransferTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
        QCOMPARE(errors, QStringList());
        QVERIFY(panel.panel.requestCount() > 42 + 42 + 42);
        QVERIFY(!frmMain.link->mirror().partlyWritten());
        QCOMPARE(frmMain.link->line()->name(), address);
    }

    void unansweredAddressIsToldWithItsCause()
    {
        errors.clear();
        const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(freePort());
        ShownWindow window;
        TfrmMain &frmMain = window.frmMain;
        window.choose(address);
        window.click("btnRead");
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, TransferTimeoutMs);
        QCOMPARE(errors.first(), PortOpenFailedText() + u'\n' + address +
                                     QStringLiteral(u": соединение отклонено: сервер не "
                                                    u"принимает подключения на этом порту"));
        QTRY_VERIFY(!frmMain.frmProgress->isVisible());
        QVERIFY(frmMain.isEnabled());
        QVERIFY(!frmMain.link->busy());
    }

    // The window's choice is a choice of line: a serial port that does not open leaves the
    // address in use, one that opens takes its place, and the address chosen again closes it.
    void serialPortAndAddressChosenInTurn()
    {
        errors.clear();
        EmulatedPanel panel;
        panel.panel.setMemory(PanelSim::sampleMemory());
        const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(freePort());
        ShownWindow window;
        TfrmMain &frmMain = window.frmMain;
        window.choose(address);
        QCOMPARE(frmMain.link->portName(), address);
        QVERIFY(frmMain.windowTitle().endsWith(QStringLiteral(u"(%1)").arg(address)));
        QVERIFY(!frmMain.vcComPort->isOpen());

        const QString missing = panel.dir.filePath(QStringLiteral("no-such-tty"));
        window.choose(missing);
        QCOMPARE(errors, QStringList{PortOpenFailedText()});
        QCOMPARE(frmMain.link->portName(), address);
        QVERIFY(frmMain.windowTitle().endsWith(QStringLiteral(u"(%1)").arg(address)));
        QVERIFY(frmMain.netLine);
        frmMain.frmConnect->hide();

        errors.clear();
        window.choose(panel.panel.portPath());
        QCOMPARE(errors, QStringList());
        QCOMPARE(frmMain.link->portName(), panel.panel.portPath());
        QVERIFY(frmMain.vcComPort->isOpen());
        QVERIFY(!frmMain.netLine);
        window.click("btnRead");
        QTRY_VERIFY_WITH_TIMEOUT(window.data.dataPresent && !frmMain.link->busy(),
                                 TransferTimeoutMs);
        QCOMPARE(errors, QStringList());
        QVERIFY(frmMain.link->mirror().isKnown());

        // The address again: the serial port closes and the panel read over it is forgotten.
        window.choose(address);
        QCOMPARE(frmMain.link->portName(), address);
        QVERIFY(!frmMain.vcComPort->isOpen());
        QVERIFY(!frmMain.link->mirror().isKnown());
    }

    // ser2net stopped in the middle of "Записать все": the box names the address as the port and
    // offers "Повторить запись", which, with the server back, connects again and ends verified.
    void serverStoppedDuringWriteAllThenRepeated()
    {
        errors.clear();
        EmulatedPanel panel;
        panel.panel.setMemory(PanelSim::sampleMemory());
        PanelFaults faults;
        faults.holdReplyAt = 42 + 42 + 10; // the read, the write's own read, ten blocks
        panel.panel.setFaults(faults);
        Ser2net server(panel.dir.path(), panel.panel.portPath(), QString());
        const QString address = server.address(u"tcp"_qs);
        QStringList boxes;
        testPrompts().setChoiceHandler([&](const Choice &choice) {
            if (choice.answers.contains(WriteWarningsAnswers().first()))
                return answerWriteAnyway(choice);
            boxes << choice.text;
            if (boxes.size() > 1)
                return choice.escapeAnswer;
            // The technician brings the server back before answering.
            panel.panel.releaseReply();
            server.start();
            return int(choice.answers.indexOf(WriteStopAnswers().first()));
        });

        ShownWindow window;
        TfrmMain &frmMain = window.frmMain;
        window.choose(address);
        window.click("btnRead");
        QTRY_VERIFY_WITH_TIMEOUT(window.data.dataPresent && !frmMain.link->busy(),
                                 TransferTimeoutMs);

        const QSignalSpy written(frmMain.link, &DeviceLink::writeCompleted);
        window.click("btnWriteAll");
        QTRY_COMPARE_WITH_TIMEOUT(panel.panel.requestCount(), 42 + 42 + 11, TransferTimeoutMs);
        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, TransferTimeoutMs);
        testPrompts().setChoiceHandler({});

        QCOMPARE(boxes.size(), 1);
        const QStringList lines = boxes.first().split(u'\n');
        QCOMPARE(lines.value(0), PortLostText());
        QCOMPARE(lines.value(1), address + QStringLiteral(u": соединение разорвано сервером"));
        QVERIFY2(lines.contains(QStringLiteral(u"Порт: %1.").arg(address)),
                 qPrintable(boxes.first()));
        QCOMPARE(errors, QStringList());
        QVERIFY(!frmMain.link->mirror().partlyWritten());
        QCOMPARE(frmMain.link->portName(), address);
        const auto memory = panel.panel.memory();
        for (int at = 0; at <= LastSettingsAddress; ++at)
            QCOMPARE(frmMain.link->mirror().bytes()[at], memory[at]);
    }
};

QTEST_MAIN(TestNetWindow)
#include "tst_netwindow.moc"
