#include "toolOutput.h"

#include <QStringList>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kliro::tool {

namespace {

// On Windows a console window is given the characters themselves: a Russian console's code page
// (866) is not the system's 8-bit one (1251), and bytes in either would be garbled in the other.
// Text sent to a file or a pipe is UTF-8 there, as on Linux: it loses no character and reads the
// same on both systems. Elsewhere, the locale's encoding.
void writeLine(FILE *stream, const QString &text)
{
    const QString line = text + u'\n';
#ifdef Q_OS_WIN
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(line.utf16()), DWORD(line.size()),
                      &written, nullptr);
        return;
    }
    std::fputs(line.toUtf8().constData(), stream);
#else
    std::fputs(line.toLocal8Bit().constData(), stream);
#endif
}

} // namespace

void printOut(const QString &text)
{
    writeLine(stdout, text);
}

void printErr(const QString &text)
{
    std::fflush(stdout);
    writeLine(stderr, text);
}

void printFailure(const QString &text)
{
    for (const QString &line : text.split(u'\n'))
        printErr(QStringLiteral(u"kliro-tool: %1").arg(line));
}

void printError(ErrorKind, const QString &text)
{
    printFailure(text);
}

int usageError(const QString &text)
{
    printFailure(text);
    printErr(QStringLiteral(u"Подробнее: kliro-tool --help"));
    return ExitUsage;
}

} // namespace kliro::tool
