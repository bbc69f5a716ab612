// What stands between a write and its first block: the panel read just now held against the
// one last read, the backup of what it holds, and the journal's entry of the write's start.
// Whichever refuses, no block goes out.
#pragma once

#include "pageCatalog.h"
#include "panelMirror.h"
#include "transferRecord.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kliro {

class WriteGuard
{
public:
    // Who saves the backup instead of SavePanelBackup() into backupFolder(): the path it went
    // to, or nothing and why not.
    using BackupSaver = std::function<std::optional<QString>(const ImageBytes &, QString *)>;

    // Where the backups go (DefaultBackupFolder() unless set) and how many are kept (the
    // program's setting unless set above 0).
    void setBackupFolder(const QString &folder) { folderPath = folder; }
    QString backupFolder() const;
    void setBackupsKept(int count) { kept = count; }
    void setBackupSaver(BackupSaver saver) { backupSaver = std::move(saver); }

    // Where `found`, the panel read before a write of `page` (none: "Записать все" or a backup
    // written back), differs from the panel last read in a byte the write does not send: the
    // write was planned for another panel. None when the panel was never read (or forgotten).
    static QList<int> changedBytes(const PanelMirror &mirror, const ImageBytes &found,
                                   std::optional<PageId> page);

    // The backup of `panel`, taken from the line `portName`: its path, or nothing with the
    // message that says why the write does not start.
    std::optional<QString> saveBackup(const ImageBytes &panel, const QString &portName,
                                      QString *message) const;

    // The journal's entry of the start: true when there is no journal; false with the reason
    // when it cannot be made.
    static bool recordStart(TransferRecorder *recorder, TransferRecord &record, QString *reason);

private:
    QString folderPath;
    int kept = 0;
    BackupSaver backupSaver;
};

} // namespace kliro
