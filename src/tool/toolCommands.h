// The commands of kliro-tool: each takes its own arguments (without the command's name) and
// returns the exit status.
#pragma once

#include "untData.h"

#include <QStringList>
#include <memory>
#include <optional>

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
int runDiff(const QStringList &args);
int runReport(const QStringList &args);
int runFingerprint(const QStringList &args);
int runJournal(const QStringList &args);
int runAct(const QStringList &args);

// The team's shared journal given on the command line (`given`), or the program's setting
// "Общий журнал"; none, with the message printed, when neither names one.
std::optional<QString> sharedJournalConnection(const QString &given);

// The panel's settings on `portName` after a whole "Считать", decoded as the pages show them;
// none when the read failed (its messages are on standard error). `partlyWritten`, where given,
// tells whether the panel's own sum did not match what it holds.
// Takes "--ca FILE", "--cert FILE" and "--key FILE" out of `args` for every network line the
// command opens, and checks that every "--port" that looks like a network address is one; false
// with `error` when they are not given right.
bool takeNetworkOptions(QStringList &args, QString *error);

std::unique_ptr<SharedData> readPanelSettings(const QString &portName,
                                              bool *partlyWritten = nullptr);
// The same read for a comparison: journaled as one ("Считывание для сравнения"), the panel's
// settings decoded as the pages would show them.
std::unique_ptr<SharedData> readPanelToCompare(const QString &portName, bool *partlyWritten);

} // namespace kliro::tool
