// A PostgreSQL server of the test's own (Debian's package postgresql): a cluster made by initdb in
// a folder under /tmp, the server listening only on a Unix socket in that folder, no TCP port.
// PostgreSQL refuses to run as root, and CI runs as root: there the cluster and the server
// belong to the `postgres` system user the package makes. The server is the test's child and
// gets SIGQUIT (PostgreSQL's immediate stop) when the test ends in any way, killed too: no
// server outlives its test. Stopped by its destructor, and by stop() when a case wants it away.
// A test of TLS asks for a TCP listener too (listenWithTls before start): on 127.0.0.1, at a
// port the system gave free, with ssl=on and the test's certificate, taking TLS connections
// only.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kliro::test {

class PostgresServer
{
public:
    PostgresServer() = default;
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;
    ~PostgresServer()
    {
        stop();
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }

    // The folder of the server's programs: the newest of /usr/lib/postgresql/N/bin; empty when
    // PostgreSQL is not installed.
    static QString binaries()
    {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(found.begin(), found.end(),
                  [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &version : found) {
            const QString bin = versions.filePath(version + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/postgres")) &&
                QFile::exists(bin + QStringLiteral("/initdb")))
                return bin;
        }
        return {};
    }

    // The server also listens on 127.0.0.1 with TLS, its certificate and key the files given
    // (copied into the cluster, the key its user's alone); every TCP connection without TLS is
    // refused. Before start().
    void listenWithTls(const QString &certificate, const QString &key)
    {
        tlsCertificate = certificate;
        tlsKey = key;
    }
    // The TCP port, once started with TLS.
    int tcpPort() const { return port; }

    // Makes the cluster (once) and starts the server; false with the reason. A port taken by
    // another program between the system's offer and the server's start is given up for
    // another.
    bool start(QString *error)
    {
        for (int attempt = 0;; ++attempt) {
            if (startOnce(error))
                return true;
            if (tlsCertificate.isEmpty() || attempt == 4 || isRunning() ||
                !error->contains(QStringLiteral("in use")))
                return false;
        }
    }

private:
    bool startOnce(QString *error)
    {
        if (server.state() != QProcess::NotRunning)
            return true;
        bin = binaries();
        if (bin.isEmpty()) {
            *error = QStringLiteral("no PostgreSQL in /usr/lib/postgresql");
            return false;
        }
        if (folder.isEmpty() && !makeCluster(error))
            return false;
        QStringList arguments = {QStringLiteral("-D"), dataFolder(),
                                 QStringLiteral("-k"), folder,
                                 QStringLiteral("-c"), QStringLiteral("fsync=off")};
        if (tlsCertificate.isEmpty()) {
            arguments << QStringLiteral("-c") << QStringLiteral("listen_addresses=");
        } else {
            port = freePort();
            if (port == 0) {
                *error = QStringLiteral("no free TCP port on 127.0.0.1");
                return false;
            }
            arguments << QStringLiteral("-c") << QStringLiteral("listen_addresses=127.0.0.1")
                      << QStringLiteral("-c") << QStringLiteral("port=%1").arg(port);
        }
        server.setProcessChannelMode(QProcess::MergedChannels);
        asServerUser(server);
        server.start(bin + QStringLiteral("/postgres"), arguments);
        if (!server.waitForStarted(10000)) {
            *error = QStringLiteral("postgres did not start: ") + server.errorString();
            return false;
        }
        // Ready once it takes connections on its socket.
        for (int i = 0; i < 300; ++i) {
            QProcess ready;
            ready.start(bin + QStringLiteral("/pg_isready"),
                        {QStringLiteral("-q"), QStringLiteral("-h"), folder, QStringLiteral("-p"),
                         QString::number(socketPort())});
            ready.waitForFinished(5000);
            if (ready.exitStatus() == QProcess::NormalExit && ready.exitCode() == 0)
                return true;
            if (server.state() == QProcess::NotRunning)
                break;
            QThread::msleep(100);
        }
        *error =
            QStringLiteral("postgres is not ready: ") + QString::fromLocal8Bit(server.readAll());
        return false;
    }

public:
    // An immediate stop, as a server that lost its power: every connection cut at once.
    void stop()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(server.processId()), SIGQUIT);
        if (!server.waitForFinished(20000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    bool isRunning() const { return server.state() != QProcess::NotRunning; }

    // The folder of the socket: libpq's host.
    QString socketFolder() const { return folder; }
    QString dataFolder() const { return folder + QStringLiteral("/data"); }

    // A connection to database `db` as `user` in libpq's terms.
    QString conninfo(const QString &db, const QString &user = QStringLiteral("postgres")) const
    {
        return QStringLiteral("host=%1 dbname=%2 user=%3").arg(folder, db, user) +
               (port != 0 ? QStringLiteral(" port=%1").arg(port) : QString());
    }

    // Runs `script` (a file) with psql as the superuser in database `db`, stopping at the first
    // error; its output when it failed.
    bool runScript(const QString &db, const QString &script, QString *output) const
    {
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(bin + QStringLiteral("/psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), folder,
                    QStringLiteral("-p"), QString::number(socketPort()), QStringLiteral("-U"),
                    QStringLiteral("postgres"), QStringLiteral("-d"), db, QStringLiteral("-f"),
                    script});
        const bool done = psql.waitForFinished(60000) &&
                          psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
        *output = QString::fromLocal8Bit(psql.readAll());
        return done;
    }

private:
    // The socket's name carries the server's port.
    int socketPort() const { return port != 0 ? port : 5432; }

    // A port of 127.0.0.1 the system gave free a moment ago.
    static int freePort()
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        if (probe < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        int found = 0;
        if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            found = ntohs(address.sin_port);
        ::close(probe);
        return found;
    }

    // Who the cluster belongs to: the test's own user, or `postgres` for a test run as root.
    static bool asRoot() { return ::geteuid() == 0; }

    void asServerUser(QProcess &process) const
    {
        const uid_t uid = serverUid;
        const gid_t gid = serverGid;
        const bool root = asRoot();
        process.setChildProcessModifier([uid, gid, root]() {
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(127);
            // After the change of user, which clears it.
            ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        });
    }

    bool makeCluster(QString *error)
    {
        if (asRoot()) {
            const passwd *user = ::getpwnam("postgres");
            if (!user) {
                *error = QStringLiteral("no system user postgres to run the server as");
                return false;
            }
            serverUid = user->pw_uid;
            serverGid = user->pw_gid;
        }
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kliro-pg-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            *error = QStringLiteral("mkdtemp failed");
            return false;
        }
        folder = QString::fromLocal8Bit(pattern);
        // The server's user owns the folder (its socket and its cluster go there).
        if (asRoot() && ::chown(pattern.constData(), serverUid, serverGid) != 0) {
            *error = QStringLiteral("chown failed");
            return false;
        }
        QProcess initdb;
        initdb.setProcessChannelMode(QProcess::MergedChannels);
        asServerUser(initdb);
        initdb.start(bin + QStringLiteral("/initdb"),
                     {QStringLiteral("-D"), dataFolder(), QStringLiteral("-U"),
                      QStringLiteral("postgres"), QStringLiteral("--auth-local=trust"),
                      QStringLiteral("--auth-host=reject"), QStringLiteral("-E"),
                      QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                      QStringLiteral("--no-sync")});
        if (!initdb.waitForFinished(120000) || initdb.exitStatus() != QProcess::NormalExit ||
            initdb.exitCode() != 0) {
            *error = QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(initdb.readAll());
            return false;
        }
        // One role signs in with a password (the test's password file gives it); every other
        // role of the socket is trusted by its name.
        QFile hba(dataFolder() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("pg_hba.conf not written");
            return false;
        }
        hba.write("local all kliro_password scram-sha-256\n"
                  "local all all trust\n");
        // TCP only with TLS: a connection in clear text finds no line and is refused.
        if (!tlsCertificate.isEmpty())
            hba.write("hostssl all all 127.0.0.1/32 trust\n");
        hba.close();
        QStringList owned = {hba.fileName()};
        if (!tlsCertificate.isEmpty()) {
            const QString certificate = dataFolder() + QStringLiteral("/server.crt");
            const QString key = dataFolder() + QStringLiteral("/server.key");
            if (!QFile::copy(tlsCertificate, certificate) || !QFile::copy(tlsKey, key) ||
                !QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner)) {
                *error = QStringLiteral("the server's certificate not copied");
                return false;
            }
            owned << certificate << key;
            // In the cluster's file, not on the command line: a case may turn TLS off there
            // with ALTER SYSTEM and a reload.
            QFile settings(dataFolder() + QStringLiteral("/postgresql.conf"));
            if (!settings.open(QIODevice::Append)) {
                *error = QStringLiteral("postgresql.conf not written");
                return false;
            }
            settings.write("ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n");
        }
        if (asRoot())
            for (const QString &file : owned)
                if (::chown(QFile::encodeName(file).constData(), serverUid, serverGid) != 0) {
                    *error = QStringLiteral("chown failed");
                    return false;
                }
        return true;
    }

    QString bin;
    QString folder;
    QString tlsCertificate;
    QString tlsKey;
    int port = 0;
    uid_t serverUid = 0;
    gid_t serverGid = 0;
    QProcess server;
};

} // namespace kliro::test
