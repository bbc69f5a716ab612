// The reply receiver fed one character at a time: what it assembles, what it matches, what it
// drops, and what a matched reply sets off (the next request, or the write error).
#include "untFunc.h"
#include "untLink.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kliro;

namespace {

QByteArray readReply(int address, const QByteArray &data, char mark = ReadReplyMark)
{
    return QByteArray(1, mark) + QByteArray::number(address, 16).rightJustified(4, '0').toUpper() +
           data;
}

const QByteArray block0 = "0123456789ABCDEF";

struct Fixture
{
    Fixture()
    {
        line.open(QIODevice::ReadWrite);
        link.setDevice(&line);
        link.setBackupFolder(backups.path());
        data.errorSink = [this](ErrorKind kind, const QString &text) {
            errors << text;
            kinds << kind;
        };
    }
    void feed(const QByteArray &chars)
    {
        for (const char c : chars)
            link.receiveChars(QByteArrayView(&c, 1));
    }
    // The 42 replies of a panel that holds the image.
    void answerWholeRead()
    {
        for (int address = 0; address < PanelMemorySize; address += BlockSize) {
            QByteArray bytes;
            for (int j = 0; j < BlockSize; ++j)
                bytes += HexText(data.SettingsImage[address + j]);
            link.receiveChars(readReply(address, bytes));
        }
    }
    // As after "Считать" from a panel that holds the image.
    void knowPanel()
    {
        QVERIFY(link.read());
        answerWholeRead();
        QVERIFY(link.mirror().isKnown());
        errors.clear();
        kinds.clear();
    }
    QTemporaryDir backups;
    SharedData data;
    QBuffer line;
    DeviceLink link{data};
    QStringList errors;
    QList<ErrorKind> kinds;
};

// Block 32 (loop mode bytes) as the pages can show it and encode it back unchanged: bit 1 of
// a loop mode byte is always written 0.
quint8 block32Byte(int j)
{
    return quint8(0x58 + 0x20 * j);
}

} // namespace

class TestReceiver : public QObject
{
    Q_OBJECT

private slots:
    void frames();
    void readReplies_data();
    void readReplies();
    void writeEchoes_data();
    void writeEchoes();
    void everyCharacterOfOneDeliveryIsTaken();
    void lateReplyAfterTimeOutIsInert();
    void endlessDigitsKeepTheBufferSmall();
};

void TestReceiver::frames()
{
    QCOMPARE(ReadRequest(8), QByteArray("\x0B"
                                        "0008"));
    ImageBytes image{};
    for (int j = 0; j < BlockSize; ++j)
        image[320 + j] = quint8(0xA0 + j * 0x11);
    QCOMPARE(WriteRequest(image, 320), QByteArray("\x0F"
                                                  "0140A0B1C2D3E4F50617"));

    int accepted = 0;
    for (int c = 0; c < 256; ++c)
        accepted += IsAcceptedChar(char(c));
    QCOMPARE(accepted, 24);
    for (const char c : QByteArray("09AFaf\x0C\x10"))
        QVERIFY(IsAcceptedChar(c));
    for (const char c : QByteArray("Gg \r\n\x0B\x0F\xFF"))
        QVERIFY(!IsAcceptedChar(c));
}

// A read expecting the block at 0: does the input make it ask for the block at 8?
void TestReceiver::readReplies_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("buffer"); // what the receiver holds afterwards

    const QByteArray reply = readReply(0, block0);
    QTest::newRow("clean") << reply << true << QString::fromLatin1(reply);
    QTest::newRow("lower-case data") << readReply(0, block0.toLower()) << true
                                     << QString::fromLatin1(readReply(0, block0.toLower()));
    QTest::newRow("digits before the marker are discarded")
        << QByteArray("12AB") + reply << true << QString::fromLatin1(reply);
    QTest::newRow("line ends and spaces inside are dropped")
        << QByteArray("\r\n\x0C"
                      "00 00\r01234567 89ABCDEF")
        << true << QString::fromLatin1(reply);
    QTest::newRow("echo marker during a read")
        << readReply(0, block0, WriteEchoMark) << true
        << QString::fromLatin1(readReply(0, block0, WriteEchoMark));
    QTest::newRow("first character plays no part")
        << QByteArray("7") + reply.mid(1) << true << QString::fromLatin1("7" + reply.mid(1));
    QTest::newRow("one character short")
        << reply.left(20) << false << QString::fromLatin1(reply.left(20));
    QTest::newRow("another address")
        << readReply(8, block0) << false << QString::fromLatin1(readReply(8, block0));
    QTest::newRow("another address, then digits: never evaluated again")
        << readReply(8, block0) + "0000" << false
        << QString::fromLatin1(readReply(8, block0) + "0");
    QTest::newRow("another address, then the right one")
        << readReply(8, block0) + reply << true << QString::fromLatin1(reply);
    QTest::newRow("request markers are noise")
        << QByteArray("\x0B") + reply.mid(1) << false << QString::fromLatin1(reply.mid(1));
    QTest::newRow("characters after the match start the next reply")
        << reply + "\x0C" + "0008" << true
        << QStringLiteral(u"\x0C"
                          "0008");
}

