// Debian's ser2net in front of the emulated panel's pseudo-terminal, on 127.0.0.1 with a port
// the system gave free, with a configuration the test writes; stopped with the fixture. And a
// TLS authority with the certificates the tests need, made by openssl in the test's folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

namespace kliro::test {

// A port nobody listens on now, from the system.
inline quint16 freePort()
{
    // Port 0 asks the system to pick a free port. The probe stops listening when it goes out of
    // scope, which leaves the number open for ser2net to bind; 0 comes back when listening fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Runs one ser2net process for the fixture's lifetime. The port is picked once, in the
// constructor, so a stop() followed by start() comes back at the same address().
struct Ser2net
{
    // `accepter` is what comes before ",tcp,127.0.0.1,PORT": "" (raw TCP), "telnet(rfc2217)",
    // "ssl(key=…,cert=…)".
    Ser2net(const QString &folder, const QString &device, const QString &accepter)
        : folder(folder), device(device), accepter(accepter), port(freePort())
    {
        start();
    }
    ~Ser2net() { stop(); }

    void start()
    {
        // Written anew on each start and truncated, so nothing of an earlier configuration is left
        // in it.
        QFile config(QDir(folder).filePath(QStringLiteral("ser2net.yaml")));
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString head = accepter.isEmpty() ? QString() : accepter + u',';
        config.write(QStringLiteral("connection: &panel\n"
                                    "  accepter: %1tcp,127.0.0.1,%2\n"
                                    "  connector: serialdev,%3,57600n81,local\n"
                                    "  options:\n"
                                    "    kickolduser: true\n")
                         .arg(head)
                         .arg(port)
                         .arg(device)
                         .toUtf8());
        // Closing flushes the buffered text to disk; ser2net reads the file as soon as it starts,
        // while this object is still in scope.
        config.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -n ser2net stays in the foreground, so `process` is the server itself: its state()
        // tells whether the server lives, and kill() reaches it.
        process.start(QStringLiteral("ser2net"),
                      {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"),
                       config.fileName(), QStringLiteral("-P"),
                       QDir(folder).filePath(QStringLiteral("ser2net.pid"))});
        QVERIFY2(process.waitForStarted(), "ser2net did not start (Debian package ser2net)");
        // Listening once the port can no longer be taken: no connection is made to find out.
        QTRY_VERIFY_WITH_TIMEOUT(!QTcpServer().listen(QHostAddress::LocalHost, port) ||
                                     process.state() != QProcess::Running,
                                 10000);
        // The wait above also ends when ser2net exits early, for instance over a configuration it
        // refuses; this check tells that case from a port that is now taken.
        QCOMPARE(process.state(), QProcess::Running);
    }
    void stop()
    {
        // Makes a second call harmless, such as the destructor's after a test has stopped the
        // server itself.
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        // Waits until the process is gone, so that its port and the device are released before a
        // following start().
        process.waitForFinished();
    }
    QString address(const QString &scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
    }

    QString folder;
    QString device;
    QString accepter;
    // Kept across restarts; 0 when freePort() found none.
    quint16 port;
    QProcess process;
};

// An authority, a server certificate for 127.0.0.1, one for another name, a client
// certificate, and another authority that signed none of them; EC keys, quick to make.
struct TestCertificates
{
    // The order matters: signedBy() reads the .pem and .key that authority() leaves in the folder,
    // so "ca" has to exist before the three certificates it signs.
    explicit TestCertificates(const QString &folder) : dir(folder)
    {
        // -nodes leaves the private keys without a passphrase, so openssl never stops to ask for
        // one.
        const QStringList ec{
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        authority(QStringLiteral("ca"), ec);
        authority(QStringLiteral("other-ca"), ec);
        signedBy(QStringLiteral("server"), QStringLiteral("ca"), QStringLiteral("IP:127.0.0.1"),
                 ec);
        signedBy(QStringLiteral("wrong-name"), QStringLiteral("ca"),
                 QStringLiteral("DNS:panel.example"), ec);
        signedBy(QStringLiteral("client"), QStringLiteral("ca"), QString(), ec);
    }
    // `name` includes the extension, as in "server.pem" or "server.key".
    QString path(const QString &name) const { return dir.filePath(name); }

    // Runs in the certificates' folder, which is why the other methods pass bare file names. A
    // failed check returns from this method only: the test is marked as failed, but the caller
    // goes on to its next step.
    void openssl(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        QVERIFY2(process.waitForFinished(), "openssl did not run");
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }
    // Self-signed in one step by -x509: leaves `name`.key and `name`.pem, with `name` as the
    // common name.
    void authority(const QString &name, const QStringList &ec)
    {
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                            QStringLiteral("-out"), name + QStringLiteral(".pem"),
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=") + name});
    }
    // Takes two runs of openssl: the first makes a key and a request, the second signs the request
    // with the key of `ca`. An empty `altName` gives a certificate without a subjectAltName.
    void signedBy(const QString &name, const QString &ca, const QString &altName,
                  const QStringList &ec)
    {
        openssl(QStringList{QStringLiteral("req")} + ec +
                QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                            QStringLiteral("-out"), name + QStringLiteral(".csr"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
        QStringList sign{QStringLiteral("x509"),
                         QStringLiteral("-req"),
                         QStringLiteral("-in"),
                         name + QStringLiteral(".csr"),
                         QStringLiteral("-CA"),
                         ca + QStringLiteral(".pem"),
                         QStringLiteral("-CAkey"),
                         ca + QStringLiteral(".key"),
                         QStringLiteral("-CAcreateserial"),
                         QStringLiteral("-out"),
                         name + QStringLiteral(".pem"),
                         QStringLiteral("-days"),
                         QStringLiteral("2")};
        if (!altName.isEmpty()) {
            QFile ext(dir.filePath(name + QStringLiteral(".ext")));
            QVERIFY(ext.open(QIODevice::WriteOnly));
            ext.write("subjectAltName=" + altName.toUtf8() + '\n');
            // Has to be on disk before openssl opens it below.
            ext.close();
            sign << QStringLiteral("-extfile") << name + QStringLiteral(".ext");
        }
        openssl(sign);
    }

    QDir dir;
};

} // namespace kliro::test
