// Every page's items in words against its widget: over the images every page of the catalogue
// is tried on, each cell of each item shows on the page exactly the text the core's item gives,
// in the widget the page names for that column, found by a name of its own. The core and the
// windows cannot disagree unnoticed.
#include "application.h"
#include "communicator.h"
#include "pageCatalog.h"
#include "pageWidget.h"
#include "pageWidgets.h"
#include "style.h"
#include "testImages.h"

#include <QLabel>
#include <QSet>
#include <QTest>
#include <memory>

using namespace kliro;
using namespace kliro::test;

Q_DECLARE_METATYPE(kliro::PageId)

namespace {

// The page widgets as the main window builds them, from the table of page widgets.
PageWidget *makePage(PageId id, SharedData &data, QWidget *host)
{
    PageWidget *page = MakePageWidget(id, data);
    page->setParent(host);
    return page;
}

// Whether `label` shows `text`: the text itself, or, where the cell is too narrow for it, the
// text's start cut with "…" and the whole text in the cell's hint.
bool showsText(const QLabel *label, const QString &text)
{
    const QString shown = label->text();
    if (shown == text)
        return true;
    return shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)) &&
           label->toolTip().endsWith(u'\n' + text);
}

} // namespace

class TestPageColumns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void columnTablesInIdOrder();
    void pagesShowTheCoreItems_data();
    void pagesShowTheCoreItems();
};

void TestPageColumns::initTestCase()
{
    InitApplication();
}

void TestPageColumns::columnTablesInIdOrder()
{
    // A column's id is its cell's place in each item: the marks of differing cells find their
    // widgets by it. Each column says what its cell is: a list has its code and its rule for a
    // choice, and is no editor's cell too.
    const auto whole = [](const auto &table) {
        if (!table.inIdOrder())
            return false;
        for (const auto &column : table) {
            if (!column.text)
                return false;
            if (column.chosen() && (!column.code || !column.choose || column.editedInDialog()))
                return false;
            if (!column.chosen() && (column.code || column.choose))
                return false;
        }
        return true;
    };
    QVERIFY(whole(OutputColumns()));
    QVERIFY(whole(LoopColumns()));
    QVERIFY(whole(RelayColumns()));
    QVERIFY(whole(SwitchColumns()));
    QVERIFY(whole(CommunicatorColumns()));
    QVERIFY(whole(PhoneColumns()));
    QVERIFY(whole(UserColumns()));
}

void TestPageColumns::pagesShowTheCoreItems_data()
{
    QTest::addColumn<PageId>("page");
    QTest::addColumn<bool>("passwordsShown");
    for (const PageEntry &entry : PageCatalog()) {
        if (!entry.shownItems)
            continue;
        QTest::newRow(qPrintable(entry.caption)) << entry.id << false;
        if (entry.id == PageId::Users)
            QTest::newRow(qPrintable(entry.caption + QStringLiteral(u" (пароли показаны)")))
                << entry.id << true;
    }
}

void TestPageColumns::pagesShowTheCoreItems()
{
    QFETCH(PageId, page);
    QFETCH(bool, passwordsShown);

    SharedData data;
    QWidget host;
    host.setFont(StandardFont());
    PageWidget *widget = makePage(page, data, &host);
    const PageEntry &entry = CatalogEntry(page);

    const QList<ImageBytes> images = catalogImages();
    for (qsizetype n = 0; n < images.size(); ++n) {
        decodeQuietly(data, images[n]);
        const ShownOptions options{.passwordsShown = passwordsShown};
        widget->setShownOptions(options);
        widget->refresh();

        const QList<ShownItem> items = entry.shownItems(data, options);
        QVERIFY(!items.isEmpty());
        QSet<QWidget *> cells;
        QSet<QString> names;
        qsizetype cellCount = 0;
        for (int item = 0; item < items.size(); ++item) {
            const ShownItem &shown = items[item];
            QCOMPARE(shown.captions.size(), shown.cells.size());
            for (int cell = 0; cell < shown.cells.size(); ++cell) {
                const QString where = QStringLiteral(u"image %1, %2 cell %3 (%4)")
                                          .arg(n)
                                          .arg(shown.title)
                                          .arg(cell)
                                          .arg(shown.captions[cell]);
                QWidget *cellWidget = widget->shownCell(item, ColumnId::atCell(cell));
                QVERIFY2(cellWidget, qPrintable(where + QStringLiteral(": no widget")));
                QVERIFY2(cellWidget->isVisibleTo(widget),
                         qPrintable(where + QStringLiteral(": hidden")));
                const auto *label = qobject_cast<const QLabel *>(cellWidget);
                QVERIFY2(label, qPrintable(where + QStringLiteral(": no label")));
                QVERIFY2(showsText(label, shown.cells[cell]),
                         qPrintable(where + QStringLiteral(": shows \"") + label->text() +
                                    QStringLiteral("\", the core gives \"") + shown.cells[cell] +
                                    u'"'));
                // Found by its name, as tests and accessibility tools find it, and by no
                // other control's.
                QVERIFY2(!cellWidget->objectName().isEmpty(),
                         qPrintable(where + QStringLiteral(": no name")));
                QVERIFY2(widget->findChild<QWidget *>(cellWidget->objectName()) == cellWidget,
                         qPrintable(where + QStringLiteral(": its name finds another control")));
                names.insert(cellWidget->objectName());
                cells.insert(cellWidget);
                ++cellCount;
            }
            // Nothing past an item's last cell.
            QCOMPARE(widget->shownCell(item, ColumnId::atCell(int(shown.cells.size()))), nullptr);
            QCOMPARE(widget->shownCell(item, ColumnId::atCell(-1)), nullptr);
        }
        // Every cell in a widget of its own, with a name of its own; nothing past the last item.
        QCOMPARE(cells.size(), cellCount);
        QCOMPARE(names.size(), cellCount);
        QCOMPARE(widget->shownCell(int(items.size()), ColumnId::atCell(0)), nullptr);
        QCOMPARE(widget->shownCell(-1, ColumnId::atCell(0)), nullptr);
    }
}

QTEST_MAIN(TestPageColumns)
#include "tst_pagecolumns.moc"
