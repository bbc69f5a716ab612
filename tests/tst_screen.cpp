// The main window and its pop-ups on a real X screen under a real window manager (Xvfb with
// openbox), clicked with xdotool as a technician's mouse would. CTest runs this program once
// per screen and scale: KLIRO_TEST_SCREEN (WIDTHxHEIGHT) and QT_SCALE_FACTOR.
#include "application.h"
#include "cellEditors.h"
#include "communicator.h"
#include "fileCommands.h"
#include "layoutChecks.h"
#include "pageWidget.h"
#include "sampleProgram.h"
#include "untAbout.h"
#include "untCompare.h"
#include "untConnect.h"
#include "untError.h"
#include "untMain.h"
#include "untNumberEditor.h"
#include "untSelectOK.h"
#include "untSelectShS.h"
#include "untTextEditor.h"
#include "windowManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>

using namespace kliro;

namespace {

test::WindowManagerScreen *wm = nullptr;

QByteArray tool(const QStringList &arguments)
{
    QProcess process;
    process.start(arguments.first(), arguments.mid(1));
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// A click of the real mouse at `point` of `widget`, through the X server and the window
// manager.
void clickAt(QWidget *widget, const QPoint &point)
{
    const QPoint global = widget->mapToGlobal(point);
    // xdotool speaks the screen's pixels; Qt's coordinates are scaled.
    const qreal ratio = widget->devicePixelRatioF();
    tool({u"xdotool"_qs, u"mousemove"_qs, QString::number(qRound(global.x() * ratio)),
          QString::number(qRound(global.y() * ratio)), u"click"_qs, u"1"_qs});
}

void pressKey(const QString &key)
{
    tool({u"xdotool"_qs, u"key"_qs, key});
}

// The top-level windows from bottom to top, as the window manager stacks them.
QList<WId> stacking()
{
    QList<WId> windows;
    const QByteArray out = tool({u"xprop"_qs, u"-root"_qs, u"_NET_CLIENT_LIST_STACKING"_qs});
    const qsizetype hash = out.indexOf('#');
    if (hash < 0)
        return windows;
    for (const QByteArray &id : out.mid(hash + 1).split(','))
        windows << WId(id.trimmed().toULongLong(nullptr, 16));
    return windows;
}

// The window's id on the X server as it is now (QWidget::winId() keeps the first one a widget
// had, should its window on the screen be made anew).
WId xid(QWidget *window)
{
    return window->windowHandle()->winId();
}

WId transientFor(QWidget *window)
{
    const QByteArray out =
        tool({u"xprop"_qs, u"-id"_qs, QString::number(xid(window)), u"WM_TRANSIENT_FOR"_qs});
    const qsizetype hash = out.indexOf('#');
    return hash < 0 ? 0 : WId(out.mid(hash + 1).trimmed().toULongLong(nullptr, 16));
}

WId activeWindow()
{
    return WId(tool({u"xdotool"_qs, u"getactivewindow"_qs}).trimmed().toULongLong());
}

// The window with its frame, as the window manager shows it: asked of its window on the screen
// each time. (The widget keeps the frame it first heard of, and a frame heard of while the window
// manager was still putting it on can measure nothing at all.)
QRect framed(QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameGeometry()
                                  : window->frameGeometry();
}

// What the window and its frame measure, for a message.
QByteArray frameFacts(QWidget *window)
{
    const QRect g = window->geometry();
    const QMargins m = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QRect f = framed(window);
    return QStringLiteral("geometry %1,%2 %3x%4, frame margins %5 %6 %7 %8, framed %9,%10 %11x%12")
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(m.left())
        .arg(m.top())
        .arg(m.right())
        .arg(m.bottom())
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height())
        .toLocal8Bit();
}

// A started program, connected, with the sample settings loaded: what the technician sees.
struct Program : test::SampleProgram
{
    Program()
    {
        // Framed by the window manager, and fitted to the screen with that frame.
        QTRY_VERIFY(!frmMain.windowHandle()->frameMargins().isNull());
        QTest::qWait(100);
    }

