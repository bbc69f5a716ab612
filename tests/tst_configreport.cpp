// The report of a configuration as a technician makes it: the real kliro-tool on real files,
// the HTML read back through QTextDocument, the PDF through poppler's pdfinfo and pdftotext.
#include "configReport.h"
#include "pdfArchive.h"
#include "settingsChecks.h"
#include "shownChanges.h"
#include "testImages.h"
#include "toolProcess.h"
#include "untSettingsFile.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using namespace kliro;
using namespace Qt::StringLiterals;

namespace {

// The tabs of the main window, in order: the sections the report must have.
QStringList tabCaptions()
{
    QStringList captions;
    for (const PageEntry &page : PageCatalog())
        captions << page.caption;
    return captions;
}
const QStringList TabCaptions = tabCaptions();

// A table of the report as a reader sees it: its header cells (a cell spanning n columns
// written "caption*n") and its other rows, texts with their whitespace simplified.
struct ReportTable
{
    QStringList header;
    QList<QStringList> rows;
    int columns = 0;
};

struct ReportSection
{
    QString caption;
    QList<ReportTable> tables;
};

QString cellText(const QTextTableCell &cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

ReportTable readTable(const QTextTable &table)
{
    ReportTable result;
    result.columns = table.columns();
    const int headerRows = table.format().headerRowCount();
    for (int row = 0; row < table.rows(); ++row) {
        QStringList texts;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.column() != column)
                continue; // covered by a spanning cell
            QString text = cellText(cell).simplified();
            if (row < headerRows && cell.columnSpan() > 1)
                text += QStringLiteral("*%1").arg(cell.columnSpan());
            texts << text;
        }
        if (row < headerRows)
            result.header += texts;
        else
            result.rows << texts;
    }
    return result;
}

// The report's sections: each second-level heading and the tables under it.
QList<ReportSection> readSections(const QTextDocument &document)
{
    QList<ReportSection> sections;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (const auto *table = qobject_cast<const QTextTable *>(it.currentFrame())) {
            if (!sections.isEmpty())
                sections.last().tables << readTable(*table);
        } else if (it.currentBlock().blockFormat().headingLevel() == 2) {
            sections.append({it.currentBlock().text(), {}});
        }
    }
    return sections;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program of poppler-utils and its standard output; empty when it is not installed.
QString runPoppler(const QString &program, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {};
    QProcess process;
    process.start(path, args);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// kliro-tool as run from a terminal with no display and no Qt platform chosen: the report must
// choose one that needs no display.
ToolRun runToolWithoutDisplay(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("KLIRO_TOOL"), args);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString sample; // the sample configuration, a file made by the program

private slots:
    void initTestCase();
    void reportHoldsEveryItem_data();
    void reportHoldsEveryItem();
    void columnsCarryTheirCaptions();
    void provenanceIsEscaped();
    void reportLeavesTheSettingsAlone();
    void warningsHaveASectionOfTheirOwn();
    void pdfHasHeadersAndPageNumbers();
    void failedWriteKeepsTarget_data();
    void failedWriteKeepsTarget();
    void argumentsAndRejectedFiles_data();
    void argumentsAndRejectedFiles();
};

void TestReport::initTestCase()
{
    QVERIFY(dir.isValid());
    sample = dir.filePath(QStringLiteral("sample.kls"));
    QVERIFY(QFile::copy(QStringLiteral(KLIRO_SAMPLE_FILE), sample));
}

void TestReport::reportHoldsEveryItem_data()
{
    QTest::addColumn<bool>("passwords");
    QTest::newRow("passwords masked") << false;
    QTest::newRow("passwords shown") << true;
}

