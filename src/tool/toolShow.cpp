// kliro-tool show: the settings of a file as the pages show them after "Загрузить", one
// line per item, tab-separated, so a configuration can be printed, read or compared.
#include "pageCatalog.h"
#include "toolCommands.h"
#include "toolOutput.h"
#include "untSettingsFile.h"

namespace kliro::tool {

int runShow(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(u'-'))
        return usageError(QStringLiteral(u"использование: kliro-tool show ФАЙЛ"));
    SharedData data;
    data.errorSink = printError;
    if (!LoadSettingsFile(data, args.first()))
        return ExitFailed;
    // Each line: the page's tab caption, the item's title, then its cells left to right
    // ("---" for a cell that does not apply).
    for (const PageId id : ShownPages()) {
        const PageEntry &page = CatalogEntry(id);
        for (const ShownItem &item : page.shownItems(data))
            printOut(QStringList{page.caption, item.title, item.cells.join(u'\t')}.join(u'\t'));
    }
    return ExitOk;
}

} // namespace kliro::tool
