#include "pageTabs.h"

#include "commandBar.h"
#include "pageWidget.h"
#include "pageWidgets.h"
#include "untChanges.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kliro {

namespace {

// Each tab as wide as its caption with the mark of changes: the " *" of a page that differs
// from the panel moves no tab.
class MarkedTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize hint = QTabBar::tabSizeHint(index);
        const QString caption = tabData(index).toString();
        // Measured as the tab bar measures its captions.
        const QFontMetrics metrics = fontMetrics();
        const auto width = [&](const QString &text) {
            return metrics.size(Qt::TextShowMnemonic, text).width();
        };
        hint.rwidth() +=
            std::max(0, width(ShownChanges::markedCaption(caption)) - width(tabText(index)));
        return hint;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

// The room the style leaves round a tab's caption, halved (and drawn so): the seven tabs and
// the tools share one row, and every tab stays in view beside the tools.
class NarrowTabStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

} // namespace

PageTabs::PageTabs(SharedData &data, QWidget *parent) : QTabWidget(parent), data(data)
{
    setObjectName(QStringLiteral("PageControl"));
    setTabBar(new MarkedTabBar(this));
    auto *narrow = new NarrowTabStyle(QStyleFactory::create(QApplication::style()->name()));
    narrow->setParent(tabBar());
    tabBar()->setStyle(narrow);
    tabBar()->setUsesScrollButtons(false);
    tabBar()->setElideMode(Qt::ElideNone);
    tabBar()->setAttribute(Qt::WA_Hover);
    for (const PageEntry &page : PageCatalog()) {
        auto *tab = new QWidget;
        tab->setObjectName(PageTabName(page.id));
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        addTab(tab, page.caption);
        tabs[size_t(page.id)] = tab;
    }
    tabBar()->installEventFilter(this);
}

bool PageTabs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tabBar())
        return QTabWidget::eventFilter(watched, event);
    // By the mouse, the tab under it; by the Menu key or Shift+F10, the current one.
    if (event->type() == QEvent::ContextMenu) {
        const auto *menu = static_cast<QContextMenuEvent *>(event);
        const bool mouse = menu->reason() == QContextMenuEvent::Mouse;
        const int index = mouse ? tabBar()->tabAt(menu->pos()) : currentIndex();
        if (index >= 0)
            showTabMenu(index, mouse
                                   ? menu->globalPos()
                                   : tabBar()->mapToGlobal(tabBar()->tabRect(index).bottomLeft()));
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) ||
            (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier)) {
            showTabMenu(currentIndex(),
                        tabBar()->mapToGlobal(tabBar()->tabRect(currentIndex()).bottomLeft()));
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void PageTabs::showTabMenu(int index, const QPoint &place)
{
    if (!MenuToFill(mnuTab, this, QStringLiteral("mnuTab")))
        return;
    const auto id = PageId(index);
    QAction *takePage = mnuTab->addAction(QStringLiteral(u"Вернуть страницу как в приборе"), this,
                                          [this, id] { emit pageTakeBackRequested(id); });
    takePage->setObjectName(QStringLiteral("actTakePage"));
    takePage->setEnabled(!marks[size_t(id)].isEmpty());
    mnuTab->popup(place);
    mnuTab->setActiveAction(takePage);
}

void PageTabs::setTools(ToolRow *row)
{
    tools = row;
    setCornerWidget(row, Qt::TopRightCorner);
    fitTools();
}

void PageTabs::fitTools()
{
    if (!tools)
        return;
    // Every tab at its full width, and as many of the tools beside them as there is room for,
    // the others folded into "Ещё"; the tab bar is measured as its tabs want it, never as the
    // room left squeezes it.
    int shown = tools->toolCount();
    while (shown > 0 && tabBar()->sizeHint().width() + tools->widthShowing(shown) > width())
        --shown;
    if (shown == tools->shownCount())
        return;
    tools->setShownCount(shown);
    // The tabs and the tools placed again at once, as the tab widget places them.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &relayout);
}

void PageTabs::changeEvent(QEvent *event)
{
    QTabWidget::changeEvent(event);
    // Another font or style measures the tabs and the tools anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitTools();
}

void PageTabs::resizeEvent(QResizeEvent *event)
{
    fitTools();
    QTabWidget::resizeEvent(event);
}

void PageTabs::showEvent(QShowEvent *event)
{
    fitTools();
    QTabWidget::showEvent(event);
}

void PageTabs::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    // The caption without its mark, which the tab keeps room for; the caption told again, so
    // that a bar already shown measures the tab anew.
    tabBar()->setTabData(index, tabText(index));
    tabBar()->setTabText(index, tabText(index));
    fitTools();
}

void PageTabs::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    fitTools();
}

PageWidget *PageTabs::page(PageId id)
{
    PageWidget *&made = pages_[size_t(id)];
    if (!made) {
        made = MakePageWidget(id, data);
        tab(id)->layout()->addWidget(made);
        emit pageMade(made);
        // Marked as it would have been had it been there all along.
        made->markCells(marks[size_t(id)]);
        // Shown now, where its tab is: not on the next turn of the event loop, as a layout
        // would show it.
        if (tab(id)->isVisible())
            made->show();
    }
    return made;
}

QList<PageWidget *> PageTabs::pages() const
{
    QList<PageWidget *> made;
    for (PageWidget *page : pages_)
        if (page)
            made.append(page);
    return made;
}

void PageTabs::refreshPages()
{
    for (PageWidget *page : pages())
        page->refresh();
}

void PageTabs::markPage(PageId id, const QList<CellAt> &cells, const QString &hint)
{
    marks[size_t(id)] = cells;
    if (PageWidget *page = madePage(id))
        page->markCells(cells);
    const QString &caption = CatalogEntry(id).caption;
    const int index = indexOf(tab(id));
    setTabText(index, cells.isEmpty() ? caption : ShownChanges::markedCaption(caption));
    setTabToolTip(index, cells.isEmpty() ? QString() : hint);
}

} // namespace kliro
