// The act of one journal entry: the settings the panel held before and after the transfer,
// with the entry's site, port, time, technician, computer and the write's verification; of the
// last try of a write's job, with the job's plan and the results its checks were given.
#pragma once

#include "journalEntry.h"
#include "modificationRecord.h"
#include "siteRegister.h"

#include <optional>

namespace kliro {

class Journal;
class SharedJournal;
struct JobChecksState;

// The act of `entry`; none, with the Russian reason, for an entry that holds no panel before
// or after (a write that did not start, a read that failed): there is nothing to compare.
std::optional<ModificationRecord> EntryModificationRecord(const JournalEntry &entry,
                                                          QString *reason);

// The verification of `entry` in the act's words: "Записано и проверено: прибор считан обратно,
// всё совпало", the check's error, or how the transfer ended.
QString EntryVerificationText(const JournalEntry &entry);

// The act's job out of what the journal keeps of `entry`'s job: its plan, every result, whether
// its last write was verified, and the register's panel `panel` it belongs to. None where
// `entry` is not the job's last try: an earlier try's act says what that try left, while the
// plan checks what the last one left.
std::optional<ActJob> EntryActJob(const JournalEntry &entry, const JobChecksState &job,
                                  const std::optional<RegisterPanel> &panel);

// The act of `entry` of `journal` (this computer's or the team's server's), with its job's plan
// and results where the job has a plan and the entry is its last try; as EntryModificationRecord
// otherwise (a read, an old journal's write). Its items carry the labels of the register's panel
// the entry belongs to (LabelModificationRecord). None, with the Russian reason, where there is
// nothing to compare or the job's checks cannot be read: an act never leaves out results the
// journal holds.
std::optional<ModificationRecord> JournalEntryAct(const Journal &journal, const JournalEntry &entry,
                                                  QString *error);
std::optional<ModificationRecord> JournalEntryAct(const SharedJournal &shared,
                                                  const JournalEntry &entry, QString *error);

// The act with the labels of its panel's items: each change's item (LabelDifference), each
// check line and each line of its job's plan that begins with an item's name (LabelledLine).
void LabelModificationRecord(ModificationRecord &record, const PanelLabels &labels);

// What the act of a shared journal's entry says of the users' passwords it does not hold.
QString ActWithoutPasswordsText();

} // namespace kliro
