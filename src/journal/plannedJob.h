// Whether a journal entry's job has a plan of checks, told apart from a journal that cannot be
// read: the act of a write prints its job's plan and results where there are any, and is made as
// before plans where the job has none, yet never leaves out results because a read failed.
#pragma once

#include "jobChecks.h"

#include <optional>

namespace kliro {

// The job of `entry` with its plan and results; an empty inner value where it has no plan (a
// read, a write of an older journal, a server set up before plans were kept); none, with the
// Russian message, where the journal cannot be read.
std::optional<std::optional<JobChecksState>>
PlannedJobOf(const Journal &journal, const JournalEntry &entry, QString *error);
std::optional<std::optional<JobChecksState>>
PlannedJobOf(const SharedJournal &shared, const JournalEntry &entry, QString *error);

} // namespace kliro
