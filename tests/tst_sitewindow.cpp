// "Объекты…" offscreen over the window's own journal: the register's sites and panels with their
// last visits, the fleet search by a phone number written in different ways and by an item's
// value, a panel's last settings to the pages and to the comparison, its labels to a CSV file and
// back, and a CSV with a bad row refused whole.
#include "fileCommands.h"
#include "recognitionFixtures.h"
#include "untCompare.h"
#include "untSites.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

// The rows of the site window: "site" for a site, "site/panel" for each of its panels.
QStringList rowsOf(const TfrmSites &window)
{
    QStringList rows;
    for (int site = 0; site < window.tvSites->topLevelItemCount(); ++site) {
        const QTreeWidgetItem *row = window.tvSites->topLevelItem(site);
        rows << row->text(0);
        for (int panel = 0; panel < row->childCount(); ++panel)
            rows << row->text(0) + u'/' + row->child(panel)->text(0);
    }
    return rows;
}

} // namespace

class TestSiteWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startWindowTests(); }
    void init();
    void cleanup()
    {
        t.reset();
        environment.prompts.errors.clear();
    }

    void listedAndSearched_data() { phoneQueries(); }
    void listedAndSearched();
    void searchByItemValue();
    void lastSettingsToThePagesAndTheComparison();
    void labelsThroughCsv();

private:
    TfrmSites *openSites()
    {
        t->frmMain.btnSitesClick();
        return t->frmMain.frmSites.get();
    }

    WindowTestEnvironment environment;
    std::unique_ptr<WindowTest> t;
    QString school;
    QString hospital;
};

void TestSiteWindow::init()
{
    removeJournal();
    t = std::make_unique<WindowTest>();
    t->openWithoutLine();
    SiteRegister sites = registerOf(*t);
    Journal &journal = t->frmMain.journal->journal();
    school =
        visitedPanel(journal, sites, u"Школа № 5"_s, u"прибор 1"_s, panelImage(u"84951234567"_s),
                     utc("2026-03-12T09:00:00Z"), TransferOperation::WriteAll);
    hospital = visitedPanel(journal, sites, u"Больница"_s, u"Прибор 1, щитовая"_s,
                            panelImage(u"84997654321"_s, 2), utc("2026-03-14T09:00:00Z"));
    QVERIFY(!school.isEmpty() && !hospital.isEmpty());
}

void TestSiteWindow::listedAndSearched()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    TfrmSites *window = openSites();
    QVERIFY(window && window->isVisible());
    QCOMPARE(rowsOf(*window), (QStringList{u"Больница"_s, u"Больница/Прибор 1, щитовая"_s,
                                           u"Школа № 5"_s, u"Школа № 5/прибор 1"_s}));
    const QTreeWidgetItem *written = window->tvSites->topLevelItem(1)->child(0);
    QCOMPARE(written->text(2), u"Иванов И. И."_s);
    QCOMPARE(written->text(3), u"записан и проверен"_s);
    QCOMPARE(written->text(4), ImageFingerprint(panelImage(u"84951234567"_s)));

    // The search box by keyboard: Alt+Н takes the focus there.
    window->edtSearch->setFocus();
    QTest::keyClicks(window->edtSearch, query);
    const QStringList expected =
        found ? QStringList{u"Школа № 5"_s, u"Школа № 5/прибор 1"_s} : QStringList{};
    QVERIFY2(rowsOf(*window) == expected, qPrintable(window->lblFound->text()));
    QCOMPARE(window->lblFound->text(), found ? u"Найдено приборов: 1"_s : u"Ничего не найдено"_s);
    window->edtSearch->clear();
    QCOMPARE(rowsOf(*window).size(), 4);
}

void TestSiteWindow::searchByItemValue()
{
    TfrmSites *window = openSites();
    window->edtSearch->setText(u"Шлейфы/ШС02/Режим работы=Пожарный 2"_s);
    QCOMPARE(rowsOf(*window), (QStringList{u"Больница"_s, u"Больница/Прибор 1, щитовая"_s}));
    window->edtSearch->setText(ImageFingerprint(panelImage(u"84951234567"_s)));
    QCOMPARE(rowsOf(*window), (QStringList{u"Школа № 5"_s, u"Школа № 5/прибор 1"_s}));
}

void TestSiteWindow::lastSettingsToThePagesAndTheComparison()
{
    TfrmSites *window = openSites();
    window->edtSearch->setText(u"495 123-45-67"_s);
    QVERIFY(window->btnToPages->isEnabled());
    QTest::mouseClick(window->btnToPages, Qt::LeftButton);
    QTRY_VERIFY(t->pageControl()->isVisible());
    QCOMPARE(t->data.SettingsImage.at(0), panelImage(u"84951234567"_s).at(0));
    QVERIFY(ShownDifferences(*DecodedSettings(panelImage(u"84951234567"_s)), t->data).isEmpty());

    window->edtSearch->setText(u"8 499 765-43-21"_s);
    QTest::mouseClick(window->btnCompare, Qt::LeftButton);
    QTRY_VERIFY(t->frmMain.frmCompare->isVisible());
    QCOMPARE(ShownDifferences(*t->frmMain.frmCompare->otherSettings(), t->data).size(),
             ShownDifferences(*DecodedSettings(panelImage(u"84997654321"_s, 2)), t->data).size());
}

void TestSiteWindow::labelsThroughCsv()
{
    QTemporaryDir dir;
    SiteRegister sites = registerOf(*t);
    QString error;
    QVERIFY(sites.setLabels(school, {{u"ШС03"_s, u"Склад; 2 этаж"_s}, {u"Телефон 1"_s, u"ПЦН"_s}},
                            &error));
    TfrmSites *window = openSites();
    window->edtSearch->setText(u"8 495 123-45-67"_s);
    const QString path = dir.filePath(u"labels.csv"_s);
    QString suggested;
    window->chooseExportFile = [&](const QString &name) {
        suggested = name;
        return path;
    };
    QTest::mouseClick(window->btnExportLabels, Qt::LeftButton);
    QCOMPARE(suggested, u"Школа № 5 — прибор 1.csv"_s);
    QVERIFY(QFile::exists(path));

    // Into the other panel, whole.
    window->edtSearch->setText(u"8 499 765-43-21"_s);
    window->chooseImportFile = [&] { return path; };
    QTest::mouseClick(window->btnImportLabels, Qt::LeftButton);
    QCOMPARE(*sites.labels(hospital, &error),
             (PanelLabels{{u"ШС03"_s, u"Склад; 2 этаж"_s}, {u"Телефон 1"_s, u"ПЦН"_s}}));

    // A bad row refuses the file: nothing changes.
    QFile bad(dir.filePath(u"bad.csv"_s));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(
        "\xEF\xBB\xBFПункт;Страница;Подпись\r\nШС01;Шлейфы;Вход\r\nШС99;Шлейфы;Нет такого\r\n");
    bad.close();
    window->chooseImportFile = [&] { return bad.fileName(); };
    QTest::mouseClick(window->btnImportLabels, Qt::LeftButton);
    QCOMPARE(environment.prompts.errors.size(), 1);
    QVERIFY2(environment.prompts.errors.first().contains(u"строка 3"_s),
             qPrintable(environment.prompts.errors.first()));
    QVERIFY(!sites.labels(hospital, &error)->contains(u"ШС01"_s));
}

QTEST_MAIN(TestSiteWindow)
#include "tst_sitewindow.moc"
