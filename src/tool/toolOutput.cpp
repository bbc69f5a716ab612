#include "toolOutput.h"

#include <cstdio>

namespace kliro::tool {

void printOut(const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stdout);
}

void printErr(const QString &text)
{
    std::fflush(stdout);
    std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
}

void printError(ErrorKind, const QString &text)
{
    printErr(text);
}

int usageError(const QString &text)
{
    printErr(QStringLiteral(u"kliro-tool: %1").arg(text));
    printErr(QStringLiteral(u"Подробнее: kliro-tool --help"));
    return ExitUsage;
}

} // namespace kliro::tool
