// The printed report of a configuration: every page of the main window in tab order, each as
// a table of its items in words, as HTML or as an A4 PDF with the report's date, the file's
// name and page numbers on every page. The main window's "Отчёт…" and kliro-tool report make
// the same report through these functions.
#pragma once

#include "untData.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace kliro {

// What every printed page carries at its top.
struct ReportHeader
{
    QString fileName; // the settings' file as the "Прошивка" page shows it, or NoReportFileText()
    QDateTime made; // when the report was made
    // What the report must say first about the panel the settings are for ("Прибор записан не
    // полностью: …"); empty for nothing.
    QString panelNote = {};
    // The report shows the users' passwords: its file is its owner's alone, as a settings file.
    bool passwordsShown = false;
    // How an item is named in the tables ("ШС03:" with its label: "ШС03 (Склад, 2 этаж):");
    // none: as the pages name it.
    std::function<QString(const QString &title)> itemTitle = {};
};

// The header's file name for settings that came from no file (read from the panel, unsaved).
QString NoReportFileText(); // "настройки не сохранены в файл"

// The header for `data` as it stands now, made at `made`.
ReportHeader MakeReportHeader(const SharedData &data,
                              const QDateTime &made = QDateTime::currentDateTime());

// The whole report as an HTML document (UTF-8 when saved): every page, then the checks'
// warnings in a section of their own (SettingsWarnings; a refused factory password setting is
// reported to `data`'s sink). Passwords are masked unless `passwordsShown`; `data` is not
// changed.
QString ReportHtml(const SharedData &data, const ReportHeader &header, bool passwordsShown = false);

// The HTML as a file, written whole or not at all (an existing file survives a failure). On a
// failure `error` gets the technician's message.
bool WriteReportHtml(const QString &html, const QString &path, QString *error);

// The HTML laid out on A4 pages as a PDF file, written whole or not at all; every page has the
// header's date and file name at its top and "Страница N из M" at its foot. Needs a
// QGuiApplication (fonts). On a failure `error` gets the technician's message.
bool WriteReportPdf(const QString &html, const ReportHeader &header, const QString &path,
                    QString *error);

// The report as HTML or PDF by the name's extension (".html"/".htm" or ".pdf", any case);
// false with a message in `error` for another extension or a failed write.
bool IsReportFileName(const QString &path);
bool WriteReport(const QString &html, const ReportHeader &header, const QString &path,
                 QString *error);

} // namespace kliro
