// The COM-port control over telnet, byte for byte: what goes to the server on connect and once
// it agrees, what its answers make of the line, and the panel's bytes crossing with 0xFF doubled.
#include "comPortControl.h"

#include <QTest>

using namespace kliro;

namespace {

constexpr int IAC = 0xFF;
constexpr int SB = 0xFA;
constexpr int SE = 0xF0;
constexpr int DO = 0xFD;
constexpr int DONT = 0xFE;
constexpr int COMPORT = 44;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out += char(value);
    return out;
}

// IAC SB COM-PORT-OPTION `command` `value` IAC SE.
QByteArray sub(int command, const QByteArray &value)
{
    return bytes({IAC, SB, COMPORT}) + char(command) + value + bytes({IAC, SE});
}

QByteArray baud(quint32 rate)
{
    return bytes(
        {int(rate >> 24), int(rate >> 16 & 0xFF), int(rate >> 8 & 0xFF), int(rate & 0xFF)});
}

// The answers of a server that set everything as asked (ser2net's, as it sends them).
QByteArray acceptedAnswers()
{
    return sub(101, baud(57600)) + sub(102, bytes({8})) + sub(103, bytes({1})) +
           sub(104, bytes({1})) + sub(105, bytes({1}));
}

// A control that has offered its options and been told DO COM-PORT-OPTION.
struct Agreed
{
    Agreed()
    {
        control.start();
        control.takeOutgoing();
        control.receive(bytes({IAC, DO, COMPORT}));
        settings = control.takeOutgoing();
    }
    ComPortControl control;
    QByteArray settings;
};

} // namespace

class TestComPortControl : public QObject
{
    Q_OBJECT

private slots:
    void offersTheOptionsThenSetsTheLineOnceAgreed()
    {
        ComPortControl control;
        control.start();
        // WILL COM-PORT-OPTION, WILL BINARY, DO BINARY: nothing is set before the server agrees.
        QCOMPARE(control.takeOutgoing(), bytes({0xFF, 0xFB, 44, 0xFF, 0xFB, 0, 0xFF, 0xFD, 0}));
        QCOMPARE(control.state(), ComPortControl::State::Negotiating);

        control.receive(bytes({IAC, DO, COMPORT}));
        QCOMPARE(control.takeOutgoing(), sub(1, baud(57600)) + sub(2, bytes({8})) +
                                             sub(3, bytes({1})) + sub(4, bytes({1})) +
                                             sub(5, bytes({1})) + sub(5, bytes({9})) +
                                             sub(5, bytes({12})));
        // Told again, the server is not sent the settings a second time.
        control.receive(bytes({IAC, DO, COMPORT}));
        QCOMPARE(control.takeOutgoing(), QByteArray());
    }

    void answersSettleTheLine_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("failure");
        const auto ready = int(ComPortControl::State::Ready);
        const auto negotiating = int(ComPortControl::State::Negotiating);
        const auto failed = int(ComPortControl::State::Failed);
        const QByteArray rest = sub(102, bytes({8})) + sub(103, bytes({1})) + sub(104, bytes({1})) +
                                sub(105, bytes({1}));

