#include "untHelp.h"

#include "untError.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kliro {

QString HelpFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/index.html"));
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
