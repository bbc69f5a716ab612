#include "printedDocument.h"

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

namespace kliro {

namespace {

QString saveError(const PrintedDocument &document, const QString &path, const QString &reason)
{
    return QStringLiteral(u"Не удалось сохранить %1 \"%2\": %3").arg(document.noun, path, reason);
}

// Written whole or not at all; a read-only file is refused as "Сохранить" refuses it.
bool writeWhole(const PrintedDocument &document, const QString &path, const QByteArray &bytes,
                QString *error)
{
    const QFileInfo existing(path);
    QString reason;
    if (existing.exists() && !existing.isDir() &&
        !(existing.permissions() & QFileDevice::WriteOwner))
        reason = QStringLiteral(u"файл защищен от записи");
    else if (WriteFileWhole(path, bytes, &reason,
                            document.ownerOnly ? FileReaders::Owner : FileReaders::AsUsual))
        return true;
    if (error)
        *error = saveError(document, path, reason);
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

QFont printedFont(qreal points)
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

QString PrintedDateText(const QDateTime &when)
{
    // Fixed digits, like the file's time line, whatever the locale.
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The page-break rules are for browsers; the PDF keeps sections together itself.
QString PrintedStyle()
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

QString PrintedTableStart()
{
    return QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                          "style=\"border-collapse: collapse; border-color: #808080\">\n");
}

// Values keep their spaces ("09:30:00,  14.12.2026", a description's indents) and lines.
QString PrintedValueCell(const QString &text)
{
    return QStringLiteral("<td style=\"white-space: pre-wrap\">%1</td>").arg(text.toHtmlEscaped());
}

bool WritePrintedHtml(const QString &html, const PrintedDocument &document, const QString &path,
                      QString *error)
{
    return writeWhole(document, path, html.toUtf8(), error);
}

bool WritePrintedPdf(const QString &html, const PrintedDocument &document, const QString &path,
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
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral(u"КЛИРО Конфигуратор"));

        const QRectF paper = writer.pageLayout().paintRectPixels(writer.resolution()).toRectF();
        const QRectF area(0, 0, paper.width(), paper.height());
        const QFont marginFont = printedFont(8);
        const QFontMetricsF metrics(marginFont, &writer);
        // A band for the header above the text and one for the page number below it.
        const qreal band = metrics.height() * 2;
        const QRectF body = area.adjusted(0, band, 0, -band);

        QTextDocument text;
        text.documentLayout()->setPaintDevice(&writer);
        text.setDefaultFont(printedFont(9));
        text.setHtml(html);
        text.setPageSize(body.size());
        keepSectionsTogether(text);
        const int pages = text.pageCount();

        QPainter painter(&writer);
        if (!painter.isActive()) {
            if (error)
                *error = saveError(document, path, QStringLiteral(u"не удалось создать PDF"));
            return false;
        }
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.setFont(marginFont);
            painter.setPen(Qt::black);
            const QRectF top(0, 0, area.width(), metrics.height());
            painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, document.topLeft);
            // A long path loses its middle rather than running over the date.
            const qreal room =
                area.width() - metrics.horizontalAdvance(document.topLeft) - metrics.height();
            painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter,
                             metrics.elidedText(document.topRight, Qt::ElideMiddle, room));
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
            text.drawContents(&painter, slice);
            painter.restore();
        }
        painter.end();
    }
    return writeWhole(document, path, bytes, error);
}

bool IsPrintedFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"pdf" || suffix == u"html" || suffix == u"htm";
}

bool WritePrinted(const QString &html, const PrintedDocument &document, const QString &path,
                  QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf")
        return WritePrintedPdf(html, document, path, error);
    if (suffix == u"html" || suffix == u"htm")
        return WritePrintedHtml(html, document, path, error);
    if (error)
        *error = saveError(document, path,
                           document.noun + QStringLiteral(u" сохраняется в файл .pdf или .html"));
    return false;
}

} // namespace kliro
