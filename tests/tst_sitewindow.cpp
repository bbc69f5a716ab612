// "Объекты…" offscreen over the window's own journal: the register's sites and panels with their
// last visits, the fleet search by a phone number written in different ways and by an item's
// value, a panel's last settings to the pages and to the comparison, its labels to a CSV file and
// back, and a CSV with a bad row refused whole; a panel's history in the journal window; a site
// and a panel edited and added by keyboard, and the changes the register refuses; the labels
// edited in the window's table, one step of the pages' history with the pages following; a
// panel's open checks counted after a write and gone once every check has its result.
#include "cellSpeech.h"
#include "editHistory.h"
#include "fileCommands.h"
#include "jobChecks.h"
#include "jobFixtures.h"
#include "journalFilterRow.h"
#include "pageLabels.h"
#include "pageWidget.h"
#include "recognitionFixtures.h"
#include "untCompare.h"
#include "untHelp.h"
#include "untJournal.h"
#include "untJournalEntry.h"
#include "untRegisterEdit.h"
#include "untSites.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>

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

QTreeWidgetItem *rowOf(const TfrmSites &window, const QString &site, const QString &panel = {})
{
    for (int i = 0; i < window.tvSites->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = window.tvSites->topLevelItem(i);
        if (row->text(0) != site)
            continue;
        if (panel.isEmpty())
            return row;
        for (int j = 0; j < row->childCount(); ++j)
            if (row->child(j)->text(0) == panel)
                return row->child(j);
    }
    return nullptr;
}

// The entries the journal window lists, by id.
QSet<QString> listedEntries(const TfrmJournal &window)
{
    QSet<QString> ids;
    for (int row = 0; row < window.tvEntries->topLevelItemCount(); ++row)
        ids << window.tvEntries->topLevelItem(row)->data(0, Qt::UserRole).toString();
    return ids;
}

qint64 registerRecords(Journal &journal)
{
    QSqlQuery query(QSqlDatabase::database(journal.connection(), false));
    return query.exec(u"SELECT COUNT(*) FROM register_chain"_s) && query.next()
               ? query.value(0).toLongLong()
               : -1;
}

QLineEdit *editorLine(TfrmSites &window, const char *name)
{
    TfrmRegisterEdit *editor = window.editor();
    return editor ? editor->findChild<QLineEdit *>(QLatin1StringView(name)) : nullptr;
}

// The line editing a table cell now (a closed one waits for its deletion, hidden).
QLineEdit *cellEditor(QTableWidget *table)
{
    for (QLineEdit *line : table->viewport()->findChildren<QLineEdit *>())
        if (line->isVisible())
            return line;
    return nullptr;
}

