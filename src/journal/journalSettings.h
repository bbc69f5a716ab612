// Who the journal names as the technician: a program setting ("Техник"), asked once by the
// window and changeable there; until then the system's user name.
#pragma once

#include <QString>

namespace kliro {

// The technician's name: the setting "journal/technician" of the program, or, never set, the
// system's user name (USER, USERNAME).
QString TechnicianSetting();

// Whether the technician ever gave a name: the window asks once when not.
bool TechnicianWasSet();

// What the program's journal names as the technician until one gave a name: "не указан".
QString TechnicianNotGivenText();

// Keeps `name`, trimmed. False, with a Russian message and the setting as it was, for an empty
// name, one of several lines or one too long to read in a list.
bool SetTechnician(const QString &name, QString *error);

inline constexpr int TechnicianNameMaxLength = 100;

// "Общий журнал": the team's PostgreSQL server as libpq names it (setting "journal/shared");
// empty when the team keeps none.
QString SharedJournalSetting();

// Keeps `conninfo`, trimmed; empty stops sending. False, with a Russian message and the
// setting as it was, for a text SharedConnectionOptions() refuses, one with a password first.
bool SetSharedJournalSetting(const QString &conninfo, QString *error);

} // namespace kliro
