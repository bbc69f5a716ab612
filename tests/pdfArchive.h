// What an archive asks of a PDF/A-1b file, as Debian's tools can tell it (Debian ships no PDF/A
// validator): qpdf finds no fault in its structure, pdfinfo reads the title, the creator and
// PDF 1.4, the XMP metadata says PDF/A-1b and carries the title (and the subject, where there is
// one), the document information's creation time is the metadata's, and pdffonts lists every
// font embedded.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace kliro::test {

inline bool havePdfArchiveTools()
{
    for (const char *tool : {"qpdf", "pdfinfo", "pdffonts"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

inline QString runPdfTool(const QString &program, const QStringList &args, int *status = nullptr)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(program), args);
    process.waitForFinished(30000);
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// What is wrong with `path` as a PDF/A-1b file titled `title` (and about `subject`, where it is
// given); empty when nothing is.
inline QStringList pdfArchiveFaults(const QString &path, const QString &title,
                                    const QString &subject = {})
{
    QStringList faults;
    int status = -1;
    const QString check =
        runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &status);
    if (status != 0 || !check.contains(QStringLiteral("No syntax or stream encoding errors")))
        faults << QStringLiteral("qpdf --check: ") + check;

    const QString info = runPdfTool(QStringLiteral("pdfinfo"), {path});
    const auto field = [&info](const char *name) {
        return QRegularExpression(QStringLiteral("^%1:\\s+(.*)$").arg(QString::fromLatin1(name)),
                                  QRegularExpression::MultilineOption)
            .match(info)
            .captured(1);
    };
    if (field("Title") != title)
        faults << QStringLiteral("Title: ") + field("Title");
    if (field("Creator") != QStringLiteral(u"КЛИРО Конфигуратор"))
        faults << QStringLiteral("Creator: ") + field("Creator");
    if (field("PDF version") != QStringLiteral("1.4"))
        faults << QStringLiteral("PDF version: ") + field("PDF version");
    if (field("Metadata Stream") != QStringLiteral("yes"))
        faults << QStringLiteral("no metadata stream");

    const QString xmp = runPdfTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
    for (const QString &needed :
         {QStringLiteral("pdfaid:part=\"1\""), QStringLiteral("pdfaid:conformance=\"B\""),
          QStringLiteral("<rdf:li xml:lang=\"x-default\">%1</rdf:li>").arg(title.toHtmlEscaped()),
          QStringLiteral(u"xmp:CreatorTool=\"КЛИРО Конфигуратор\"")})
        if (!xmp.contains(needed))
            faults << QStringLiteral("XMP lacks ") + needed;
    if (!subject.isEmpty() &&
        !xmp.contains(QRegularExpression(
            QStringLiteral("<dc:description>\\s*<rdf:Alt>\\s*<rdf:li xml:lang=\"x-default\">%1"
                           "</rdf:li>")
                .arg(QRegularExpression::escape(subject.toHtmlEscaped())))))
        faults << QStringLiteral("XMP lacks the subject ") + subject + QStringLiteral(": ") + xmp;
    // The creation time, to the second, in both places ("2027-01-04T23:29:17" and
    // "D:20270104232917").
    const QString created =
        QRegularExpression(QStringLiteral("xmp:CreateDate=\"(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):"
                                          "(\\d\\d):(\\d\\d)"))
            .match(xmp)
            .capturedTexts()
            .mid(1)
            .join(QString());
    const QString raw = runPdfTool(QStringLiteral("pdfinfo"), {QStringLiteral("-rawdates"), path});
    if (created.size() != 14 || !raw.contains(QStringLiteral("D:") + created))
        faults << QStringLiteral("creation times differ: XMP ") + created +
                      QStringLiteral(", information: ") + raw;

    // pdffonts: two heading lines, then a font a line with its "emb" column.
    const QStringList fonts =
        runPdfTool(QStringLiteral("pdffonts"), {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    if (fonts.isEmpty())
        faults << QStringLiteral("pdffonts lists no font");
    for (const QString &font : fonts)
        if (!font.contains(
                QRegularExpression(QStringLiteral("\\syes\\s+(yes|no)\\s+(yes|no)\\s+\\d"))))
            faults << QStringLiteral("font not embedded: ") + font;
    return faults;
}

} // namespace kliro::test