    QWidget *canvas() const { return frmMain.findChild<QWidget *>(u"pageCanvas"_qs); }
    QScrollArea *pageArea() const { return frmMain.findChild<QScrollArea *>(u"pageArea"_qs); }
    QAbstractButton *button(const char *name) const
    {
        return frmMain.findChild<QAbstractButton *>(QLatin1StringView(name));
    }
    // A tool of the tab row clicked where it shows: its button, or, folded into "Ещё" where
    // the tabs leave no room, its entry in that menu.
    void clickTool(const char *name)
    {
        QAbstractButton *tool = button(name);
        QWidget *shown = tool->isVisible() ? tool : button("btnTools");
        pageArea()->ensureWidgetVisible(shown);
        clickAt(shown, shown->rect().center());
        if (shown == tool)
            return;
        QTRY_VERIFY(frmMain.findChild<QMenu *>(u"mnuTools"_qs)->isVisible());
        auto *menu = frmMain.findChild<QMenu *>(u"mnuTools"_qs);
        QAction *entry = menu->findChild<QAction *>(u"mni"_qs + QLatin1StringView(name).mid(3));
        QVERIFY(entry);
        clickAt(menu, menu->actionGeometry(entry).center());
    }
};

// One pop-up the technician opens over the main window: how it is opened and how it closes.
struct Popup
{
    std::function<QWidget *(Program &)> open;
    bool closesByClick = false; // the About box; the others close by Esc
};

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT
    // An answer for every question the windows ask.
    kliro::test::WindowTestEnvironment environment;

private slots:
    void initTestCase();

    void popupsStayAboveTheMainWindow_data();
    void popupsStayAboveTheMainWindow();
    void windowFitsTheScreen();
    void pagesScrollUnderTheCommandRow();
    void popupsStayOnTheScreen_data();
    void popupsStayOnTheScreen();
    void windowBesideTheMainWindow_data();
    void windowBesideTheMainWindow();
};

void TestScreen::initTestCase()
{
    if (!wm->ready)
        QSKIP(qPrintable(wm->missing));
    test::testPrompts().setErrorHandler([](const QString &text) { QFAIL(qPrintable(text)); });
    InitApplication();
    qInfo("screen %s at %.2f: %d x %d free", qgetenv("KLIRO_TEST_SCREEN").constData(),
          QGuiApplication::primaryScreen()->devicePixelRatio(),
          QGuiApplication::primaryScreen()->availableGeometry().width(),
          QGuiApplication::primaryScreen()->availableGeometry().height());
}

namespace {

// The pop-ups a page's cells and the command row open, each placed as its opener places it.
QList<std::pair<const char *, Popup>> popups()
{
    const auto nearCentre = [](Program &p) { return p.frmMain.mapToGlobal(QPoint(330, 150)); };
    return {
        {"About",
         {[](Program &p) -> QWidget * {
              p.button("btnAbout")->click();
              return p.frmMain.frmAbout.get();
          },
          true}},
        {"loop picker", {[nearCentre](Program &p) -> QWidget * {
             auto *picker = p.frmMain.editors->frmSelectShS.get();
             picker->showFor(PickerTag::RelayFirst, u"Привязка ШС к Реле 1"_qs, nearCentre(p));
             return picker;
         }}},
        {"switch picker", {[nearCentre](Program &p) -> QWidget * {
             auto *picker = p.frmMain.editors->frmSelectOK.get();
             picker->showFor(2, u"Привязка ОК к ОК03"_qs, nearCentre(p));
             return picker;
         }}},
        {"number editor", {[nearCentre](Program &p) -> QWidget * {
             auto *editor = p.frmMain.editors->frmNumberEditor.get();
             editor->edit(PhoneCellTag(1, 0), u"123"_qs, 10, nearCentre(p));
             return editor;
         }}},
        {"text editor", {[](Program &p) -> QWidget * {
             auto *editor = p.frmMain.editors->frmTextEditor.get();
             editor->edit(u"Объект 1"_qs);
             return editor;
         }}},
    };
}

} // namespace

void TestScreen::popupsStayAboveTheMainWindow_data()
{
    QTest::addColumn<int>("index");
    int index = 0;
    for (const auto &[name, popup] : popups())
        QTest::newRow(name) << index++;
}

// A click on the greyed main window leaves the pop-up above it, with the keyboard; the pop-up
// then closes as usual and gives the main window back.
void TestScreen::popupsStayAboveTheMainWindow()
{
    QFETCH(int, index);
    const Popup popup = popups().at(index).second;
    Program p;
    QWidget *window = popup.open(p);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(activeWindow(), xid(window));
    QVERIFY(!p.frmMain.isEnabled());
    QCOMPARE(transientFor(window), xid(&p.frmMain));

    // Left of every pop-up: the pages' captions.
    clickAt(&p.frmMain, QPoint(12, 200));
    QTest::qWait(300);
    QVERIFY(window->isVisible());
    QTRY_COMPARE(activeWindow(), xid(window));
    const QList<WId> order = stacking();
    QVERIFY2(order.indexOf(xid(window)) > order.indexOf(xid(&p.frmMain)),
             "the pop-up went behind the main window");
    QVERIFY(!p.frmMain.isEnabled());

    if (popup.closesByClick)
        clickAt(window, QPoint(window->width() / 2, window->height() / 2));
    else
        pressKey(u"Escape"_qs);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(p.frmMain.isEnabled());
    QTRY_COMPARE(activeWindow(), xid(&p.frmMain));
}

