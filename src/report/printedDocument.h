// What every printed document of the program shares: the HTML's style and tables, and the
// writing of that HTML as a file, or laid out on A4 pages as a PDF with a header atop each page
// and "Страница N из M" at its foot. The configuration report and the modification record are
// both made through it.
#pragma once

#include <QDateTime>
#include <QString>

namespace kliro {

// What a document carries besides its HTML.
struct PrintedDocument
{
    QString title;    // the PDF's own title
    QString topLeft;  // atop every page, at the left: "Отчёт от 04.03.2026 05:06"
    QString topRight; // atop every page, at the right, losing its middle where it is long
    QString noun;     // what the messages call the document: "отчёт", "акт"
    // It holds the users' passwords: its file is written as a settings file is.
    bool ownerOnly = false;
};

// A time as the documents print it: fixed digits, whatever the locale ("04.03.2026 05:06").
QString PrintedDateText(const QDateTime &when);

// The style sheet of a document's head, read by QTextDocument and by browsers alike.
QString PrintedStyle();
// A table across the page with thin borders round every cell.
QString PrintedTableStart();
// A cell that keeps its text's spaces and lines, the text escaped.
QString PrintedValueCell(const QString &text);

// The HTML as a file (UTF-8), written whole or not at all (an existing file survives a
// failure). On a failure `error` gets the technician's message.
bool WritePrintedHtml(const QString &html, const PrintedDocument &document, const QString &path,
                      QString *error);

// The HTML laid out on A4 pages as a PDF file, written whole or not at all. A section (a
// second-level heading and what follows it) that fits on one page is not cut. Needs a
// QGuiApplication (fonts). On a failure `error` gets the technician's message.
bool WritePrintedPdf(const QString &html, const PrintedDocument &document, const QString &path,
                     QString *error);

// Whether the name's extension is one a document is written as: ".pdf", ".html" or ".htm", any
// case.
bool IsPrintedFileName(const QString &path);

// HTML or PDF by the name's extension; false with a message in `error` for another extension or
// a failed write.
bool WritePrinted(const QString &html, const PrintedDocument &document, const QString &path,
                  QString *error);

} // namespace kliro
