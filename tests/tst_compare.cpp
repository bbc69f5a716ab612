// Comparing configurations in the pages' own terms: kliro-tool diff on pairs of real files and
// against the emulated panel, and the main window's comparison window offscreen.
#include "fileCommands.h"
#include "journalSession.h"
#include "pageWidget.h"
#include "shownChanges.h"
#include "toolProcess.h"
#include "untCompare.h"
#include "untConnect.h"
#include "untError.h"
#include "untFunc.h"
#include "untLink.h"
#include "untMain.h"
#include "untPanelSim.h"
#include "untProgress.h"
#include "untSettingsFile.h"
#include "windowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kliro;
using namespace Qt::StringLiterals;
using kliro::sim::PanelSim;

namespace {

// The sample configuration, decoded as after "Считать".
void loadSample(SharedData &data)
{
    const sim::PanelMemory memory = PanelSim::sampleMemory();
    std::copy(memory.begin(), memory.end(), data.SettingsImage.begin());
    DecodeAll(data);
    data.dataPresent = true;
}

using Edit = std::function<void(SharedData &)>;

void setBits(std::span<quint8> row, std::initializer_list<int> numbers)
{
    for (const int number : numbers)
        row[size_t(number - 1)] = 1;
}

// The sample saved to `path` after `edit`, through the program's own save.
bool saveEdited(const QString &path, const Edit &edit)
{
    SharedData data;
    loadSample(data);
    data.errorSink = [](ErrorKind, const QString &text) { qWarning() << text; };
    if (edit)
        edit(data);
    return SaveSettingsFile(data, path).has_value();
}

// The page shows passwords but does not edit them: a file from elsewhere differs in its bytes.
void changePassword(SharedData &data)
{
    data.SettingsImage[PasswordsAddress + 2 * PasswordSize] = '4'; // user 3: "3691" -> "4691"
}

QStringList lines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCompare : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void everyCellHasACaption();
    void diffOfFilePairs_data();
    void diffOfFilePairs();
    void diffFailures_data();
    void diffFailures();
    void diffWithThePanel();
    void windowComparesWithAFile();
    void windowComparesWithThePanel();
    void windowSavesAReport();

private:
    QTemporaryDir dir;
    QString sample;
};

void TestCompare::initTestCase()
{
    test::testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
    sample = dir.filePath(QStringLiteral("sample.kls"));
    QVERIFY(saveEdited(sample, {}));
}

// A cell without its caption would compare under the wrong column.
void TestCompare::everyCellHasACaption()
{
    SharedData data;
    loadSample(data);
    for (const PageId id : ShownPages())
        for (const ShownItem &item : CatalogEntry(id).shownItems(data, {}))
            QVERIFY2(item.captions.size() == item.cells.size(), qPrintable(item.title));
}

void TestCompare::diffOfFilePairs_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("equal") << Edit() << QStringList() << QStringList();
    // Both delays stand under one caption: one line, both values.
    const QString loop = u"Шлейфы\tШС09:\tЗадержки - вход/выход:\t30/60\t0/60"_qs;
    QTest::newRow("loop delay") << Edit([](SharedData &d) {
        d.copies.loops.chooseEntryDelay(8, 0);
    }) << QStringList() << QStringList{loop};
    const QString output = u"Выходы\tСвет (С):\tПодключение:\tПодключен\tОтключен"_qs;
    QTest::newRow("output") << Edit([](SharedData &d) { d.copies.outputs.chooseConnection(1, 0); })
                            << QStringList() << QStringList{output};
    QTest::newRow("relay binding")
        << Edit([](SharedData &d) {
               setBits(d.copies.bindings.RelayLoopBindings[0], {1, 2, 3, 9});
           })
        << QStringList()
        << QStringList{u"Реле\tПЦН (18 КГц):\tПривязка ШС:\t3, 10 \t1--3, 9, 10 "_qs};
    QTest::newRow("switch binding") << Edit([](SharedData &d) {
        setBits(d.copies.bindings.SwitchOrSwitchBindings[4], {2, 3});
    }) << QStringList() << QStringList{u"Ключи\tОК05:\tОК по \"ИЛИ\":\tнет \t2, 3 "_qs};
    const QString phone = u"БСПК\tНомер телефона:\tТелефон 2:\t2345678\t5551234"_qs;
    QTest::newRow("phone") << Edit([](SharedData &d) {
        d.copies.communicator.choosePhoneField(1, 0, QStringLiteral("5551234"));
    }) << QStringList() << QStringList{phone};
    // In the order kliro-tool show lists the pages.
    QTest::newRow("several pages") << Edit([](SharedData &d) {
        d.copies.communicator.choosePhoneField(1, 0, QStringLiteral("5551234"));
        d.copies.outputs.chooseConnection(1, 0);
        d.copies.loops.chooseEntryDelay(8, 0);
    }) << QStringList() << QStringList{loop, output, phone};
    QTest::newRow("password masked")
        << Edit(changePassword) << QStringList()
        << QStringList{u"Пользователи\tПользователь 3:\tПароль:\t********\t********"_qs};
    QTest::newRow("password shown")
        << Edit(changePassword) << QStringList{QStringLiteral("--passwords")}
        << QStringList{u"Пользователи\tПользователь 3:\tПароль:\t3691\t4691"_qs};
}

