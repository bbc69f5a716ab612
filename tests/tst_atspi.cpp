// The program as a screen reader meets it: the real AT-SPI tree, read by a real client
// (python3-pyatspi, tests/atspiTree.py) over the desktop's accessibility bus while the program
// runs on an X screen. Every cell of every catalogue page is found by its name (item, column,
// value) with the role that says how it is changed, and every window has its name and role.
// Run under dbus-run-session; without a session bus, an X screen or pyatspi the cases skip.
#include "application.h"
#include "cellEditors.h"
#include "cellSpeech.h"
#include "choiceCell.h"
#include "dialogCell.h"
#include "jobChecks.h"
#include "jobChecksView.h"
#include "journalSession.h"
#include "pageCatalog.h"
#include "pageWidget.h"
#include "sampleProgram.h"
#include "untAbout.h"
#include "untConnect.h"
#include "untJournal.h"
#include "untNumberEditor.h"
#include "untProgress.h"
#include "untSelectOK.h"
#include "untSelectShS.h"
#include "untTextEditor.h"
#include "windowManager.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>
#include <functional>

using namespace kliro;
using namespace Qt::StringLiterals;

namespace {

test::WindowManagerScreen *wm = nullptr;
QString unavailable; // why the walk cannot run, when it cannot

// What the client read: the program's windows and every object they show.
struct Tree
{
    QJsonArray windows;
    QJsonArray objects;

    QList<QJsonObject> named(const QString &name) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue &object : objects)
            if (object[u"name"_s].toString() == name)
                found << object.toObject();
        return found;
    }
    int countOf(const QString &role) const
    {
        int count = 0;
        for (const QJsonValue &object : objects)
            count += object[u"role"_s].toString() == role;
        return count;
    }
};

bool hasState(const QJsonObject &object, const QString &state)
{
    return object[u"states"_s].toArray().contains(state);
}

// The client walks the tree while this process goes on answering it.
Tree walk()
{
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    client.start(
        QStringLiteral(KLIRO_SYSTEM_PYTHON),
        {QStringLiteral(KLIRO_ATSPI_TREE), QString::number(QCoreApplication::applicationPid())});
    loop.exec();
    const QJsonObject tree = QJsonDocument::fromJson(client.readAllStandardOutput()).object();
    if (tree.contains(u"error"_s))
        qWarning("%s", qPrintable(tree[u"error"_s].toString()));
    return {tree[u"windows"_s].toArray(), tree[u"objects"_s].toArray()};
}

// The AT-SPI role of the widget that shows a page's cell: a value label over a list is a combo
// box, a cell that opens a dialog a push button, any other a label to read.
QString expectedRole(QWidget *cell)
{
    if (qobject_cast<DialogCell *>(cell))
        return u"push button"_s;
    const QString list = cell->objectName().replace(0, 3, u"cbx"_s);
    if (cell->parentWidget()->findChild<QComboBox *>(list))
        return u"combo box"_s;
    return u"label"_s;
}

// What a shown text stands for in the cell's name where it is no word: a cell that does not
// apply, an empty field, a masked password.
bool valueRead(const QString &name, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (name.endsWith(u": "_s + trimmed) || name.endsWith(u": "_s + trimmed + u", изменено"_s))
        return !trimmed.isEmpty() && !trimmed.startsWith(u"---"_s) && !trimmed.startsWith(u'*');
    return trimmed.isEmpty() || trimmed.startsWith(u"---"_s) || trimmed.startsWith(u'*');
}

} // namespace

class TestAtspi : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    test::WindowTestEnvironment environment;

private slots:
    void initTestCase();
    void everyCellOfEveryPageIsNamed();
    void everyWindowHasItsNameAndRole();
    void journalChecksAreNamed();
};

void TestAtspi::initTestCase()
{
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    test::testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
    InitApplication();
}

