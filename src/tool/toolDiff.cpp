// kliro-tool diff: two configurations side by side in the pages' own terms, one line per
// difference, with diff's exit statuses so scripts can ask "are these the same?".
#include "panelMirror.h"
#include "shownChanges.h"
#include "toolCommands.h"
#include "toolOutput.h"
#include "untSettingsFile.h"

namespace kliro::tool {

namespace {

// One side of the comparison: a settings file, or the panel on a port ("--port PORT").
struct Source
{
    QString file;
    QString port;
};

bool parseSources(const QStringList &args, QList<Source> &sources, bool &passwords)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--passwords" && !passwords) {
            passwords = true;
        } else if (args[i] == u"--port") {
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith(u'-'))
                return false;
            sources.append({{}, args[++i]});
        } else if (!args[i].isEmpty() && !args[i].startsWith(u'-')) {
            sources.append({args[i], {}});
        } else {
            return false;
        }
    }
    return sources.size() == 2;
}

std::unique_ptr<SharedData> loadSource(const Source &source, bool &partlyWritten)
{
    if (!source.port.isEmpty())
        return readPanelToCompare(source.port, &partlyWritten);
    auto settings = std::make_unique<SharedData>();
    settings->errorSink = printError;
    if (!LoadSettingsFile(*settings, source.file))
        return nullptr;
    return settings;
}

} // namespace

int runDiff(const QStringList &args)
{
    if (args.contains(QStringLiteral("--last")))
        return runDiffLast(args, readPanelSettings);
    QList<Source> sources;
    bool passwords = false;
    if (!parseSources(args, sources, passwords))
        return usageError(QStringLiteral(
            u"использование: kliro-tool diff [--passwords] ФАЙЛ|--port ПОРТ ФАЙЛ|--port ПОРТ"));
    bool partlyWritten = false;
    const auto first = loadSource(sources[0], partlyWritten);
    if (!first)
        return ExitTrouble;
    const auto second = loadSource(sources[1], partlyWritten);
    if (!second)
        return ExitTrouble;
    // A panel that does not add up differs from anything, whatever its settings say: first.
    if (partlyWritten)
        printOut(PartlyWrittenText());
    const QList<ShownDifference> differences = ShownDifferences(*first, *second, passwords);
    for (const ShownDifference &difference : differences)
        printOut(DifferenceLine(difference));
    return differences.isEmpty() && !partlyWritten ? ExitSame : ExitDifferent;
}

} // namespace kliro::tool