// The whole window on the screen, frame included; at full size where the screen has room;
// the command row whole, each button inside the window and clear of the others; the tab row
// whole.
void TestScreen::windowFitsTheScreen()
{
    Program p;
    const QRect free = p.frmMain.screen()->availableGeometry();
    QVERIFY2(free.contains(framed(&p.frmMain)),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on a free area of %5x%6")
                            .arg(framed(&p.frmMain).x())
                            .arg(framed(&p.frmMain).y())
                            .arg(framed(&p.frmMain).width())
                            .arg(framed(&p.frmMain).height())
                            .arg(free.width())
                            .arg(free.height())));
    const QMargins frame = p.frmMain.windowHandle()->frameMargins();
    // The window manager's last word on the size may come after the frame. At a fractional
    // scale the size is asked in device pixels, and on a busy machine the window manager has
    // been seen to settle one device pixel short (561⅓ for 562): a pixel of rounding, no more.
    const qreal ratio = p.frmMain.devicePixelRatioF();
    const int rounding = qFuzzyCompare(ratio, std::round(ratio)) ? 0 : 1;
    const auto fullSize = [&] {
        const QSize size = p.frmMain.size();
        return std::abs(size.width() - 791) <= rounding &&
               std::abs(size.height() - 562) <= rounding;
    };
    if (free.width() >= 791 + frame.left() + frame.right() &&
        free.height() >= 562 + frame.top() + frame.bottom())
        QTRY_VERIFY2(fullSize(), qPrintable(QStringLiteral("%1x%2 at a scale of %3")
                                                .arg(p.frmMain.width())
                                                .arg(p.frmMain.height())
                                                .arg(ratio)));

    QList<QWidget *> row;
    for (QWidget *child : p.frmMain.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child != p.pageArea() && child->isVisible())
            row << child;
    QVERIFY(row.contains(p.button("btnWriteAll")));
    for (const char *name :
         {"btnHelp", "btnAbout", "btnRead", "btnLoad", "btnSave", "btnWrite", "btnWriteAll"})
        QVERIFY2(p.frmMain.rect().contains(p.button(name)->geometry()), name);
    // The command row under the page area, not over it.
    for (QWidget *control : row)
        QVERIFY2(control->y() >= p.pageArea()->geometry().bottom(),
                 qPrintable(control->objectName()));
    // Each button's caption and the status line whole, nothing over anything else.
    for (int i = 0; i < row.size(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(row[i]))
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
        for (int j = i + 1; j < row.size(); ++j)
            QVERIFY2(!row[i]->geometry().intersects(row[j]->geometry()),
                     qPrintable(row[i]->objectName() + u" / "_qs + row[j]->objectName()));
    }

    // Every tab and every tool of the tab row in view, at this scale's fonts.
    const QStringList rowFaults = test::tabRowFaults(p.frmMain.findChild<QTabWidget *>());
    QVERIFY2(rowFaults.isEmpty(), qPrintable(rowFaults.join(u"; ")));

    // The users page shows "Показать" too.
    p.frmMain.showPage(PageId::Users);
    QVERIFY(p.button("btnShowHide")->isVisible());
    QVERIFY(!p.button("btnShowHide")->geometry().intersects(p.button("btnAbout")->geometry()));
    QVERIFY(p.frmMain.rect().contains(p.button("btnShowHide")->geometry()));
}

