#include "journalAct.h"

#include "shownChanges.h"

namespace kliro {

QString EntryVerificationText(const JournalEntry &entry)
{
    switch (entry.result) {
    case TransferResult::Verified:
        return QStringLiteral(u"Записано и проверено: записанные блоки считаны из прибора и "
                              u"совпали с отправленными");
    case TransferResult::Done:
        return QStringLiteral(u"Считано из прибора");
    default:
        break;
    }
    const QString result = ResultText(entry);
    return entry.resultText.isEmpty() ? result : result + QStringLiteral(": ") + entry.resultText;
}

std::optional<ModificationRecord> EntryModificationRecord(const JournalEntry &entry,
                                                          QString *reason)
{
    if (!entry.before || !entry.after) {
        if (reason)
            *reason = QStringLiteral(u"В записи журнала нет настроек прибора до или после "
                                     u"передачи: акт составить не из чего.");
        return std::nullopt;
    }
    const auto before = DecodedSettings(*entry.before);
    const auto after = DecodedSettings(*entry.after);
    ModificationRecord record = MakeModificationRecord(*before, *after);
    record.site = entry.site;
    record.port = entry.port;
    record.made = entry.endedLocal.isValid() ? entry.endedLocal : entry.startedLocal;
    record.technician = entry.technician;
    record.computer = entry.computer;
    // The panel's own bytes, not the pages' reading of them.
    record.fingerprintBefore = entry.beforeFingerprint;
    record.fingerprintAfter = entry.afterFingerprint;
    record.verification = EntryVerificationText(entry);
    // An entry of the team's shared journal: its images' passwords are zero on both sides.
    if (!PasswordsIncluded(entry))
        record.verification += QStringLiteral(u". Пароли пользователей прибора в общем журнале не "
                                              u"хранятся: их изменений в акте нет");
    return record;
}

} // namespace kliro
