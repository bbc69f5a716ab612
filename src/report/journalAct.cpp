#include "journalAct.h"

#include "shownChanges.h"
#include "untData.h"
#include "users.h"

namespace kliro {

namespace {

// An entry of the team's shared journal carries no passwords: both sides read blank, and only
// its differences tell whose password changed ("пароль изменён"). Those users get a password
// on the before side that differs from the after side, so the act lists the change (masked, as
// every password in it) and its check, as it would from the laptop's own entry.
void markChangedPasswords(const JournalEntry &entry, UsersWorkingCopy &before,
                          const UsersWorkingCopy &after)
{
    const QString users = UsersTabCaption();
    const QString password = UsersColumnCaptions().value(1); // after the items' own caption
    for (const JournalDifference &difference : entry.differences) {
        if (difference.page != users || difference.caption != password)
            continue;
        for (int user = 0; user < UserCount; ++user)
            if (UserTitle(user) == difference.itemTitle) {
                QByteArray other = after.PasswordSlots[size_t(user)];
                other.append('?');
                before.PasswordSlots[size_t(user)] = other;
            }
    }
}

} // namespace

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
    if (!PasswordsIncluded(entry))
        markChangedPasswords(entry, before->copies.users, after->copies.users);
    ModificationRecord record = MakeModificationRecord(*before, *after);
    if (!PasswordsIncluded(entry))
        record.passwordsLeftOut = ActWithoutPasswordsText();
    record.site = entry.site;
    record.port = entry.port;
    record.made = entry.endedLocal.isValid() ? entry.endedLocal : entry.startedLocal;
    record.technician = entry.technician;
    record.computer = entry.computer;
    // The panel's own bytes, not the pages' reading of them.
    record.fingerprintBefore = entry.beforeFingerprint;
    record.fingerprintAfter = entry.afterFingerprint;
    record.verification = EntryVerificationText(entry);
    return record;
}

QString ActWithoutPasswordsText()
{
    return QStringLiteral(u"не включены: запись из общего журнала бригады, пароли прибора "
                          u"хранятся только на компьютере техника");
}

} // namespace kliro
