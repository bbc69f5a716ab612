// The panel behind a serial device server: the emulated panel on a pseudo-terminal behind
// Debian's ser2net on 127.0.0.1, reached by the link over raw TCP, RFC 2217 and TLS; a server of
// our own where ser2net cannot be made to misbehave. Whole transfers, the connection's faults,
// the panel's faults through the network, and a server stopped in the middle of a write.
#include "emulatedPanel.h"
#include "networkLine.h"
#include "panelLine.h"
#include "serialServer.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

using namespace kliro;
using namespace kliro::test;

namespace {

// The link over a network line to `address`.
struct NetLink
{
    // Builds the whole client side of a test. `address` has to be one ParseNetworkAddress accepts,
    // because its result is dereferenced here. Nothing connects yet: the first read() or write
    // does that.
    NetLink(const QString &address, const TlsFiles &tls = {})
        : line(*ParseNetworkAddress(address), tls)
    {
        link.setLine(&line);
        link.setBackupFolder(backups.path());
        // One call appends to both lists, so errors[i] and kinds[i] describe the same report. The
        // lambda holds `this`, so the object has to stay where it was built.
        data.errorSink = [this](ErrorKind kind, const QString &text) {
            errors << text;
            kinds << kind;
        };
    }
    // `count` is the number of transfers ended since construction, not since the last call, as the
    // spy is not cleared: a second transfer needs waitEnd(2). A timeout fails the test but returns
    // only from this helper, not from the test function.
    void waitEnd(qsizetype count = 1)
    {
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= count, TransferTimeoutMs);
    }

    // Declaration order matters from here on. The link is built on `data`, and the spies need the
    // link's address, so they follow it; destruction runs the other way, and the link goes before
    // the line it was given.
    QTemporaryDir backups;
    SharedData data;
    NetworkLine line;
    DeviceLink link{data};
    QStringList errors;
    QList<ErrorKind> kinds;
    QSignalSpy ended{&link, &DeviceLink::transferEnded};
    QSignalSpy started{&link, &DeviceLink::transferStarted};
    QSignalSpy readDone{&link, &DeviceLink::readCompleted};
    QSignalSpy writeDone{&link, &DeviceLink::writeCompleted};
    QSignalSpy stops{&link, &DeviceLink::transferStopped};
};

// The panel, its server, and the certificates, in one folder.
struct Bench : EmulatedPanel
{
    // Memory and faults are set before the server starts, so the first request already meets the
    // intended panel. For "tcp" neither branch matches and the accepter keeps its initial value;
    // the other two kinds name a ser2net accepter.
    explicit Bench(const QString &kind, const PanelFaults &faults = {}) : certificates(dir.path())
    {
        panel.setMemory(distinctMemory());
        panel.setFaults(faults);
        QString accepter;
        if (kind == u"rfc2217")
            accepter = QStringLiteral("telnet(rfc2217)");
        else if (kind == u"tls")
            accepter = QStringLiteral("ssl(key=%1,cert=%2)")
                           .arg(certificates.path(QStringLiteral("server.key")),
                                certificates.path(QStringLiteral("server.pem")));
        server = std::make_unique<Ser2net>(dir.path(), panel.portPath(), accepter);
        // The word that chose the accepter is also the scheme of the address, so server and client
        // cannot disagree about the protocol.
        scheme = kind;
    }
    QString address() const { return server->address(scheme); }
    // The fields are authority, client certificate and client key, in that order. Only the
    // authority is given: the client checks the server but presents nothing of its own.
    TlsFiles tls() const { return {certificates.path(QStringLiteral("ca.pem")), {}, {}}; }

    // Members are destroyed before the base, so the server goes first, then the certificates, and
    // last the panel whose port the server has open.
    TestCertificates certificates;
    std::unique_ptr<Ser2net> server;
    QString scheme;
};

// Compares only the settings range that starts at address 0; a difference elsewhere in the panel's
// memory does not show here.
bool panelHolds(const PanelMemory &memory, const ImageBytes &image)
{
    return sameBytes(image, memory, 0, LastSettingsAddress);
}

