// The main window's page container: a tab per page of the catalogue (tshInsertion, ...), the
// page's widget made from the table of page widgets when it is first asked for, and the marks
// of pages that differ from the panel on their tabs.
#pragma once

#include "pageCatalog.h"
#include "shownChanges.h"

#include <QTabWidget>
#include <array>

class QMenu;

namespace kliro {

class PageWidget;
class ToolRow;

class PageTabs : public QTabWidget
{
    Q_OBJECT

public:
    PageTabs(SharedData &data, QWidget *parent);

    QWidget *tab(PageId id) const { return tabs[size_t(id)]; }
    PageId currentPage() const { return PageId(currentIndex()); }
    void showPage(PageId id) { setCurrentIndex(int(id)); }

    // The widget of page `id`, made in its tab on the first call.
    PageWidget *page(PageId id);
    // The page's widget where it is made already; none otherwise.
    PageWidget *madePage(PageId id) const { return pages_[size_t(id)]; }
    // The widgets made so far, in tab order.
    QList<PageWidget *> pages() const;

    // The tools in the free end of the tab row: shown whole while they fit beside every tab,
    // folded into one menu button while they do not (a page more, a larger font).
    void setTools(ToolRow *tools);

    // Renders every page made from its working copy.
    void refreshPages();
    // Marks these cells of page `id` as differing from the panel (or the file), and says so on
    // its tab, with `hint` there.
    void markPage(PageId id, const QList<CellAt> &cells, const QString &hint);

signals:
    // A page's widget was made, not yet rendered.
    void pageMade(kliro::PageWidget *page);
    // "Вернуть страницу как в приборе" in a tab's menu.
    void pageTakeBackRequested(kliro::PageId page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    SharedData &data;
    std::array<QWidget *, PageCount> tabs{};
    std::array<PageWidget *, PageCount> pages_{};
    std::array<QList<CellAt>, PageCount> marks;

    ToolRow *tools = nullptr;
    void fitTools();

    // A tab's menu, at `place` on the screen.
    void showTabMenu(int index, const QPoint &place);
    QMenu *mnuTab = nullptr;
};

} // namespace kliro