void TestReceiver::readReplies()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, matched);
    QFETCH(QString, buffer);

    Fixture f;
    QVERIFY(f.link.read());
    QSignalSpy sent(&f.link, &DeviceLink::frameSent);
    f.feed(input);

    QCOMPARE(sent.size(), matched ? 1 : 0);
    if (matched) {
        QCOMPARE(sent.first().first().toByteArray(), ReadRequest(8));
        QCOMPARE(f.link.plan().start[1], 8);
        // The new request cleared the flag; what came after the match was dropped before it.
        QVERIFY(!f.link.state().replyReceived);
    }
    QCOMPARE(f.link.state().receiveBuffer, buffer);
    QVERIFY(f.link.replyTimeoutRunning());
    QVERIFY(f.errors.isEmpty());
    QCOMPARE(f.link.transferState(), TransferEngine::State::Reading);
}

// "Записать все" expects the echo of block 32.
void TestReceiver::writeEchoes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("errors");

    ImageBytes image{};
    for (int j = 0; j < BlockSize; ++j)
        image[32 + j] = block32Byte(j);
    const QByteArray request = WriteRequest(image, 32);
    const QByteArray echo = QByteArray(1, WriteEchoMark) + request.mid(1);
    QByteArray wrong = echo;
    wrong[20] = wrong[20] == '0' ? '1' : '0';

    QTest::newRow("exact echo") << echo << true << 0;
    QTest::newRow("read-reply marker, same characters")
        << QByteArray(1, ReadReplyMark) + echo.mid(1) << true << 0;
    QTest::newRow("echo in lower case") << echo.toLower() << false << 1;
    QTest::newRow("one data digit differs") << wrong << false << 1;
    QTest::newRow("differs, then exact: the stop holds") << wrong + echo << false << 1;
    QTest::newRow("another address is ignored")
        << QByteArray(1, WriteEchoMark) + "0028" + request.mid(5) << false << 0;
}

void TestReceiver::writeEchoes()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, accepted);
    QFETCH(int, errors);

    Fixture f;
    for (int j = 0; j < BlockSize; ++j)
        f.data.SettingsImage[32 + j] = block32Byte(j);
    f.knowPanel(); // the pages show the image, as after a read; "Записать все" encodes them
    QVERIFY(f.link.writeAll());
    f.answerWholeRead(); // the panel read again before the first block, unchanged
    QSignalSpy sent(&f.link, &DeviceLink::frameSent);
    QSignalSpy ended(&f.link, &DeviceLink::transferEnded);
    f.feed(input);

    QCOMPARE(sent.size(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(sent.first().first().toByteArray(), WriteRequest(f.data.SettingsImage, 40));
    QCOMPARE(f.errors.size(), errors);
    if (errors) {
        QCOMPARE(f.kinds.first(), ErrorKind::WriteMismatch);
        // The write ends at this block, as after a time-out: nothing more is sent or timed.
        QCOMPARE(ended.size(), 1);
        QVERIFY(!f.link.replyTimeoutRunning());
        QVERIFY(!f.link.busy());
    }
}

// Several replies' worth of characters in one delivery: each reply is matched in turn, so the
// last request reflects the whole delivery.
void TestReceiver::everyCharacterOfOneDeliveryIsTaken()
{
    Fixture f;
    QVERIFY(f.link.read());
    QSignalSpy sent(&f.link, &DeviceLink::frameSent);
    f.link.receiveChars(readReply(0, block0) + "\r\n" + readReply(8, block0.toLower()) + " ");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().first().toByteArray(), ReadRequest(16));
}

void TestReceiver::lateReplyAfterTimeOutIsInert()
{
    Fixture f;
    const ImageBytes before = f.data.SettingsImage;
    QVERIFY(f.link.read());
    QSignalSpy ended(&f.link, &DeviceLink::transferEnded);
    f.link.tmrTimeOutTimer();
    QCOMPARE(f.kinds, QList<ErrorKind>{ErrorKind::NoReply});
    QCOMPARE(ended.size(), 1);

    QSignalSpy sent(&f.link, &DeviceLink::frameSent);
    f.feed(readReply(0, block0));
    QVERIFY(f.link.state().replyReceived);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(f.data.SettingsImage, before);
    QCOMPARE(f.errors.size(), 1);
}

void TestReceiver::endlessDigitsKeepTheBufferSmall()
{
    Fixture f;
    QVERIFY(f.link.read());
    f.link.receiveChars(QByteArray(100000, '7'));
    QVERIFY(f.link.state().receiveBuffer.size() <= ReplyLength + 1);
    QSignalSpy sent(&f.link, &DeviceLink::frameSent);
    f.feed(readReply(0, block0));
    QCOMPARE(sent.size(), 1);
}

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"
