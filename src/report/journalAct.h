// The act of one journal entry: the settings the panel held before and after the transfer,
// with the entry's site, port, time, technician, computer and the write's verification.
#pragma once

#include "journalEntry.h"
#include "modificationRecord.h"

#include <optional>

namespace kliro {

// The act of `entry`; none, with the Russian reason, for an entry that holds no panel before
// or after (a write that did not start, a read that failed): there is nothing to compare.
std::optional<ModificationRecord> EntryModificationRecord(const JournalEntry &entry,
                                                          QString *reason);

// The verification of `entry` in the act's words: "Записано и проверено: прибор считан обратно,
// всё совпало", the check's error, or how the transfer ended.
QString EntryVerificationText(const JournalEntry &entry);

// What the act of a shared journal's entry says of the users' passwords it does not hold.
QString ActWithoutPasswordsText();

} // namespace kliro
