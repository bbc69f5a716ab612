/*
 * Finds the per-user data folder and makes folders and files that only their owner may open. On
 * Unix a missing folder is built level by level, then each level from the target up to the data
 * folder has its mode tightened; a failure becomes a Russian phrase made from errno. Elsewhere
 * folders are only created and files are left alone. The file call makes no folders, so its folder
 * has to exist first.
 */
#include "programData.h"

#include "untTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kliro {

QString ProgramDataFolder()
{
    // The data folder follows the running program's name; kliro-tool borrows the
    // configurator's for a moment, so that everything lands in one place.
    const QString own = QCoreApplication::applicationName();
    // The application name is shared by the whole process, so it is swapped only around the one
    // lookup that depends on it.
    QCoreApplication::setApplicationName(QString::fromUtf16(ProgramSettingsName));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setApplicationName(own);
    return data;
}

#ifdef Q_OS_UNIX

namespace {

constexpr mode_t PrivateFolderMode = 0700;
constexpr mode_t PrivateFileMode = 0600;

QString systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral(u"нет прав доступа");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral(u"на диске нет места");
    case EROFS:
        return QStringLiteral(u"диск доступен только для чтения");
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral(u"на этом месте уже есть файл");
    default:
        return QStringLiteral(u"ошибка системы (%1)").arg(QString::fromLocal8Bit(strerror(error)));
    }
}

// Returns false so that a caller can report and leave in one statement; `reason` may be null.
bool fail(QString *reason, const QString &what, const QString &path, int error)
{
    if (reason)
        *reason = QStringLiteral(u"%1 «%2»: %3")
                      .arg(what, QDir::toNativeSeparators(path), systemReason(error));
    return false;
}

// Both paths must be clean. The added slash keeps siblings out: for /d/app, /d/app/x is inside and
// /d/app2 is not. An empty `folder` holds nothing.
bool inside(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + u'/'));
}

} // namespace

bool MakePrivateFolder(const QString &folder, QString *reason)
{
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    QString level = target;
    // Climbs from the target and prepends, so that parents are made before children. The root is
    // its own parent, which ends the climb.
    while (!QFileInfo(level).exists()) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString &made : missing)
        if (::mkdir(QFile::encodeName(made).constData(), PrivateFolderMode) != 0 &&
            errno != EEXIST) // another process made it first
            return fail(reason, QStringLiteral(u"не удалось создать папку"), made, errno);
    // EEXIST also comes when a plain file has the name, so the result is checked here; ENOTDIR
    // picks the phrase about a file in the way.
    if (!QFileInfo(target).isDir())
        return fail(reason, QStringLiteral(u"не удалось создать папку"), target, ENOTDIR);

    // The program's own folders are tightened down to the target, also those an older version
    // made 0755; whatever lies outside the data folder stays the technician's business.
    const QString data = QDir::cleanPath(ProgramDataFolder());
    if (!inside(target, data))
        return true;
    // inside() has shown that `data` is the target or an ancestor of it, so the climb ends there.
    for (QString tightened = target;; tightened = QFileInfo(tightened).path()) {
        if (::chmod(QFile::encodeName(tightened).constData(), PrivateFolderMode) != 0)
            return fail(reason, QStringLiteral(u"не удалось закрыть доступ к папке"), tightened,
                        errno);
        if (tightened == data)
            break;
    }
    return true;
}

bool MakePrivateFile(const QString &path, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL settles in one step whether the file is new. An existing one gives EEXIST, keeps its
    // contents and only has its mode changed.
    const int made =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
    if (made >= 0) {
        ::close(made);
        return true;
    }
    if (errno != EEXIST)
        return fail(reason, QStringLiteral(u"не удалось создать файл"), path, errno);
    if (::chmod(name.constData(), PrivateFileMode) != 0)
        return fail(reason, QStringLiteral(u"не удалось закрыть доступ к файлу"), path, errno);
    return true;
}

#else

// The per-user data folder keeps others out; the system's own rights are left as they are.
bool MakePrivateFolder(const QString &folder, QString *reason)
{
    if (QDir().mkpath(folder))
        return true;
    if (reason)
        *reason =
            QStringLiteral(u"не удалось создать папку «%1»").arg(QDir::toNativeSeparators(folder));
    return false;
}

bool MakePrivateFile(const QString &, QString *)
{
    // True here does not mean that the file exists.
    return true;
}

#endif

} // namespace kliro
