// kliro-tool show: the settings of a file as the pages show them after "Загрузить", one
// line per item, tab-separated, so a configuration can be printed, read or compared.
#include "pageCatalog.h"
#include "siteRegister.h"
#include "toolCommands.h"
#include "toolOutput.h"
#include "untSettingsFile.h"

namespace kliro::tool {

int runShow(const QStringList &given)
{
    QStringList args = given;
    // The items named with the labels of a panel of the register.
    std::optional<QMap<QString, QString>> labels;
    if (const qsizetype at = args.indexOf(QStringLiteral("--labels")); at >= 0) {
        if (at + 1 >= args.size())
            return usageError(QStringLiteral(
                u"использование: kliro-tool show [--passwords] [--labels ОБЪЕКТ [--panel "
                u"ПРИБОР]] ФАЙЛ"));
        const QString site = args[at + 1];
        args.remove(at, 2);
        QStringList options;
        for (const QString &name : {QStringLiteral("--panel"), QStringLiteral("--journal")})
            if (const qsizetype named = args.indexOf(name); named >= 0 && named + 1 < args.size()) {
                options << name << args[named + 1];
                args.remove(named, 2);
            }
        labels = LabelsOfSite(options, site);
        if (!labels)
            return ExitFailed;
    }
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
            printOut(QStringList{page.caption,
                                 labels ? LabelledTitle(item.title, *labels) : item.title,
                                 item.cells.join(u'\t')}
                         .join(u'\t'));
    }
    return ExitOk;
}

} // namespace kliro::tool
