/*
 * Finds the help's contents page from the program's folder and hands it to the system's viewer,
 * with one message for a missing file and another for a failed opening.
 */
#include "untHelp.h"

#include "untError.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kliro {

QString HelpFilePath(const QString &programDir)
{
    const QDir dir(programDir);
    const QString beside = dir.filePath(QStringLiteral("help/index.html"));
    const QString installed = QDir::cleanPath(
        dir.filePath(QStringLiteral("../share/kliro-configurator/help/index.html")));
    // The installed page is taken only when it exists and the one beside does not. Otherwise the
    // result may name a missing file, so OpenHelp() checks it again.
    return !QFileInfo(beside).isFile() && QFileInfo(installed).isFile() ? installed : beside;
}

QString HelpFilePath()
{
    return HelpFilePath(QCoreApplication::applicationDirPath());
}

bool OpenHelp()
{
    const QString path = HelpFilePath();
    if (!QFileInfo(path).isFile()) {
        ShowError(
            QStringLiteral(u"Файл справки не найден: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        ShowError(
            QStringLiteral(u"Не удалось открыть справку: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

} // namespace kliro
