#include "pageWidget.h"

#include "cellMark.h"
#include "shapes.h"

namespace kliro {

PageWidget::PageWidget(QWidget *parent) : QWidget(parent)
{
    // Pages lie on the button face: the even row bands and the provenance page's description
    // share its colour, so only the silver bands stand out.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Colors::buttonFace);
    setPalette(colours);
}

QWidget *PageWidget::shownCell(int, ColumnId) const
{
    return nullptr;
}

void PageWidget::editAccepted(CellEditor, int, const QString &, bool) {}

void PageWidget::editEnded(CellEditor, int) {}

void PageWidget::markCells(const QList<CellAt> &cells)
{
    QList<QPointer<QWidget>> widgets;
    for (const CellAt &at : cells)
        if (QWidget *cell = shownCell(at.item, ColumnId::atCell(at.cell)))
            widgets.append(cell);
    for (const QPointer<QWidget> &cell : std::as_const(markedWidgets))
        if (cell && !widgets.contains(cell))
            SetCellMark(cell, false);
    for (const QPointer<QWidget> &cell : std::as_const(widgets))
        SetCellMark(cell, true);
    marked = cells;
    markedWidgets = widgets;
}

} // namespace kliro
