// kliro-tool journal: the journal of transfers read from the command line, a line per entry,
// and one entry whole with what it changed; the same of the team's shared journal, and the
// sending of what the laptop's journal has not sent yet.
#include "fingerprint.h"
#include "jobChecks.h"
#include "journal.h"
#include "journalSettings.h"
#include "sharedJournal.h"
#include "terminalText.h"
#include "toolCommands.h"
#include "toolOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace kliro::tool {

namespace {

// Turns the words after "journal" into one Arguments value and carries out the single action it
// names, printing results as tab-separated lines and failures as messages. runJournal parses
// first, then hands open jobs to printOpenJobs, and anything shared, as well as every push, to
// runShared; what remains works on the laptop's journal file. Both journals print through the same
// helpers, so an entry or a list looks alike wherever it was read. Text that came from a journal,
// an error or a warning passes through TerminalText or TerminalLines before it is printed. Each
// path returns an exit status, and a broken chain or an unsent conflict counts as failure.
constexpr auto Usage =
    u"использование: kliro-tool journal [--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] [--site "
    u"ОБЪЕКТ] [--since ДАТА] [--until ДАТА] | kliro-tool journal [--journal ФАЙЛ | --shared "
    u"[ПОДКЛЮЧЕНИЕ]] show НОМЕР | kliro-tool journal push [--journal ФАЙЛ] [--shared "
    u"ПОДКЛЮЧЕНИЕ] | kliro-tool journal verify [--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] | "
    u"kliro-tool journal setup --shared ПОДКЛЮЧЕНИЕ | kliro-tool journal --open [--journal ФАЙЛ "
    u"| --shared [ПОДКЛЮЧЕНИЕ]]";

// A field of a tab-separated line, text from a journal: its own tabs and line breaks would
// split it, and what it holds is shown, never obeyed, by the terminal.
QString field(const QString &text)
{
    // An empty value becomes dashes, so that a column is never blank and the ones after it keep
    // their place.
    return text.isEmpty() ? QStringLiteral("---") : TerminalText(text);
}

// The computer's clock when the transfer took place, with its offset: "2026-02-02 14:05:09
// +03:00".
QString timeText(const QDateTime &local)
{
    // An invalid time, such as an end that was never recorded, is shown as dashes like any empty
    // field.
    if (!local.isValid())
        return QStringLiteral("---");
    // The sign is taken from the offset and the digits from its absolute value, or the minutes
    // would carry a minus of their own. An offset of -12600 seconds gives 210 minutes, printed as
    // "-03:30".
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(" %1%2:%3")
               .arg(offset < 0 ? QChar(u'-') : QChar(u'+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A date or a moment on the computer's clock: "2026-02-02" or "02.02.2026", with a time
// "14:05" or "14:05:09" after a space or "T". A date alone is its whole day: --since from its
// start, --until to its end.
std::optional<QDateTime> parseTime(const QString &text, bool until)
{
    const QString trimmed = text.trimmed();
    // Date-only formats come first. With `until` set, the bound is midnight at the start of the
    // next day: "2026-02-02" becomes 2026-02-03 00:00, while for --since it stays 2026-02-02
    // 00:00.
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")}) {
        const QDate date = QDate::fromString(trimmed, format);
        if (date.isValid())
            return QDateTime(until ? date.addDays(1) : date, QTime(0, 0));
    }
    // A moment with a time is taken as written, whatever `until` says. The T is in quotes because
    // Qt's format strings need literal letters quoted. A format has to match the whole text, so
    // "14:05:09" fails on "HH:mm" and is caught by the next one.
    for (const QString &dateFormat : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")})
        for (const QString &separator : {QStringLiteral(" "), QStringLiteral("'T'")})
            for (const QString &timeFormat :
                 {QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss")}) {
                const QDateTime time =
                    QDateTime::fromString(trimmed, dateFormat + separator + timeFormat);
                if (time.isValid())
                    return time;
            }
    return std::nullopt;
}

// One parsed command line. At most one of show, push, verify, setup and open is set, and none of
// them means a list. `connection` is filled only together with `shared`; empty beside it, it
// stands for the program's setting.
struct Arguments
{
    QString journal;
    // Bounds and site for a list; parseArguments refuses them with every other action.
    JournalFilter filter;
    QString shownId; // "show НОМЕР"
    bool show = false;
    bool push = false;
    bool verify = false; // "verify": the chains walked
    bool setup = false;  // "setup": the server's tables made
    bool open = false;   // "--open": the write jobs whose checks are not done
    bool shared = false; // --shared, with a connection or the program's setting
    QString connection;
};

// Options in any order; "show" takes the one id and no filter, "push" neither. A connection
// always holds "=" (service=kliro, host=…): --shared without one is the program's setting.
std::optional<Arguments> parseArguments(const QStringList &args, QString *problem)
{
    // Two kinds of refusal leave this function: nullopt with `problem` untouched, for which
    // runJournal prints the usage, and nullopt with `problem` set, when a date was not understood.
    Arguments parsed;
    QMap<QString, QString> options;
    QStringList rest;
    const QStringList names = {QStringLiteral("--journal"), QStringLiteral("--site"),
                               QStringLiteral("--since"), QStringLiteral("--until")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--shared") {
            if (parsed.shared)
                return std::nullopt;
            parsed.shared = true;
            // The next word is taken as the connection only if it has "=" in it. In "--shared
            // service=kliro show 12" it is consumed here; in "--shared show 12" the word "show" is
            // left for the next round.
            if (i + 1 < args.size() && args[i + 1].contains(u'=')) {
                parsed.connection = args[i + 1];
                ++i;
            }
            continue;
        }
        // A second --open does not enter this branch; it falls through to the check of option
        // names below and is refused there.
        if (args[i] == u"--open" && !parsed.open) {
            parsed.open = true;
            continue;
        }
        // Words without dashes are kept in order, since "show" has to come before its id. Where
        // options stand among them does not matter.
        if (!args[i].startsWith(QStringLiteral("--"))) {
            rest << args[i];
            continue;
        }
        // Refuses an unknown option, a repeated one, and one whose value is absent or empty.
        // Thanks to that, an empty `journal` or `site` later on can only mean that the option was
        // not given.
        if (!names.contains(args[i]) || options.contains(args[i]) || i + 1 >= args.size() ||
            args[i + 1].isEmpty())
            return std::nullopt;
        options.insert(args[i], args[i + 1]);
        ++i;
    }
    parsed.journal = options.value(QStringLiteral("--journal"));
    parsed.filter.site = options.value(QStringLiteral("--site"));
    // One pass for each bound, as parseTime treats a bare date differently for the two. An option
    // left out leaves its bound in the filter as it was.
    for (const bool until : {false, true}) {
        const QString name = until ? QStringLiteral("--until") : QStringLiteral("--since");
        if (!options.contains(name))
            continue;
        const auto time = parseTime(options.value(name), until);
        if (!time) {
            *problem = QStringLiteral(u"«%1» после %2 — не дата: укажите её как 2026-02-02 или "
                                      u"02.02.2026, время можно добавить через пробел (14:05)")
                           .arg(options.value(name), name);
            return std::nullopt;
        }
        (until ? parsed.filter.until : parsed.filter.since) = *time;
    }
    // --open takes no words and no option but --journal. A map holds a key once, so count() is 0
    // or 1: --journal alone gives 1 == 1, while --site alone gives 1 against 0 and is refused.
    if (parsed.open)
        return rest.isEmpty() && options.size() == options.count(QStringLiteral("--journal")) &&
                       (parsed.journal.isEmpty() || !parsed.shared)
                   ? std::optional(parsed)
                   : std::nullopt;
    // No words at all means a list, the only action that goes on with filters. Here too --journal
    // and --shared exclude each other, as one journal is listed at a time.
    if (rest.isEmpty())
        return parsed.journal.isEmpty() || !parsed.shared ? std::optional(parsed) : std::nullopt;
    // Past this point an action word was given, and a filter beside it is refused rather than
    // silently ignored.
    const bool filtered = options.contains(QStringLiteral("--site")) ||
                          options.contains(QStringLiteral("--since")) ||
                          options.contains(QStringLiteral("--until"));
    if (filtered)
        return std::nullopt;
    // Unlike the other actions, push may have both --journal and --shared: the first names the
    // file to send from, the second the journal to send to.
    if (rest == QStringList{QStringLiteral("push")}) {
        parsed.push = true;
        return parsed;
    }
    if (rest == QStringList{QStringLiteral("verify")}) {
        parsed.verify = true;
        return parsed.shared && !parsed.journal.isEmpty() ? std::nullopt : std::optional(parsed);
    }
    // The server's tables are made where the administrator says, never from the setting.
    if (rest == QStringList{QStringLiteral("setup")}) {
        parsed.setup = true;
        return parsed.shared && !parsed.connection.isEmpty() && parsed.journal.isEmpty()
                   ? std::optional(parsed)
                   : std::nullopt;
    }
    // One journal is shown: the laptop's or the team's.
    if (rest.size() != 2 || rest.first() != u"show" || (parsed.shared && !parsed.journal.isEmpty()))
        return std::nullopt;
    parsed.show = true;
    parsed.shownId = rest[1];
    return parsed;
}

// Prints a name and a value on each line. Fields printed unconditionally show dashes when empty;
// those behind an `if` are left out altogether, so a missing line means there was nothing to tell.
void printEntry(const JournalEntry &entry)
{
    const auto line = [](const QString &name, const QString &value) {
        printOut(name + u'\t' + field(value));
    };
    line(QStringLiteral(u"Запись:"), entry.id);
    // An entry whose job id differs from its own id continues an earlier one, and the line names
    // that job.
    if (JobOf(entry) != entry.id)
        line(QStringLiteral(u"Продолжает запись:"), JobOf(entry));
    line(QStringLiteral(u"Начало:"), timeText(entry.startedLocal));
    line(QStringLiteral(u"Окончание:"), timeText(entry.endedLocal));
    line(QStringLiteral(u"Объект:"), entry.site);
    line(QStringLiteral(u"Операция:"), OperationText(entry.operation));
    // Without a page the value is an empty string, which field() turns into dashes.
    line(QStringLiteral(u"Страница:"), entry.page ? CatalogEntry(*entry.page).caption : QString());
    line(QStringLiteral(u"Результат:"), ResultText(entry));
    if (!entry.resultText.isEmpty())
        line(QStringLiteral(u"Сообщение:"), entry.resultText);
    line(QStringLiteral(u"Техник:"), entry.technician);
    if (!entry.login.isEmpty())
        line(QStringLiteral(u"Вход на сервере:"), entry.login);
    line(QStringLiteral(u"Компьютер:"), entry.computer);
    line(QStringLiteral(u"Порт:"), entry.port);
    line(QStringLiteral(u"Отпечаток до:"), entry.beforeFingerprint);
    if (entry.jobBefore)
        line(QStringLiteral(u"Отпечаток до первой попытки:"), ImageFingerprint(*entry.jobBefore));
    line(QStringLiteral(u"Отпечаток после:"), entry.afterFingerprint);
    line(QStringLiteral(u"Резервная копия:"), QDir::toNativeSeparators(entry.backupPath));
    if (!PasswordsIncluded(entry))
        line(QStringLiteral(u"Пароли:"), QStringLiteral(u"не включены"));
    if (!entry.chainHash.isEmpty())
        line(QStringLiteral(u"Хеш записи:"), entry.chainHash);
    line(QStringLiteral(u"Описание:"), entry.description);
    if (!entry.reason.isEmpty())
        line(QStringLiteral(u"Причина:"), entry.reason);
    for (const QString &warning : entry.warningsWrittenOver)
        line(QStringLiteral(u"Записано несмотря на:"), warning);
    // The count comes first, so a reader knows how many lines of five columns follow. Those
    // columns go through TerminalText directly, not field(), so no dashes are put in for an empty
    // one.
    line(QStringLiteral(u"Различия:"), QString::number(entry.differences.size()));
    for (const JournalDifference &difference : entry.differences)
        printOut(QStringList{TerminalText(difference.page), TerminalText(difference.itemTitle),
                             TerminalText(difference.caption), TerminalText(difference.before),
                             TerminalText(difference.after)}
                     .join(u'\t'));
}

// Eight columns in a fixed order, with no heading; an empty list prints nothing. runShared calls
// this once for each page, and the pages join into one list because nothing is printed around
// them.
void printList(const QList<JournalEntry> &entries)
{
    for (const JournalEntry &entry : entries)
        printOut(QStringList{field(entry.id), timeText(entry.startedLocal), field(entry.site),
                             OperationText(entry.operation),
                             entry.page ? CatalogEntry(*entry.page).caption : QStringLiteral("---"),
                             field(ResultText(entry)), field(TechnicianText(entry)),
                             field(entry.port)}
                     .join(u'\t'));
}

// The walk along a chain as the technician reads it: exit status 1 for a broken or unread one.
int printVerdict(const ChainVerdict &verdict, const QString &intact)
{
    if (verdict.intact()) {
        printOut(intact);
        return ExitOk;
    }
    printFailure(TerminalLines(verdict.message));
    return ExitFailed;
}

// The entries' chains, then, while they hold, the chain of the jobs' checks.
ChainVerdict withChecks(const ChainVerdict &entries, const JobChecks &checks)
{
    // The first broken chain decides the verdict: when the entries fail, their message is returned
    // and the checks are not walked.
    return entries.intact() ? checks.verify() : entries;
}

int runShared(const Arguments &parsed)
{
    // Resolved before any action, since all of them need it. A push without --shared arrives with
    // an empty connection and so uses the setting. The reason for a failure has already been
    // printed by the call.
    const std::optional<QString> connection = sharedJournalConnection(parsed.connection);
    if (!connection)
        return ExitFailed;
    if (parsed.push) {
        const QString path = parsed.journal.isEmpty() ? DefaultJournalPath() : parsed.journal;
        // Only a file named on the command line is checked for existence; the default path is
        // passed on as it is.
        if (!parsed.journal.isEmpty() && !QFileInfo::exists(path)) {
            printFailure(QStringLiteral(u"Журнал передач «%1» не найден: проверьте имя файла.")
                             .arg(QDir::toNativeSeparators(path)));
            return ExitFailed;
        }
        const PushResult result = PushToSharedJournal(path, *connection);
        if (!result.ok()) {
            printFailure(TerminalLines(result.error));
            // A push can fail after some entries have gone. Their number is told, so that the
            // technician knows the shared journal did change.
            if (result.sent > 0)
                printFailure(QStringLiteral(u"Отправлено записей до ошибки: %1.").arg(result.sent));
            return ExitFailed;
        }
        printOut(QStringLiteral(u"Отправлено в общий журнал записей: %1").arg(result.sent));
        if (result.checksSent > 0)
            printOut(QStringLiteral(u"Отправлено в общий журнал планов и результатов проверок: %1")
                         .arg(result.checksSent));
        // Comes after a push without an error, and before the conflicts are looked at, so entries
        // in conflict do not hold it back. The exit status does not depend on it.
        MirrorRegister(path, *connection);
        // Conflicts are not a push error, yet they still fail the command. With 5 entries sent and
        // 2 in conflict, the output is the 5 sent, both conflicts, then their number, and the
        // status is ExitFailed.
        if (result.conflicts.isEmpty())
            return ExitOk;
        for (const QString &conflict : result.conflicts)
            printFailure(TerminalLines(conflict));
        printFailure(QStringLiteral(u"Не отправлено из-за расхождений с общим журналом: %1.")
                         .arg(result.conflicts.size()));
        return ExitFailed;
    }
    if (parsed.setup) {
        // An empty string from setup() means success; any other text is the reason it failed.
        const QString problem = SharedJournal::setup(*connection);
        if (!problem.isEmpty()) {
            printFailure(TerminalLines(problem));
            return ExitFailed;
        }
        printOut(QStringLiteral(u"Таблицы и права общего журнала созданы в «%1».")
                     .arg(connection->trimmed()));
        return ExitOk;
    }
    // Opened only for reading actions: push and setup have returned by now, each having been given
    // the connection itself.
    SharedJournal shared;
    QString error;
    if (!shared.open(*connection, &error)) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    if (parsed.verify)
        return printVerdict(
            withChecks(shared.verifyChains(), JobChecks(shared)),
            QStringLiteral(u"Цепочки записей общего журнала «%1» целы.").arg(shared.connection()));
    if (parsed.show) {
        const std::optional<JournalEntry> entry = shared.entry(parsed.shownId, &error);
        if (!entry) {
            printFailure(TerminalLines(error));
            return ExitFailed;
        }
        printEntry(*entry);
        return ExitOk;
    }
    // A page at a time, each printed as it comes: the memory stays that of a page however
    // large the team's journal.
    QString after;
    // An empty `after` asks for the first page, and an empty `next` ends the loop, so the body
    // runs at least once. If a later page fails, the earlier ones are already on the screen and
    // the status tells that the list is incomplete.
    do {
        const std::optional<SharedPage> page =
            shared.page(parsed.filter, after, SharedPageSize, &error);
        if (!page) {
            printFailure(TerminalLines(error));
            return ExitFailed;
        }
        printList(page->entries);
        after = page->next;
    } while (!after.isEmpty());
    return ExitOk;
}

} // namespace

// Makes the file-local field() available to other sources, so journal text is cleaned and dashed
// in one way.
QString JournalFieldText(const QString &text)
{
    return field(text);
}

QString JournalTimeText(const QDateTime &local)
{
    return timeText(local);
}

std::optional<QString> sharedJournalConnection(const QString &given)
{
    // A connection given on the command line wins over the setting. Only an empty result is
    // refused here, and the message is printed at once, so a caller just returns its failure
    // status.
    const QString connection = given.isEmpty() ? SharedJournalSetting() : given;
    if (connection.isEmpty()) {
        printFailure(QStringLiteral(u"Общий журнал не задан: укажите подключение (--shared "
                                    u"service=kliro или --shared 'host=сервер dbname=kliro "
                                    u"user=техник') или задайте «Общий журнал» в настройках "
                                    u"программы."));
        return std::nullopt;
    }
    return connection;
}

int runJournal(const QStringList &args)
{
    QString problem;
    const std::optional<Arguments> parsed = parseArguments(args, &problem);
    // An empty `problem` means that the shape of the command was wrong, and the whole usage is
    // shown; otherwise the message about the date is more use than the usage.
    if (!parsed)
        return usageError(problem.isEmpty() ? QString::fromUtf16(Usage) : problem);
    // A connection refused as written (a password in it) is a wrong argument.
    if (!parsed->connection.isEmpty() && !SharedConnectionOptions(parsed->connection, &problem))
        return usageError(problem);
    // Has to come before the test of `shared`, because --open may be combined with --shared and
    // runShared does not handle it.
    if (parsed->open)
        return printOpenJobs(parsed->journal, parsed->shared, parsed->connection);
    // A push goes this way even without --shared: it always needs the shared connection, which
    // runShared then takes from the setting.
    if (parsed->shared || parsed->push)
        return runShared(*parsed);
    if (parsed->setup)
        return usageError(QString::fromUtf16(Usage));

    // The program's journal not made yet holds no entry; a file named that is not there is a
    // mistake, and no new journal is made in its place.
    const QString path = parsed->journal.isEmpty() ? DefaultJournalPath() : parsed->journal;
    // Checked before open(). For the default path, a list prints nothing and succeeds, verify says
    // there is nothing to check and succeeds, and only show fails, as the asked entry cannot be
    // there.
    if (!QFileInfo::exists(path)) {
        if (!parsed->journal.isEmpty()) {
            printFailure(QStringLiteral(u"Журнал передач «%1» не найден: проверьте имя файла.")
                             .arg(QDir::toNativeSeparators(path)));
            return ExitFailed;
        }
        if (parsed->verify) {
            printOut(QStringLiteral(u"Журнала передач «%1» ещё нет: проверять нечего.")
                         .arg(QDir::toNativeSeparators(path)));
            return ExitOk;
        }
        if (!parsed->show)
            return ExitOk;
        printFailure(QStringLiteral(u"В журнале нет записи %1.").arg(parsed->shownId));
        return ExitFailed;
    }

    Journal journal;
    QString error;
    if (!journal.open(path, &error)) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    if (parsed->verify) {
        QString unread;
        // Read only for the number of records in the message about an intact chain; the verdict
        // itself comes from verifyChain() and the checks.
        const auto records = journal.chain(&unread);
        return printVerdict(withChecks(journal.verifyChain(), JobChecks(journal)),
                            QStringLiteral(u"Цепочка журнала передач «%1» цела: записей в "
                                           u"цепочке %2.")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(records ? records->size() : 0));
    }
    if (parsed->show) {
        const std::optional<JournalEntry> entry = journal.entry(parsed->shownId, &error);
        if (!entry) {
            printFailure(TerminalLines(error));
            return ExitFailed;
        }
        printEntry(*entry);
        return ExitOk;
    }
    // entries() returns a plain list, so a failure shows only as text in `error`. Text left from
    // before would be taken for one, hence the clearing; an empty list with no error is a normal
    // result.
    error.clear();
    const QList<JournalEntry> entries = journal.entries(parsed->filter, &error);
    if (!error.isEmpty()) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    printList(entries);
    return ExitOk;
}

} // namespace kliro::tool