// Every item of every page, cell by cell in order, as `kliro-tool show` lists it.
void TestReport::reportHoldsEveryItem()
{
    QFETCH(bool, passwords);
    const QStringList option = passwords ? QStringList{u"--passwords"_s} : QStringList{};
    const QString out = dir.filePath(QStringLiteral("items.html"));
    const ToolRun report = runTool(QStringList{u"report"_s} + option + QStringList{sample, out});
    QCOMPARE(report.status, 0);
    QVERIFY2(report.err.contains(u"Отчёт сохранён: "_s + out), qPrintable(report.err));
    const ToolRun show = runTool(QStringList{u"show"_s} + option + QStringList{sample});
    QCOMPARE(show.status, 0);

    QMap<QString, QList<QStringList>> shown;
    for (const QString &line : show.out.split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\t');
        const QString page = fields.takeFirst();
        for (QString &field : fields)
            field = field.simplified();
        shown[page] << fields;
    }

    QTextDocument document;
    document.setHtml(readAll(out));
    const QList<ReportSection> sections = readSections(document);
    QStringList captions;
    for (const ReportSection &section : sections)
        captions << section.caption;
    // The pages, then the checks' warnings.
    QCOMPARE(captions, TabCaptions + QStringList{SettingsWarningsCaption()});
    QCOMPARE(shown.size(), ShownPages().size()); // every page with items

    QStringList passwordCells;
    for (const ReportSection &section : sections) {
        if (section.caption == TabCaptions.first() || section.caption == captions.last())
            continue;
        QList<QStringList> rows;
        for (const ReportTable &table : section.tables)
            rows += table.rows;
        QCOMPARE(rows, shown.value(section.caption));
        if (section.caption == u"Пользователи")
            for (const QStringList &row : rows)
                passwordCells << row.value(1);
    }
    QCOMPARE(passwordCells.size(), 8);
    QCOMPARE(passwordCells.count(u"********"_s), passwords ? 0 : 8);
}

// Each table's header names the columns under it; cells that belong together share a caption.
void TestReport::columnsCarryTheirCaptions()
{
    const QString out = dir.filePath(QStringLiteral("captions.html"));
    QCOMPARE(runTool({u"report"_s, sample, out}).status, 0);
    QTextDocument document;
    document.setHtml(readAll(out));
    QMap<QString, QList<QStringList>> headers;
    for (const ReportSection &section : readSections(document)) {
        for (const ReportTable &table : section.tables) {
            headers[section.caption] << table.header;
            // No row is shorter or longer than the table's columns.
            for (const QStringList &row : table.rows)
                QVERIFY2(row.size() == table.columns, qPrintable(row.join(u'|')));
        }
    }
    const QMap<QString, QList<QStringList>> expected = {
        {u"Прошивка"_s, {{}}},
        {u"Выходы"_s, {{u"Выход:"_s, u"Подключение:"_s}}},
        {u"Шлейфы"_s,
         {{u"Шлейфы:"_s, u"Режим работы:"_s, u"Задержки - вход/выход:*2"_s, u"Норма, mA:"_s}}},
        {u"Реле"_s,
         {{u"Реле:"_s, u"Режим работы:"_s, u"Активность:"_s, u"Режим привязки:"_s,
           u"Привязка ШС:"_s}}},
        {u"Ключи"_s,
         {{u"Ключи:"_s, u"Режим:"_s, u"Задержка:"_s, u"ШС по \"И\":"_s, u"ОК по \"ИЛИ\":"_s,
           u"ШС по \"ИЛИ\":"_s}}},
        // The communicator's rows of one value, then its phones a column each.
        {u"БСПК"_s, {{}, {QString(), u"Телефон 1:"_s, u"Телефон 2:"_s}}},
        {u"Пользователи"_s, {{u"Пользователи:"_s, u"Пароль:"_s, u"Уровень доступа:"_s}}},
    };
    // Every page has its section; the pages above head theirs so. The sample's users share an
    // empty password: the checks' section follows the pages.
    QVERIFY(headers.remove(SettingsWarningsCaption()) == 1);
    QCOMPARE(QStringList(headers.keys()).size(), TabCaptions.size());
    for (const QString &caption : TabCaptions)
        QVERIFY2(headers.contains(caption), qPrintable(caption));
    for (auto page = expected.begin(); page != expected.end(); ++page)
        QCOMPARE(headers.value(page.key()), page.value());
}