// Page by page, as the tabs show them: each item's cells under its title and column, with the
// value the core's items in words give, found once, in the role that says whether and how the
// cell is changed; no closed list shows its entries.
void TestAtspi::everyCellOfEveryPageIsNamed()
{
    test::SampleProgram p;
    for (const PageEntry &entry : PageCatalog()) {
        p.frmMain.showPage(entry.id);
        QApplication::processEvents();
        const Tree tree = walk();
        QVERIFY2(!tree.objects.isEmpty(), qPrintable(entry.caption));
        // The page itself is named as its tab.
        int panes = 0;
        for (const QJsonObject &named : tree.named(entry.caption))
            panes += named[u"role"_s].toString() == u"panel"_s && hasState(named, u"showing"_s);
        QVERIFY2(panes == 1, qPrintable(entry.caption));
        // The lists' entries are a screen reader's only while a list is open.
        QCOMPARE(tree.countOf(u"list item"_s), 0);
        if (!entry.shownItems) {
            // "Прошивка": the description by its caption's words, to read.
            const QList<QJsonObject> description = tree.named(u"Описание"_s);
            QCOMPARE(description.size(), 1);
            QCOMPARE(description[0][u"role"_s].toString(), u"text"_s);
            QVERIFY(hasState(description[0], u"read only"_s));
            continue;
        }
        PageWidget *page = p.frmMain.page(entry.id);
        const QList<ShownItem> items =
            entry.shownItems(p.data, p.frmMain.page(entry.id)->shownOptions());
        QSet<QString> names;
        int lists = 0;
        for (int item = 0; item < items.size(); ++item) {
            for (int column = 0; column < items[item].cells.size(); ++column) {
                QWidget *cell = page->shownCell(item, ColumnId::atCell(column));
                QVERIFY(cell);
                const QString name = CellSpokenName(cell);
                const QString where = entry.caption + u' ' + items[item].title + u' ' +
                                      QString::number(column) + u" «"_s + name + u"»"_s;
                QVERIFY2(name.startsWith(TitleInSentence(items[item].title) + u", "_s) ||
                             name.startsWith(TitleInSentence(items[item].title) + u": "_s),
                         qPrintable(where));
                QVERIFY2(valueRead(name, items[item].cells[column]), qPrintable(where));
                QVERIFY2(!names.contains(name), qPrintable(where)); // no two cells alike
                names.insert(name);

                const QList<QJsonObject> found = tree.named(name);
                QVERIFY2(found.size() == 1, qPrintable(where));
                const QJsonObject &object = found[0];
                const QString role = expectedRole(cell);
                QCOMPARE(object[u"role"_s].toString(), role);
                QVERIFY2(hasState(object, u"showing"_s), qPrintable(where));
                QCOMPARE(hasState(object, u"enabled"_s), cell->isEnabled());
                if (role == u"label"_s) {
                    QVERIFY2(hasState(object, u"read only"_s), qPrintable(where));
                    QVERIFY2(!hasState(object, u"focusable"_s), qPrintable(where));
                    QVERIFY2(object[u"description"_s].toString().startsWith(u"Только для чтения"_s),
                             qPrintable(where));
                } else {
                    lists += role == u"combo box"_s;
                    QVERIFY2(hasState(object, u"focusable"_s), qPrintable(where));
                    QCOMPARE(object[u"actions"_s].toArray().contains(u"Press"_s),
                             cell->isEnabled());
                }
            }
        }
        // The hidden lists under the labels are not there at all.
        QCOMPARE(tree.countOf(u"combo box"_s), lists);
        qInfo("%s: %lld cells", qPrintable(entry.caption), qsizetype(names.size()));
    }
    // The status line's description is words, not markup.
    QLabel *status = p.frmMain.findChild<QLabel *>(u"lblStatus"_s);
    const Tree tree = walk();
    const QList<QJsonObject> line = tree.named(status->text());
    QCOMPARE(line.size(), 1);
    QVERIFY(!line[0][u"description"_s].toString().isEmpty());
    QVERIFY(!line[0][u"description"_s].toString().contains(u'<'));
}

// The main window is a frame named by its title; each pop-up a dialog named by what it is for,
// found by a screen reader while it is shown; the progress window's gauge tells its value.
void TestAtspi::everyWindowHasItsNameAndRole()
{
    test::SampleProgram p;
    const QPoint place = p.frmMain.mapToGlobal(QPoint(330, 150));
    struct Window
    {
        const char *what;
        std::function<QWidget *()> open;
        QString role;
    };
    const QList<Window> windows = {
        {"main window", [&] { return static_cast<QWidget *>(&p.frmMain); }, u"frame"_s},
        {"port dialog",
         [&] {
             p.frmMain.frmConnect->show();
             return p.frmMain.frmConnect.get();
         },
         u"dialog"_s},
        {"About",
         [&] {
             p.frmMain.frmAbout->show();
             return p.frmMain.frmAbout.get();
         },
         u"dialog"_s},
        {"progress window",
         [&] {
             p.frmMain.frmProgress->lblProgressCaption->setText(u"Чтение данных из прибора"_s);
             p.frmMain.frmProgress->setAccessibleName(u"Чтение данных из прибора"_s);
             p.frmMain.frmProgress->show();
             p.frmMain.frmProgress->gugProgress->setPosition(40);
             return p.frmMain.frmProgress.get();
         },
         u"dialog"_s},
        {"loop picker",
         [&] {
             p.frmMain.editors->frmSelectShS->showFor(PickerTag::RelayFirst,
                                                      u"Привязка ШС к Реле 1"_s, place);
             return p.frmMain.editors->frmSelectShS.get();
         },
         u"dialog"_s},
        {"switch picker",
         [&] {
             p.frmMain.editors->frmSelectOK->showFor(2, u"Привязка ОК к ОК03"_s, place);
             return p.frmMain.editors->frmSelectOK.get();
         },
         u"dialog"_s},
        {"number editor",
         [&] {
             p.frmMain.editors->frmNumberEditor->edit(PhoneCellTag(1, 0), u"123"_s, 10, place);
             return p.frmMain.editors->frmNumberEditor.get();
         },
         u"dialog"_s},
        {"text editor",
         [&] {
             p.frmMain.editors->frmTextEditor->edit(u"Объект 1"_s);
             return p.frmMain.editors->frmTextEditor.get();
         },
         u"dialog"_s},
    };
    for (const Window &window : windows) {
        QWidget *shown = window.open();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QString name = QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), window.what);
        const Tree tree = walk();
        bool found = false;
        for (const QJsonValue &entry : tree.windows)
            if (entry[u"name"_s].toString() == name && hasState(entry.toObject(), u"showing"_s)) {
                QCOMPARE(entry[u"role"_s].toString(), window.role);
                found = true;
            }
        QVERIFY2(found, qPrintable(QString::fromLatin1(window.what) + u" «"_s + name + u"»"_s));
        if (shown == p.frmMain.frmProgress.get()) {
            bool gauge = false;
            for (const QJsonValue &object : tree.objects)
                if (object[u"role"_s].toString() == u"progress bar"_s) {
                    QCOMPARE(object[u"value"_s].toDouble(),
                             double(p.frmMain.frmProgress->gugProgress->percentDone()));
                    QCOMPARE(object[u"maximum"_s].toDouble(), 100.0);
                    gauge = true;
                }
            QVERIFY(gauge);
        }
        if (shown != &p.frmMain) {
            shown->hide();
            QApplication::processEvents();
        }
    }
}

