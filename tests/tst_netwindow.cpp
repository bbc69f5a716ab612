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
#include <QTabWidget>
#include <QTest>

using namespace kliro;
using namespace kliro::test;

namespace {

// An upper limit, not a delay: the waits using it return as soon as their condition holds.
constexpr int TransferTimeoutMs = 20000;

} // namespace

// Each test builds its own SharedData and main window, so only the error list, the prompts and the
// environment carry over. An error travels from data.errorSink through testPrompts().showError to
// the handler set in initTestCase, which appends it to errors.
class TestNetWindow : public QObject
{
    Q_OBJECT
    WindowTestEnvironment environment;
    // Shared by both tests, so each clears it before acting.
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
        // The server needs the panel's port path, so the panel is built first; it is also
        // destroyed last, after the server that uses it.
        Ser2net server(panel.dir.path(), panel.panel.portPath(), QStringLiteral("telnet(rfc2217)"));

        SharedData data;
        data.errorSink = [](ErrorKind, const QString &text) { testPrompts().showError(text); };
        TfrmMain frmMain(data, testPrompts());
        frmMain.show();
        // This local name hides QObject::connect for the rest of the function.
        TfrmConnect &connect = *frmMain.frmConnect;
        QVERIFY(connect.isVisible());

        // Tab to "Сетевой прибор…" and Space; type the address, the kind by arrow, Enter.
        connect.btnNetwork->setFocus();
        QTest::keyClick(connect.btnNetwork, Qt::Key_Space);
        auto *place = connect.findChild<TfrmNetworkPlace *>();
        QVERIFY(place);
        QTRY_VERIFY(place->isVisible());
        QCOMPARE(place->focusWidget(), place->edtAddress);
        // Typed without a scheme: the kind chosen below supplies the RFC 2217 part of the address
        // expected later.
        QTest::keyClicks(place->edtAddress, QStringLiteral("127.0.0.1:%1").arg(server.port));
        QTest::keyClick(place->edtAddress, Qt::Key_Tab);
        QCOMPARE(place->focusWidget(), place->cbxKind);
        // One step down must land on RFC 2217, so this depends on the order of the kinds and on
        // which is selected at first.
        QTest::keyClick(place->cbxKind, Qt::Key_Down);
        QCOMPARE(place->cbxKind->currentText(), QStringLiteral(u"по сети, RFC 2217"));
        QTest::keyClick(place->cbxKind, Qt::Key_Return);
        QVERIFY(!place->isVisible());

        // Listed after the serial ports, in words, chosen, and remembered for the next start.
        const QString address = server.address(u"rfc2217"_qs);
        QCOMPARE(connect.cbxCom->currentText(), address + QStringLiteral(u" — по сети, RFC 2217"));
        QCOMPARE(connect.cbxCom->currentIndex(), connect.cbxCom->count() - 1);
        // A count of exactly one also requires that nothing was remembered before this test.
        QCOMPARE(RememberedNetworkPlaces().size(), 1);
        QCOMPARE(connect.focusWidget(), connect.btnOK);
        QTest::keyClick(connect.btnOK, Qt::Key_Return);
        QVERIFY(!connect.isVisible());
        QVERIFY(frmMain.windowTitle().contains(address));

        // "Считать": the connection under the progress window, then the read.
        QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
        // Checked without waiting: the click itself must bring up the progress window.
        QVERIFY(frmMain.frmProgress->isVisible());
        // The pages appear before the progress window goes, hence two waits; both keep the event
        // loop running for the transfer.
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
        QTest::mouseClick(frmMain.findChild<QPushButton *>("btnWrite"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain.link->busy(), TransferTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain.frmProgress->isVisible(), TransferTimeoutMs);
        QCOMPARE(errors, QStringList());
        // A full read takes 42 requests, as tst_offline.cpp checks, so a total above 126 leaves at
        // least 85 for writing the page.
        QVERIFY(panel.panel.requestCount() > 42 + 42 + 42);
        QVERIFY(!frmMain.link->mirror().partlyWritten());
        QCOMPARE(frmMain.link->line()->name(), address);
    }

    void unansweredAddressIsToldWithItsCause()
    {
        errors.clear();
        // With no listener on this port the connection is refused at once, which gives the cause
        // expected below.
        const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(freePort());
        SharedData data;
        data.errorSink = [](ErrorKind, const QString &text) { testPrompts().showError(text); };
        TfrmMain frmMain(data, testPrompts());
        frmMain.show();
        // Skips the address dialog. OK is clicked without selecting anything, so inserting the
        // entry must also make it current.
        frmMain.frmConnect->insertPortEntry(address, address);
        QTest::mouseClick(frmMain.frmConnect->btnOK, Qt::LeftButton);
        QTest::mouseClick(frmMain.findChild<QPushButton *>("btnRead"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, TransferTimeoutMs);
        QCOMPARE(errors.first(), PortOpenFailedText() + u'\n' + address +
                                     QStringLiteral(u": соединение отклонено: сервер не "
                                                    u"принимает подключения на этом порту"));
        QTRY_VERIFY(!frmMain.frmProgress->isVisible());
        // A failed connection must leave the window and the link free for another attempt.
        QVERIFY(frmMain.isEnabled());
        QVERIFY(!frmMain.link->busy());
    }
};

QTEST_MAIN(TestNetWindow)
#include "tst_netwindow.moc"