// What comes from the file (its name, time line and description) is shown as written, never
// read as markup: a description may hold "<", "&" and quotes, a file name too.
void TestReport::provenanceIsEscaped()
{
    SharedData data;
    QVERIFY(LoadSettingsFile(data, sample));
    const QString description = u"<b>Щит & \"ввод\"</b>\n  вторая  строка"_s;
    data.provenance.description = description;
    const QString file = dir.filePath(u"a&b <c>.kls"_s);
    const QDateTime when(QDate(2026, 12, 1), QTime(12, 34, 56));
    QVERIFY(SaveSettingsFile(data, file, when));

    const QString out = dir.filePath(QStringLiteral("escaped.html"));
    const ToolRun run = runTool({u"report"_s, file, out});
    QCOMPARE(run.status, 0);
    const QString html = readAll(out);
    QVERIFY(!html.contains(u"<b>Щит"));
    QVERIFY(html.contains(u"&lt;b&gt;Щит &amp; &quot;ввод&quot;&lt;/b&gt;"));
    QVERIFY(!html.contains(u"a&b <c>"));

    QTextDocument document;
    document.setHtml(html);
    const QList<ReportSection> sections = readSections(document);
    QVERIFY(!sections.isEmpty() && sections.first().tables.size() == 1);
    const QTextTable *table = nullptr;
    for (auto it = document.rootFrame()->begin(); !it.atEnd() && !table; ++it)
        table = qobject_cast<const QTextTable *>(it.currentFrame());
    QVERIFY(table);
    const QString path = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    // The page's own captions; spaces and lines kept as written.
    QCOMPARE(cellText(table->cellAt(0, 0)), u"Файл:"_s);
    QCOMPARE(cellText(table->cellAt(0, 1)), path);
    QCOMPARE(cellText(table->cellAt(1, 0)), u"Изменен:"_s);
    QCOMPARE(cellText(table->cellAt(1, 1)), u"12:34:56,  01.12.2026"_s);
    QCOMPARE(cellText(table->cellAt(2, 0)), u"Описание:"_s);
    QCOMPARE(cellText(table->cellAt(2, 1)), description);
    // The file's name heads the report too.
    QVERIFY(document.toPlainText().section(TabCaptions.first(), 0, 0).contains(path));
}

