// How the team's shared journal reads and sends when it is large. Not a test: it prints figures
// and judges nothing.
//   A PostgreSQL server of its own (tests/postgresServer.h), its tables made by the shipped
//   script, filled on the server with 500,000 entries of about 2 KB (both images, the image
//   written, a description, three differences each) of 5,000 sites over two years, read as a
//   technician of the script's group over the server's socket:
//   (a) one site's history, the newest page of all, one entry whole: each the median of runs,
//       and the first;
//   (b) a push of 1,000 entries from a laptop's journal;
//   (c) every entry through `kliro-tool journal --shared` (a page at a time), and one site's,
//       each with the tool's peak memory;
//   (d) this program's own peak memory after all of it.
//     kliro-bench-shared [--entries N] [--sites N] [--runs N]
#include "journal.h"
#include "postgresServer.h"
#include "sharedJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace kliro;

// POSIX asks programs to declare this themselves. toolRun() hands it to posix_spawn, so the tool
// inherits this process's environment as main() has left it.
extern char **environ;

namespace {

// One static stream for the whole run, so the number format main() sets on it holds for every
// later line printed.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Errors go to stderr, apart from the figures on stdout. Being noreturn, it lets callers use an
// optional straight after the check that calls it.
[[noreturn]] void fail(const QString &what)
{
    QTextStream(stderr) << "kliro-bench-shared: " << what << Qt::endl;
    std::exit(1);
}

double peakMiB(const rusage &usage)
{
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// RUSAGE_SELF leaves out child processes, and a peak never falls, so the value covers whatever
// this process did up to the call.
double ownPeakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return peakMiB(usage);
}

// The statements that fill the server: entry i starts 2 minutes after entry i - 1 from
// 2025-01-01 and is of site "Объект №(i * 7 % sites)", so that a site's entries lie all over
// the two years.
QString fillScript(int entries, int sites)
{
    // Only the first INSERT makes ids; the other two select from transfers, so each end and
    // difference refers to an existing entry. An image is the 16 bytes of md5(i) and 321 zero
    // bytes, 337 in all, and so differs from entry to entry. With the defaults each site gets 100
    // entries, 5,000 entries or about a week apart. VACUUM cannot run inside a transaction and so
    // follows COMMIT; its ANALYZE gives the planner statistics on the new rows before anything is
    // timed.
    return QStringLiteral(
               "BEGIN;\n"
               "INSERT INTO transfers (id, started_utc, started_local, technician, computer, "
               "port, site, operation, page, before_image, before_fingerprint, description, "
               "backup_path, passwords_blanked, job_id, job_before_image, warnings) "
               "SELECT id, to_char(t, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
               "to_char(t + interval '3 hours', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"+03:00\"'), "
               "'Техник ' || (i % 40), 'ноутбук-' || (i % 40), '/dev/ttyUSB0', "
               "'Объект №' || (i * 7 % %2), 'write-all', NULL, image, md5(i::text) || "
               "md5((i + 1)::text), 'Объект №' || (i * 7 % %2) || E'\\n' || repeat('Описание "
               "настроек прибора. ', 20), '/home/tech/.local/share/KLIRO/backup-' || i || "
               "'.kls', 1, id::text, NULL, NULL FROM (SELECT i, gen_random_uuid() AS id, "
               "timestamp '2025-01-01' + i * interval '2 minutes' AS t, decode(md5(i::text) || "
               "repeat('00', 321), 'hex') AS image FROM generate_series(0, %1 - 1) AS i) AS s;\n"
               "INSERT INTO transfer_ends (transfer_id, ended_utc, ended_local, result, "
               "result_text, blocks_written, blocks_planned, after_image, after_fingerprint, "
               "written_image) SELECT id, started_utc, started_local, 'verified', '', 29, 29, "
               "before_image, before_fingerprint, before_image FROM transfers;\n"
               "INSERT INTO transfer_differences (transfer_id, row_no, page, item, caption, "
               "before_text, after_text) SELECT id, n, 'Шлейфы', 'ШС0' || n || ':', 'Режим', "
               "'Пожарный', 'Охранный' FROM transfers, generate_series(0, 2) AS n;\n"
               "COMMIT;\nVACUUM ANALYZE;\n")
        .arg(entries)
        .arg(sites);
}

// The median and the first of `runs` runs of `work`, in milliseconds.
std::pair<double, double> timed(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    // Taken before the sort, which loses the order of the runs. There must be at least one run;
    // main() refuses fewer.
    const double first = times.first();
    std::sort(times.begin(), times.end());
    // Of 7 sorted times this is index 3, the middle one; an even count gives the upper of the two
    // middle ones. After a single run both values are the same.
    return {times[times.size() / 2], first};
}

// Runs kliro-tool with `arguments`, its output thrown away; the wall time and its peak memory.
std::pair<double, double> toolRun(const QStringList &arguments, qint64 *lines)
{
    // The output goes to a file, not a pipe: this process blocks in wait4 and could not empty a
    // pipe, so a long listing would fill it and both would wait for ever. The random name keeps
    // simultaneous runs apart.
    const QString output = QDir::temp().filePath(
        QStringLiteral("kliro-bench-%1.txt").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QList<QByteArray> texts = {QFile::encodeName(QStringLiteral(KLIRO_TOOL))};
    for (const QString &argument : arguments)
        texts << argument.toUtf8();
    // These pointers lead into the buffers of `texts`, which must therefore be complete before
    // this loop and stay unchanged until the tool is started.
    QList<char *> argv;
    for (QByteArray &text : texts)
        argv << text.data();
    // posix_spawn finds the end of the arguments by this null pointer.
    argv << nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is redirected; the tool's stderr stays that of the bench, so its error
    // messages are still seen.
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(output).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    // posix_spawn returns an error number rather than -1, so anything but 0 is a failure.
    if (posix_spawn(&child, argv.first(), &actions, nullptr, argv.data(), environ) != 0)
        fail(QStringLiteral("kliro-tool not started"));
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give the largest peak
    // among all children waited for so far.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // Includes the start of the process but not the counting of lines below.
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    // The exit status means something only after a normal exit; a tool ended by a signal fails on
    // the first test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("kliro-tool %1 failed").arg(arguments.join(u' ')));
    QFile file(output);
    *lines = 0;
    // Read line by line, so a listing of any length is never held whole in memory. A last line
    // without a newline counts too.
    if (file.open(QIODevice::ReadOnly))
        while (!file.atEnd())
            *lines += file.readLine().isEmpty() ? 0 : 1;
    file.remove();
    return {elapsed, peakMiB(usage)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int entries = 500000;
    int sites = 5000;
    int runs = 7;
    const QStringList args = app.arguments();
    // Options come as name and value, hence the step of two. A value that is no number becomes 0
    // and is refused below.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--entries")
            entries = args[i + 1].toInt();
        else if (args[i] == u"--sites")
            sites = args[i + 1].toInt();
        else if (args[i] == u"--runs")
            runs = args[i + 1].toInt();
    }
    if (entries < 1 || sites < 1 || runs < 1)
        fail(QStringLiteral("usage: kliro-bench-shared [--entries N] [--sites N] [--runs N]"));
    // libpq takes from these whatever a connection string leaves out, so the user's own settings
    // could lead the bench elsewhere. Cleared before the server starts and, through the inherited
    // environment, for kliro-tool as well.
    for (const char *variable : {"PGPASSFILE", "PGSERVICEFILE", "PGHOST", "PGDATABASE", "PGUSER"})
        qunsetenv(variable);

    // Declared before the journal connection, and so destroyed after it.
    test::PostgresServer server;
    QString error;
    if (!server.start(&error))
        fail(error);
    QTemporaryDir dir;
    // Each call overwrites the same file, which is closed first so that the whole text is on disk
    // when runScript() reads it by path.
    const auto script = [&](const QString &db, const QString &text) {
        const QString path = dir.filePath(QStringLiteral("script.sql"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("no script written"));
        file.write(text.toUtf8());
        file.close();
        QString output;
        if (!server.runScript(db, path, &output))
            fail(output);
    };
    // Run in the postgres database because kliro does not exist yet. kliro_tech can log in and
    // gets its group's rights by membership.
    script(QStringLiteral("postgres"),
           QStringLiteral("CREATE DATABASE kliro;\nCREATE ROLE kliro_technicians NOLOGIN;\n"
                          "CREATE ROLE kliro_tech LOGIN IN ROLE kliro_technicians;\n"));
    QString output;
    // Must precede the filling, which inserts into the tables this script makes.
    if (!server.runScript(QStringLiteral("kliro"), QStringLiteral(KLIRO_SHARED_JOURNAL_SCRIPT),
                          &output))
        fail(output);
    QElapsedTimer filling;
    filling.start();
    script(QStringLiteral("kliro"), fillScript(entries, sites));
    out() << "kliro-bench-shared: " << entries << " entries of " << sites
          << " sites filled on the server in " << filling.elapsed() / 1000 << " s" << Qt::endl;

    const QString conninfo = server.conninfo(QStringLiteral("kliro"), QStringLiteral("kliro_tech"));
    SharedJournal shared;
    const auto [openMs, openFirst] = timed(1, [&] {
        if (!shared.open(conninfo, &error))
            fail(error);
    });
    Q_UNUSED(openFirst);

    JournalFilter oneSite;
    // With 5,000 sites this is number 2501, one of the names 0 to 4999 that fillScript() gives.
    oneSite.site = QStringLiteral(u"Объект №%1").arg(sites / 2 + 1);
    int siteCount = 0;
    const auto site = timed(runs, [&] {
        const auto page = shared.page(oneSite, {}, SharedPageSize, &error);
        if (!page)
            fail(error);
        siteCount = int(page->entries.size());
    });
    const auto newest = timed(runs, [&] {
        const auto page = shared.page({}, {}, SharedPageSize, &error);
        if (!page || page->entries.isEmpty())
            fail(error);
    });
    // An entry from the middle of the journal, by its whole id.
    const QString middleId = [&] {
        // Entries are 2 minutes apart, so 60 seconds for each reaches half of the span: 500,000
        // entries give 30,000,000 s, about 347 days after the start. The product is taken in 64
        // bits, as a larger count would overflow an int.
        JournalFilter until;
        until.until =
            QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(entries) * 60);
        const auto page = shared.page(until, {}, 1, &error);
        if (!page || page->entries.isEmpty())
            fail(error);
        return page->entries.first().id;
    }();
    int differences = 0;
    const auto whole = timed(runs, [&] {
        const auto entry = shared.entry(middleId, &error);
        if (!entry)
            fail(error);
        differences = int(entry->differences.size());
    });

    // A laptop's 1,000 entries, sent in one push.
    Journal local;
    if (!local.open(dir.filePath(QStringLiteral("laptop.sqlite")), &error))
        fail(error);
    ImageBytes image{};
    for (int i = 0; i < 1000; ++i) {
        JournalEntry entry;
        // A fresh id for each entry, so that none meets one already on the server.
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.startedUtc = QDateTime::currentDateTimeUtc().addSecs(i);
        entry.startedLocal = entry.startedUtc.toLocalTime();
        entry.technician = QStringLiteral(u"Иванов");
        entry.computer = QStringLiteral(u"ноутбук");
        entry.port = QStringLiteral("/dev/ttyUSB0");
        entry.site = QStringLiteral(u"Объект №%1").arg(i % sites);
        entry.operation = TransferOperation::WriteAll;
        // Wraps at 256, so the 1,000 entries share 256 different images.
        image[0] = quint8(i);
        entry.before = entry.after = entry.written = image;
        entry.description = entry.site + QStringLiteral(u"\nОписание настроек прибора.");
        entry.result = TransferResult::Verified;
        entry.blocksWritten = entry.blocksPlanned = 29;
        entry.endedUtc = entry.startedUtc.addSecs(30);
        entry.endedLocal = entry.endedUtc.toLocalTime();
        entry.differences = {{QStringLiteral(u"Шлейфы"), QStringLiteral(u"ШС01:"),
                              QStringLiteral(u"Режим"), QStringLiteral(u"Пожарный"),
                              QStringLiteral(u"Охранный")}};
        if (!local.recordWhole(entry, &error))
            fail(error);
    }
    PushResult pushed;
    // The local journal was filled above, outside the timing. Run once, since `pushed` must show
    // all 1,000 entries sent for the time to count.
    const auto push = timed(1, [&] { pushed = shared.push(local); });
    if (!pushed.ok() || pushed.sent != 1000)
        fail(pushed.error);
    const double ownPeak = ownPeakMiB();

    qint64 allLines = 0;
    qint64 siteLines = 0;
    // Runs after the push, so the tool also reads the 1,000 entries just sent. It logs in as the
    // same technician.
    const auto all =
        toolRun({QStringLiteral("journal"), QStringLiteral("--shared"), conninfo}, &allLines);
    const auto siteTool = toolRun({QStringLiteral("journal"), QStringLiteral("--shared"), conninfo,
                                   QStringLiteral("--site"), oneSite.site},
                                  &siteLines);

    // Both settings stay on the shared stream, so every fraction below is printed with one
    // decimal.
    out() << Qt::fixed;
    out().setRealNumberPrecision(1);
    out() << "connection (open, schema and rights checked): " << openMs << " ms\n";
    out() << "one site's history (" << siteCount << " entries): median " << site.first
          << " ms, first " << site.second << " ms, of " << runs << " runs\n";
    out() << "the newest page (" << SharedPageSize << " entries): median " << newest.first
          << " ms, first " << newest.second << " ms\n";
    out() << "one entry whole (" << differences << " differences): median " << whole.first
          << " ms, first " << whole.second << " ms\n";
    out() << "a push of 1,000 entries: " << push.first / 1000.0 << " s\n";
    out() << "this program's peak memory: " << ownPeak << " MiB\n";
    // In the pairs from toolRun() `second` is the peak memory in MiB, not a first run as in those
    // from timed().
    out() << "kliro-tool journal --shared, every entry (" << allLines
          << " lines): " << all.first / 1000.0 << " s, peak memory " << all.second << " MiB\n";
    out() << "kliro-tool journal --shared --site (" << siteLines << " lines): " << siteTool.first
          << " ms, peak memory " << siteTool.second << " MiB" << Qt::endl;
    return 0;
}
