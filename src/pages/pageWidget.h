// The base of every page of the main window: a page renders its working copy from SharedData
// and reports the technician's edits upwards.
#pragma once

#include "shownChanges.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace kliro {

class PageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PageWidget(QWidget *parent = nullptr);

    // Renders the page's working copy from SharedData; runs under QSignalBlocker so that
    // rendering never reports itself as an edit.
    virtual void refresh() = 0;

    // The widget that shows column `column` (the page's own column id) of item `item` of the
    // page's items in words (in the page catalogue's order); none where the page shows no such
    // cell.
    virtual QWidget *shownCell(int item, ColumnId column) const;

    // Marks exactly these cells as differing from the panel; the others lose their marks.
    void markCells(const QList<CellAt> &cells);
    const QList<CellAt> &markedCells() const { return marked; }

signals:
    // The technician changed something in the working copy.
    void modified();

private:
    QList<CellAt> marked;
    QList<QPointer<QWidget>> markedWidgets;
};

} // namespace kliro
