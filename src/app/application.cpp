#include "application.h"

#include "style.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kliro {

using namespace Qt::StringLiterals;

void InitApplication()
{
    // Qt's own dialogs and standard buttons speak Russian: the translations Qt ships, from
    // Qt's place or from beside the program where an installation keeps them.
    static QTranslator qtTranslator;
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + u"/translations"_s}) {
        if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s,
                              folder)) {
            QCoreApplication::installTranslator(&qtTranslator);
            break;
        }
    }
    QApplication::setApplicationName(QStringLiteral("kliro-configurator"));
    // No display name: Qt would append it to every caption, and the error box's is "Error".
    QApplication::setFont(StandardFont());
    // A window's icon is small: the 64-pixel picture decodes in a fraction of the start-up time
    // the 256-pixel one takes. The desktop entry's icon is the installed 256-pixel one.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kliro/images/icon-64.png")));
}

} // namespace kliro
