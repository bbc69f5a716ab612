// kliro-tool report: a configuration printed as the main window's "Отчёт…" prints it, as a
// PDF for paper or as HTML.
#include "configReport.h"
#include "siteRegister.h"
#include "toolCommands.h"
#include "toolOutput.h"
#include "untSettingsFile.h"

namespace kliro::tool {

// The label options are taken out first, so only an optional --passwords, the input and the output
// should remain. Names and extension are checked before anything is loaded.
int runReport(const QStringList &given)
{
    QStringList args = given;
    std::optional<QMap<QString, QString>> labels;
    if (!TakeLabels(args, labels))
        return ExitFailed;
    const bool passwords = args.size() == 3 && args.first() == u"--passwords";
    const QString usage =
        QStringLiteral(u"использование: kliro-tool report [--passwords] [--labels ОБЪЕКТ [--panel "
                       u"ПРИБОР]] ФАЙЛ ОТЧЁТ.pdf|ОТЧЁТ.html");
    if (!(args.size() == 2 || passwords))
        return usageError(usage);
    const QString input = args[args.size() - 2];
    const QString output = args.last();
    // Two words such as "--passwords out.pdf" pass the count above; this test keeps the option
    // from being read as the settings file.
    if (input.startsWith(u'-') || output.startsWith(u'-'))
        return usageError(usage);
    if (!IsReportFileName(output))
        return usageError(
            QStringLiteral(u"отчёт сохраняется в файл с расширением .pdf или .html: %1")
                .arg(output));

    SharedData data;
    data.errorSink = printError;
    if (!LoadSettingsFile(data, input))
        return ExitFailed;
    ReportHeader header = MakeReportHeader(data);
    header.passwordsShown = passwords;
    // The lambda holds its own copy of the labels, so the header does not depend on the local
    // variable. Without --labels, itemTitle stays as MakeReportHeader left it.
    if (labels)
        header.itemTitle = [labels](const QString &title) { return LabelledTitle(title, *labels); };
    QString error;
    if (!WriteReport(ReportHtml(data, header, passwords), header, output, &error)) {
        printErr(error);
        return ExitFailed;
    }
    printErr(QStringLiteral(u"Отчёт сохранён: %1").arg(output));
    return ExitOk;
}

} // namespace kliro::tool