// `item`'s label typed into the window's table as a technician does: the row chosen, F2, the
// text, Enter.
void typeLabel(TfrmSites &window, const QString &item, const QString &label)
{
    QTableWidget *table = window.tblLabels;
    const QList<QTableWidgetItem *> found = table->findItems(item, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    table->setFocus();
    table->setCurrentCell(found.first()->row(), 1);
    QTest::keyClick(table, Qt::Key_F2);
    QLineEdit *line = cellEditor(table);
    QVERIFY(line);
    line->clear();
    typeText(line, label);
    QTest::keyClick(line, Qt::Key_Return);
    // The view takes the text and closes its editor through a queued call.
    QCoreApplication::processEvents();
    QVERIFY(!cellEditor(table));
}

QString tableLabel(const TfrmSites &window, const QString &item)
{
    const QList<QTableWidgetItem *> found = window.tblLabels->findItems(item, Qt::MatchExactly);
    return found.isEmpty() ? u"?"_s : window.tblLabels->item(found.first()->row(), 1)->text();
}

// Loop 5 changed and written to the emulated panel, the settings then saved: nothing is left
// at risk.
void writeLoop5Changed(PanelWindowTest &p, const QTemporaryDir &dir)
{
    p.showSettings(withLoopChanged(imageWithoutWarnings(), 4));
    p.writeAll();
    p.frmMain.files->dlgSaveCanClose(dir.filePath(u"записано.kls"_s));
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
        environment.prompts.setChoiceHandler({});
    }

    void listedAndSearched_data() { phoneQueries(); }
    void listedAndSearched();
    void searchByItemValue();
    void lastSettingsToThePagesAndTheComparison();
    void labelsThroughCsv();
    void panelHistoryInTheJournal();
    void siteAndPanelEditedByKeyboard();
    void siteAndPanelAddedByHand();
    void refusedChangesChangeNothing_data();
    void refusedChangesChangeNothing();
    void labelsEditedInTheTable();
    void aPanelAddedAfterAReadShowsInTheOpenWindow();
    void openChecksOfEachPanel();
    void actFromTheJournalCarriesLabels();
    void labelsTypedAndNotSavedAreAskedFor();
    void helpNamesEveryCommand();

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
    QString schoolSite;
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
    QString error;
    schoolSite = sites.siteByName(u"Школа № 5"_s, &error)->id;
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
    QVERIFY(sites.setLabels(hospital, {{u"ШС01"_s, u"Вход 1"_s}}, &error));
    QUndoStack *history = t->frmMain.history->stack;
    const int steps = history->count();
    QTest::mouseClick(window->btnImportLabels, Qt::LeftButton);
    // The items the file does not name keep their labels.
    QCOMPARE(*sites.labels(hospital, &error), (PanelLabels{{u"ШС01"_s, u"Вход 1"_s},
                                                           {u"ШС03"_s, u"Склад; 2 этаж"_s},
                                                           {u"Телефон 1"_s, u"ПЦН"_s}}));
    QCOMPARE(tableLabel(*window, u"ШС03"_s), u"Склад; 2 этаж"_s);
    // One step of the history, undone whole.
    QCOMPARE(history->count(), steps + 1);
    history->undo();
    QCOMPARE(*sites.labels(hospital, &error), (PanelLabels{{u"ШС01"_s, u"Вход 1"_s}}));
    QCOMPARE(tableLabel(*window, u"ШС03"_s), QString());
    history->redo();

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
    QCOMPARE(sites.labels(hospital, &error)->value(u"ШС01"_s), u"Вход 1"_s);
    QCOMPARE(history->count(), steps + 1);
}

// "История прибора": the journal window with that panel's transfers only (not every transfer of
// its site's name), the panel named in the filter row, and "Все приборы" clearing it.
void TestSiteWindow::panelHistoryInTheJournal()
{
    SiteRegister sites = registerOf(*t);
    Journal &journal = t->frmMain.journal->journal();
    QVERIFY(!visitedPanel(journal, sites, u"Школа № 5"_s, u"прибор 2"_s,
                          panelImage(u"84951112233"_s), utc("2026-03-13T09:00:00Z"))
                 .isEmpty());
    const QString again = record(journal, u"Школа № 5"_s, TransferOperation::Read,
                                 panelImage(u"84951234567"_s), utc("2026-03-15T09:00:00Z"));
    QString error;
    QVERIFY(sites.attachTransfer(again, school, &error));
    QSet<QString> ofSchool;
    for (const JournalEntry &entry : journal.entries())
        if (sites.panelOf(entry.id, &error) == school)
            ofSchool << entry.id;
    QCOMPARE(ofSchool.size(), 2);
    QVERIFY(ofSchool.contains(again));

    TfrmSites *window = openSites();
    QVERIFY(window->select(schoolSite, school));
    QTest::mouseClick(window->btnHistory, Qt::LeftButton);
    TfrmJournal *history = t->frmMain.frmJournal.get();
    QVERIFY(history && history->isVisible());
    QVERIFY(history->filters->lblPanel->isVisibleTo(history));
    QCOMPARE(history->filters->lblPanel->text(), u"Прибор: «Школа № 5», прибор 1"_s);
    QCOMPARE(listedEntries(*history), ofSchool);

    // Another panel's history in the same window.
    QVERIFY(window->select(rowOf(*window, u"Больница"_s)->data(0, Qt::UserRole + 2).toString(),
                           hospital));
    QTest::mouseClick(window->btnHistory, Qt::LeftButton);
    QCOMPARE(listedEntries(*history).size(), 1);
    QCOMPARE(sites.panelOf(*listedEntries(*history).begin(), &error), hospital);

    QTest::mouseClick(history->filters->btnAllPanels, Qt::LeftButton);
    QVERIFY(!history->filters->lblPanel->isVisibleTo(history));
    QCOMPARE(listedEntries(*history).size(), journal.entries().size());
}