void TestCompare::diffOfFilePairs()
{
    QFETCH(Edit, edit);
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    const QString edited = dir.filePath(QStringLiteral("%1.kls").arg(QTest::currentDataTag()));
    QVERIFY(saveEdited(edited, edit));

    const ToolRun run =
        runTool(QStringList{QStringLiteral("diff")} + options + QStringList{sample, edited});
    QCOMPARE(lines(run.out).join(u'\n'), expected.join(u'\n'));
    QCOMPARE(run.status, expected.isEmpty() ? 0 : 1);
    QCOMPARE(run.err, QString());
}

void TestCompare::diffFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    const QString missing = dir.filePath(QStringLiteral("missing.kls"));
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.kls"));
    QFile file(corrupt);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a settings file\r\n");
    file.close();

    QTest::newRow("missing first") << QStringList{missing, sample} << missing;
    QTest::newRow("corrupt second") << QStringList{sample, corrupt} << u"Файл испорчен!"_qs;
    QTest::newRow("one file") << QStringList{sample} << u"использование"_qs;
    QTest::newRow("three files") << QStringList{sample, sample, sample} << u"использование"_qs;
    QTest::newRow("port without name")
        << QStringList{sample, QStringLiteral("--port")} << u"использование"_qs;
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--all"), sample, sample} << u"использование"_qs;
    QTest::newRow("silent port") << QStringList{QStringLiteral("--port"),
                                                dir.filePath(QStringLiteral("no-such-port")),
                                                sample}
                                 << u"порт"_qs;
}

// diff's status 2 on trouble, with the reason, and nothing on standard output that a script
// could take for a difference.
void TestCompare::diffFailures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const ToolRun run = runTool(QStringList{QStringLiteral("diff")} + args);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message, Qt::CaseInsensitive), qPrintable(run.err));
}

void TestCompare::diffWithThePanel()
{
    PanelSim panel;
    QVERIFY(panel.openPseudoTerminal(dir.filePath(QStringLiteral("panel"))));
    const QString edited = dir.filePath(QStringLiteral("for-panel.kls"));
    QVERIFY(saveEdited(edited, [](SharedData &d) { d.copies.loops.chooseEntryDelay(8, 0); }));

    ToolRun run =
        runTool({QStringLiteral("diff"), QStringLiteral("--port"), panel.portPath(), edited});
    QCOMPARE(run.status, 1);
    QCOMPARE(lines(run.out), QStringList{u"Шлейфы\tШС09:\tЗадержки - вход/выход:\t30/60\t0/60"_qs});
    run = runTool({QStringLiteral("diff"), sample, QStringLiteral("--port"), panel.portPath()});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QString());
}

