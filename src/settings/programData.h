// The program's per-user data folder, shared by the configurator and kliro-tool, and the rule
// for what it keeps there. The journal and the backups hold the panel's user passwords as the
// panel holds them: on Linux only their owner may read them (folders 0700, files 0600). On
// Windows the per-user data folder is the protection and nothing more is done.
#pragma once

#include <QString>

namespace kliro {

// The configurator's per-user data folder (AppDataLocation of "kliro-configurator"), also when
// kliro-tool asks. Empty when the system has no such folder.
QString ProgramDataFolder();

// Makes `folder` where it is missing, each new level private to its owner. An existing folder
// is tightened only where it is the program's data folder or inside it: a folder elsewhere the
// technician chose (kliro-tool write --backup-dir) keeps its own mode. False, with the reason
// (a Russian phrase that names the folder), when it cannot be made or tightened.
bool MakePrivateFolder(const QString &folder, QString *reason);

// Makes the file at `path` private to its owner: created empty when missing, its mode
// tightened when not. False, with the reason, when neither can be done. Nothing on Windows.
bool MakePrivateFile(const QString &path, QString *reason);

} // namespace kliro
