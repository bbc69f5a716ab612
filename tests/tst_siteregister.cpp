// The register of sites on a real SQLite journal: an older journal's entries attached to sites by
// their names, a panel recognised by its last known settings, the fleet searched by a phone
// number however it is written and by an item's value, and a register changed past the program
// found by its chain.
#include "communicator.h"
#include "fingerprint.h"
#include "journal.h"
#include "journalChain.h"
#include "shownChanges.h"
#include "siteFixtures.h"
#include "siteRegister.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {
const QString Phone = u"84951234567"_s;
}

class TestSiteRegister : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void olderJournalAttachedBySiteNames();
    void recognition_data();
    void recognition();
    void recognitionTexts();
    void phoneWrittenInDifferentWays_data();
    void phoneWrittenInDifferentWays();
    void itemValueAndVisits();
    void sitesNamedOnce();
    void labelsRoundTrip();
    void badLabelFiles_data();
    void badLabelFiles();
    void registerChangedPastTheProgram_data();
    void registerChangedPastTheProgram();

private:
    QTemporaryDir folder;
    QString path;
};

void TestSiteRegister::init()
{
    path = folder.filePath(newId() + u".sqlite"_s);
}

// A journal of the program before the register: its entries attached to a site of each name
// they give, each by a record beside it; the entries and their chain as they were.
void TestSiteRegister::olderJournalAttachedBySiteNames()
{
    QString readId, writeId, failedId;
    {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
        readId = record(journal, u"Школа № 5"_s, TransferOperation::Read, panelImage(Phone),
                        utc("2026-03-01T09:00:00Z"));
        writeId =
            record(journal, u" Школа № 5 "_s, TransferOperation::WriteAll, panelImage(Phone, 3),
                   utc("2026-03-12T09:00:00Z"), TransferResult::Verified);
        failedId = record(journal, u"Склад"_s, TransferOperation::Read, panelImage(Phone),
                          utc("2026-03-13T09:00:00Z"), TransferResult::Failed);
        record(journal, QString(), TransferOperation::Read, panelImage(Phone),
               utc("2026-03-14T09:00:00Z"));
    }
    // Made an older journal again: without the register's tables and step.
    QString error;
    QVERIFY2(runRaw(u"QSQLITE"_s, path,
                    {u"DROP TABLE panel_labels"_s, u"DROP TABLE panel_phones"_s,
                     u"DROP TABLE panel_items"_s, u"DROP TABLE panel_settings"_s,
                     u"DROP TABLE panel_transfers"_s, u"DROP TABLE register_chain"_s,
                     u"DROP TABLE panels"_s, u"DROP TABLE sites"_s, u"DROP TABLE checks_sent_to"_s,
                     u"DROP TABLE checks_chain"_s, u"DROP TABLE check_results"_s,
                     u"DROP TABLE job_plan_checks"_s, u"DROP TABLE job_plans"_s,
                     u"DELETE FROM journal_schema WHERE version >= 5"_s},
                    &error),
             qPrintable(error));

    Journal journal;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    const ChainVerdict chain = journal.verifyChain();
    QVERIFY2(chain.intact(), qPrintable(chain.message));
    QCOMPARE(journal.entries().size(), 4);
    SiteRegister sites(journal);
    const auto listed = sites.sites(&error);
    QVERIFY2(listed, qPrintable(error));
    QCOMPARE(listed->size(), 2);
    QCOMPARE(listed->at(0).name, u"Склад"_s);
    QCOMPARE(listed->at(1).name, u"Школа № 5"_s);

    const std::optional<QString> school = sites.panelOf(readId, &error);
    QVERIFY(school);
    QCOMPARE(sites.panelOf(writeId, &error), school);
    QVERIFY(sites.panelOf(failedId, &error));
    QVERIFY(sites.panelOf(failedId, &error) != school);

    // The verified write is the school's last known settings; the failed read left none.
    const auto visit = sites.lastVisit(*school, &error);
    QVERIFY2(visit, qPrintable(error));
    QCOMPARE(visit->transferId, writeId);
    QCOMPARE(visit->panel.name, u"Прибор 1"_s);
    QCOMPARE(visit->fingerprint, ImageFingerprint(panelImage(Phone, 3)));
    QVERIFY(sites.lastVisit(*sites.panelOf(failedId, &error), &error)->transferId.isEmpty());

    const ChainVerdict register_ = sites.verify();
    QVERIFY2(register_.intact(), qPrintable(register_.message));
}

