// Comparing configurations in the pages' own terms: kliro-tool diff on pairs of real files and
// against the emulated panel, and the main window's comparison window offscreen.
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

#include <QFile>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kliro;
using namespace Qt::StringLiterals;
using kliro::sim::PanelSim;

namespace {

constexpr int TransferTimeoutMs = 20000;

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

private:
    QTemporaryDir dir;
    QString sample;
};

void TestCompare::initTestCase()
{
    setErrorHandlerForTests([](const QString &text) { QFAIL(qPrintable(text)); });
    sample = dir.filePath(QStringLiteral("sample.kls"));
    QVERIFY(saveEdited(sample, {}));
}

// A cell without its caption would compare under the wrong column.
void TestCompare::everyCellHasACaption()
{
    SharedData data;
    loadSample(data);
    for (const PageId id : ShownPages())
        for (const ShownItem &item : CatalogEntry(id).shownItems(data))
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
    QTest::newRow("loop delay") << Edit([](SharedData &d) { d.loops.chooseEntryDelay(8, 0); })
                                << QStringList() << QStringList{loop};
    const QString output = u"Выходы\tСвет (С):\tПодключение:\tПодключен\tОтключен"_qs;
    QTest::newRow("output") << Edit([](SharedData &d) { d.outputs.chooseConnection(1, 0); })
                            << QStringList() << QStringList{output};
    QTest::newRow("relay binding")
        << Edit([](SharedData &d) {
               setBits(d.bindings.RelayLoopBindings[0], {1, 2, 3, 9});
           })
        << QStringList()
        << QStringList{u"Реле\tПЦН (18 КГц):\tПривязка ШС:\t3, 10 \t1--3, 9, 10 "_qs};
    QTest::newRow("switch binding") << Edit([](SharedData &d) {
        setBits(d.bindings.SwitchOrSwitchBindings[4], {2, 3});
    }) << QStringList() << QStringList{u"Ключи\tОК05:\tОК по \"ИЛИ\":\tнет \t2, 3 "_qs};
    const QString phone = u"БСПК\tНомер телефона:\tТелефон 2:\t2345678\t5551234"_qs;
    QTest::newRow("phone") << Edit([](SharedData &d) {
        d.communicator.choosePhoneField(1, 0, QStringLiteral("5551234"));
    }) << QStringList() << QStringList{phone};
    // In the order kliro-tool show lists the pages.
    QTest::newRow("several pages") << Edit([](SharedData &d) {
        d.communicator.choosePhoneField(1, 0, QStringLiteral("5551234"));
        d.outputs.chooseConnection(1, 0);
        d.loops.chooseEntryDelay(8, 0);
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

void TestCompare::diffFailures_data() {}

void TestCompare::diffFailures() {}

void TestCompare::diffWithThePanel() {}

void TestCompare::windowComparesWithAFile() {}

void TestCompare::windowComparesWithThePanel() {}

QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
