// The backup made before every write: what the panel holds, as a settings file of the
// program's own format in a per-user folder, the newest ones kept. Restoring one is
// "Загрузить", then "Записать все".
#pragma once

#include "untData.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kliro {

inline constexpr int DefaultBackupsKept = 100;

// The program's own folder for backups: "backups" in its data folder (ProgramDataFolder), the same
// for the configurator and kliro-tool. Empty when the system has no such folder.
QString DefaultBackupFolder();

// How many backups are kept: the program's setting "backups/keep" (DefaultBackupsKept when it
// is not set or is not a number above 0).
int BackupsKeptSetting();

// The description a backup carries: the port and the time it was taken, after
// BackupDescriptionPrefix().
QString BackupDescription(const QString &portName, const QDateTime &when);
QString BackupDescriptionPrefix(); // "Резервная копия:"

// Saves `panel` (bytes 0..333 as the panel holds them, 334 their checksum, so that the file
// loads) in `folder`, made when missing, under a name that starts with the time, private to its
// owner as MakePrivateFolder and MakePrivateFile make it (it holds the users' passwords); then
// deletes the oldest backups of that folder beyond `kept` (other files are left alone). Returns the
// file's path, or nothing with the reason in `reason`.
std::optional<QString> SavePanelBackup(const ImageBytes &panel, const QString &folder,
                                       const QString &portName, int kept, const QDateTime &when,
                                       QString *reason);

// The message of a backup that could not be saved: the write does not start.
QString BackupFailedText(const QString &folder, const QString &reason);

} // namespace kliro
