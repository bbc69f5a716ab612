// kliro-tool's register against the emulated panel over a real pseudo-terminal: a panel never
// seen, entered by name, recognised on the next read, changed behind the register's back (its
// memory changed in the emulated panel directly), the same settings on two sites; diff --last;
// the register listed and the fleet searched from the command line.
#include "emulatedPanel.h"
#include "siteFixtures.h"
#include "toolProcess.h"

#include <QFile>
#include <QTest>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

class TestToolSites : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void panelRecognisedOnEveryRead();
    void sameSettingsOnTwoSites();
    void sitesAndFind();
    void labelsOnTheActAndInShow();
    void badArguments_data();
    void badArguments();

private:
    ToolRun read(const QStringList &extra = {});
    ToolRun diffLast();
    // The ids of the journal's entries, newest first.
    QStringList newestEntries();
    ToolRun showEntry(const QString &id);
    // The technician of entry `id`, as `journal show` names it.
    QString technician(const QString &id);
    // The panel's memory as `image` holds it, its sum true.
    void setPanel(const ImageBytes &image);

    std::unique_ptr<EmulatedPanel> emulated;
    QString journal;
    int reads = 0;
};

void TestToolSites::init()
{
    emulated = std::make_unique<EmulatedPanel>();
    journal = emulated->dir.filePath(u"journal.sqlite"_s);
    setPanel(panelImage(u"84951234567"_s));
}

void TestToolSites::setPanel(const ImageBytes &image)
{
    PanelMemory memory{};
    std::copy_n(image.begin(), memory.size(), memory.begin());
    memory[ChecksumAddress] = panelSum(memory);
    emulated->panel.setMemory(memory);
}

ToolRun TestToolSites::read(const QStringList &extra)
{
    const QString out = emulated->dir.filePath(u"read%1.kls"_s.arg(++reads));
    return runTool(
        QStringList{u"read"_s, u"--port"_s, emulated->panel.portPath(), u"--journal"_s, journal} +
        extra + QStringList{out});
}

ToolRun TestToolSites::diffLast()
{
    return runTool(
        {u"diff"_s, u"--port"_s, emulated->panel.portPath(), u"--last"_s, u"--journal"_s, journal});
}

QStringList TestToolSites::newestEntries()
{
    QStringList ids;
    for (const QString &line :
         runTool({u"journal"_s, u"--journal"_s, journal}).out.split(u'\n', Qt::SkipEmptyParts))
        ids << line.section(u'\t', 0, 0);
    return ids;
}

ToolRun TestToolSites::showEntry(const QString &id)
{
    return runTool({u"journal"_s, u"--journal"_s, journal, u"show"_s, id});
}

QString TestToolSites::technician(const QString &id)
{
    for (const QString &line : showEntry(id).out.split(u'\n'))
        if (line.startsWith(u"Техник:\t"_s))
            return line.section(u'\t', 1);
    return {};
}

// The technician's round: a panel the register does not know; entered by its site and name; the
// same panel read again; then changed at the keypad and read once more.
void TestToolSites::panelRecognisedOnEveryRead()
{
    ToolRun run = read();
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"Прибора нет в реестре объектов"_s), qPrintable(run.out));

    run = read({u"--site"_s, u"Школа № 5"_s, u"--panel"_s, u"прибор 1"_s});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.trimmed(), u"Прибор: «Школа № 5», прибор 1 — внесён в реестр объектов"_s);

    const QString today = QDate::currentDate().toString(u"dd.MM.yyyy"_s);
    run = read();
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith(
                 u"Прибор: «Школа № 5», прибор 1 — как после считывания %1 ("_s.arg(today)),
             qPrintable(run.out));

    // At the keypad: three loops to "Пожарный 2". The register offers the panel it was, and
    // says how far it is; the technician confirms it by name.
    setPanel(panelImage(u"84951234567"_s, 3));
    run = diffLast();
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(
                 u"Прибор: «Школа № 5», прибор 1 — изменён после считывания %1: 3 различия"_s.arg(
                     today)),
             qPrintable(run.err));
    QCOMPARE(run.out.count(u'\n'), 3);
    QVERIFY2(run.out.contains(u"ШС03"_s), qPrintable(run.out));

    run = read();
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"не опознан"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"Школа № 5\tприбор 1\t3 различия"_s), qPrintable(run.out));
    run = read({u"--site"_s, u"Школа № 5"_s, u"--panel"_s, u"Прибор 1"_s});
    QVERIFY2(run.out.trimmed().endsWith(u"изменён после считывания %1: 3 различия"_s.arg(today)),
             qPrintable(run.out));
    // The read's entry keeps what it found changed, after the entry's own lines: the record it
    // was set beside (the read before it), then the three loops as that record and as now.
    const QStringList entries = newestEntries();
    QCOMPARE(entries.size(), 5);
    run = showEntry(entries.first());
    QCOMPARE(run.status, 0);
    const QString heading = u"Изменено с прошлого считывания %1 (%2):\t%3\n"_s.arg(
        today, technician(entries.at(2)), entries.at(2));
    QVERIFY2(run.out.contains(heading), qPrintable(run.out));
    const QStringList found = run.out.section(heading, 1).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(found.size(), 3);
    for (int loop = 0; loop < 3; ++loop)
        QCOMPARE(found[loop].section(u'\t', 0, 2),
                 u"Шлейфы\tШС0%1:\tРежим работы:"_s.arg(loop + 1));
    QVERIFY2(found.first().endsWith(u"\tПожарный 2"_s), qPrintable(found.first()));
    // The panel read unchanged before, and from now on: nothing found changed.
    QVERIFY2(!showEntry(entries.at(2)).out.contains(u"Изменено с"_s), "an unchanged read");
    run = read();
    QVERIFY2(run.out.contains(u"— как после считывания"_s), qPrintable(run.out));
    QVERIFY2(!showEntry(newestEntries().first()).out.contains(u"Изменено с"_s), "read as recorded");
    QCOMPARE(diffLast().status, 0);
}