// F2 in the list edits the row's site or panel; Enter saves, each change a record of the
// register's chain; Esc leaves it as it was.
void TestSiteWindow::siteAndPanelEditedByKeyboard()
{
    TfrmSites *window = openSites();
    Journal &journal = t->frmMain.journal->journal();
    const qint64 records = registerRecords(journal);
    QVERIFY(window->select(schoolSite));
    window->tvSites->setFocus();
    QTest::keyClick(window->tvSites, Qt::Key_F2);
    QLineEdit *name = editorLine(*window, "edtSiteName");
    QVERIFY(name);
    QCOMPARE(name->text(), u"Школа № 5"_s);
    typeText(editorLine(*window, "edtAddress"), u"ул. Ленина, 5"_s);
    typeText(editorLine(*window, "edtContact"), u"Петрова А. В., 8 900 123-45-67"_s);
    QTest::keyClick(editorLine(*window, "edtNote"), Qt::Key_Return);
    QVERIFY(!window->editor());
    QString error;
    const RegisterSite site = *registerOf(*t).siteByName(u"Школа № 5"_s, &error);
    QCOMPARE(site.address, u"ул. Ленина, 5"_s);
    QCOMPARE(site.contact, u"Петрова А. В., 8 900 123-45-67"_s);
    QCOMPARE(window->selectedSite()->address, site.address);
    QVERIFY(rowOf(*window, u"Школа № 5"_s)->toolTip(0).contains(u"ул. Ленина, 5"_s));

    QVERIFY(window->select(schoolSite, school));
    QTest::keyClick(window->tvSites, Qt::Key_F2);
    QLineEdit *panel = editorLine(*window, "edtPanelName");
    QVERIFY(panel);
    panel->selectAll();
    typeText(panel, u"Прибор 1, щитовая"_s);
    QTest::keyClick(panel, Qt::Key_Return);
    QVERIFY(!window->editor());
    QVERIFY(rowOf(*window, u"Школа № 5"_s, u"Прибор 1, щитовая"_s));
    QCOMPARE(window->selectedPanel()->panel.id, school);
    QCOMPARE(window->lblLabels->text(), u"&Подписи прибора «Школа № 5», Прибор 1, щитовая:"_s);
    QCOMPARE(registerOf(*t).lastVisit(school, &error)->panel.name, u"Прибор 1, щитовая"_s);
    QCOMPARE(registerRecords(journal), records + 2);

    // Esc: nothing typed is kept.
    QTest::keyClick(window->tvSites, Qt::Key_F2);
    typeText(editorLine(*window, "edtPanelName"), u" 2"_s);
    QTest::keyClick(editorLine(*window, "edtPanelName"), Qt::Key_Escape);
    QVERIFY(!window->editor());
    QCOMPARE(registerOf(*t).lastVisit(school, &error)->panel.name, u"Прибор 1, щитовая"_s);
    QCOMPARE(registerRecords(journal), records + 2);
    QVERIFY(registerOf(*t).verify().intact());
    QVERIFY(environment.prompts.errors.isEmpty());
}

