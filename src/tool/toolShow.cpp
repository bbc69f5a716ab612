// kliro-tool show: the settings of a file as the pages show them after "Загрузить", one
// line per item, tab-separated, so a configuration can be printed, read or compared.
#include "toolCommands.h"
#include "toolOutput.h"
#include "untSettingsFile.h"

namespace kliro::tool {

namespace {

// The page's tab caption, the item's title, then its value cells left to right ("---" for a
// cell that does not apply).
void printItem(const QString &page, const QString &title, const QStringList &cells)
{
    printOut(QStringList{page, title, cells.join(u'\t')}.join(u'\t'));
}

void showLoops(const LoopsWorkingCopy &page)
{
    for (int loop = 0; loop < LoopCount; ++loop) {
        const LoopCells &cells = page.loops[loop];
        printItem(LoopsTabCaption(), LoopName(loop),
                  {cells.modeText, cells.entryText, cells.exitText, cells.normText});
    }
}

void showOutputs(const OutputsWorkingCopy &page)
{
    for (int output = 0; output < OutputCount; ++output)
        printItem(OutputsTabCaption(), OutputTitles()[output], {page.outputs[output].text});
}

} // namespace

int runShow(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(u'-'))
        return usageError(QStringLiteral(u"использование: kliro-tool show ФАЙЛ"));
    SharedData data;
    data.errorSink = printErr;
    if (!LoadSettingsFile(data, args.first()))
        return ExitFailed;
    // Later pages join in the order of their items: relays, switch outputs, communicator,
    // phone fields, users.
    showLoops(data.loops);
    showOutputs(data.outputs);
    return ExitOk;
}

} // namespace kliro::tool