void TestSiteRegister::recognition_data()
{
    QTest::addColumn<int>("changedLoops"); // of the panel as read, against the register's
    QTest::addColumn<bool>("twin");        // the same settings on a panel of another site
    QTest::addColumn<bool>("seen");        // the register holds the panel at all
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("differences"); // of the closest

    QTest::newRow("the same panel read again")
        << 0 << false << true << int(Recognition::Kind::Same) << 0;
    QTest::newRow("changed behind the register's back")
        << 3 << false << true << int(Recognition::Kind::Candidates) << 3;
    QTest::newRow("two panels with the same settings on two sites")
        << 0 << true << true << int(Recognition::Kind::Candidates) << 0;
    QTest::newRow("a panel never seen")
        << 0 << false << false << int(Recognition::Kind::Unknown) << 0;
}

// A panel read is found by its fingerprint; failing that, the panels closest to it are offered,
// the closest first, with the number of items that differ.
void TestSiteRegister::recognition()
{
    QFETCH(int, changedLoops);
    QFETCH(bool, twin);
    QFETCH(bool, seen);
    QFETCH(int, kind);
    QFETCH(int, differences);

    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    SiteRegister sites(journal, u"Иванов И. И."_s);
    const ImageBytes written = panelImage(Phone);
    QString schoolPanel;
    if (seen) {
        schoolPanel = visitedPanel(journal, sites, u"Школа № 5"_s, u"прибор 1"_s, written,
                                   utc("2026-03-12T09:00:00Z"), TransferOperation::WriteAll);
        QVERIFY(!schoolPanel.isEmpty());
        // A panel of other settings altogether, that must never come first.
        QVERIFY(!visitedPanel(journal, sites, u"Депо"_s, u"прибор 1"_s,
                              panelImage(u"88120000000"_s, 12), utc("2026-03-10T09:00:00Z"))
                     .isEmpty());
    }
    if (twin)
        QVERIFY(!visitedPanel(journal, sites, u"Магазин"_s, u"прибор 2"_s, written,
                              utc("2026-03-11T09:00:00Z"))
                     .isEmpty());

    const std::optional<Recognition> found =
        sites.recognise(panelImage(Phone, changedLoops), &error);
    QVERIFY2(found, qPrintable(error));
    QCOMPARE(int(found->kind), kind);
    switch (found->kind) {
    case Recognition::Kind::Same:
        QCOMPARE(found->panel->panel.id, schoolPanel);
        QVERIFY(found->candidates.isEmpty());
        break;
    case Recognition::Kind::Candidates: {
        QCOMPARE(found->candidates.size(), twin ? 2 : 2);
        const QStringList firstSites = {found->candidates[0].visit.panel.siteName,
                                        found->candidates[1].visit.panel.siteName};
        if (twin) {
            // Both offered as equal: the technician chooses.
            QVERIFY(firstSites.contains(u"Школа № 5"_s) && firstSites.contains(u"Магазин"_s));
            QCOMPARE(found->candidates[1].differences, 0);
        } else {
            QCOMPARE(found->candidates[0].visit.panel.id, schoolPanel);
            QVERIFY(found->candidates[1].differences > differences);
        }
        QCOMPARE(found->candidates[0].differences, differences);
        break;
    }
    case Recognition::Kind::Unknown:
        QVERIFY(found->candidates.isEmpty());
        QVERIFY(!found->panel);
        break;
    }
}