// A site, and then a panel of it, added before any read: in the list, selected, the labels' table
// ready for the new panel.
void TestSiteWindow::siteAndPanelAddedByHand()
{
    TfrmSites *window = openSites();
    window->edtSearch->setText(u"8 495 123-45-67"_s);
    QTest::mouseClick(window->btnAddSite, Qt::LeftButton);
    typeText(editorLine(*window, "edtSiteName"), u"Склад"_s);
    typeText(editorLine(*window, "edtAddress"), u"ул. Заводская, 1"_s);
    QTest::keyClick(editorLine(*window, "edtAddress"), Qt::Key_Return);
    QVERIFY(!window->editor());
    // The search gave way to the whole register, the new site in it with no panel yet.
    QVERIFY(window->edtSearch->text().isEmpty());
    QCOMPARE(rowsOf(*window), (QStringList{u"Больница"_s, u"Больница/Прибор 1, щитовая"_s,
                                           u"Склад"_s, u"Школа № 5"_s, u"Школа № 5/прибор 1"_s}));
    QCOMPARE(window->selectedSite()->name, u"Склад"_s);
    QVERIFY(!window->selectedPanel());
    QVERIFY(!window->tblLabels->isEnabled());
    QVERIFY(!window->btnSaveLabels->isEnabled());

    QTest::mouseClick(window->btnAddPanel, Qt::LeftButton);
    QCOMPARE(editorLine(*window, "edtPanelName")->text(), u"Прибор 1"_s);
    QTest::keyClick(editorLine(*window, "edtPanelName"), Qt::Key_Return);
    QVERIFY(!window->editor());
    QVERIFY(rowOf(*window, u"Склад"_s, u"Прибор 1"_s));
    const std::optional<PanelVisit> added = window->selectedPanel();
    QVERIFY(added);
    QCOMPARE(added->panel.siteName, u"Склад"_s);
    QVERIFY(added->transferId.isEmpty());
    QVERIFY(window->tblLabels->isEnabled());
    QVERIFY(window->btnHistory->isEnabled());
    QVERIFY(!window->btnToPages->isEnabled());
    QVERIFY(environment.prompts.errors.isEmpty());

    // Listed afresh with nothing to keep selected, the first panel is, not a site before it
    // with none.
    QString error;
    QVERIFY(registerOf(*t).addSite({{}, u"Аптека"_s, {}, {}, {}}, &error));
    window->tvSites->setCurrentItem(nullptr);
    window->refresh();
    QCOMPARE(rowsOf(*window).first(), u"Аптека"_s);
    QCOMPARE(window->selectedPanel()->panel.name, u"Прибор 1, щитовая"_s);
}

enum class Edit
{
    Site,
    Panel,
    NewSite,
    NewPanel,
};
Q_DECLARE_METATYPE(Edit)

void TestSiteWindow::refusedChangesChangeNothing_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // what the message says to do; empty: any message
    QTest::newRow("a site with no name")
        << Edit::Site << u"edtSiteName"_s << u"   "_s << u"Укажите название объекта."_s;
    QTest::newRow("a site named as another")
        << Edit::Site << u"edtSiteName"_s << u"Больница"_s << QString();
    QTest::newRow("a panel with no name")
        << Edit::Panel << u"edtPanelName"_s << QString() << u"Укажите название прибора."_s;
    QTest::newRow("a new site of a name taken")
        << Edit::NewSite << u"edtSiteName"_s << u"Больница"_s << u"уже есть в реестре"_s;
    QTest::newRow("a new panel with no name")
        << Edit::NewPanel << u"edtPanelName"_s << u" "_s << u"Укажите название прибора."_s;
}

