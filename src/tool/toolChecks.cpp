// kliro-tool checks: the plan of a write's job with each check's result, a result given to one of
// its checks, and the jobs still open (journal --open), from the laptop's journal or the team's
// server.
#include "jobChecks.h"
#include "journal.h"
#include "journalSettings.h"
#include "sharedJournal.h"
#include "terminalText.h"
#include "toolCommands.h"
#include "toolOutput.h"

#include <QDir>
#include <QFileInfo>

namespace kliro::tool {

namespace {

// One UTF-16 literal, turned into a QString by runChecks when parseArguments refuses the line. The
// nested brackets match the parser: --note is accepted only together with --set, and --journal
// excludes --shared.
constexpr auto Usage = u"использование: kliro-tool checks [--journal ФАЙЛ | --shared "
                       u"[ПОДКЛЮЧЕНИЕ]] ЗАПИСЬ [--set N исправно|неисправно|не-проверено "
                       u"[--note ТЕКСТ]]";

// The journal the checks are read from: the laptop's (the program's or --journal ФАЙЛ), or the
// team's server.
class ChecksSource
{
public:
    // Opens the journal `path` names (the program's when empty), or with `shared` the server
    // `connection` names (the program's setting when empty); false with the reason printed.
    bool open(const QString &path, bool shared, const QString &connection)
    {
        QString error;
        if (shared) {
            // No message is printed here when no connection is found, because
            // sharedJournalConnection has already printed one; the other failures in this method
            // print their own.
            const std::optional<QString> named = sharedJournalConnection(connection);
            if (!named)
                return false;
            if (!team.open(*named, &error)) {
                printFailure(TerminalLines(error));
                return false;
            }
            checks = std::make_unique<JobChecks>(team);
            return true;
        }
        const QString file = path.isEmpty() ? DefaultJournalPath() : path;
        // Looked for before opening, so a mistyped name is answered with the path itself, in the
        // platform's separators, rather than with whatever the open would report.
        if (!QFileInfo::exists(file)) {
            printFailure(QStringLiteral(u"Журнал передач «%1» не найден: проверьте имя файла.")
                             .arg(QDir::toNativeSeparators(file)));
            return false;
        }
        if (!laptop.open(file, &error)) {
            printFailure(TerminalLines(error));
            return false;
        }
        // The laptop's journal is given the technician's name from the settings; the shared one
        // above is built without a name.
        checks = std::make_unique<JobChecks>(laptop, TechnicianSetting());
        return true;
    }