// The status line of a recognised panel, as the technician reads it.
void TestSiteRegister::recognitionTexts()
{
    PanelVisit visit;
    visit.panel.siteName = u"Школа № 5"_s;
    visit.panel.name = u"прибор 1"_s;
    visit.operation = TransferOperation::WriteAll;
    visit.whenUtc = QDateTime(QDate(2026, 3, 12), QTime(12, 0), Qt::LocalTime);
    visit.technician = u"Иванов И. И."_s;
    QCOMPARE(RecognitionText(visit, 0),
             u"Прибор: «Школа № 5», прибор 1 — как после записи 12.03.2026 (Иванов И. И.)"_s);
    QCOMPARE(RecognitionText(visit, 3),
             u"Прибор: «Школа № 5», прибор 1 — изменён после записи 12.03.2026: 3 различия"_s);
    QCOMPARE(RecognitionText(visit, 1).right(10), u"1 различие"_s);
    QCOMPARE(RecognitionText(visit, 11).right(11), u"11 различий"_s);
    QCOMPARE(RecognitionText(visit, 22).right(11), u"22 различия"_s);
    visit.operation = TransferOperation::Read;
    QVERIFY(RecognitionText(visit, 0).contains(u"как после считывания 12.03.2026"_s));
}

void TestSiteRegister::phoneWrittenInDifferentWays_data()
{
    phoneQueries();
}

// "Which panels dial 8 495 123-45-67": the query's last ten digits end the number, whatever it
// is written with; a panel that dials another is not found.
void TestSiteRegister::phoneWrittenInDifferentWays()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    SiteRegister sites(journal);
    QVERIFY(!visitedPanel(journal, sites, u"Школа № 5"_s, u"прибор 1"_s,
                          panelImage(u"84951234567"_s), utc("2026-03-12T09:00:00Z"))
                 .isEmpty());
    QVERIFY(!visitedPanel(journal, sites, u"Депо"_s, u"прибор 1"_s, panelImage(u"84997654321"_s),
                          utc("2026-03-12T09:00:00Z"))
                 .isEmpty());

    const auto list = sites.findPhone(query, &error);
    QVERIFY2(list, qPrintable(error));
    QCOMPARE(list->size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(list->first().visit.panel.siteName, u"Школа № 5"_s);
        QCOMPARE(list->first().item, u"БСПК/Номер телефона/Телефон 1"_s);
        QCOMPARE(list->first().value, u"84951234567"_s);
    }
    QVERIFY(!sites.findPhone(u"нет номера"_s, &error));
    QVERIFY(error.contains(u"нет цифр"_s));
}

// An item's value as the page shows it, the fingerprint, and the panels not visited since a day
// (never visited among them); a panel's newer visit replaces what it was found by.
void TestSiteRegister::itemValueAndVisits()
{
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    SiteRegister sites(journal);
    const auto school = sites.addSite({{}, u"Школа № 5"_s, {}, {}, {}}, &error);
    const QString panel = sites.addPanel(*school, u"прибор 1"_s, &error).value_or(QString());
    const QString unvisited = sites.addPanel(*school, u"прибор 2"_s, &error).value_or(QString());
    QVERIFY(!unvisited.isEmpty());
    QVERIFY(sites.attachTransfer(record(journal, u"Школа № 5"_s, TransferOperation::Read,
                                        panelImage(Phone, 3), utc("2026-03-01T09:00:00Z")),
                                 panel, &error));
    const QString loop3 = u"Шлейфы/ШС03/Режим работы"_s;
    QCOMPARE(sites.findItem(loop3, u"Пожарный 2"_s, &error)->size(), 1);
    QCOMPARE(sites.findItem(loop3, u"Пожарный 1"_s, &error)->size(), 0);
    QCOMPARE(sites.findFingerprint(ImageFingerprint(panelImage(Phone, 3)), &error)->size(), 1);

    const auto stale = sites.findNotVisitedSince(QDate(2026, 3, 5), &error);
    QVERIFY2(stale, qPrintable(error));
    QCOMPARE(stale->size(), 2);

    // Visited again with the loop back to "Пожарный 1": found by what it holds now. An older
    // entry attached later changes nothing.
    QVERIFY(sites.attachTransfer(record(journal, u"Школа № 5"_s, TransferOperation::Read,
                                        panelImage(Phone), utc("2026-03-10T09:00:00Z")),
                                 panel, &error));
    QVERIFY(sites.attachTransfer(record(journal, u"Школа № 5"_s, TransferOperation::Read,
                                        panelImage(Phone, 5), utc("2026-02-10T09:00:00Z")),
                                 panel, &error));
    QCOMPARE(sites.findItem(loop3, u"Пожарный 2"_s, &error)->size(), 0);
    QCOMPARE(sites.findItem(loop3, u"Пожарный 1"_s, &error)->size(), 1);
    const auto now = sites.findNotVisitedSince(QDate(2026, 3, 5), &error);
    QCOMPARE(now->size(), 1);
    QCOMPARE(now->first().visit.panel.id, unvisited);
    QVERIFY(sites.verify().intact());
}

