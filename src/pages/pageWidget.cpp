/*
 * Keeps the marks on a page's differing cells and builds the page's context menu from them.
 * markCells turns items and columns into widgets through the page's own shownCell and stores both
 * lists; markedCellOf goes the other way, from a widget to its cell. Mouse and keyboard both end
 * in showMenu, whose own entries only emit requests: choosing one changes no setting and no mark
 * here.
 */
#include "pageWidget.h"

#include "cellMark.h"
#include "cellSpeech.h"
#include "shapes.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace kliro {

PageWidget::PageWidget(QWidget *parent) : QWidget(parent)
{
    SetSpokenWindow(this, SpokenWindow::Page);
    // Pages lie on the button face: the even row bands and the provenance page's description
    // share its colour, so only the silver bands stand out.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Colors::buttonFace);
    setPalette(colours);
}

// A page that keeps this version still records its marked cells, but no widget gets a mark and the
// menu finds no cell.
QWidget *PageWidget::shownCell(int, ColumnId) const
{
    return nullptr;
}

void PageWidget::editAccepted(CellEditor, int, const QString &, bool) {}

void PageWidget::editEnded(CellEditor, int) {}

// The new widgets are looked up first, so a cell marked before and after is not switched off in
// between. A cell without a widget is left out of the widget list but stays in `marked`, and so
// still enables the menu's page entry.
void PageWidget::markCells(const QList<CellAt> &cells)
{
    QList<QPointer<QWidget>> widgets;
    for (const CellAt &at : cells)
        if (QWidget *cell = shownCell(at.item, ColumnId::atCell(at.cell)))
            widgets.append(cell);
    // A widget deleted since the last call has left a null QPointer, which is passed over.
    for (const QPointer<QWidget> &cell : std::as_const(markedWidgets))
        if (cell && !widgets.contains(cell))
            SetCellMark(cell, false);
    for (const QPointer<QWidget> &cell : std::as_const(widgets))
        SetCellMark(cell, true);
    marked = cells;
    markedWidgets = widgets;
}

// Asks shownCell afresh instead of reading markedWidgets, so a widget rebuilt since markCells is
// still found. The match is exact: a child inside a cell's widget is no cell.
std::optional<CellAt> PageWidget::markedCellOf(const QWidget *widget) const
{
    // Without the null test, no widget at all would match the first marked cell that the page does
    // not show.
    for (const CellAt &at : marked)
        if (widget && shownCell(at.item, ColumnId::atCell(at.cell)) == widget)
            return at;
    return std::nullopt;
}

void PageWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // By the mouse, the cell under it; by the keyboard, the cell with the focus.
    QWidget *widget =
        event->reason() == QContextMenuEvent::Mouse ? childAt(event->pos()) : focusWidget();
    const QPoint place =
        event->reason() == QContextMenuEvent::Mouse || !widget || !isAncestorOf(widget)
            ? event->globalPos()
            : widget->mapToGlobal(QPoint(0, widget->height()));
    showMenu(widget, place);
    event->accept();
}

void PageWidget::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 as the Menu key; the Menu key itself comes as a context menu event where the
    // platform makes one, and as a key where it does not.
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        QWidget::keyPressEvent(event);
        return;
    }
    QWidget *widget = focusWidget();
    const QPoint place = widget && isAncestorOf(widget)
                             ? widget->mapToGlobal(QPoint(0, widget->height()))
                             : mapToGlobal(QPoint(0, 0));
    showMenu(widget, place);
    event->accept();
}

QMenu *MenuToFill(QMenu *&menu, QWidget *owner, const QString &name)
{
    if (menu && menu->isVisible())
        return nullptr;
    if (!menu) {
        menu = new QMenu(owner);
        menu->setObjectName(name);
    }
    // Deletes the old entries together with their connections, so none can report the cell of an
    // earlier showing.
    menu->clear();
    return menu;
}

// With two cells marked and a click on a third, the cell entry is greyed and the page entry is
// live. popup does not wait for a choice, so the cell entry's handler carries its own copy of the
// cell.
void PageWidget::showMenu(QWidget *widget, const QPoint &place)
{
    if (!MenuToFill(mnuCell, this, QStringLiteral("mnuCell")))
        return;
    const std::optional<CellAt> cell = markedCellOf(widget);
    QAction *takeCell = mnuCell->addAction(QStringLiteral(u"Вернуть значение прибора"));
    takeCell->setObjectName(QStringLiteral("actTakeCell"));
    takeCell->setEnabled(cell.has_value());
    if (cell)
        connect(takeCell, &QAction::triggered, this,
                [this, at = *cell] { emit takeBackRequested(at); });
    QAction *takePage = mnuCell->addAction(QStringLiteral(u"Вернуть страницу как в приборе"));
    takePage->setObjectName(QStringLiteral("actTakePage"));
    takePage->setEnabled(!marked.isEmpty());
    connect(takePage, &QAction::triggered, this, &PageWidget::pageTakeBackRequested);
    emit cellMenuFilling(mnuCell, widget);
    mnuCell->popup(place);
    mnuCell->setActiveAction(cell ? takeCell : takePage);
}

} // namespace kliro
