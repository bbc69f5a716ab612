// The commands of kliro-tool: each takes its own arguments (without the command's name) and
// returns the exit status.
#pragma once

#include "shownChanges.h"
#include "untData.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <memory>
#include <optional>

namespace kliro {
class Journal;
}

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
// diff's own statuses: 0 the same, 1 different, 2 trouble (a file rejected, a panel silent,
// wrong arguments).
inline constexpr int ExitSame = 0;
inline constexpr int ExitDifferent = 1;
inline constexpr int ExitTrouble = 2;
int runReport(const QStringList &args);
int runFingerprint(const QStringList &args);
int runJournal(const QStringList &args);
int runChecks(const QStringList &args);
// journal --open: a line per write job whose checks are not done (entry, site, when its write
// ended, its state, "3 из 4"), from the laptop's journal at `journalPath` (the program's when
// empty) or with `shared` the server `connection` names; the exit status.
int printOpenJobs(const QString &journalPath, bool shared, const QString &connection);
// A field of a tab-separated line with text from a journal ("---" for none), and the computer's
// clock with its offset ("2026-02-02 14:05:09 +03:00"), as journal prints them.
QString JournalFieldText(const QString &text);
QString JournalTimeText(const QDateTime &local);
int runAct(const QStringList &args);
int runSites(const QStringList &args);
int runFind(const QStringList &args);
int runLabels(const QStringList &args);
// The labels of the panel of `site` that "--panel ПРИБОР" (taken out of `args` with "--journal"
// and "--shared") names, or of its only panel; none with the reason printed.
std::optional<QMap<QString, QString>> LabelsOfSite(QStringList &args, const QString &site);
// Takes "--labels ОБЪЕКТ [--panel ПРИБОР] [--journal ФАЙЛ]" out of `args` into `labels` (left
// empty when not asked); false with the reason printed when they cannot be had.
bool TakeLabels(QStringList &args, std::optional<QMap<QString, QString>> &labels);
// diff --port ПОРТ --last: the panel, as `readPanel` reads it from the port, against the
// register's last record of it.
using PanelReader = std::unique_ptr<SharedData> (*)(const QString &portName, bool *partlyWritten);
int runDiffLast(const QStringList &args, PanelReader readPanel);

// After a push: the laptop's entries attached to the same site and panel names in the team's
// register (MirrorAttachments) and its labels sent there (MirrorLabels), the numbers said. The
// labels' conflicts, in Russian, for the push to report with its own; none when it failed (the
// reason printed).
std::optional<QStringList> MirrorRegister(const QString &journalPath, const QString &connection);

// After a transfer entered as `transferId` that left `image` in the panel: the entry attached to
// its panel in the register, the one named by `site` and `panel` (added when the register lacks
// them) or, for a read, the one recognised by its settings; a read prints where the panel stands
// against the team's last record of it, or the closest candidates, and keeps what it found
// changed since that record with its entry. A read this register does not know is looked up
// on the team's server `team` (a connection; empty for none) as well.
void RegisterTransfer(Journal &journal, const QString &transferId, const ImageBytes &image,
                      const QString &site, const QString &panel, bool read,
                      const QString &team = {});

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
