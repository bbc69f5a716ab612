// A PostgreSQL server of the test's own (Debian's package postgresql): a cluster made by initdb in
// a folder under /tmp, the server listening only on a Unix socket in that folder, no TCP port.
// PostgreSQL refuses to run as root, and CI runs as root: there the cluster and the server
// belong to the `postgres` system user the package makes. The server is the test's child and
// gets SIGQUIT (PostgreSQL's immediate stop) when the test ends in any way, killed too: no
// server outlives its test. Stopped by its destructor, and by stop() when a case wants it away.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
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

    // Makes the cluster (once) and starts the server; false with the reason.
    bool start(QString *error)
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
        server.setProcessChannelMode(QProcess::MergedChannels);
        asServerUser(server);
        server.start(bin + QStringLiteral("/postgres"),
                     {QStringLiteral("-D"), dataFolder(), QStringLiteral("-k"), folder,
                      QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                      QStringLiteral("-c"), QStringLiteral("fsync=off")});
        if (!server.waitForStarted(10000)) {
            *error = QStringLiteral("postgres did not start: ") + server.errorString();
            return false;
        }
        // Ready once it takes connections on its socket.
        for (int i = 0; i < 300; ++i) {
            QProcess ready;
            ready.start(bin + QStringLiteral("/pg_isready"),
                        {QStringLiteral("-q"), QStringLiteral("-h"), folder});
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
        return QStringLiteral("host=%1 dbname=%2 user=%3").arg(folder, db, user);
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
                    QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), db,
                    QStringLiteral("-f"), script});
        const bool done = psql.waitForFinished(60000) &&
                          psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
        *output = QString::fromLocal8Bit(psql.readAll());
        return done;
    }

private:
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
        hba.close();
        if (asRoot())
            return ::chown(QFile::encodeName(hba.fileName()).constData(), serverUid, serverGid) ==
                   0;
        return true;
    }

    QString bin;
    QString folder;
    uid_t serverUid = 0;
    gid_t serverGid = 0;
    QProcess server;
};

} // namespace kliro::test
