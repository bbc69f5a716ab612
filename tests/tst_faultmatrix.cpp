// The rest of the line-fault matrix, end to end: the real QSerialPort over a pseudo-terminal
// to the emulated panel, through the same link the program uses. Each case checks the
// message the technician sees and what the settings image holds afterwards.
#include "panelLine.h"

using namespace kliro;
using namespace kliro::test;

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
    Line line(faults);

    line.readWhole();
    QCOMPARE(line.errors, QStringList());
    QVERIFY(sameBytes(line.data.SettingsImage, line.memory, 0, 335));
    QCOMPARE(line.panel.requestCount(), 42);
}

void TestFaultMatrix::writeThroughNoiseInsideFrames()
{
    PanelFaults inside;
    inside.noiseInside = QByteArray("\r\n");
    inside.noise = QByteArray(" \t");
    Line line(inside);
    line.data.SettingsImage[140] = 0x5A; // no page owns it: only "Записать все" sends it

    line.writeAllWhole();
    QCOMPARE(line.errors, QStringList());
    // The panel is read first, through it too, then written, then read back whole.
    QCOMPARE(line.panel.requestCount(), 42 + 29 + 42);
    QCOMPARE(line.panel.memory()[140], quint8(0x5A));
}

// The cable goes in the middle of "Записать все": the blocks the panel confirmed are in it,
// the rest never went, the image is what it was, and the technician is told.
void TestFaultMatrix::hangUpInTheMiddleOfAWrite()
{
    PanelFaults hangUp;
    hangUp.hangUpAtRequest = 42 + 4; // after the read before the write, at its fifth block
    Line line(hangUp);
    const PanelMemory before = line.panel.memory();
    line.data.SettingsImage.fill(0x11);
    EncodeAll(line.data);
    line.data.SettingsImage[ChecksumAddress] =
        ImageChecksum(line.data.SettingsImage, 0, LastSettingsAddress);
    const ImageBytes image = line.data.SettingsImage;

    QVERIFY(line.link.writeAll());
    QTRY_COMPARE_WITH_TIMEOUT(line.ended.size(), 1, TransferTimeoutMs);
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::PortLost});
    QCOMPARE(line.writeDone.size(), 0);
    QVERIFY(!line.link.busy());
    QCOMPARE(line.data.SettingsImage, image);

    const PanelMemory after = line.panel.memory();
    for (int address = 0; address < int(after.size()); ++address) {
        const bool confirmed = address >= 32 && address < 32 + 4 * BlockSize;
        QCOMPARE(after[address], confirmed ? image[address] : before[address]);
    }
}

// Another program has the port: opening it fails, and works once the other lets it go.
void TestFaultMatrix::portHeldByAnotherProgram()
{
    Line line;
    QSerialPort other;
    other.setPortName(line.panel.portPath());
    line.port.close();
    QVERIFY(other.open(QIODevice::ReadWrite));

    QVERIFY(!OpenPanelPort(line.port));
    QVERIFY(!line.link.read());
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::PortOpenFailed});

    other.close();
    line.errors.clear();
    line.kinds.clear();
    line.readWhole();
    QCOMPARE(line.errors, QStringList());
    QVERIFY(sameBytes(line.data.SettingsImage, line.memory, 0, 335));
}

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
