// kliro-tool act: the modification record of one journal entry, as "Акт…" in the journal
// window makes it; of the laptop's journal, or of the team's shared journal (without the
// users' passwords, which the act then says). The act of a write job's last try holds the job's
// plan with the results its checks were given.
#include "journal.h"
#include "journalAct.h"
#include "sharedJournal.h"
#include "terminalText.h"
#include "toolCommands.h"
#include "toolOutput.h"

#include <QDir>
#include <QFileInfo>

namespace kliro::tool {

namespace {

struct ActArguments
{
    QString journal;
    bool shared = false;
    QString connection; // empty with --shared: the program's setting
    QString entry;
    QString output;
};

// --journal FILE or --shared [CONNINFO] (a connection always holds "="), then the entry and
// the act's file.
std::optional<ActArguments> parseActArguments(const QStringList &args)
{
    ActArguments parsed;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--shared" && !parsed.shared && parsed.journal.isEmpty()) {
            parsed.shared = true;
            if (i + 1 < args.size() && args[i + 1].contains(u'='))
                parsed.connection = args[++i];
        } else if (args[i] == u"--journal" && !parsed.shared && parsed.journal.isEmpty() &&
                   i + 1 < args.size() && !args[i + 1].isEmpty()) {
            parsed.journal = args[++i];
        } else if (args[i].startsWith(u'-')) {
            return std::nullopt;
        } else {
            rest << args[i];
        }
    }
    if (rest.size() != 2)
        return std::nullopt;
    parsed.entry = rest.first();
    parsed.output = rest.last();
    return parsed;
}

// The entry and its act, the act with its job's plan and results from the same journal. None
// with `error` empty when the message is printed already.
struct EntryAct
{
    JournalEntry entry;
    ModificationRecord record;
};

template <typename Source>
std::optional<EntryAct> actOf(const Source &source, const QString &id, QString *error)
{
    std::optional<JournalEntry> entry = source.entry(id, error);
    if (!entry)
        return std::nullopt;
    std::optional<ModificationRecord> record = JournalEntryAct(source, *entry, error);
    if (!record)
        return std::nullopt;
    return EntryAct{std::move(*entry), std::move(*record)};
}

std::optional<EntryAct> sharedAct(const ActArguments &parsed, QString *error)
{
    const std::optional<QString> connection = sharedJournalConnection(parsed.connection);
    if (!connection)
        return std::nullopt;
    SharedJournal shared;
    if (!shared.open(*connection, error))
        return std::nullopt;
    return actOf(shared, parsed.entry, error);
}

std::optional<EntryAct> localAct(const ActArguments &parsed, QString *error)
{
    const QString path = parsed.journal.isEmpty() ? DefaultJournalPath() : parsed.journal;
    if (!QFileInfo::exists(path)) {
        *error =
            QStringLiteral(u"Журнал передач «%1» не найден.").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    Journal journal;
    if (!journal.open(path, error))
        return std::nullopt;
    return actOf(journal, parsed.entry, error);
}

} // namespace

int runAct(const QStringList &args)
{
    const QString usage = QStringLiteral(u"использование: kliro-tool act [--journal ФАЙЛ | "
                                         u"--shared [ПОДКЛЮЧЕНИЕ]] ЗАПИСЬ АКТ.pdf|АКТ.html");
    const std::optional<ActArguments> parsed = parseActArguments(args);
    if (!parsed)
        return usageError(usage);
    if (!IsModificationRecordFileName(parsed->output))
        return usageError(QStringLiteral(u"акт сохраняется в файл .pdf или .html: %1")
                              .arg(QDir::toNativeSeparators(parsed->output)));
    QString error;
    // A connection refused as written (a password in it) is a wrong argument.
    if (!parsed->connection.isEmpty() && !SharedConnectionOptions(parsed->connection, &error))
        return usageError(error);

    std::optional<EntryAct> act =
        parsed->shared ? sharedAct(*parsed, &error) : localAct(*parsed, &error);
    if (!act) {
        if (!error.isEmpty())
            printFailure(TerminalLines(error));
        return ExitFailed;
    }
    const JournalEntry &entry = act->entry;
    if (!WriteModificationRecord(act->record, parsed->output, &error)) {
        printFailure(TerminalLines(error));
        return ExitFailed;
    }
    if (act->record.job && ActJobState(*act->record.job) == JobState::Open)
        printErr(
            QStringLiteral(u"Проверки не завершены: %1.").arg(ActChecksDoneText(*act->record.job)));
    if (!PasswordsIncluded(entry))
        printErr(QStringLiteral(u"Пароли пользователей в акт не включены: запись из общего "
                                u"журнала бригады."));
    printErr(QStringLiteral(u"Акт сохранён: %1").arg(QDir::toNativeSeparators(parsed->output)));
    return ExitOk;
}

} // namespace kliro::tool
