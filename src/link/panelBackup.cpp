#include "panelBackup.h"

#include "programData.h"
#include "untFunc.h"
#include "untSettingsFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace kliro {

namespace {

// The configurator's settings, also when kliro-tool asks.
constexpr auto ProgramName = ProgramSettingsName;
constexpr auto SettingsOrganisation = ProgramSettingsOrganisation;
constexpr auto KeptKey = u"backups/keep";

// "kliro-2024-03-01_14-05-09-123_COM3.kls", a counter after the time when one millisecond saw
// two. The time first, fixed in width, so that names sort as the backups were taken.
constexpr auto NamePrefix = u"kliro-";
const QRegularExpression &backupName()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^kliro-(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3})(?:-(\d+))?(?:_[^/\\]*)?\.kls$)"));
    return pattern;
}

// A port's name as a part of a file name: "COM3", "ttyUSB0", "pts-3"; a path by its last
// part.
QString portPart(const QString &portName)
{
    QString part = portName.startsWith(u'/') ? portName.section(u'/', -1) : portName;
    for (QChar &c : part)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'.')
            c = u'-';
    return part;
}

struct Backup
{
    QString name;
    QString stamp;
    int counter = 1;
};

// The oldest backups beyond the newest `kept`; files of other names are not ours to touch.
void pruneBackups(QDir dir, int kept)
{
    // The pattern alone picks the backups: a wildcard filter of the listing would be turned
    // into one more expression and compiled again on every write, and its sorting is redone
    // below anyway.
    QList<Backup> backups;
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        const QString name = files.nextFileInfo().fileName();
        const QRegularExpressionMatch match = backupName().match(name);
        if (match.hasMatch())
            backups.append({name, match.captured(1),
                            match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()});
    }
    // Newest first; two of one moment from different ports in a fixed order, whatever order
    // the system lists them in.
    std::sort(backups.begin(), backups.end(), [](const Backup &a, const Backup &b) {
        if (a.stamp != b.stamp)
            return a.stamp > b.stamp;
        return a.counter != b.counter ? a.counter > b.counter : a.name > b.name;
    });
    // A backup that will not go is no reason to stop a write: the next one tries again.
    for (qsizetype i = std::max(kept, 1); i < backups.size(); ++i)
        dir.remove(backups[i].name);
}

} // namespace

QString DefaultBackupFolder()
{
    const QString data = ProgramDataFolder();
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/backups");
}

int BackupsKeptSetting()
{
    const QSettings settings(QString::fromUtf16(SettingsOrganisation),
                             QString::fromUtf16(ProgramName));
    bool ok = false;
    const int kept = settings.value(QString::fromUtf16(KeptKey)).toInt(&ok);
    return ok && kept > 0 ? kept : DefaultBackupsKept;
}

QString BackupDescriptionPrefix()
{
    return QStringLiteral(u"Резервная копия:");
}

QString BackupDescription(const QString &portName, const QDateTime &when)
{
    return BackupDescriptionPrefix() +
           QStringLiteral(u" настройки прибора на порту %1 перед записью, %2")
               .arg(portName.isEmpty() ? QStringLiteral("---") : portName, FormatNow(when));
}

std::optional<QString> SavePanelBackup(const ImageBytes &panel, const QString &folder,
                                       const QString &portName, int kept, const QDateTime &when,
                                       QString *reason)
{
    const auto fail = [reason](const QString &why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral(u"в системе нет папки для данных программы"));
    // A backup holds the users' passwords as the panel holds them: for its owner's eyes only.
    QString why;
    if (!MakePrivateFolder(folder, &why))
        return fail(why);
    QDir dir(folder);

    // A file whose sums do not hold would not load: byte 334 is made true. Byte 335 is not
    // kept in files and "Записать все" sends it back as the panel holds it.
    ImageBytes image = panel;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    const QByteArray text =
        SettingsFileText(image, FormatNow(when), BackupDescription(portName, when));

    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    const QString port = portName.isEmpty() ? QString() : u'_' + portPart(portName);
    QString name;
    for (int counter = 1;; ++counter) {
        name = QString::fromUtf16(NamePrefix) + stamp +
               (counter > 1 ? QStringLiteral("-%1").arg(counter) : QString()) + port +
               QString::fromUtf16(SettingsFileSuffix);
        if (!dir.exists(name))
            break;
    }
    const QString path = dir.filePath(name);
    // Made private before a byte goes in: the save then keeps the file's mode.
    if (!MakePrivateFile(path, &why))
        return fail(why);
    if (!WriteFileWhole(path, text, &why)) {
        QFile::remove(path);
        return fail(why);
    }
    pruneBackups(dir, kept);
    return path;
}

QString BackupFailedText(const QString &folder, const QString &reason)
{
    const QString where =
        folder.isEmpty() ? QString()
                         : QStringLiteral(u" в папку «%1»").arg(QDir::toNativeSeparators(folder));
    return QStringLiteral(u"Не удалось сохранить резервную копию настроек прибора%1: %2.\n"
                          u"Запись в прибор не выполнена: освободите место на диске или дайте "
                          u"права на запись в эту папку и повторите запись.")
        .arg(where, reason);
}

} // namespace kliro