// A COM-port control server of our own that agrees to the option and answers SET-BAUDRATE with
// `answer`, whatever it was asked; or, with no answer given, says nothing at all.
class OwnRfc2217Server : public QTcpServer
{
public:
    // Runs in the test's own thread, so it accepts and answers only while the test spins the event
    // loop, as the QTRY macros do.
    explicit OwnRfc2217Server(std::optional<quint32> answer) : answer(answer)
    {
        // Port 0 lets the system pick a free one; address() reads it back through serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *client = nextPendingConnection();
            client->setParent(this);
            // `this->` is needed: a plain `answer` would name the constructor's parameter, which
            // the lambda does not capture. Returning leaves the client connected but unanswered,
            // so only its own timeout or a cancel ends the attempt.
            if (!this->answer)
                return;
            const quint32 baud = *this->answer;
            // Sent as soon as a client connects, without reading its request. The speed goes high
            // byte first: 9600 is 0x2580, so the four bytes are 00 00 25 80. Telnet wants a data
            // byte of 0xFF doubled, which is not done here, so `answer` must not contain one.
            client->write(QByteArray("\xFF\xFD\x2C\xFF\xFA\x2C\x65", 7) + char(baud >> 24) +
                          char(baud >> 16 & 0xFF) + char(baud >> 8 & 0xFF) + char(baud & 0xFF) +
                          QByteArray("\xFF\xF0", 2));
        });
    }
    QString address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(serverPort()); }

private:
    std::optional<quint32> answer;
};

// A TLS server that demands a client certificate from the authority, in front of ser2net's raw
// TCP port: what a device server set up for client certificates does.
class ClientCertFront : public QTcpServer
{
public:
    ClientCertFront(const TestCertificates &certificates, quint16 behind) : behind(behind)
    {
        QFile key(certificates.path(QStringLiteral("server.key")));
        key.open(QIODevice::ReadOnly);
        config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(
            QSslCertificate::fromPath(certificates.path(QStringLiteral("server.pem"))).first());
        // The algorithm has to match the file: an EC key is expected, and a key of another type
        // would load as a null key.
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        config.setCaCertificates(
            QSslCertificate::fromPath(certificates.path(QStringLiteral("ca.pem"))));
        // Without this a Qt server socket only asks for a client certificate and goes on when none
        // comes; VerifyPeer makes the handshake fail instead.
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        listen(QHostAddress::LocalHost, 0);
    }
    QString address() const { return QStringLiteral("tls://127.0.0.1:%1").arg(serverPort()); }

protected:
    // Takes the raw descriptor in place of the base class, which would make a plain QTcpSocket of
    // it; TLS needs a QSslSocket from the start.
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QSslSocket(this);
        client->setSslConfiguration(config);
        client->setSocketDescriptor(descriptor);
        // `encrypted` comes only after a successful handshake, so the connection to ser2net is not
        // even opened for a client that was refused. Connected before startServerEncryption() so
        // that the signal cannot be missed.
        connect(client, &QSslSocket::encrypted, this, [this, client] {
            auto *panel = new QTcpSocket(client);
            // The connection completes later; what the client sends meanwhile waits in this
            // socket's write buffer. Being a child of `client`, the socket is deleted with it.
            panel->connectToHost(QHostAddress::LocalHost, behind);
            connect(client, &QSslSocket::readyRead, panel,
                    [client, panel] { panel->write(client->readAll()); });
            connect(panel, &QTcpSocket::readyRead, client,
                    [client, panel] { client->write(panel->readAll()); });
        });
        client->startServerEncryption();
    }

private:
    quint16 behind;
    QSslConfiguration config;
};

} // namespace