void TestSiteRegister::sitesNamedOnce()
{
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    SiteRegister sites(journal);
    QVERIFY(sites.addSite({{}, u"Школа № 5"_s, u"ул. Ленина, 1"_s, {}, {}}, &error));
    QVERIFY(!sites.addSite({{}, u" Школа № 5"_s, {}, {}, {}}, &error));
    QCOMPARE(error, u"Объект «Школа № 5» уже есть в реестре."_s);
    QVERIFY(!sites.addSite({{}, u"  "_s, {}, {}, {}}, &error));
    QCOMPARE(error, u"Укажите название объекта."_s);
    QCOMPARE(sites.sites(&error)->size(), 1);
    QCOMPARE(sites.sites(&error)->first().address, u"ул. Ленина, 1"_s);
}

// A panel's labels through the register and through a spreadsheet's file and back: quotes,
// separators and Cyrillic kept, a label taken away by an empty one, every change in the chain.
void TestSiteRegister::labelsRoundTrip()
{
    Journal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    SiteRegister sites(journal);
    const auto site = sites.addSite({{}, u"Школа № 5"_s, {}, {}, {}}, &error);
    const QString panel = sites.addPanel(*site, u"прибор 1"_s, &error).value_or(QString());
    const PanelLabels labels = {{u"ШС03"_s, u"Склад, 2 этаж"_s},
                                {u"Пожар"_s, u"Сирена \"Вход\"; холл"_s},
                                {u"Телефон 1"_s, u"ПЦН вневедомственной охраны"_s},
                                {u"Пользователь 2"_s, u"Сторож"_s},
                                {u"ОК01"_s, u"=HYPERLINK(\"http://x\")"_s},
                                {u"ОК02"_s, u"-12 В"_s}};
    QVERIFY2(sites.setLabels(panel, labels, &error), qPrintable(error));
    QCOMPARE(sites.labels(panel, &error), labels);

    const QByteArray csv = LabelsCsv(labels);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF\xD0\x9F")); // the byte order mark, then "Пункт"
    QCOMPARE(LabelsFromCsv(csv, &error), labels);
    // What a spreadsheet would run as a formula is text to it.
    QVERIFY(csv.contains("'=HYPERLINK") && csv.contains(";'-12 В"));
    // The loops' order in the file, as the pages list them.
    QVERIFY(csv.indexOf("ШС03") < csv.indexOf("Пожар"));

    // As a spreadsheet saves it: commas, no byte order mark, the page column left out.
    const QByteArray sheet = "Пункт,Подпись\r\nшс03,Подвал\r\nПожар,\r\n\r\n";
    const auto edited = LabelsFromCsv(sheet, &error);
    QVERIFY2(edited, qPrintable(error));
    QVERIFY2(sites.setLabels(panel, *edited, &error), qPrintable(error));
    PanelLabels now = labels;
    now[u"ШС03"_s] = u"Подвал"_s;
    now.remove(u"Пожар"_s);
    QCOMPARE(sites.labels(panel, &error), now);
    QCOMPARE(LabelledTitle(u"ШС03:"_s, now), u"ШС03 (Подвал):"_s);
    QCOMPARE(LabelledTitle(u"Авария (А)"_s, now), u"Авария (А)"_s);
    QCOMPARE(LabelledTitle(u"Пользователь 2:"_s, now), u"Пользователь 2 (Сторож):"_s);
    const ChainVerdict verdict = sites.verify();
    QVERIFY2(verdict.intact(), qPrintable(verdict.message));

    // A label changed past the program shows.
    journal.close();
    QVERIFY2(runRaw(u"QSQLITE"_s, path, {u"UPDATE panel_labels SET label = 'Касса'"_s}, &error),
             qPrintable(error));
    QVERIFY(journal.open(path, &error));
    QVERIFY(!SiteRegister(journal).verify().intact());
}