// Two panels with one configuration on two sites: neither is chosen for the technician.
void TestToolSites::sameSettingsOnTwoSites()
{
    QCOMPARE(read({u"--site"_s, u"Школа № 5"_s, u"--panel"_s, u"прибор 1"_s}).status, 0);
    QCOMPARE(read({u"--site"_s, u"Магазин"_s, u"--panel"_s, u"прибор 1"_s}).status, 0);
    const ToolRun run = read();
    QVERIFY2(run.out.contains(u"не опознан"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"Школа № 5\tприбор 1\t0 различий"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"Магазин\tприбор 1\t0 различий"_s), qPrintable(run.out));
    QCOMPARE(diffLast().status, 2);
}

void TestToolSites::sitesAndFind()
{
    QCOMPARE(read({u"--site"_s, u"Школа № 5"_s, u"--panel"_s, u"прибор 1"_s}).status, 0);
    setPanel(panelImage(u"84997654321"_s, 3));
    QCOMPARE(read({u"--site"_s, u"Депо"_s, u"--panel"_s, u"щитовая"_s}).status, 0);

    const QString today = QDate::currentDate().toString(u"dd.MM.yyyy"_s);
    ToolRun run = runTool({u"sites"_s, u"--journal"_s, journal});
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(u"Депо\tщитовая\t%1\t"_s.arg(today)), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(u"Школа № 5\tприбор 1\t%1\t"_s.arg(today)), qPrintable(lines[1]));

    run = runTool({u"find"_s, u"--journal"_s, journal, u"--phone"_s, u"+7 (495) 123-45-67"_s});
    QCOMPARE(run.status, 0);
    QVERIFY2(
        run.out.startsWith(
            u"Школа № 5\tприбор 1\tБСПК/Номер телефона/Телефон 1\t84951234567\t%1\t"_s.arg(today)),
        qPrintable(run.out));
    QCOMPARE(run.out.count(u'\n'), 1);

    run = runTool({u"find"_s, u"--journal"_s, journal, u"--item"_s,
                   u"Шлейфы/ШС03/Режим работы=Пожарный 2"_s});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith(u"Депо\tщитовая\tШлейфы/ШС03/Режим работы\tПожарный 2\t"_s),
             qPrintable(run.out));
    QCOMPARE(run.out.count(u'\n'), 1);

    run = runTool({u"find"_s, u"--journal"_s, journal, u"--not-visited-since"_s,
                   QDate::currentDate().addDays(1).toString(u"dd.MM.yyyy"_s)});
    QCOMPARE(run.out.count(u'\n'), 2);
    // Nothing found is said, and is a status of its own, as grep has it.
    for (const QStringList &question :
         {QStringList{u"--not-visited-since"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
          QStringList{u"--phone"_s, u"8 499 123-45-67"_s},
          QStringList{u"--item"_s, u"Шлейфы/ШС03/Режим работы=Охранный"_s}}) {
        run = runTool(QStringList{u"find"_s, u"--journal"_s, journal} + question);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, u"Не найдено ни одного прибора.\n"_s);
    }
}

