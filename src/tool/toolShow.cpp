// kliro-tool show: the settings of a file as the pages show them after "Загрузить", one
// line per item, tab-separated, so a configuration can be printed, read or compared.
#include "pageCatalog.h"
#include "siteRegister.h"
#include "terminalText.h"
#include "toolCommands.h"
#include "toolOutput.h"
#include "untSettingsFile.h"

namespace kliro::tool {

int runShow(const QStringList &given)
{
    QStringList args = given;
    // The items named with the labels of a panel of the register.
    std::optional<QMap<QString, QString>> labels;
    if (!TakeLabels(args, labels))
        return ExitFailed;
    // Passwords are masked as the users page masks them, unless asked for.
    const bool passwords = args.size() == 2 && args.first() == u"--passwords";
    if (!(args.size() == 1 || passwords) || args.last().startsWith(u'-'))
        return usageError(QStringLiteral(u"использование: kliro-tool show [--passwords] "
                                         u"[--labels ОБЪЕКТ [--panel ПРИБОР]] ФАЙЛ"));
    SharedData data;
    data.errorSink = printError;
    if (!LoadSettingsFile(data, args.last()))
        return ExitFailed;
    const ShownOptions options{.passwordsShown = passwords};
    // Each line: the page's tab caption, the item's title, then its cells left to right
    // ("---" for a cell that does not apply).
    for (const PageId id : ShownPages()) {
        const PageEntry &page = CatalogEntry(id);
        for (const ShownItem &item : page.shownItems(data, options))
            // A label may come from the team's server: never steering the terminal.
            printOut(
                QStringList{page.caption,
                            labels ? TerminalText(LabelledTitle(item.title, *labels)) : item.title,
                            item.cells.join(u'\t')}
                    .join(u'\t'));
    }
    return ExitOk;
}

} // namespace kliro::tool