// The checks of a write's job in the journal window: the list by its name, each of its cells by
// the check, the column and the value, a result given as it reads.
void TestAtspi::journalChecksAreNamed()
{
    test::SampleProgram p;
    Journal &journal = p.frmMain.journal->journal();
    JournalEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.startedLocal = QDateTime::currentDateTime().addSecs(-600);
    entry.startedUtc = entry.startedLocal.toUTC();
    entry.technician = u"Петров П. П."_s;
    entry.computer = u"ноутбук-3"_s;
    entry.port = u"/dev/ttyUSB1"_s;
    entry.site = u"Склад №2"_s;
    entry.operation = TransferOperation::WriteAll;
    entry.before = p.data.SettingsImage;
    entry.after = p.data.SettingsImage;
    entry.result = TransferResult::Verified;
    entry.endedLocal = entry.startedLocal.addSecs(30);
    entry.endedUtc = entry.endedLocal.toUTC();
    RetestPlan plan;
    plan.checks = {PlanCheck{u"ШС04: проверить срабатывание"_s},
                   PlanCheck{SampleCheckText(11), true, 11}};
    QString error;
    JobChecks checks(journal, u"Петров П. П."_s);
    QVERIFY2(journal.recordWhole(entry, &error), qPrintable(error));
    QVERIFY2(checks.keepPlan(entry.id, plan, &error), qPrintable(error));
    CheckOutcome fault;
    fault.result = CheckResult::Faulty;
    fault.note = u"нет сигнала"_s;
    QVERIFY2(checks.giveResult(entry.id, fault, &error), qPrintable(error));

    p.frmMain.btnJournalClick();
    TfrmJournal *window = p.frmMain.frmJournal.get();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(window->checksView->isVisible());
    const Tree tree = walk();
    const QList<QJsonObject> list = tree.named(u"Проверки после записи"_s);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0][u"role"_s].toString(), u"tree"_s);
    for (const QString &name :
         {u"Проверка 1, проверка: ШС04: проверить срабатывание"_s,
          u"Проверка 1, результат: Неисправно"_s, u"Проверка 1, техник: Петров П. П."_s,
          u"Проверка 1, примечание: нет сигнала"_s, u"Проверка 2, результат: Не проверено"_s,
          u"Проверка 2, примечание: пусто"_s}) {
        const QList<QJsonObject> cells = tree.named(name);
        QVERIFY2(cells.size() == 1, qPrintable(name));
        QCOMPARE(cells[0][u"role"_s].toString(), u"table cell"_s);
    }
    window->hide();
}

int main(int argc, char *argv[])
{
    test::WindowManagerScreen session("1920x1080");
    wm = &session;
    if (!session.ready)
        unavailable = session.missing;
    else if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        unavailable = u"no session bus: run under dbus-run-session"_s;
    else if (test::WindowManagerScreen::run(
                 {u"sh"_s, u"-c"_s,
                  QStringLiteral(KLIRO_SYSTEM_PYTHON " -c \"import pyatspi\" && echo yes")})
                 .isEmpty())
        unavailable = u"python3-pyatspi is not installed"_s;
    // The accessibility bus is there before the program asks for it, and the program speaks
    // to it whether or not a screen reader has said it listens.
    else if (!test::WindowManagerScreen::run({u"dbus-send"_s, u"--session"_s, u"--print-reply"_s,
                                              u"--dest=org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                              u"org.a11y.Bus.GetAddress"_s})
                  .contains("unix:"))
        unavailable = u"no accessibility bus (at-spi2-core)"_s;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TestAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_atspi.moc"