void TestReport::reportLeavesTheSettingsAlone()
{
    SharedData data;
    QVERIFY(LoadSettingsFile(data, sample));
    const ReportHeader header = MakeReportHeader(data, QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    QCOMPARE(header.fileName, QDir::toNativeSeparators(QFileInfo(sample).absoluteFilePath()));
    const QString html = ReportHtml(data, header, true);
    QVERIFY(!html.contains(u"********"));
    QVERIFY(html.contains(u"04.03.2026 05:06"));
    QVERIFY(ReportHtml(data, header).contains(u"********")); // masked unless asked

    // Settings from no file (read from the panel): the header says so.
    SharedData unsaved;
    QCOMPARE(MakeReportHeader(unsaved).fileName, NoReportFileText());
    QVERIFY(ReportHtml(unsaved, MakeReportHeader(unsaved)).contains(NoReportFileText()));
}

// After the pages, the checks' warnings with page, item and text; a sentence when there are none.
void TestReport::warningsHaveASectionOfTheirOwn()
{
    ImageBytes image = test::imageWithoutWarnings();
    const auto clean = DecodedSettings(image);
    const QString heading = QStringLiteral(u"<h2>Противоречия в настройках</h2>");
    const QString cleanHtml = ReportHtml(*clean, MakeReportHeader(*clean));
    QVERIFY(cleanHtml.contains(heading + QStringLiteral(u"\n<p>Противоречий не найдено.</p>")));

    image[CommunicatorFlagsAddress] = 0x80;        // a modem, no phone number
    image[PasswordsAddress + 8 * 6] = quint8('f'); // users 6 and 7 share "ffffffff"
    for (int i = 1; i < PasswordSize; ++i)
        image[PasswordsAddress + 8 * 6 + i] = quint8('f');
    const auto warned = DecodedSettings(image);
    const QList<SettingsWarning> warnings = SettingsWarnings(*warned, FactoryDefaultPassword());
    QCOMPARE(warnings.size(), 2);
    const QString html = ReportHtml(*warned, MakeReportHeader(*warned));
    const qsizetype section = html.indexOf(heading);
    QVERIFY(section > html.indexOf(QStringLiteral(u"<h2>Пользователи</h2>")));
    QVERIFY(!html.contains(u"ffffffff")); // the warning names users, never their password
    for (const SettingsWarning &warning : warnings) {
        const QString row = QStringLiteral("<tr><td>%1</td><td>%2</td>")
                                .arg(CatalogEntry(warning.page).caption.toHtmlEscaped(),
                                     warning.item.toHtmlEscaped());
        QVERIFY2(html.indexOf(row, section) > section, qPrintable(row));
        QVERIFY(html.indexOf(warning.text.toHtmlEscaped(), section) > section);
    }
}

// A4 pages, each with the report's date and the file's name on top and its number below; a
// page's table is not cut where it fits on one page.
void TestReport::pdfHasHeadersAndPageNumbers()
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        QSKIP("pdftotext and pdfinfo (Debian package poppler-utils) are needed to read the PDF");
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    const ToolRun run = runToolWithoutDisplay({u"report"_s, sample, out});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY(readBytes(out).startsWith("%PDF-"));
    // PDF/A-1b, like the act: the report of a panel's settings may be filed with it.
    if (test::havePdfArchiveTools()) {
        const QStringList faults = test::pdfArchiveFaults(out, u"Конфигурация прибора КЛИРО"_s);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    const QString info = runPoppler(u"pdfinfo"_s, {out});
    QVERIFY2(info.contains(QRegularExpression(u"Page size:\\s+595(\\.\\d+)? x 842 pts"_s)),
             qPrintable(info));
    const int pageCount = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info).captured(1).toInt();
    QVERIFY2(pageCount > 1, qPrintable(info));

    QStringList pages =
        runPoppler(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, out, u"-"_s}).split(u'\f');
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    QCOMPARE(pages.size(), pageCount);
    for (int page = 0; page < pageCount; ++page) {
        const QString &text = pages[page];
        QVERIFY2(text.contains(QStringLiteral(u"Страница %1 из %2").arg(page + 1).arg(pageCount)),
                 qPrintable(text));
        QVERIFY2(text.contains(sample), qPrintable(text));
        QVERIFY(text.contains(u"Отчёт от "));
    }
    // Every section in tab order; each page's table whole on one page.
    const QString all = pages.join(u'\n');
    qsizetype at = 0;
    for (const QString &caption : TabCaptions) {
        at = all.indexOf(
            QRegularExpression(u"^"_s + caption + u"$"_s, QRegularExpression::MultilineOption), at);
        QVERIFY2(at >= 0, qPrintable(caption));
    }
    for (const auto &[first, last] :
         {std::pair{u"ШС01:"_s, u"ШС32:"_s}, std::pair{u"ОК01:"_s, u"ОК16:"_s},
          std::pair{u"Пользователь 1:"_s, u"Пользователь 8:"_s}}) {
        qsizetype page = 0;
        while (page < pages.size() && !pages[page].contains(first))
            ++page;
        QVERIFY2(page < pages.size() && pages[page].contains(last), qPrintable(first));
    }
}

