/*
 * Builds the report as one HTML string and passes such strings to the shared printing functions
 * for saving. ReportHtml() walks the page catalog, gives the provenance page a table of its own
 * and the other pages tables of items, then appends the warnings. The writers take finished HTML,
 * so whether passwords are readable is settled when the string is built, not when it is saved.
 */
#include "configReport.h"

#include "fingerprint.h"
#include "pageCatalog.h"
#include "printedDocument.h"
#include "settingsChecks.h"

#include <algorithm>
#include <array>

namespace kliro {

namespace {

// For plain text put straight into markup. What PrintedValueCell() returns is markup already, so
// it must not pass through here.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString reportTitle()
{
    return QStringLiteral(u"Конфигурация прибора КЛИРО");
}

// The report as the printing knows it: its title, the date and the file atop every page.
PrintedDocument printedReport(const ReportHeader &header)
{
    // The password flag comes from the header, while ReportHtml() masks by its own parameter: a
    // caller has to set the two alike.
    return {reportTitle(), QStringLiteral(u"Отчёт от %1").arg(PrintedDateText(header.made)),
            header.fileName, QStringLiteral(u"отчёт"), header.passwordsShown};
}

// The "Прошивка" page: where the settings came from, with the page's own captions.
QString provenanceTable(const ProvenancePage &provenance)
{
    const std::array<std::pair<const char16_t *, QString>, 3> rows = {{
        {u"Файл:", provenance.fileName},
        {u"Изменен:", provenance.changed},
        {u"Описание:", provenance.description},
    }};
    QString html = PrintedTableStart();
    // PrintedValueCell() brings its own cell tags, so the row has none around %2. The percent sign
    // in "15%" has no digit after it, so arg() leaves it alone.
    for (const auto &[caption, value] : rows)
        html += QStringLiteral("<tr><th align=\"left\" width=\"15%\">%1</th>%2</tr>\n")
                    .arg(esc(QString::fromUtf16(caption)), PrintedValueCell(value));
    return html + QStringLiteral("</table>\n");
}

// One table of items that share their cells' captions. The header row: the item column's
// caption, then each caption once, spanning the cells under it ("60" and "150" under
// "Задержки - вход/выход:"); rows of one value with no caption have no header row.
QString itemsTable(const QString &itemCaption, const QList<ShownItem> &items,
                   const std::function<QString(const QString &)> &itemTitle)
{
    // `items` must not be empty, and the first item's captions stand for all of them;
    // itemsTables() passes only runs that meet both conditions.
    const QStringList &captions = items.first().captions;
    QString html = PrintedTableStart();
    const bool headed = std::any_of(captions.begin(), captions.end(),
                                    [](const QString &caption) { return !caption.isEmpty(); });
    if (headed) {
        html += QStringLiteral(u"<thead><tr bgcolor=\"#e8e8e8\">");
        html += QStringLiteral("<th align=\"left\">%1</th>").arg(esc(itemCaption));
        // Only adjacent equal captions merge: for A, A, B the first pass ends at 2 and writes A
        // with colspan 2, the second writes B with colspan 1. Starting `end` at cell + 1
        // guarantees progress, as the loop has no step of its own.
        for (qsizetype cell = 0; cell < captions.size();) {
            qsizetype end = cell + 1;
            while (end < captions.size() && captions[end] == captions[cell])
                ++end;
            html += QStringLiteral("<th align=\"left\" colspan=\"%1\">%2</th>")
                        .arg(end - cell)
                        .arg(esc(captions[cell]));
            cell = end;
        }
        html += QStringLiteral(u"</tr></thead>\n");
    }
    for (const ShownItem &item : items) {
        // An empty std::function tests false and would throw if called, so the item's own title is
        // used then.
        html += QStringLiteral("<tr><th align=\"left\">%1</th>")
                    .arg(esc(itemTitle ? itemTitle(item.title) : item.title));
        for (const QString &text : item.cells)
            html += PrintedValueCell(text);
        html += QStringLiteral(u"</tr>\n");
    }
    return html + QStringLiteral(u"</table>\n");
}

QString itemsTables(PageId id, const QList<ShownItem> &items,
                    const std::function<QString(const QString &)> &itemTitle)
{
    // A new table wherever the captions over the cells change: the communicator's rows of one
    // value, then its phone fields with a column per phone.
    QString html;
    // Captions X, X, Y, Y, Y give two tables, of items 0-1 and 2-4. Equal captions that are not
    // adjacent start a new table, which keeps the items in their order. An empty list gives an
    // empty string.
    for (qsizetype first = 0; first < items.size();) {
        qsizetype end = first + 1;
        while (end < items.size() && items[end].captions == items[first].captions)
            ++end;
        html += itemsTable(CatalogEntry(id).itemCaption, items.mid(first, end - first), itemTitle);
        first = end;
    }
    return html;
}

// The checks' warnings: where (page, item) and what is wrong; a sentence when there are none.
QString warningsSection(const QList<SettingsWarning> &warnings)
{
    QString html = QStringLiteral("<h2>%1</h2>\n").arg(esc(SettingsWarningsCaption()));
    if (warnings.isEmpty())
        return html + QStringLiteral(u"<p>Противоречий не найдено.</p>\n");
    html += PrintedTableStart();
    html += QStringLiteral(u"<thead><tr bgcolor=\"#e8e8e8\"><th align=\"left\">Страница</th>"
                           u"<th align=\"left\">Элемент</th><th align=\"left\">Что не так</th>"
                           u"</tr></thead>\n");
    for (const SettingsWarning &warning : warnings)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td>%3</tr>\n")
                    .arg(esc(CatalogEntry(warning.page).caption), esc(warning.item),
                         PrintedValueCell(warning.text));
    return html + QStringLiteral(u"</table>\n");
}

} // namespace

QString NoReportFileText()
{
    return QStringLiteral(u"настройки не сохранены в файл");
}

ReportHeader MakeReportHeader(const SharedData &data, const QDateTime &made)
{
    const QString &name = data.provenance.fileName;
    // The page's placeholder for an unknown file counts as no file, just like an empty name.
    const bool fromFile = !name.isEmpty() && name != ProvenancePage::unknownText();
    // The panel note, the password flag and the item titles keep their defaults here; a caller
    // that needs them sets them afterwards.
    return {fromFile ? name : NoReportFileText(), made};
}

QString ReportHtml(const SharedData &data, const ReportHeader &header, bool passwordsShown)
{
    const ShownOptions options{.passwordsShown = passwordsShown};
    const QString title = reportTitle();
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n<title>%1</title>\n%2</head>\n<body>\n")
            .arg(esc(title), PrintedStyle());
    html += QStringLiteral("<h1>%1</h1>\n").arg(esc(title));
    // One arg() call with three values substitutes in a single pass, so a file name containing
    // "%2" stays as it is. Chained calls would put the date into it.
    html +=
        QStringLiteral(u"<p>Файл: %1<br>\nОтчёт составлен: %2<br>\nОтпечаток настроек: %3</p>\n")
            .arg(esc(header.fileName), esc(PrintedDateText(header.made)),
                 SettingsFingerprint(data));
    if (!header.panelNote.isEmpty())
        html +=
            QStringLiteral("<p class=\"panel-note\"><b>%1</b></p>\n").arg(esc(header.panelNote));
    // The catalog's order is the report's order. A page that is not the provenance page and has no
    // `shownItems` gets its heading alone.
    for (const PageEntry &page : PageCatalog()) {
        html += QStringLiteral("<h2>%1</h2>\n").arg(esc(page.caption));
        if (page.id == PageId::Provenance)
            html += provenanceTable(data.provenance);
        else if (page.shownItems)
            html += itemsTables(page.id, page.shownItems(data, options), header.itemTitle);
    }
    html += warningsSection(SettingsWarnings(data, FactoryPassword(data.errorSink)));
    return html + QStringLiteral(u"</body>\n</html>\n");
}

bool WriteReportHtml(const QString &html, const QString &path, QString *error)
{
    return WritePrintedHtml(html, printedReport({}), path, error);
}

bool WriteReportPdf(const QString &html, const ReportHeader &header, const QString &path,
                    QString *error)
{
    // The tops of the PDF's pages are made from `header`, not from the HTML, so pass the header
    // that ReportHtml() was given or the two will disagree.
    return WritePrintedPdf(html, printedReport(header), path, error);
}

bool IsReportFileName(const QString &path)
{
    return IsPrintedFileName(path);
}

bool WriteReport(const QString &html, const ReportHeader &header, const QString &path,
                 QString *error)
{
    return WritePrinted(html, printedReport(header), path, error);
}

} // namespace kliro
