// A port whose modem-control lines (DTR, RTS) are refused still carries the panel: however the
// system words the refusal, opening the port neither fails nor loses the port, and transfers
// run. The refusal is made by the kernel for this process (sim::RefuseModemLines), so the
// real QSerialPort meets it exactly as it meets a driver's.
#include "modemLines.h"
#include "panelLine.h"

#include <cerrno>

using namespace kliro;
using namespace kliro::test;

class TestModemLines : public QObject
{
    Q_OBJECT

private slots:
    void refusedLinesAreNoFailure_data();
    void refusedLinesAreNoFailure();
};

void TestModemLines::refusedLinesAreNoFailure_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QSerialPort::SerialPortError>("reported");
    // In this order: a refusal lasts as long as the process, and a later one replaces it.
    QTest::newRow("pseudo-terminal: unsupported request")
        << 0 << QSerialPort::UnsupportedOperationError;
    QTest::newRow("driver: input/output error") << EIO << QSerialPort::ResourceError;
    QTest::newRow("driver: unknown error, as Windows reports it")
        << EPROTO << QSerialPort::UnknownError;
}

void TestModemLines::refusedLinesAreNoFailure()
{
    QFETCH(int, refusal);
    QFETCH(QSerialPort::SerialPortError, reported);
    QString why;
    if (refusal != 0)
        QVERIFY2(sim::RefuseModemLines(refusal, &why), qPrintable(why));

    Line line;
    // The refusal as QSerialPort reports it (kept from the link, which would close the port).
    {
        const QSignalBlocker quiet(line.port);
        QVERIFY(!line.port.setDataTerminalReady(true));
        QCOMPARE(line.port.error(), reported);
        line.port.clearError();
    }

    // The port dialog opens the port the main window's link already holds; a lost port is
    // closed by a queued call, so the events run before the port is looked at.
    line.port.close();
    QVERIFY(OpenPanelPort(line.port));
    QCOMPARE(line.port.error(), QSerialPort::NoError);
    QTest::qWait(50);
    QVERIFY(line.port.isOpen());

    QVERIFY(line.link.read());
    QTRY_COMPARE_WITH_TIMEOUT(line.readDone.size(), 1, TransferTimeoutMs);
    QVERIFY(sameBytes(line.data.SettingsImage, line.memory, 0, 335));
    QCOMPARE(line.errors, QStringList());

    // A line that went dead and came back is opened again by the link itself.
    PanelFaults hangUp;
    hangUp.hangUpAtRequest = line.panel.requestCount() + 2;
    line.panel.setFaults(hangUp);
    QVERIFY(line.link.read());
    QTRY_COMPARE_WITH_TIMEOUT(line.ended.size(), 2, TransferTimeoutMs);
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::PortLost});
    line.panel.setFaults({});
    QVERIFY(line.panel.reconnect());
    line.errors.clear();
    line.kinds.clear();
    QVERIFY(line.link.read());
    QTRY_COMPARE_WITH_TIMEOUT(line.readDone.size(), 2, TransferTimeoutMs);
    QCOMPARE(line.errors, QStringList());
    QVERIFY(line.port.isOpen());
}

QTEST_GUILESS_MAIN(TestModemLines)
#include "tst_modemlines.moc"