void TestSiteRegister::badLabelFiles_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    const QByteArray header = "Пункт;Страница;Подпись\r\n";
    QTest::newRow("no header") << QByteArray("ШС03;Шлейфы;Склад\r\n")
                               << u"строка 1: нет строки заголовка"_s;
    QTest::newRow("an item the panel has not")
        << header + "ШС03;Шлейфы;Склад\r\nШС33;Шлейфы;Касса\r\n"
        << u"строка 3: у прибора нет пункта «ШС33»"_s;
    QTest::newRow("an item twice") << header + "ШС03;;Склад\r\nшс03;;Касса\r\n"
                                   << u"строка 3: пункт «ШС03» уже подписан в строке 2"_s;
    QTest::newRow("no label column") << header + "ШС03\r\n" << u"строка 2: нет подписи"_s;
    QTest::newRow("a label of two lines") << header + "ШС03;;\"Склад\nподвал\"\r\n"
                                          << u"строка 2: подпись пункта «ШС03» в несколько строк"_s;
    QTest::newRow("a label too long") << header + "ШС03;;" + QByteArray(201, 'x') + "\r\n"
                                      << u"длиннее 200 знаков"_s;
    QTest::newRow("not UTF-8") << QByteArray("\xcf\xf3\xed\xea\xf2;\xcf\xee\xe4\r\n")
                               << u"не в кодировке UTF-8"_s;
}

// A file with a bad row is refused whole, with the row and what is wrong with it.
void TestSiteRegister::badLabelFiles()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!LabelsFromCsv(csv, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestSiteRegister::registerChangedPastTheProgram_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("refused"); // by the journal's own rules
    QTest::newRow("a site renamed")
        << u"UPDATE sites SET name = 'Склад' WHERE name = 'Депо'"_s << false;
    QTest::newRow("a panel moved to another site")
        << u"UPDATE panels SET site_id = (SELECT site_id FROM sites WHERE name = 'Депо') "
           "WHERE name = 'прибор 1'"_s
        << false;
    QTest::newRow("an entry given to another panel")
        << u"UPDATE panel_transfers SET panel_id = 'x'"_s << true;
    QTest::newRow("a record of the chain changed")
        << u"UPDATE register_chain SET content = '{}'"_s << true;
    QTest::newRow("a record of the chain deleted") << u"DELETE FROM register_chain"_s << true;
    QTest::newRow("a site deleted") << u"DELETE FROM sites"_s << true;
}

// What the register's rows say that its records do not is found; what no program may do at all
// is refused.
void TestSiteRegister::registerChangedPastTheProgram()
{
    QFETCH(QString, statement);
    QFETCH(bool, refused);
    {
        Journal journal;
        QString error;
        QVERIFY2(journal.open(path, &error), qPrintable(error));
        SiteRegister sites(journal);
        QVERIFY(sites.addSite({{}, u"Депо"_s, {}, {}, {}}, &error));
        QVERIFY(!visitedPanel(journal, sites, u"Школа № 5"_s, u"прибор 1"_s, panelImage(Phone),
                              utc("2026-03-01T09:00:00Z"))
                     .isEmpty());
        QVERIFY(sites.verify().intact());
    }
    QString error;
    QCOMPARE(!runRaw(u"QSQLITE"_s, path, {statement}, &error), refused);
    Journal journal;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    const ChainVerdict verdict = SiteRegister(journal).verify();
    QCOMPARE(verdict.intact(), refused);
    if (!refused)
        QVERIFY2(verdict.message.contains(u"в обход программы"_s), qPrintable(verdict.message));
}

QTEST_GUILESS_MAIN(TestSiteRegister)
#include "tst_siteregister.moc"
