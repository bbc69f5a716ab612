#include "configReport.h"

#include "fingerprint.h"
#include "pageCatalog.h"
#include "settingsChecks.h"
#include "untSettingsFile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>

namespace kliro {

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString dateText(const QDateTime &when)
{
    // Fixed digits, like the file's time line, whatever the locale.
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Values keep their spaces ("09:30:00,  14.12.2026", a description's indents) and lines.
QString valueCell(const QString &text)
{
    return QStringLiteral("<td style=\"white-space: pre-wrap\">%1</td>").arg(esc(text));
}

// Read by QTextDocument and by browsers alike; the page-break rules are for browsers, the PDF
// keeps sections together itself.
QString reportStyle()
{
    return QStringLiteral(
        "<style>\n"
        "body { font-family: 'Liberation Sans', Arial, sans-serif; font-size: 9pt; }\n"
        "h1 { font-size: 14pt; margin-top: 0; margin-bottom: 6pt; }\n"
        "h2 { font-size: 11pt; margin-top: 16px; margin-bottom: 4px; page-break-after: avoid; }\n"
        "table { margin-top: 6px; page-break-inside: avoid; }\n"
        "th { font-weight: bold; }\n"
        "</style>\n");
}

QString tableStart()
{
    return QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                          "style=\"border-collapse: collapse; border-color: #808080\">\n");
}

// The "Прошивка" page: where the settings came from, with the page's own captions.
QString provenanceTable(const ProvenancePage &provenance)
{
    const std::array<std::pair<const char16_t *, QString>, 3> rows = {{
        {u"Файл:", provenance.fileName},
        {u"Изменен:", provenance.changed},
        {u"Описание:", provenance.description},
    }};
    QString html = tableStart();
    for (const auto &[caption, value] : rows)
        html += QStringLiteral("<tr><th align=\"left\" width=\"15%\">%1</th>%2</tr>\n")
                    .arg(esc(QString::fromUtf16(caption)), valueCell(value));
    return html + QStringLiteral("</table>\n");
}

// One table of items that share their cells' captions. The header row: the item column's
// caption, then each caption once, spanning the cells under it ("60" and "150" under
// "Задержки - вход/выход:"); rows of one value with no caption have no header row.
QString itemsTable(const QString &itemCaption, const QList<ShownItem> &items)
{
    const QStringList &captions = items.first().captions;
    QString html = tableStart();
    const bool headed = std::any_of(captions.begin(), captions.end(),
                                    [](const QString &caption) { return !caption.isEmpty(); });
    if (headed) {
        html += QStringLiteral(u"<thead><tr bgcolor=\"#e8e8e8\">");
        html += QStringLiteral("<th align=\"left\">%1</th>").arg(esc(itemCaption));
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
        html += QStringLiteral("<tr><th align=\"left\">%1</th>").arg(esc(item.title));
        for (const QString &text : item.cells)
            html += valueCell(text);
        html += QStringLiteral(u"</tr>\n");
    }
    return html + QStringLiteral(u"</table>\n");
}

QString itemsTables(PageId id, const QList<ShownItem> &items)
{
    // A new table wherever the captions over the cells change: the communicator's rows of one
    // value, then its phone fields with a column per phone.
    QString html;
    for (qsizetype first = 0; first < items.size();) {
        qsizetype end = first + 1;
        while (end < items.size() && items[end].captions == items[first].captions)
            ++end;
        html += itemsTable(CatalogEntry(id).itemCaption, items.mid(first, end - first));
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
    html += tableStart();
    html += QStringLiteral(u"<thead><tr bgcolor=\"#e8e8e8\"><th align=\"left\">Страница</th>"
                           u"<th align=\"left\">Элемент</th><th align=\"left\">Что не так</th>"
                           u"</tr></thead>\n");
    for (const SettingsWarning &warning : warnings)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td>%3</tr>\n")
                    .arg(esc(CatalogEntry(warning.page).caption), esc(warning.item),
                         valueCell(warning.text));
    return html + QStringLiteral(u"</table>\n");
}

QString saveError(const QString &path, const QString &reason)
{
    return QStringLiteral(u"Не удалось сохранить отчёт \"%1\": %2").arg(path, reason);
}

// Written whole or not at all; a read-only file is refused as "Сохранить" refuses it.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileInfo existing(path);
    QString reason;
    if (existing.exists() && !existing.isDir() &&
        !(existing.permissions() & QFileDevice::WriteOwner))
        reason = QStringLiteral(u"файл защищен от записи");
    else if (WriteFileWhole(path, bytes, &reason))
        return true;
    if (error)
        *error = saveError(path, reason);
    return false;
}

// A section that fits on one page is not cut: it starts on the next page instead. A longer one
// starts on a new page when its heading would end a page with hardly a row under it.
void keepSectionsTogether(QTextDocument &document)
{
    const qreal pageHeight = document.pageSize().height();
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const auto isSectionHeading = [](const QTextBlock &block) {
        return block.blockFormat().headingLevel() == 2;
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!isSectionHeading(block))
            continue;
        QTextBlock next = block.next();
        while (next.isValid() && !isSectionHeading(next))
            next = next.next();
        const QRectF heading = layout->blockBoundingRect(block);
        const qreal end = next.isValid() ? layout->blockBoundingRect(next).top()
                                         : layout->documentSize().height();
        const int page = int(heading.top() / pageHeight);
        const bool cut = int((end - 1) / pageHeight) != page;
        const qreal roomBelow = (page + 1) * pageHeight - heading.bottom();
        if (cut && (end - heading.top() <= pageHeight || roomBelow < 3 * heading.height())) {
            QTextBlockFormat format = block.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
        }
    }
}

QFont reportFont(qreal points)
{
    QFont font;
    // Liberation Sans is set up with the program on Linux, Arial is Windows' own; both have
    // Cyrillic, and DejaVu Sans is a last resort with it too.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    return font;
}

} // namespace