// Refused, a change leaves the register as it was, says why in Russian, and keeps the dialog
// open with what was typed.
void TestSiteWindow::refusedChangesChangeNothing()
{
    QFETCH(Edit, edit);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TfrmSites *window = openSites();
    Journal &journal = t->frmMain.journal->journal();
    const qint64 records = registerRecords(journal);
    const QStringList rows = rowsOf(*window);
    QVERIFY(window->select(schoolSite, edit == Edit::Panel ? school : QString()));
    if (edit == Edit::NewSite)
        QTest::mouseClick(window->btnAddSite, Qt::LeftButton);
    else if (edit == Edit::NewPanel)
        QTest::mouseClick(window->btnAddPanel, Qt::LeftButton);
    else
        QTest::mouseClick(window->btnEdit, Qt::LeftButton);
    QLineEdit *line = editorLine(*window, qPrintable(field));
    QVERIFY(line);
    line->setText(typed);
    QTest::keyClick(line, Qt::Key_Return);

    QCOMPARE(environment.prompts.errors.size(), 1);
    const QString shown = environment.prompts.errors.first();
    QVERIFY2(shown.contains(u"изменение не внесено в реестр"_s), qPrintable(shown));
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QVERIFY(window->editor() && window->editor()->isVisible());
    QCOMPARE(line->text(), typed);
    QCOMPARE(registerRecords(journal), records);
    window->refresh();
    QCOMPARE(rowsOf(*window), rows);
    QTest::keyClick(line, Qt::Key_Escape);
    QVERIFY(!window->editor());
}

// Labels typed into the table are stored together on "Сохранить подписи" (Ctrl+S), one step of
// the main window's history: the pages of the panel on the line say them, and an undo there takes
// them out of the register, the pages and the table alike.
void TestSiteWindow::labelsEditedInTheTable()
{
    // A register of this panel alone: no other panel is offered for the read.
    t.reset();
    removeJournal();
    PanelWindowTest p;
    readAsNewPanel(p, u"Склад"_s, u"Прибор 1"_s);
    const RegisterPanel panel = *p.frmMain.recognition->panel();
    p.show(PageId::Loops);
    QWidget *loop3 = nullptr;
    for (QWidget *cell : p.frmMain.page(PageId::Loops)->findChildren<QWidget *>())
        if (LabelItemOfCell(cell) == u"ШС03" && (cell->focusPolicy() & Qt::TabFocus))
            loop3 = cell;
    QVERIFY(loop3);
    const auto description = [loop3] {
        return QAccessible::queryAccessibleInterface(loop3)->text(QAccessible::Description);
    };
    p.frmMain.btnSitesClick();
    TfrmSites *window = p.frmMain.frmSites.get();
    QVERIFY(window->select(panel.siteId, panel.id));
    QVERIFY(window->lblLabels->text().contains(u"«Склад», Прибор 1"_s));
    QVERIFY(!window->btnSaveLabels->isEnabled());
    typeLabel(*window, u"ШС03"_s, u"Склад, 2 этаж"_s);
    typeLabel(*window, u"Телефон 1"_s, u"ПЦН"_s);
    QVERIFY(window->btnSaveLabels->isEnabled());
    QString error;
    QVERIFY(registerOf(p).labels(panel.id, &error)->isEmpty());

    const int steps = p.frmMain.history->stack->count();
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    const PanelLabels given{{u"ШС03"_s, u"Склад, 2 этаж"_s}, {u"Телефон 1"_s, u"ПЦН"_s}};
    QCOMPARE(*registerOf(p).labels(panel.id, &error), given);
    QCOMPARE(p.frmMain.history->stack->count(), steps + 1);
    QVERIFY(!window->btnSaveLabels->isEnabled());
    QCOMPARE(p.frmMain.labels->labels(), given);
    QVERIFY(description().startsWith(u"Подпись: Склад, 2 этаж."_s));

    // Back in the main window, the site window still open beside it.
    p.press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(registerOf(p).labels(panel.id, &error)->isEmpty());
    QVERIFY(!description().contains(u"Подпись"_s));
    QCOMPARE(tableLabel(*window, u"ШС03"_s), QString());
    p.press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(*registerOf(p).labels(panel.id, &error), given);
    QCOMPARE(tableLabel(*window, u"Телефон 1"_s), u"ПЦН"_s);

    // A label emptied in the table takes it away.
    typeLabel(*window, u"Телефон 1"_s, QString());
    QVERIFY(window->saveLabels());
    QCOMPARE(*registerOf(p).labels(panel.id, &error),
             (PanelLabels{{u"ШС03"_s, u"Склад, 2 этаж"_s}}));
    QVERIFY(environment.prompts.errors.isEmpty());
}