void TestReport::failedWriteKeepsTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind"); // "missing folder", "read-only file", "folder"
    QTest::addColumn<QString>("reason");
    for (const QString &suffix : {u".pdf"_s, u".html"_s}) {
        QTest::addRow("folder not found%s", qPrintable(suffix))
            << u"нет/отчёт"_s + suffix << u"missing folder"_s << u"не найдена"_s;
        QTest::addRow("read-only file%s", qPrintable(suffix))
            << u"защищён"_s + suffix << u"read-only file"_s << u"защищён от записи"_s;
        QTest::addRow("a folder of that name%s", qPrintable(suffix))
            << u"папка"_s + suffix << u"folder"_s << QString();
    }
}

// A write that fails says why in Russian and leaves what was there.
void TestReport::failedWriteKeepsTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir here;
    const QString out = here.filePath(target);
    const QByteArray old = "прежний отчёт";
    if (kind == u"read-only file") {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (kind == u"folder") {
        QVERIFY(QDir(here.path()).mkdir(target));
    }

    const ToolRun run = runTool({u"report"_s, sample, out});
    QCOMPARE(run.status, 1);
    const QString message = run.err.section(u"Не удалось сохранить отчёт «"_s + out + u"»: "_s, 1);
    QVERIFY2(!message.isEmpty() && message.contains(reason), qPrintable(run.err));
    QVERIFY(!run.err.contains(u"Отчёт сохранён"));
    if (kind == u"missing folder")
        QVERIFY(!QFileInfo::exists(out));
    else if (kind == u"read-only file")
        QCOMPARE(readBytes(out), old);
    else
        QVERIFY(QFileInfo(out).isDir());
}

void TestReport::argumentsAndRejectedFiles_data()
{
    QTest::addColumn<QStringList>("args"); // "IN" and "OUT" stand for the files
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("written");
    QTest::newRow("upper-case PDF") << QStringList{u"IN"_s, u"OUT.PDF"_s} << 0 << true;
    QTest::newRow("htm") << QStringList{u"--passwords"_s, u"IN"_s, u"OUT.Htm"_s} << 0 << true;
    QTest::newRow("other extension") << QStringList{u"IN"_s, u"OUT.txt"_s} << 2 << false;
    QTest::newRow("no extension") << QStringList{u"IN"_s, u"OUT"_s} << 2 << false;
    QTest::newRow("no output") << QStringList{u"IN"_s} << 2 << false;
    QTest::newRow("unknown option")
        << QStringList{u"--password"_s, u"IN"_s, u"OUT.pdf"_s} << 2 << false;
    QTest::newRow("one file too many") << QStringList{u"IN"_s, u"IN"_s, u"OUT.pdf"_s} << 2 << false;
    QTest::newRow("missing file") << QStringList{u"MISSING"_s, u"OUT.pdf"_s} << 1 << false;
    QTest::newRow("corrupt file") << QStringList{u"CORRUPT"_s, u"OUT.html"_s} << 1 << false;
}

void TestReport::argumentsAndRejectedFiles()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(bool, written);
    QTemporaryDir here;
    QByteArray corrupt = readBytes(sample);
    corrupt[10] = 'Z'; // not a hex digit in the first line of bytes
    QFile file(here.filePath(u"corrupt.kls"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(corrupt) == corrupt.size());
    file.close();

    QString out;
    QStringList resolved{u"report"_s};
    for (const QString &arg : args) {
        if (arg == u"IN")
            resolved << sample;
        else if (arg == u"MISSING")
            resolved << here.filePath(u"нет.kls"_s);
        else if (arg == u"CORRUPT")
            resolved << file.fileName();
        else if (arg.startsWith(u"OUT"))
            resolved << (out = here.filePath(arg));
        else
            resolved << arg;
    }
    const ToolRun run = runTool(resolved);
    QVERIFY2(run.status == status, qPrintable(run.err));
    QVERIFY(!run.err.isEmpty()); // the saved report or why nothing was written
    QCOMPARE(!out.isEmpty() && QFileInfo::exists(out), written);
    if (status == 1)
        QVERIFY(!run.err.contains(u"Отчёт сохранён"));
}

QTEST_MAIN(TestReport)
#include "tst_configreport.moc"
