// kliro-tool act: the modification record of one journal entry, as "Акт…" in the journal
// window makes it.
#include "journal.h"
#include "journalAct.h"
#include "toolCommands.h"
#include "toolOutput.h"

#include <QDir>
#include <QFileInfo>

namespace kliro::tool {

int runAct(const QStringList &args)
{
    const QString usage =
        QStringLiteral(u"использование: kliro-tool act [--journal ФАЙЛ] ЗАПИСЬ АКТ.pdf|АКТ.html");
    QStringList rest = args;
    QString path;
    if (rest.size() == 4 && rest.first() == u"--journal") {
        path = rest.at(1);
        rest = rest.mid(2);
    }
    if (rest.size() != 2 || rest.first().startsWith(u'-') || rest.last().startsWith(u'-'))
        return usageError(usage);
    if (!IsModificationRecordFileName(rest.last()))
        return usageError(QStringLiteral(u"акт сохраняется в файл .pdf или .html: %1")
                              .arg(QDir::toNativeSeparators(rest.last())));
    if (path.isEmpty())
        path = DefaultJournalPath();
    if (!QFileInfo::exists(path)) {
        printErr(
            QStringLiteral(u"Журнал передач «%1» не найден.").arg(QDir::toNativeSeparators(path)));
        return ExitFailed;
    }

    Journal journal;
    QString error;
    if (!journal.open(path, &error)) {
        printErr(error);
        return ExitFailed;
    }
    const std::optional<JournalEntry> entry = journal.entry(rest.first(), &error);
    if (!entry) {
        printErr(error);
        return ExitFailed;
    }
    const auto record = EntryModificationRecord(*entry, &error);
    if (!record || !WriteModificationRecord(*record, rest.last(), &error)) {
        printErr(error);
        return ExitFailed;
    }
    printErr(QStringLiteral(u"Акт сохранён: %1").arg(QDir::toNativeSeparators(rest.last())));
    return ExitOk;
}

} // namespace kliro::tool