    // Null until open returns true, so a caller must stop on false before using it, as runChecks
    // and printOpenJobs do.
    std::unique_ptr<JobChecks> checks;

private:
    Journal laptop;
    SharedJournal team;
};

// How many checks stand with a result, "3 из 4".
QString doneOfAll(const JobChecksState &job)
{
    int done = 0;
    // A standing outcome of NotChecked counts as not done, the same as no outcome at all. With
    // four checks, two having a real result, one set back to NotChecked and one never touched, the
    // text is "2 из 4".
    for (const std::optional<CheckOutcome> &outcome : StandingOutcomes(job.plan, job.history))
        done += outcome && outcome->result != CheckResult::NotChecked;
    return QStringLiteral(u"%1 из %2").arg(done).arg(job.plan.checks.size());
}

// A check in a line: its number, its line, and the result standing for it with its technician,
// time and note.
QString checkLine(const JobChecksState &job, int check, const std::optional<CheckOutcome> &outcome)
{
    // A check without an outcome still fills its columns, with empty text and a null time, so each
    // line has the same six tab-separated fields. `check` counts from 0, as in the plan, and is
    // printed from 1, which is the number --set expects.
    const QString result = outcome ? CheckResultText(outcome->result) : QString();
    return QStringList{QString::number(check + 1),
                       JournalFieldText(job.plan.checks[check].line),
                       JournalFieldText(result),
                       JournalFieldText(outcome ? outcome->technician : QString()),
                       JournalTimeText(outcome ? outcome->whenUtc.toLocalTime() : QDateTime()),
                       JournalFieldText(outcome ? outcome->note : QString())}
        .join(u'\t');
}

void printJob(const JobChecksState &job)
{
    printOut(QStringLiteral(u"Задание:\t") + JournalFieldText(job.jobId));
    printOut(QStringLiteral(u"Объект:\t") + JournalFieldText(job.site));
    printOut(QStringLiteral(u"Запись окончена:\t") + JournalTimeText(job.writtenUtc.toLocalTime()));
    // The draw is shown only when the plan counts unaffected loops; otherwise the line is left out
    // altogether.
    if (job.plan.unaffectedLoops > 0) {
        // The text names itself; the line names it once, as the other fields are named.
        QString draw = SampleDrawText(job.plan);
        // A text such as "Выборка: 3 из 20" is cut to "3 из 20" and printed after the name and a
        // tab. A text that begins otherwise is printed whole.
        const QString name = QStringLiteral(u"Выборка:");
        if (draw.startsWith(name))
            draw = draw.mid(name.size()).trimmed();
        printOut(name + u'\t' + JournalFieldText(draw));
    }
    // Relies on the list having one element per check of the plan, in the plan's order: the loop
    // indexes it by the check's position and does not compare the sizes.
    const QList<std::optional<CheckOutcome>> standing = StandingOutcomes(job.plan, job.history);
    for (int check = 0; check < job.plan.checks.size(); ++check)
        printOut(checkLine(job, check, standing[check]));
    printOut(QStringLiteral(u"Состояние:\t") + JobStateText(job.state));
    printOut(ChecksDoneText(job.plan, job.history));
}

struct Arguments
{
    // Empty means not given, which is why the parser does not accept an empty value after
    // --journal.
    QString journal;
    bool shared = false;
    QString connection;
    QString entry;
    // Kept as typed and converted only in giveResult, so that the message about a wrong number can
    // quote it. `word` is filled together with it and means nothing while this is unset.
    std::optional<QString> set; // "--set N"
    QString word;
    std::optional<QString> note;
};

// Options in any order; a connection always holds "=" (service=kliro, host=…).
std::optional<Arguments> parseArguments(const QStringList &args)
{
    Arguments parsed;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Each option's branch requires that it has not been seen yet and that its value is there.
        // A repeated or incomplete option therefore drops through to the "--" branch below, which
        // refuses the whole line.
        if (arg == u"--shared" && !parsed.shared) {
            parsed.shared = true;
            // The connection is optional, so the next argument is taken only when it holds "=". In
            // "--shared 12" the 12 stays the entry; in "--shared service=kliro 12" the connection
            // is taken first.
            if (hasValue && args[i + 1].contains(u'='))
                parsed.connection = args[++i];
        } else if (arg == u"--journal" && parsed.journal.isEmpty() && hasValue &&
                   !args[i + 1].isEmpty()) {
            parsed.journal = args[++i];
        } else if (arg == u"--set" && !parsed.set && i + 2 < args.size()) {
            // Both values are taken without a look at them, so "--set -1 исправно" reaches
            // giveResult instead of being refused as an unknown option.
            parsed.set = args[++i];
            parsed.word = args[++i];
        } else if (arg == u"--note" && !parsed.note && hasValue) {
            // The note may be empty or begin with dashes: whatever follows --note is its text.
            parsed.note = args[++i];
        } else if (arg.startsWith(u"--")) {
            return std::nullopt;
        } else {
            rest << arg;
        }
    }
    // Checked after the loop because the options come in any order, and a conflict or a missing
    // --set is known only once all of them are read.
    if (rest.size() != 1 || (parsed.shared && !parsed.journal.isEmpty()) ||
        (parsed.note && !parsed.set))
        return std::nullopt;
    parsed.entry = rest.first();
    return parsed;
}

int giveResult(JobChecks &checks, const Arguments &parsed)
{
    bool number = false;
    // toInt returns 0 for text that is no number, so the flag, not the value, tells whether the
    // conversion worked.
    const int check = parsed.set->toInt(&number);
    const std::optional<CheckResult> result = CheckResultOfWord(parsed.word);
    if (!number) {
        printFailure(QStringLiteral(u"«%1» после --set — не номер проверки: укажите номер из "
                                    u"списка kliro-tool checks %2.")
                         .arg(TerminalText(*parsed.set), TerminalText(parsed.entry)));
        return ExitFailed;
    }
    if (!result) {
        printFailure(
            QStringLiteral(u"«%1» — не результат проверки: укажите %2.")
                .arg(TerminalText(parsed.word), CheckResultWords().join(QStringLiteral(u", "))));
        return ExitFailed;
    }
    CheckOutcome outcome;
    // The list shown to the user counts from 1 and the plan from 0: "--set 3" becomes check 2.
    outcome.check = check - 1;
    outcome.result = *result;
    outcome.note = parsed.note.value_or(QString());
    QString error;
    if (!checks.giveResult(parsed.entry, outcome, &error)) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    // The job is read again after the result is stored, so the state and the count printed below
    // already include it. The history must not be empty, since its last element is printed as the
    // result just entered.
    const std::optional<JobChecksState> job = checks.job(parsed.entry, &error);
    if (!job || job->history.isEmpty()) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    printOut(QStringLiteral(u"Внесено:\t") +
             checkLine(*job, job->history.last().check, job->history.last()));
    printOut(QStringLiteral(u"Состояние:\t") + JobStateText(job->state));
    printOut(ChecksDoneText(job->plan, job->history));
    return ExitOk;
}

} // namespace

int runChecks(const QStringList &args)
{
    const std::optional<Arguments> parsed = parseArguments(args);
    if (!parsed)
        return usageError(QString::fromUtf16(Usage));
    QString problem;
    // A connection wrong as written is reported as a usage error before any journal is opened; a
    // server that cannot be opened fails later, in ChecksSource::open.
    if (!parsed->connection.isEmpty() && !SharedConnectionOptions(parsed->connection, &problem))
        return usageError(problem);
    ChecksSource source;
    if (!source.open(parsed->journal, parsed->shared, parsed->connection))
        return ExitFailed;
    QString error;
    // A job of a journal kept before the checks gets its plan when it is first asked for.
    if (!source.checks->ensurePlan(parsed->entry, &error)) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    // ensurePlan has to come before both branches: a result names its check by the number in the
    // plan, and printJob lists that plan.
    if (parsed->set)
        return giveResult(*source.checks, *parsed);
    const std::optional<JobChecksState> job = source.checks->job(parsed->entry, &error);
    if (!job) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    printJob(*job);
    return ExitOk;
}

int printOpenJobs(const QString &journalPath, bool shared, const QString &connection)
{
    ChecksSource source;
    if (!source.open(journalPath, shared, connection))
        return ExitFailed;
    QString error;
    // No value means that reading failed. An empty list, or one without open jobs, is a success
    // that prints nothing.
    const std::optional<QList<JobChecksState>> jobs = source.checks->jobs(&error);
    if (!jobs) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    for (const JobChecksState &job : *jobs)
        if (JobIsOpen(job.state))
            printOut(QStringList{JournalFieldText(job.jobId), JournalFieldText(job.site),
                                 JournalTimeText(job.writtenUtc.toLocalTime()),
                                 JobStateText(job.state), doneOfAll(job)}
                         .join(u'\t'));
    return ExitOk;
}

} // namespace kliro::tool