// Labels from a spreadsheet's file to the register, back to a file, on show's lines, in the
// comparison with the last record and on the printed act of a write; a file with a bad row
// changes nothing.
void TestToolSites::labelsOnTheActAndInShow()
{
    const QStringList site = {u"--site"_s, u"Школа № 5"_s, u"--panel"_s, u"прибор 1"_s};
    QCOMPARE(read(site).status, 0);
    const QString first = emulated->dir.filePath(u"read%1.kls"_s.arg(reads));
    const QString csv = emulated->dir.filePath(u"labels.csv"_s);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFПункт;Страница;Подпись\r\nШС03;Шлейфы;\"Склад, 2 этаж\"\r\n"
               "Телефон 1;БСПК;ПЦН\r\n");
    file.close();
    const QStringList labels = {u"labels"_s, u"Школа № 5"_s, u"--journal"_s, journal};
    ToolRun run = runTool(labels + QStringList{u"--import"_s, csv});
    QCOMPARE(run.status, 0);

    const QString back = emulated->dir.filePath(u"back.csv"_s);
    QCOMPARE(runTool(labels + QStringList{u"--export"_s, back}).status, 0);
    QFile exported(back);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray saved = exported.readAll();
    QCOMPARE(saved, QByteArray("\xEF\xBB\xBFПункт;Страница;Подпись\r\nШС03;Шлейфы;\"Склад, 2 "
                               "этаж\"\r\nТелефон 1;БСПК;ПЦН\r\n"));

    // A bad row: the file refused whole, with its row named.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Пункт;Подпись\r\nШС04;Касса\r\nШС99;Склад\r\n");
    file.close();
    run = runTool(labels + QStringList{u"--import"_s, csv});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"строка 3: у прибора нет пункта «ШС99»"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"подписи не изменены"_s), qPrintable(run.err));
    QCOMPARE(runTool(labels + QStringList{u"--export"_s, back}).status, 0);
    QVERIFY(exported.seek(0));
    exported.close();
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), saved);

    run = runTool({u"show"_s, u"--labels"_s, u"Школа № 5"_s, u"--journal"_s, journal, first});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(u"Шлейфы\tШС03 (Склад, 2 этаж):\t"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"Шлейфы\tШС04:\t"_s), qPrintable(run.out));
    const QString report = emulated->dir.filePath(u"report.html"_s);
    run = runTool({u"report"_s, u"--labels"_s, u"Школа № 5"_s, u"--panel"_s, u"прибор 1"_s,
                   u"--journal"_s, journal, first, report});
    QCOMPARE(run.status, 0);
    QFile reported(report);
    QVERIFY(reported.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(reported.readAll()).contains(u">ШС03 (Склад, 2 этаж):<"_s));
    run = runTool({u"show"_s, u"--labels"_s, u"Депо"_s, u"--journal"_s, journal, first});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"Объекта «Депо» нет в реестре объектов."_s), qPrintable(run.err));

    // Changed at the keypad, the number dialled too, then written back from the file read
    // before, for the site. A phone number's label names its column: the communicator's rows are
    // the number's fields.
    setPanel(panelImage(u"84957654321"_s, 3));
    run = diffLast();
    QVERIFY2(run.out.contains(u"\tШС03 (Склад, 2 этаж):\t"_s), qPrintable(run.out));
    QVERIFY2(
        run.out.contains(u"БСПК\tНомер телефона:\tТелефон 1 (ПЦН):\t84951234567\t84957654321"_s),
        qPrintable(run.out));
    run = runTool(QStringList{u"write"_s, u"--port"_s, emulated->panel.portPath(), u"--journal"_s,
                              journal, u"--force"_s} +
                  site + QStringList{first});
    QCOMPARE(run.status, 0);
    const QString id = runTool({u"journal"_s, u"--journal"_s, journal}).out.section(u'\t', 0, 0);
    const QString act = emulated->dir.filePath(u"act.html"_s);
    run = runTool({u"act"_s, u"--journal"_s, journal, id, act});
    QCOMPARE(run.status, 0);
    QFile printed(act);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(printed.readAll());
    QVERIFY2(html.contains(u"ШС03 (Склад, 2 этаж)"_s), qPrintable(html.left(2000)));
    QVERIFY2(html.contains(u"Телефон 1 (ПЦН):"_s), qPrintable(html.left(4000)));
    QVERIFY(html.contains(u"ШС02:"_s));
    // The plan's lines as the changes: a loop's check with its label, an unlabelled one bare.
    const auto cellStarting = [&html](const QString &text) {
        return html.contains(u"<td style=\"white-space: pre-wrap\">"_s + text);
    };
    QVERIFY(cellStarting(u"ШС03 (Склад, 2 этаж): проверить срабатывание"_s));
    QVERIFY(cellStarting(u"ШС02: проверить срабатывание"_s));
    QVERIFY(!cellStarting(u"ШС03: "_s));
}

void TestToolSites::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("find without a question") << QStringList{u"find"_s} << u"использование"_s;
    QTest::newRow("an item without its value")
        << QStringList{u"find"_s, u"--item"_s, u"Шлейфы/ШС03/Режим работы"_s} << u"«=»"_s;
    QTest::newRow("a date not understood")
        << QStringList{u"find"_s, u"--not-visited-since"_s, u"вчера"_s} << u"не понятна"_s;
    QTest::newRow("a phone without digits")
        << QStringList{u"find"_s, u"--phone"_s, u"ПЦН"_s} << u"нет цифр"_s;
    QTest::newRow("a panel without its site")
        << QStringList{u"read"_s, u"--port"_s, u"/dev/null"_s, u"--panel"_s, u"1"_s, u"x.kls"_s}
        << u"использование"_s;
}

void TestToolSites::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // A journal with a register in it, so that the arguments are what is wrong.
    QCOMPARE(read().status, 0);
    if (args.first() == u"find")
        args.insert(1, journal), args.insert(1, u"--journal"_s);
    const ToolRun run = runTool(args);
    QVERIFY(run.status != 0);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

QTEST_MAIN(TestToolSites)
#include "tst_toolsites.moc"
