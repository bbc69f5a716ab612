// Plain text on the terminal for kliro-tool: in the locale's encoding; on Windows the console's
// own characters, or UTF-8 into a file or a pipe.
#pragma once

#include "coreErrors.h"

#include <QString>

namespace kliro::tool {

void printOut(const QString &text); // one line on standard output
void printErr(const QString &text); // one line on standard error
// An error on standard error, every line of it after "kliro-tool: ", so that a script or a log
// that gathers several programs' output tells whose it is.
void printFailure(const QString &text);

// The core's error sink for the tool: each message on a line of its own on standard error, as
// printFailure prints it.
void printError(ErrorKind kind, const QString &text);

// Exit statuses shared by every command.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

int usageError(const QString &text);

} // namespace kliro::tool
