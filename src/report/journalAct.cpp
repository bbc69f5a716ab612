#include "journalAct.h"

#include "changeChecks.h"
#include "fingerprint.h"
#include "jobChecks.h"
#include "panelMirror.h"
#include "plannedJob.h"
#include "protocol.h"
#include "shownChanges.h"
#include "siteRegister.h"
#include "transferText.h"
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

// Per setting the panel holds otherwise than it was written: "Реле / Пожар / Активность:
// записано 03м., в приборе 01м."; a byte no page shows by its address.
QStringList notAsWritten(const ImageBytes &written, const ImageBytes &panel)
{
    QStringList lines;
    const auto sent = DecodedSettings(written);
    const auto held = DecodedSettings(panel);
    for (const ShownDifference &difference : ShownDifferences(*sent, *held))
        lines << QStringLiteral(u"%1: записано %2, в приборе %3")
                     .arg(ShownDifferencePlace(difference), difference.first, difference.second);
    if (!lines.isEmpty())
        return lines;
    for (int address = 0; address < PanelMemorySize; ++address)
        if (written[address] != panel[address])
            lines << QStringLiteral(u"Байт %1: записано 0x%2, в приборе 0x%3")
                         .arg(address)
                         .arg(written[address], 2, 16, QLatin1Char('0'))
                         .arg(panel[address], 2, 16, QLatin1Char('0'));
    return lines;
}

// The act of `entry` with its job's checks, from either kind of journal.
template <typename Source>
std::optional<ModificationRecord> actWithJob(const Source &source, const JournalEntry &entry,
                                             QString *error)
{
    std::optional<ModificationRecord> record = EntryModificationRecord(entry, error);
    if (!record)
        return record;
    // The act's items, its plan's lines too, named with the labels of the entry's panel; an act
    // is made whether or not the register can say more.
    const SiteRegister sites(source);
    const auto labelled = [&]() {
        if (const auto panel = sites.panelOf(entry.id, nullptr))
            LabelModificationRecord(*record, sites.labels(*panel, nullptr).value_or(PanelLabels()));
        return record;
    };
    if (!WrotePanel(entry))
        return labelled();
    const auto planned = PlannedJobOf(source, entry, error);
    if (!planned)
        return std::nullopt;
    // No plan: the act as it was made before plans.
    if (!*planned)
        return labelled();
    const JobChecksState &job = **planned;
    // The register's names where it still has the panel; else the entry's site names it.
    std::optional<RegisterPanel> panel;
    if (!job.panelId.isEmpty())
        if (const auto visit = sites.lastVisit(job.panelId, nullptr))
            panel = visit->panel;
    record->job = EntryActJob(entry, job, panel);
    return labelled();
}

} // namespace

std::optional<ActJob> EntryActJob(const JournalEntry &entry, const JobChecksState &job,
                                  const std::optional<RegisterPanel> &panel)
{
    if (entry.id != job.lastEntry)
        return std::nullopt;
    ActJob act;
    act.plan = job.plan;
    act.history = job.history;
    act.writeVerified = job.writeVerified;
    if (panel) {
        act.registerSite = panel->siteName;
        act.registerPanel = panel->name;
    }
    return act;
}

std::optional<ModificationRecord> JournalEntryAct(const Journal &journal, const JournalEntry &entry,
                                                  QString *error)
{
    return actWithJob(journal, entry, error);
}

std::optional<ModificationRecord> JournalEntryAct(const SharedJournal &shared,
                                                  const JournalEntry &entry, QString *error)
{
    return actWithJob(shared, entry, error);
}

QString EntryVerificationText(const JournalEntry &entry)
{
    switch (entry.result) {
    case TransferResult::Verified:
        return QStringLiteral(u"Записано и проверено: память прибора считана целиком, записанное "
                              u"совпало с отправленным, контрольная сумма верна");
    case TransferResult::Done:
        return QStringLiteral(u"Считано из прибора");
    default:
        break;
    }
    return ResultWithMessage(entry);
}

std::optional<ModificationRecord> EntryModificationRecord(const JournalEntry &entry,
                                                          QString *reason)
{
    // A try of a job: from the panel before the job's first try.
    const std::optional<ImageBytes> jobBefore = JobBefore(entry);
    if (!jobBefore || !entry.after) {
        if (reason)
            *reason = QStringLiteral(u"В записи журнала нет настроек прибора до или после "
                                     u"передачи: акт составить не из чего.");
        return std::nullopt;
    }
    const auto before = DecodedSettings(*jobBefore);
    const auto after = DecodedSettings(*entry.after);
    if (!PasswordsIncluded(entry))
        markChangedPasswords(entry, before->copies.users, after->copies.users);
    ModificationRecord record = MakeModificationRecord(*before, *after);
    if (!PasswordsIncluded(entry))
        record.passwordsLeftOut = ActWithoutPasswordsText();
    record.site = entry.site;
    record.entry = entry.id;
    record.port = entry.port;
    record.made = entry.endedLocal.isValid() ? entry.endedLocal : entry.startedLocal;
    record.technician = entry.technician;
    record.computer = entry.computer;
    // The panel's own bytes, not the pages' reading of them.
    record.fingerprintBefore =
        entry.jobBefore ? ImageFingerprint(*entry.jobBefore) : entry.beforeFingerprint;
    record.fingerprintAfter = entry.afterFingerprint;
    record.verification = EntryVerificationText(entry);
    record.reason = entry.reason;
    record.journalEntry = entry.id;
    record.journalHash = entry.chainHash;
    record.warningsWrittenOver = entry.warningsWrittenOver;
    record.writeChecked =
        entry.result == TransferResult::Verified || entry.result == TransferResult::Done;
    if (entry.result == TransferResult::VerifyFailed) {
        if (entry.written) {
            record.notAsWritten = notAsWritten(*entry.written, *entry.after);
            // A check only for a change that was meant and that the panel holds: a value the
            // panel kept otherwise (one nobody chose, or the one meant that did not land) is
            // listed as not written, never offered to be checked as if it were the change.
            const QStringList meant = ChangeChecks(*before, *DecodedSettings(*entry.written));
            record.checks.removeIf([&](const QString &check) { return !meant.contains(check); });
        }
        record.notices << (record.notAsWritten.isEmpty()
                               ? QStringLiteral(u"Проверка записи не пройдена: %1")
                                     .arg(ResultWithMessage(entry))
                               : CheckFailedNotice());
    } else if (IsCutWrite(entry)) {
        QString facts = WrittenBlocksText(entry.blocksWritten, entry.blocksPlanned);
        facts[0] = facts[0].toLower();
        record.notices << QStringLiteral(u"Запись прервана: %1; «Стало» — то, что прибор хранит "
                                         u"после подтверждённых блоков.")
                              .arg(facts);
        if (!ChecksumHolds(*entry.after))
            record.notices << PartlyWrittenText() + u'.';
    } else if (!record.writeChecked) {
        record.notices << EntryVerificationText(entry);
    }
    return record;
}

void LabelModificationRecord(ModificationRecord &record, const PanelLabels &labels)
{
    for (ShownDifference &change : record.changes)
        LabelDifference(change, labels);
    for (QString &check : record.checks)
        check = LabelledLine(check, labels);
    if (record.job)
        for (PlanCheck &check : record.job->plan.checks)
            check.line = LabelledLine(check.line, labels);
}

QString ActWithoutPasswordsText()
{
    return QStringLiteral(u"не включены: запись из общего журнала бригады, пароли прибора "
                          u"хранятся только на компьютере техника");
}

} // namespace kliro