// The class has no state: each test builds its panel, server and link as locals. Where there is a
// Bench it is declared before the NetLink, so the link is destroyed while its server still exists.
class TestNetLine : public QObject
{
    Q_OBJECT

private slots:
    void transfersOverEveryKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("raw TCP") << u"tcp"_qs;
        QTest::newRow("RFC 2217") << u"rfc2217"_qs;
        QTest::newRow("TLS") << u"tls"_qs;
    }
    void transfersOverEveryKind()
    {
        QFETCH(QString, kind);
        Bench bench(kind);
        NetLink net(bench.address(), bench.tls());
        QVERIFY(!net.line.isOpen());

        // The connection first, under its own caption; then the read, without a second ask.
        QVERIFY(net.link.read());
        // Read straight after read() returns, with no event loop in between, so the link has to
        // announce the connection from within the call.
        QCOMPARE(net.started.first().first().toString(),
                 QStringLiteral(u"Подключение к 127.0.0.1:%1").arg(bench.server->port));
        QTRY_COMPARE_WITH_TIMEOUT(net.readDone.size(), 1, TransferTimeoutMs);
        QVERIFY2(net.errors.isEmpty(), qPrintable(net.errors.join(u'\n')));
        QVERIFY(panelHolds(bench.panel.memory(), net.data.SettingsImage));
        QCOMPARE(net.line.name(), bench.address());

        // A verified "Записать все", and a page.
        QVERIFY(net.link.writeAll());
        QTRY_COMPARE_WITH_TIMEOUT(net.writeDone.size(), 1, TransferTimeoutMs);
        QVERIFY(panelHolds(bench.panel.memory(), net.link.mirror().bytes()));
        QVERIFY(net.link.writePage(PageId::Loops));
        // The spy keeps counting from writeAll(), so the page is the second completed write.
        QTRY_COMPARE_WITH_TIMEOUT(net.writeDone.size(), 2, TransferTimeoutMs);
        QVERIFY2(net.errors.isEmpty(), qPrintable(net.errors.join(u'\n')));
        QVERIFY(panelHolds(bench.panel.memory(), net.link.mirror().bytes()));
        QVERIFY(!net.link.mirror().partlyWritten());
    }

    void noiseByteCrossesRfc2217AsOneByte()
    {
        PanelFaults faults;
        faults.noise = QByteArray(1, char(0xFF));
        Bench bench(u"rfc2217"_qs, faults);
        NetworkLine line(*ParseNetworkAddress(bench.address()));
        QSignalSpy opened(&line, &TransferLine::opened);
        // False means "not open yet", not a failure: the negotiation needs the event loop, and
        // `opened` reports its end.
        QVERIFY(!line.reopen());
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, TransferTimeoutMs);

        // The panel's 0xFF went out doubled by ser2net and comes in as one byte before the reply.
        QVERIFY(line.send(ReadRequest(8)));
        QByteArray arrived;
        // The macro evaluates this expression repeatedly, and each pass appends what has come
        // since the last one, so a reply split over several packets is put together.
        QTRY_VERIFY_WITH_TIMEOUT((arrived += line.takeArrived()).size() >= 1 + ReplyLength,
                                 TransferTimeoutMs);
        // The wait accepts more bytes than expected, so the exact size is checked separately. A
        // 0xFF left doubled would also put a second 0xFF at index 1, where the reply mark belongs.
        QCOMPARE(arrived.size(), 1 + ReplyLength);
        QCOMPARE(arrived.at(0), char(0xFF));
        QCOMPARE(arrived.at(1), ReadReplyMark);
        QCOMPARE(arrived.mid(2, 4), QByteArray("0008"));
    }

    void connectionFaults_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("cause");
        QTest::newRow("refused") << u"nobody"_qs
                                 << u"соединение отклонено: сервер не принимает подключения на "
                                    u"этом порту"_qs;
        // The top-level domain .invalid is reserved and never resolves, so the row does not depend
        // on the network it runs in.
        QTest::newRow("host not found")
            << u"unknown host"_qs << u"узел «panel.invalid» не найден"_qs;
        QTest::newRow("9600 baud")
            << u"9600"_qs << u"сервер установил скорость 9600 бод вместо 57600"_qs;
        // The 1 s in the text comes from setConnectTimeout(1000) in the test; change the two
        // together.
        QTest::newRow("silent server") << u"silent"_qs << u"сервер не ответил за 1 с"_qs;
    }
    void connectionFaults()
    {
        QFETCH(QString, server);
        QFETCH(QString, cause);
        // Declared before the NetLink so that it outlives it; it stays null in the rows that need
        // no server.
        std::unique_ptr<OwnRfc2217Server> own;
        QString address;
        if (server == u"nobody")
            address = QStringLiteral("tcp://127.0.0.1:%1").arg(freePort());
        else if (server == u"unknown host")
            address = QStringLiteral("tcp://panel.invalid:4001");
        else {
            own = std::make_unique<OwnRfc2217Server>(
                server == u"9600" ? std::optional<quint32>(9600) : std::nullopt);
            address = own->address();
        }
        NetLink net(address);
        net.line.setConnectTimeout(1000);
        // True although the connection is bound to fail: the command was accepted, and the failure
        // arrives later through the error sink.
        QVERIFY(net.link.read());
        net.waitEnd();
        QCOMPARE(net.errors, QStringList{PortOpenFailedText() + u'\n' + address +
                                         QStringLiteral(": ") + cause});
        QCOMPARE(net.kinds, QList<ErrorKind>{ErrorKind::PortOpenFailed});
        QVERIFY(!net.link.busy());
        QCOMPARE(net.readDone.size(), 0);
        // The address stays the line's: the next command tries it again.
        QVERIFY(net.link.read());
        net.waitEnd(2);
        QCOMPARE(net.errors.size(), 2);
    }

    // No event loop runs between read() and the checks, so cancel() has to end the transfer before
    // it returns. The silent server keeps the attempt from completing by itself, and a cancel must
    // not be reported as an error.
    void cancelWhileConnecting()
    {
        OwnRfc2217Server silent(std::nullopt);
        NetLink net(silent.address());
        QVERIFY(net.link.read());
        QVERIFY(net.link.busy());
        QVERIFY(net.line.opening());
        net.link.cancel();
        QCOMPARE(net.ended.size(), 1);
        QVERIFY(!net.link.busy());
        QVERIFY(!net.line.opening());
        QVERIFY(net.errors.isEmpty());
    }

    // `certificate` is the base name of the server's .key and .pem files; `authority` is the file
    // the client trusts, left empty for the system's store. In the last row the authority is
    // right, so the name alone causes the refusal.
    void tlsRefusals_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("authority");
        QTest::addColumn<QString>("cause");
        QTest::newRow("another authority")
            << u"server"_qs << u"other-ca.pem"_qs
            << u"сертификат сервера «127.0.0.1» не заверен доверенным центром сертификации: "
               u"соединение отклонено"_qs;
        QTest::newRow("the system's authorities")
            << u"server"_qs << QString()
            << u"сертификат сервера «127.0.0.1» не заверен доверенным центром сертификации: "
               u"соединение отклонено"_qs;
        QTest::newRow("another name")
            << u"wrong-name"_qs << u"ca.pem"_qs
            << u"сертификат сервера выдан не на имя «127.0.0.1»: соединение отклонено"_qs;
    }
    // Sets up panel and server by hand because Bench always serves the "server" certificate, while
    // one row here needs another.
    void tlsRefusals()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, authority);
        QFETCH(QString, cause);
        EmulatedPanel panel;
        TestCertificates certificates(panel.dir.path());
        Ser2net server(panel.dir.path(), panel.panel.portPath(),
                       QStringLiteral("ssl(key=%1,cert=%2)")
                           .arg(certificates.path(certificate + QStringLiteral(".key")),
                                certificates.path(certificate + QStringLiteral(".pem"))));
        NetLink net(server.address(u"tls"_qs),
                    {authority.isEmpty() ? QString() : certificates.path(authority), {}, {}});
        QVERIFY(net.link.read());
        net.waitEnd();
        QCOMPARE(net.errors, QStringList{PortOpenFailedText() + u'\n' + server.address(u"tls"_qs) +
                                         QStringLiteral(": ") + cause});
        // Nothing reached the panel.
        QCOMPARE(panel.panel.requestCount(), 0);
    }

    void tlsClientCertificate()
    {
        // Raw TCP on the ser2net side: the front ends the TLS itself and passes on plain bytes.
        Bench bench(u"tcp"_qs);
        ClientCertFront front(bench.certificates, bench.server->port);
        const QString ca = bench.certificates.path(QStringLiteral("ca.pem"));

        // Trusts the right authority, so the missing client certificate is the only thing that can
        // be refused.
        NetLink without(front.address(), {ca, {}, {}});
        QVERIFY(without.link.read());
        without.waitEnd();
        QCOMPARE(without.readDone.size(), 0);
        QCOMPARE(without.errors.size(), 1);
        // Only the address is looked for; the wording of the cause is left open here, unlike in
        // tlsRefusals.
        QVERIFY2(without.errors.first().contains(front.address()),
                 qPrintable(without.errors.first()));
        QCOMPARE(bench.panel.requestCount(), 0);

        NetLink with(front.address(), {ca, bench.certificates.path(QStringLiteral("client.pem")),
                                       bench.certificates.path(QStringLiteral("client.key"))});
        QVERIFY(with.link.read());
        QTRY_COMPARE_WITH_TIMEOUT(with.readDone.size(), 1, TransferTimeoutMs);
        QVERIFY(panelHolds(bench.panel.memory(), with.data.SettingsImage));
    }

    void panelFaultsThroughTheNetwork_data()
    {
        QTest::addColumn<PanelFaults>("faults");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("first");
        PanelFaults silent;
        silent.noReply = true;
        PanelFaults corrupt;
        corrupt.corruptEcho = true;
        corrupt.faultFrom = 42 + 3; // the fourth block after the read before the write
        PanelFaults hangUp;
        // The same block as in the row above: 45 is 42 + 3, with requests counted from 0. Requests
        // 0 to 41 are the read, 42 to 44 the three blocks that succeed, hence blocksWritten of 3
        // in both write rows.
        hangUp.hangUpAtRequest = 45;
        QTest::newRow("silent") << silent << false << NoReplyText();
        QTest::newRow("corrupt echo") << corrupt << true << WriteMismatchText();
        QTest::newRow("hang-up") << hangUp << true << PortLostText();
    }
    void panelFaultsThroughTheNetwork()
    {
        QFETCH(PanelFaults, faults);
        QFETCH(bool, write);
        QFETCH(QString, first);
        Bench bench(u"tcp"_qs, faults);
        NetLink net(bench.address());
        // Only the silent row waits for a timeout to expire, so only it gets the short one; in the
        // others a short limit could turn a slow reply into a false NoReply.
        net.link.setReplyTimeout(faults.noReply ? ShortReplyTimeoutMs : ReplyTimeoutMs);
        QVERIFY(write ? net.link.writeAll() : net.link.read());
        net.waitEnd();
        QCOMPARE(net.errors.size(), 1);
        // Only the first line is compared; the lines after it may carry details such as the
        // address.
        QCOMPARE(net.errors.first().section(u'\n', 0, 0), first);
        QCOMPARE(net.stops.size(), 1);
        const auto stop = net.stops.first().first().value<TransferStop>();
        QCOMPARE(stop.writing, write);
        if (write) {
            QCOMPARE(stop.blocksWritten, 3);
            QVERIFY(net.link.mirror().partlyWritten());
        }
    }

    void serverStoppedInTheMiddleOfAWrite()
    {
        PanelFaults faults;
        faults.holdReplyAt = 42 + 42 + 10; // after two reads, the eleventh block's echo waits
        Bench bench(u"rfc2217"_qs, faults);
        NetLink net(bench.address());
        QVERIFY(net.link.read());
        QTRY_COMPARE_WITH_TIMEOUT(net.readDone.size(), 1, TransferTimeoutMs);
        QVERIFY(net.link.writeAll());
        // Requests 0 to 41 are the explicit read, 42 to 83 the read that writeAll() makes first,
        // 84 to 93 ten finished blocks, and 94 the held one. A count of 95 therefore proves that
        // the eleventh block is at the panel with its echo outstanding, so the stop below always
        // hits the same point.
        QTRY_COMPARE_WITH_TIMEOUT(bench.panel.requestCount(), 42 + 42 + 11, TransferTimeoutMs);

        bench.server->stop();
        // The first end belongs to the completed read, the second to the broken write.
        net.waitEnd(2);
        QCOMPARE(net.errors.size(), 1);
        QCOMPARE(net.errors.first(), PortLostText() + u'\n' + bench.address() +
                                         QStringLiteral(": ") +
                                         QStringLiteral(u"соединение разорвано сервером"));
        const auto stop = net.stops.first().first().value<TransferStop>();
        QVERIFY(stop.writing);
        // The eleventh block reached the panel but its echo never came back, so it does not count
        // as written.
        QCOMPARE(stop.blocksWritten, 10);
        QVERIFY(net.link.mirror().partlyWritten());
        bench.panel.releaseReply();

        // Back: "Повторить запись" connects again and finishes the job.
        bench.server->start();
        // No separate reopening: the write command itself has to notice the lost connection and
        // connect again. One completed write is expected afterwards, since the broken one never
        // signalled completion.
        QVERIFY(net.link.writeAll());
        QTRY_COMPARE_WITH_TIMEOUT(net.writeDone.size(), 1, TransferTimeoutMs);
        QVERIFY(panelHolds(bench.panel.memory(), net.link.mirror().bytes()));
        QVERIFY(!net.link.mirror().partlyWritten());
    }
};

// Sockets, timers and the servers above need an event loop but no display, so a core application
// is enough.
QTEST_GUILESS_MAIN(TestNetLine)
#include "tst_netline.moc"
