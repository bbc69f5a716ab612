// The rest of the line-fault matrix, end to end: the real QSerialPort over a pseudo-terminal
// to the emulated panel, through the same link the program uses. Each case checks the
// message the technician sees and what the settings image holds afterwards.
#include "untFunc.h"
#include "untLink.h"
#include "untPanelSim.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;
using kliro::sim::PanelFaults;
using kliro::sim::PanelMemory;
using kliro::sim::PanelSim;

Q_DECLARE_METATYPE(kliro::sim::PanelFaults)

namespace {

constexpr int TransferTimeoutMs = 30000;

PanelMemory panelSettings()
{
    PanelMemory memory{};
    for (int address = 0; address < int(memory.size()); ++address)
        memory[address] = quint8(address * 13 + 5);
    memory[ChecksumAddress] = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address)
        memory[ChecksumAddress] += memory[address];
    return memory;
}

struct Bench
{
    explicit Bench(const PanelFaults &faults = {})
    {
        QVERIFY(dir.isValid());
        QString error;
        QVERIFY2(panel.openPseudoTerminal(dir.filePath(QStringLiteral("line")), &error),
                 qPrintable(error));
        panel.setMemory(panelSettings());
        panel.setFaults(faults);
        port.setPortName(panel.portPath());
        QVERIFY(OpenPanelPort(port));
        link.setDevice(&port);
        data.errorSink = [this](const QString &text) { errors << text; };
    }

    QTemporaryDir dir;
    PanelSim panel;
    SharedData data;
    QSerialPort port;
    DeviceLink link{data};
    QStringList errors;
    QSignalSpy ended{&link, &DeviceLink::transferEnded};
    QSignalSpy readDone{&link, &DeviceLink::readCompleted};
    QSignalSpy writeDone{&link, &DeviceLink::writeCompleted};
};

bool imageHoldsPanel(const ImageBytes &image, const PanelMemory &memory)
{
    return std::equal(memory.begin(), memory.end(), image.begin());
}

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void readThroughAnUntidyLine_data();
    void readThroughAnUntidyLine();
    void writeThroughNoiseInsideFrames();
    void hangUpInTheMiddleOfAWrite();
    void portHeldByAnotherProgram();
};

void TestFaultMatrix::readThroughAnUntidyLine_data()
{
    QTest::addColumn<PanelFaults>("faults");
    // A reply for an address no read asks for, and the right one, in one chunk.
    PanelFaults twoInOne;
    twoInOne.noise = QByteArray("\x0C") + "0150" + QByteArray(16, '7');
    PanelFaults onePerChar; // every character alone, with a pause after it
    onePerChar.pieces = ReplyLength;
    onePerChar.piecePauseMs = 2;
    PanelFaults inside; // line noise between the characters of every reply
    inside.noiseInside = QByteArray("\r\n \x01\x7F\xFE", 6);
    PanelFaults everything;
    everything.noise = QByteArray("\r\nZ");
    everything.noiseInside = QByteArray(" ");
    everything.lowerCase = true;
    everything.pieces = 5;
    everything.piecePauseMs = 1;
    QTest::newRow("two frames in one chunk") << twoInOne;
    QTest::newRow("one character at a time, with pauses") << onePerChar;
    QTest::newRow("noise inside frames") << inside;
    QTest::newRow("noise, lower case and pieces together") << everything;
}

void TestFaultMatrix::readThroughAnUntidyLine()
{
    QFETCH(PanelFaults, faults);
    Bench bench(faults);

    QVERIFY(bench.link.btnReadClick());
    QTRY_COMPARE_WITH_TIMEOUT(bench.readDone.size(), 1, TransferTimeoutMs);
    QCOMPARE(bench.errors, QStringList());
    QVERIFY(imageHoldsPanel(bench.data.SettingsImage, panelSettings()));
    QCOMPARE(bench.panel.requestCount(), 42);
}

void TestFaultMatrix::writeThroughNoiseInsideFrames()
{
    PanelFaults inside;
    inside.noiseInside = QByteArray("\r\n");
    inside.noise = QByteArray(" \t");
    Bench bench(inside);
    bench.data.SettingsImage[140] = 0x5A; // no page owns it: only "Записать все" sends it

    QVERIFY(bench.link.btnWriteAllClick());
    QTRY_COMPARE_WITH_TIMEOUT(bench.writeDone.size(), 1, TransferTimeoutMs);
    QCOMPARE(bench.errors, QStringList());
    QCOMPARE(bench.panel.requestCount(), 29);
    QCOMPARE(bench.panel.memory()[140], quint8(0x5A));
}

// The cable goes in the middle of "Записать все": the blocks the panel confirmed are in it,
// the rest never went, the image is what it was, and the technician is told.
void TestFaultMatrix::hangUpInTheMiddleOfAWrite()
{
    PanelFaults hangUp;
    hangUp.hangUpAtRequest = 4;
    Bench bench(hangUp);
    const PanelMemory before = bench.panel.memory();
    bench.data.SettingsImage.fill(0x11);
    EncodeAll(bench.data);
    bench.data.SettingsImage[ChecksumAddress] =
        ImageChecksum(bench.data.SettingsImage, 0, LastSettingsAddress);
    const ImageBytes image = bench.data.SettingsImage;

    QVERIFY(bench.link.btnWriteAllClick());
    QTRY_COMPARE_WITH_TIMEOUT(bench.ended.size(), 1, TransferTimeoutMs);
    QCOMPARE(bench.errors, QStringList{PortLostText()});
    QCOMPARE(bench.writeDone.size(), 0);
    QVERIFY(!bench.link.busy());
    QCOMPARE(bench.data.SettingsImage, image);

    const PanelMemory after = bench.panel.memory();
    for (int address = 0; address < int(after.size()); ++address) {
        const bool confirmed = address >= 32 && address < 32 + 4 * BlockSize;
        QCOMPARE(after[address], confirmed ? image[address] : before[address]);
    }
}

// Another program has the port: opening it fails, and works once the other lets it go.
void TestFaultMatrix::portHeldByAnotherProgram()
{
    Bench bench;
    QSerialPort other;
    other.setPortName(bench.panel.portPath());
    bench.port.close();
    QVERIFY(other.open(QIODevice::ReadWrite));

    QVERIFY(!OpenPanelPort(bench.port));
    QVERIFY(!bench.link.btnReadClick());
    QCOMPARE(bench.errors, QStringList{PortOpenFailedText()});

    other.close();
    bench.errors.clear();
    QVERIFY(bench.link.btnReadClick());
    QTRY_COMPARE_WITH_TIMEOUT(bench.readDone.size(), 1, TransferTimeoutMs);
    QCOMPARE(bench.errors, QStringList());
    QVERIFY(imageHoldsPanel(bench.data.SettingsImage, panelSettings()));
}

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
