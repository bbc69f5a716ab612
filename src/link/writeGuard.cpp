/*
 * Three checks that DeviceLink makes before a write's first block, in the order changed bytes,
 * backup, journal entry; each only returns its verdict, and the link ends the transfer.
 */
#include "writeGuard.h"

#include "panelBackup.h"

#include <QDateTime>

namespace kliro {

QString WriteGuard::backupFolder() const
{
    return folderPath.isEmpty() ? DefaultBackupFolder() : folderPath;
}

QList<int> WriteGuard::changedBytes(const PanelMirror &mirror, const ImageBytes &found,
                                    std::optional<PageId> page)
{
    // The link takes an empty list as leave to go on, so a first write without an earlier read is
    // not stopped here.
    if (!mirror.hasBytes())
        return {};
    return ChangedKeptBytes(mirror.bytes(), found, BytesKeptByWrite(page), mirror.blockInDoubt());
}

std::optional<QString> WriteGuard::saveBackup(const ImageBytes &panel, const QString &portName,
                                              QString *message) const
{
    // A saver of the caller's own names no folder when it fails.
    const QString folder = backupSaver ? QString() : backupFolder();
    QString reason;
    const auto saved = backupSaver ? backupSaver(panel, &reason)
                                   : SavePanelBackup(panel, folder, portName,
                                                     kept > 0 ? kept : BackupsKeptSetting(),
                                                     QDateTime::currentDateTime(), &reason);
    // Written only on failure, when `message` must not be null.
    if (!saved)
        *message = BackupFailedText(folder, reason);
    return saved;
}

bool WriteGuard::recordStart(TransferRecorder *recorder, TransferRecord &record, QString *reason)
{
    // The recorder gets the link's own record by reference, so whatever it fills in is still there
    // for finishRecord().
    return !recorder || recorder->transferStarted(record, reason);
}

} // namespace kliro
