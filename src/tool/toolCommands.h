// The commands of kliro-tool: each takes its own arguments (without the command's name) and
// returns the exit status.
#pragma once

#include <QStringList>

namespace kliro::tool {

struct Command
{
    const char16_t *name;
    const char16_t *usage;   // arguments after the name
    const char16_t *summary; // one line for --help
    int (*run)(const QStringList &args);
};

int runCheck(const QStringList &args);
int runDump(const QStringList &args);
int runResave(const QStringList &args);
int runShow(const QStringList &args);
int runRead(const QStringList &args);
int runWrite(const QStringList &args);

} // namespace kliro::tool