// On every page the layout stays whole; where the window is smaller than it, the page area
// scrolls to each of its corners, and Tab brings each cell it reaches into view.
void TestScreen::pagesScrollUnderTheCommandRow()
{
    Program p;
    QScrollArea *area = p.pageArea();
    QWidget *viewport = area->viewport();
    const bool smaller = p.frmMain.height() < 562 || p.frmMain.width() < 791;
    QCOMPARE(area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0,
             smaller);
    for (const PageEntry &entry : PageCatalog()) {
        p.frmMain.showPage(entry.id);
        PageWidget *page = p.frmMain.page(entry.id);
        const QStringList faults = test::layoutFaults(page);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
        // The far corner of the page can be scrolled to.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        const QPoint corner = page->mapTo(viewport, QPoint(page->width(), page->height()));
        QVERIFY(viewport->rect().adjusted(0, 0, 1, 1).contains(corner));
        area->verticalScrollBar()->setValue(0);
        area->horizontalScrollBar()->setValue(0);
    }

    // Tab through the loops page's cells: each one reached is in view.
    p.frmMain.showPage(PageId::Loops);
    p.frmMain.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.frmMain));
    PageWidget *page = p.frmMain.page(PageId::Loops);
    page->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    for (int press = 0; press < 80; ++press) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (!page->isAncestorOf(focus))
            break;
        const QRect shown(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
        QVERIFY2(viewport->rect().contains(shown), qPrintable(focus->toolTip()));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

void TestScreen::popupsStayOnTheScreen_data()
{
    QTest::addColumn<int>("index");
    int index = 0;
    for (const auto &[name, popup] : popups())
        QTest::newRow(name) << index++;
    QTest::newRow("comparison") << -1;
}

// Wherever its opener places it, a pop-up is whole on the screen.
void TestScreen::popupsStayOnTheScreen()
{
    QFETCH(int, index);
    Program p;
    // Its opener far to the bottom right: a cell in the last row of a scrolled page.
    p.frmMain.move(p.frmMain.screen()->availableGeometry().bottomRight() -
                   QPoint(p.frmMain.width(), p.frmMain.height()));
    QWidget *window = nullptr;
    if (index >= 0) {
        window = popups().at(index).second.open(p);
    } else {
        auto other = std::make_unique<SharedData>();
        other->resetToStartup();
        p.frmMain.frmCompare->compareWith(std::move(other), u"В файле"_qs,
                                          {u"с файлом"_qs, u"от файла"_qs});
        window = p.frmMain.frmCompare.get();
    }
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY2(!framed(window).isEmpty(), frameFacts(window).constData());
    const QRect free = window->screen()->availableGeometry();
    QTRY_VERIFY2(free.contains(framed(window)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                               .arg(framed(window).x())
                                                               .arg(framed(window).y())
                                                               .arg(framed(window).width())
                                                               .arg(framed(window).height())));
    window->hide();
}

void TestScreen::windowBesideTheMainWindow_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("area"); // the scroll area that holds the window's controls
    QTest::newRow("journal") << u"btnJournal"_qs << u"journalArea"_qs;
    QTest::newRow("sites") << u"btnSites"_qs << u"sitesArea"_qs;
}

// "Журнал…" or "Объекты…" clicked: whole on the screen, beside the main window and above it,
// which stays in use; Esc closes it.
void TestScreen::windowBesideTheMainWindow()
{
    QFETCH(QString, tool);
    QFETCH(QString, area);
    Program p;
    // The tool in view, where the window is narrower than its pages (Ctrl+J works all the same).
    p.clickTool(qPrintable(tool));
    const auto shown = [&p, &area]() -> QWidget * {
        const auto *controls = p.frmMain.findChild<QScrollArea *>(area);
        return controls && controls->window()->isVisible() ? controls->window() : nullptr;
    };
    QTRY_VERIFY(shown());
    QWidget *window = shown();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(activeWindow(), xid(window));
    QCOMPARE(transientFor(window), xid(&p.frmMain));
    QTRY_VERIFY2(!framed(window).isEmpty(), frameFacts(window).constData());
    const QRect free = window->screen()->availableGeometry();
    QTRY_VERIFY2(free.contains(framed(window)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                               .arg(framed(window).x())
                                                               .arg(framed(window).y())
                                                               .arg(framed(window).width())
                                                               .arg(framed(window).height())));
    // Nothing squeezed below what its layout needs: a small screen scrolls it.
    const QWidget *content = window->findChild<QScrollArea *>(area)->widget();
    QVERIFY(content->width() >= content->minimumSizeHint().width());
    QVERIFY(content->height() >= content->minimumSizeHint().height());

    // The main window takes the keyboard and stays usable; the window stays above it.
    QVERIFY(p.frmMain.isEnabled());
    ::tool({u"xdotool"_qs, u"windowactivate"_qs, QString::number(xid(&p.frmMain))});
    QTRY_COMPARE(activeWindow(), xid(&p.frmMain));
    QTest::qWait(200);
    const QList<WId> order = stacking();
    QVERIFY2(order.indexOf(xid(window)) > order.indexOf(xid(&p.frmMain)),
             "the window went behind the main window");

    window->activateWindow();
    QTRY_COMPARE(activeWindow(), xid(window));
    pressKey(u"Escape"_qs);
    QTRY_VERIFY(!window->isVisible());
}

int main(int argc, char *argv[])
{
    QByteArray screen = qgetenv("KLIRO_TEST_SCREEN");
    if (screen.isEmpty())
        screen = "1920x1080";
    test::WindowManagerScreen session(screen);
    wm = &session;
    QApplication app(argc, argv);
    TestScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen.moc"