// Open beside the main window, the list takes in the panel a read added to the register.
void TestSiteWindow::aPanelAddedAfterAReadShowsInTheOpenWindow()
{
    t.reset();
    removeJournal();
    PanelWindowTest p;
    p.frmMain.btnSitesClick();
    TfrmSites *window = p.frmMain.frmSites.get();
    QVERIFY(window->isVisible());
    QVERIFY(rowsOf(*window).isEmpty());
    readAsNewPanel(p, u"Склад"_s, u"Прибор 1"_s);
    QCOMPARE(rowsOf(*window), (QStringList{u"Склад"_s, u"Склад/Прибор 1"_s}));
    QCOMPARE(rowOf(*window, u"Склад"_s, u"Прибор 1"_s)->text(3), u"считан"_s);
}

// The column «Проверки» counts a panel's jobs still open: a change written to the panel on the
// line opens one (the window open beside follows), its checks all given close it; the other
// panel's row stays empty throughout.
void TestSiteWindow::openChecksOfEachPanel()
{
    t.reset();
    removeJournal();
    QTemporaryDir dir;
    PanelWindowTest p(memoryOf(imageWithoutWarnings()));
    readAsNewPanel(p, u"Склад"_s, u"Прибор 1"_s);
    const RegisterPanel panel = *p.frmMain.recognition->panel();
    SiteRegister sites = registerOf(p);
    QVERIFY(!visitedPanel(p.frmMain.journal->journal(), sites, u"Больница"_s, u"Прибор 1"_s,
                          panelImage(u"84997654321"_s), utc("2026-03-14T09:00:00Z"))
                 .isEmpty());
    p.frmMain.btnSitesClick();
    TfrmSites *window = p.frmMain.frmSites.get();
    const QString column = window->tvSites->headerItem()->text(5);
    QCOMPARE(column, u"Проверки"_s);
    const auto checksOf = [window](const QString &site) {
        const QTreeWidgetItem *row = rowOf(*window, site, u"Прибор 1"_s);
        return row ? row->text(5) : u"?"_s;
    };
    QCOMPARE(checksOf(u"Склад"_s), QString());

    writeLoop5Changed(p, dir);
    QTRY_COMPARE(checksOf(u"Склад"_s), u"1"_s);
    QCOMPARE(checksOf(u"Больница"_s), QString());

    QString error;
    JobChecks checks(p.frmMain.journal->journal(), u"Петров П. П."_s);
    const auto jobs = checks.jobs(&error, panel.id);
    QVERIFY2(jobs && jobs->size() == 1, qPrintable(error));
    const JobChecksState &job = jobs->first();
    QVERIFY(job.plan.checks.size() >= 2); // the change's own check and the sample's
    for (int check = 0; check < job.plan.checks.size(); ++check) {
        // A check without its result keeps the job open.
        window->showSites();
        QCOMPARE(checksOf(u"Склад"_s), u"1"_s);
        QVERIFY2(checks.giveResult(job.jobId, outcome(check, CheckResult::Sound), &error),
                 qPrintable(error));
    }
    window->showSites();
    QCOMPARE(checksOf(u"Склад"_s), QString());
    QCOMPARE(checksOf(u"Больница"_s), QString());
    QVERIFY(environment.prompts.errors.isEmpty());
}