namespace {

// The main window connected to the sample panel behind a pseudo-terminal, with the sample
// read.
struct Shell : test::PanelWindowTest
{
    Shell()
    {
        frmMain.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frmMain));
    }
    // The rows of the comparison window, a page's heading then its differences.
    QStringList rows() const
    {
        QStringList texts;
        const QTreeWidget *list = frmMain.frmCompare->tvDifferences;
        for (int p = 0; p < list->topLevelItemCount(); ++p) {
            const QTreeWidgetItem *page = list->topLevelItem(p);
            texts << page->text(0);
            for (int r = 0; r < page->childCount(); ++r) {
                QStringList columns;
                for (int c = 0; c < list->columnCount(); ++c)
                    columns << page->child(r)->text(c);
                texts << columns.join(u'|');
            }
        }
        return texts;
    }
    // "Сравнить…", then the menu's entry, by keyboard.
    void compareBy(QAction *action)
    {
        frmMain.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frmMain));
        QTest::keyClick(&frmMain, Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(frmMain.findChild<QMenu *>("mnuCompare")->isVisible());
        frmMain.findChild<QMenu *>("mnuCompare")->setActiveAction(action);
        QTest::keyClick(frmMain.findChild<QMenu *>("mnuCompare"), Qt::Key_Return);
    }
};

} // namespace

void TestCompare::windowComparesWithAFile()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    QVERIFY(!window.findChild<QToolButton *>("btnCompare")
                 ->isVisible()); // nothing to compare before settings are shown
    QVERIFY(window.files->dlgOpenCanClose(sample));

    const QString edited = dir.filePath(QStringLiteral("for-window.kls"));
    QVERIFY(saveEdited(edited, [](SharedData &d) {
        d.copies.loops.chooseEntryDelay(8, 0);
        d.copies.outputs.chooseConnection(1, 0);
    }));
    const ImageBytes shownBefore = shell.data.SettingsImage;
    shell.compareBy(window.findChild<QAction *>("actCompareWithFile"));
    QTRY_VERIFY(window.findChild<SettingsFileDialog *>("dlgCompare")->isVisible());
    window.findChild<SettingsFileDialog *>("dlgCompare")->selectFile(edited);
    window.findChild<SettingsFileDialog *>("dlgCompare")->done(QDialog::Accepted);

    TfrmCompare &compare = *window.frmCompare;
    QTRY_VERIFY(compare.isVisible());
    QCOMPARE(
        shell.rows(),
        (QStringList{u"Выходы — 1 различие"_qs, u"Свет (С):|Подключение:|Подключен|Отключен"_qs,
                     u"Шлейфы — 1 различие"_qs, u"ШС09:|Задержки - вход/выход:|30/60|0/60"_qs}));
    QCOMPARE(compare.tvDifferences->headerItem()->text(3), u"В файле"_qs);
    QVERIFY(compare.lblSummary->text().contains(QDir::toNativeSeparators(edited)));
    // The pages keep what they showed.
    QVERIFY(shell.data.SettingsImage == shownBefore);
    QCOMPARE(shell.data.provenance.fileName, sample);

    // Enter on a row shows its page in the main window.
    QCOMPARE(window.currentPage(), PageId::Provenance);
    QTreeWidget *list = compare.tvDifferences;
    list->setCurrentItem(list->topLevelItem(0)->child(0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(window.currentPage(), PageId::Outputs);

    // An edit on the page: that difference is gone at once.
    auto *outs = window.page(PageId::Outputs);
    QVERIFY(shell.data.copies.outputs.chooseConnection(1, 0));
    emit outs->modified();
    QCOMPARE(shell.rows(), (QStringList{u"Шлейфы — 1 различие"_qs,
                                        u"ШС09:|Задержки - вход/выход:|30/60|0/60"_qs}));
    // "Обновить" (F5) for a change made elsewhere.
    QVERIFY(shell.data.copies.loops.chooseEntryDelay(8, 0));
    QTest::keyClick(compare.tvDifferences, Qt::Key_F5);
    QCOMPARE(shell.rows(), QStringList());

    // A rejected file says why and changes nothing in the window.
    const QStringList rowsBefore = shell.rows();
    const QString summaryBefore = compare.lblSummary->text();
    QStringList errors;
    test::testPrompts().setErrorHandler([&errors](const QString &text) { errors << text; });
    QVERIFY(window.files->dlgCompareCanClose(dir.filePath(QStringLiteral("missing.kls"))));
    test::testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
    QCOMPARE(errors.size(), 1);
    QCOMPARE(shell.rows(), rowsBefore);
    QCOMPARE(compare.lblSummary->text(), summaryBefore);
}

void TestCompare::windowComparesWithThePanel()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    // Settings from a file, a panel not read yet: the comparison reads it, into the mirror
    // only.
    const QString edited = dir.filePath(QStringLiteral("to-panel.kls"));
    QVERIFY(saveEdited(edited, [](SharedData &d) { d.copies.loops.chooseEntryDelay(8, 0); }));
    QVERIFY(window.files->dlgOpenCanClose(edited));
    const ImageBytes shownBefore = shell.data.SettingsImage;
    QVERIFY(!window.link->mirror().isKnown());
    shell.compareBy(window.findChild<QAction *>("actCompareWithPanel"));
    shell.waitIdle();
    QVERIFY(window.link->mirror().isKnown());
    QVERIFY(shell.data.SettingsImage == shownBefore);
    QCOMPARE(shell.data.provenance.fileName, edited);

    TfrmCompare &compare = *window.frmCompare;
    QTRY_VERIFY(compare.isVisible());
    QCOMPARE(shell.rows(), (QStringList{u"Шлейфы — 1 различие"_qs,
                                        u"ШС09:|Задержки - вход/выход:|0/60|30/60"_qs}));
    QCOMPARE(compare.tvDifferences->headerItem()->text(3), u"В приборе"_qs);

    // "Записать все": the panel now holds what is shown, and the open window says so.
    const int requests = shell.panel.requestCount();
    QTest::mouseClick(window.findChild<QPushButton *>("btnWriteAll"), Qt::LeftButton);
    shell.waitIdle();
    QVERIFY(shell.panel.requestCount() > requests);
    QCOMPARE(shell.rows(), QStringList());
    QVERIFY(compare.lblSummary->text().contains(u"различий нет"_qs));

    // A known panel is compared without a transfer.
    const int afterWrite = shell.panel.requestCount();
    shell.compareBy(window.findChild<QAction *>("actCompareWithPanel"));
    QTRY_VERIFY(compare.isVisible());
    QCOMPARE(shell.panel.requestCount(), afterWrite);
}