        QTest::newRow("as asked") << acceptedAnswers() << ready << QString();
        // The modem lines' answers and the server's notifications neither count nor spoil.
        QTest::newRow("with modem lines and notifications")
            << sub(107, bytes({0})) + sub(105, bytes({9})) + acceptedAnswers() +
                   sub(105, bytes({12})) + sub(106, bytes({0x60}))
            << ready << QString();
        QTest::newRow("no answer on flow control")
            << sub(101, baud(57600)) + sub(102, bytes({8})) + sub(103, bytes({1})) +
                   sub(104, bytes({1})) + sub(105, bytes({9}))
            << negotiating << QString();
        QTest::newRow("9600 baud") << sub(101, baud(9600)) + rest << failed
                                   << u"сервер установил скорость 9600 бод вместо 57600"_qs;
        QTest::newRow("7 data bits") << sub(101, baud(57600)) + sub(102, bytes({7})) << failed
                                     << u"сервер установил 7 бит данных вместо 8"_qs;
        QTest::newRow("even parity")
            << sub(103, bytes({3})) << failed << u"сервер установил чётность «чёт» вместо «нет»"_qs;
        QTest::newRow("two stop bits")
            << sub(104, bytes({2})) << failed << u"сервер установил стоповых битов: 2 вместо 1"_qs;
        QTest::newRow("hardware flow control")
            << sub(105, bytes({3})) << failed
            << u"сервер установил управление потоком «аппаратное» вместо «нет»"_qs;
        QTest::newRow("a short baud answer") << sub(101, bytes({0, 0xE1})) << failed
                                             << u"сервер прислал неверный ответ на SET-BAUDRATE"_qs;
        QTest::newRow("refused option") << bytes({IAC, DONT, COMPORT}) << failed
                                        << u"сервер не управляет COM-портом (RFC 2217 не "
                                           u"поддерживается)"_qs;
        // A doubled 0xFF inside a value is one byte of it: four bytes, 0x00FFE100.
        QTest::newRow("baud with IAC IAC inside")
            << sub(101, bytes({0, 0xFF, 0xFF, 0xE1, 0})) << failed
            << u"сервер установил скорость 16769280 бод вместо 57600"_qs;
    }
    void answersSettleTheLine()
    {
        QFETCH(QByteArray, answers);
        QFETCH(int, state);
        QFETCH(QString, failure);
        // Whole, and one byte at a time: a server's answer may come in any pieces.
        for (const bool piecewise : {false, true}) {
            Agreed agreed;
            if (piecewise)
                for (const char c : answers)
                    agreed.control.receive(QByteArrayView(&c, 1));
            else
                agreed.control.receive(answers);
            QCOMPARE(int(agreed.control.state()), state);
            QCOMPARE(agreed.control.failure(), failure);
            QCOMPARE(agreed.control.takeData(), QByteArray());
        }
    }

    void panelBytesCrossWithIacDoubled_data()
    {
        QTest::addColumn<QByteArray>("panel");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("a frame") << QByteArray("\x0b"
                                               "0000")
                                 << QByteArray("\x0b"
                                               "0000");
        QTest::newRow("noise 0xFF") << bytes({0xFF}) << bytes({0xFF, 0xFF});
        QTest::newRow("0xFF inside a reply") << QByteArray("\x0c"
                                                           "00") +
                                                    bytes({0xFF}) + QByteArray("12")
                                             << QByteArray("\x0c"
                                                           "00") +
                                                    bytes({0xFF, 0xFF}) + QByteArray("12");
        QTest::newRow("CR and NUL as they are")
            << bytes({0x0D, 0x00, 0x0A}) << bytes({0x0D, 0x00, 0x0A});
    }
    void panelBytesCrossWithIacDoubled()
    {
        QFETCH(QByteArray, panel);
        QFETCH(QByteArray, wire);
        Agreed agreed;
        agreed.control.receive(acceptedAnswers());
        QCOMPARE(agreed.control.state(), ComPortControl::State::Ready);

        agreed.control.send(panel);
        QCOMPARE(agreed.control.takeOutgoing(), wire);

        // From the server, in one piece and split between the doubled bytes.
        agreed.control.receive(wire);
        QCOMPARE(agreed.control.takeData(), panel);
        for (const char c : wire)
            agreed.control.receive(QByteArrayView(&c, 1));
        QCOMPARE(agreed.control.takeData(), panel);
    }

    void serverOptionsAreRefused()
    {
        // ser2net's opening: WILL SGA, DO SGA, WILL ECHO, DO BINARY, WILL BINARY, DO COM-PORT.
        Agreed agreed;
        agreed.control.receive(bytes({0xFF, 0xFB, 3, 0xFF, 0xFD, 3, 0xFF, 0xFB, 1}));
        // Neither suppress-go-ahead nor echo is spoken: refused, not agreed to.
        QCOMPARE(agreed.control.takeOutgoing(),
                 bytes({0xFF, 0xFE, 3, 0xFF, 0xFC, 3, 0xFF, 0xFE, 1}));
        QCOMPARE(agreed.control.state(), ComPortControl::State::Negotiating);
        QCOMPARE(agreed.control.takeData(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestComPortControl)
#include "tst_comportcontrol.moc"