// "Акт…" of the journal window names the panel's items with their labels, as the tool's act
// does: the change's row and its check line, in the plan's table.
void TestSiteWindow::actFromTheJournalCarriesLabels()
{
    t.reset();
    removeJournal();
    QTemporaryDir dir;
    PanelWindowTest p(memoryOf(imageWithoutWarnings()));
    readAsNewPanel(p, u"Склад"_s, u"Прибор 1"_s);
    QString error;
    QVERIFY2(registerOf(p).setLabels(p.frmMain.recognition->panel()->id,
                                     {{u"ШС05"_s, u"Щитовая"_s}}, &error),
             qPrintable(error));
    writeLoop5Changed(p, dir);
    p.frmMain.btnJournalClick();
    TfrmJournal *journal = p.frmMain.frmJournal.get();
    QVERIFY(journal);
    const QString path = dir.filePath(u"акт.html"_s);
    QVERIFY(journal->entryView->dlgActCanClose(path));
    QFile act(path);
    QVERIFY(act.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(act.readAll());
    const QString cell = u"<td style=\"white-space: pre-wrap\">"_s;
    QVERIFY2(html.contains(cell + u"ШС05 (Щитовая):</td>"_s), qPrintable(html));
    QVERIFY(html.contains(cell + u"ШС05 (Щитовая): проверить срабатывание"_s));
    QVERIFY(!html.contains(cell + u"ШС05:"_s));
    QVERIFY(environment.prompts.errors.isEmpty());
}

// Labels typed and not saved are not lost without a question: another panel chosen, or the
// window closed.
void TestSiteWindow::labelsTypedAndNotSavedAreAskedFor()
{
    TfrmSites *window = openSites();
    QVERIFY(window->select(schoolSite, school));
    typeLabel(*window, u"ШС05"_s, u"Кухня"_s);
    QStringList asked;
    int answer = 2; // "Отмена"
    environment.prompts.setChoiceHandler([&](const Choice &choice) {
        asked << choice.text;
        return answer;
    });
    window->tvSites->setCurrentItem(rowOf(*window, u"Больница"_s, u"Прибор 1, щитовая"_s));
    QCOMPARE(asked,
             QStringList{u"Подписи прибора «Школа № 5», прибор 1 изменены и не сохранены."_s});
    QCOMPARE(window->selectedPanel()->panel.id, school);
    QCOMPARE(tableLabel(*window, u"ШС05"_s), u"Кухня"_s);

    answer = 1; // "Не сохранять"
    window->tvSites->setCurrentItem(rowOf(*window, u"Больница"_s, u"Прибор 1, щитовая"_s));
    QCOMPARE(window->selectedPanel()->panel.id, hospital);
    QCOMPARE(tableLabel(*window, u"ШС05"_s), QString());
    QString error;
    QVERIFY(registerOf(*t).labels(school, &error)->isEmpty());

    // Closed with Esc: "Отмена" keeps the window, "Сохранить" stores and closes.
    typeLabel(*window, u"ШС05"_s, u"Кухня"_s);
    answer = 2;
    window->tvSites->setFocus();
    QTest::keyClick(window->tvSites, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    answer = 0;
    QTest::keyClick(window->tvSites, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QCOMPARE(registerOf(*t).labels(hospital, &error)->value(u"ШС05"_s), u"Кухня"_s);
}

// The help names the window, its key and each of its commands as the window names them.
void TestSiteWindow::helpNamesEveryCommand()
{
    QFile help(HelpFilePath());
    QVERIFY2(help.open(QIODevice::ReadOnly), qPrintable(HelpFilePath()));
    const QString text = QString::fromUtf8(help.readAll());
    TfrmSites *window = openSites();
    QStringList captions{window->windowTitle(), u"Ctrl+Shift+J"_s, u"F2"_s};
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (!button->text().isEmpty())
            captions << button->text().remove(u'&');
    for (const QString &caption : std::as_const(captions))
        QVERIFY2(text.contains(caption), qPrintable(caption));
}

QTEST_MAIN(TestSiteWindow)
#include "tst_sitewindow.moc"