// "Отчёт…" by keyboard: the kind chosen in the dialog gives the extension, an existing file is
// replaced only after a question, and the report holds what the pages show.
void TestCompare::windowSavesAReport()
{
    Shell shell;
    TfrmMain &window = shell.frmMain;
    QVERIFY(window.files->dlgOpenCanClose(sample));
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(window.findChild<SettingsFileDialog *>("dlgReport") &&
                window.findChild<SettingsFileDialog *>("dlgReport")->isVisible());
    window.findChild<SettingsFileDialog *>("dlgReport")
        ->selectNameFilter(
            window.findChild<SettingsFileDialog *>("dlgReport")->nameFilters().value(1)); // HTML
    const QString typed = dir.filePath(QStringLiteral("site"));
    window.findChild<SettingsFileDialog *>("dlgReport")->selectFile(typed);
    window.findChild<SettingsFileDialog *>("dlgReport")->done(QDialog::Accepted);

    const QString report = typed + QStringLiteral(".html");
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    file.close();
    for (const QString &text : {u"ШС09:"_qs, u"Пользователь 3:"_qs, u"********"_qs, sample})
        QVERIFY2(html.contains(text.toHtmlEscaped()), qPrintable(text));
    QVERIFY(!html.contains(u"3691"_qs)); // passwords hidden as on the users page
    QVERIFY(window.findChild<QLabel *>("lblStatus")
                ->toolTip()
                .contains(QDir::toNativeSeparators(report)));

    // "Нет" to replacing it: the dialog stays and the file is as it was.
    QStringList questions;
    test::testPrompts().setQuestionHandler([&questions](const QString &text) {
        questions << text;
        return false;
    });
    QVERIFY(QFile::resize(report, 10));
    QVERIFY(!window.files->dlgReportCanClose(report));
    test::testPrompts().setQuestionHandler({});
    QCOMPARE(questions.size(), 1);
    QCOMPARE(QFileInfo(report).size(), 10);
}

QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