QString NoReportFileText()
{
    return QStringLiteral(u"настройки не сохранены в файл");
}

ReportHeader MakeReportHeader(const SharedData &data, const QDateTime &made)
{
    const QString &name = data.provenance.fileName;
    const bool fromFile = !name.isEmpty() && name != ProvenancePage::unknownText();
    return {fromFile ? name : NoReportFileText(), made};
}

QString ReportHtml(const SharedData &data, const ReportHeader &header, bool passwordsShown)
{
    // Whether passwords show is part of the users page's working copy: the report reads a copy
    // so the caller's page stays as it is.
    SharedData shown = data;
    shown.errorSink = {};
    shown.copies.users.passwordsShown = passwordsShown;

    const QString title = QStringLiteral(u"Конфигурация прибора КЛИРО");
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n<title>%1</title>\n%2</head>\n<body>\n")
            .arg(esc(title), reportStyle());
    html += QStringLiteral("<h1>%1</h1>\n").arg(esc(title));
    html +=
        QStringLiteral(u"<p>Файл: %1<br>\nОтчёт составлен: %2<br>\nОтпечаток настроек: %3</p>\n")
            .arg(esc(header.fileName), esc(dateText(header.made)), SettingsFingerprint(data));
    if (!header.panelNote.isEmpty())
        html +=
            QStringLiteral("<p class=\"panel-note\"><b>%1</b></p>\n").arg(esc(header.panelNote));
    for (const PageEntry &page : PageCatalog()) {
        html += QStringLiteral("<h2>%1</h2>\n").arg(esc(page.caption));
        if (page.id == PageId::Provenance)
            html += provenanceTable(shown.provenance);
        else if (page.shownItems)
            html += itemsTables(page.id, page.shownItems(shown));
    }
    html += warningsSection(SettingsWarnings(data, FactoryPassword(data.errorSink)));
    return html + QStringLiteral(u"</body>\n</html>\n");
}

bool WriteReportHtml(const QString &html, const QString &path, QString *error)
{
    return writeWhole(path, html.toUtf8(), error);
}

bool WriteReportPdf(const QString &html, const ReportHeader &header, const QString &path,
                    QString *error)
{
    // Made in memory first, then written whole: a failed write keeps the old file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral(u"Конфигурация прибора КЛИРО"));
        writer.setCreator(QStringLiteral(u"КЛИРО Конфигуратор"));

        const QRectF paper = writer.pageLayout().paintRectPixels(writer.resolution()).toRectF();
        const QRectF area(0, 0, paper.width(), paper.height());
        const QFont marginFont = reportFont(8);
        const QFontMetricsF metrics(marginFont, &writer);
        // A band for the header above the text and one for the page number below it.
        const qreal band = metrics.height() * 2;
        const QRectF body = area.adjusted(0, band, 0, -band);

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        document.setDefaultFont(reportFont(9));
        document.setHtml(html);
        document.setPageSize(body.size());
        keepSectionsTogether(document);
        const int pages = document.pageCount();

        QPainter painter(&writer);
        if (!painter.isActive()) {
            if (error)
                *error = saveError(path, QStringLiteral(u"не удалось создать PDF"));
            return false;
        }
        const QString made = QStringLiteral(u"Отчёт от %1").arg(dateText(header.made));
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.setFont(marginFont);
            painter.setPen(Qt::black);
            const QRectF top(0, 0, area.width(), metrics.height());
            painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, made);
            // A long path loses its middle rather than running over the date.
            const qreal room = area.width() - metrics.horizontalAdvance(made) - metrics.height();
            painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter,
                             metrics.elidedText(header.fileName, Qt::ElideMiddle, room));
            painter.drawLine(QPointF(0, top.bottom() + metrics.height() / 4),
                             QPointF(area.width(), top.bottom() + metrics.height() / 4));
            painter.drawText(
                QRectF(0, area.bottom() - metrics.height(), area.width(), metrics.height()),
                Qt::AlignHCenter | Qt::AlignVCenter,
                QStringLiteral(u"Страница %1 из %2").arg(page + 1).arg(pages));

            // The document is one long column cut into pages of the body's height.
            painter.save();
            painter.translate(body.left(), body.top() - page * body.height());
            const QRectF slice(0, page * body.height(), body.width(), body.height());
            painter.setClipRect(slice);
            document.drawContents(&painter, slice);
            painter.restore();
        }
        painter.end();
    }
    return writeWhole(path, bytes, error);
}

bool IsReportFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"pdf" || suffix == u"html" || suffix == u"htm";
}

bool WriteReport(const QString &html, const ReportHeader &header, const QString &path,
                 QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf")
        return WriteReportPdf(html, header, path, error);
    if (suffix == u"html" || suffix == u"htm")
        return WriteReportHtml(html, path, error);
    if (error)
        *error = saveError(path, QStringLiteral(u"отчёт сохраняется в файл .pdf или .html"));
    return false;
}

} // namespace kliro
