// The base of every page of the main window: a page renders its working copy from SharedData
// and reports the technician's edits upwards.
#pragma once

#include "shownChanges.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>

class QMenu;

namespace kliro {

// The windows that edit a cell for a page; one router in the program opens them.
enum class CellEditor
{
    LoopPicker,   // the check list of the loops, for a binding row named by its PickerTag
    SwitchPicker, // the check list of the switch outputs, for a row named by its PickerTag
    NumberEditor, // one field of a phone entry, named by its PhoneCellTag
    TextEditor,   // the provenance page's description (tag 0)
};

// A page's request to edit one of its cells: the editor with the tag it knows the cell by,
// and what that editor needs to open.
struct EditRequest
{
    CellEditor editor = CellEditor::TextEditor;
    int tag = 0;
    QString caption{}; // the pickers' caption
    QString text{};    // the editors' text as it stands
    int limit = 0;     // the number editor's most characters
    QPoint place{};    // the top left corner on the screen (pickers, number editor)
};

// The menu `menu` of `owner`, made on first use and emptied for new entries; none while it is
// open, since one key may reach the window twice (as a key and as a context menu event).
QMenu *MenuToFill(QMenu *&menu, QWidget *owner, const QString &name);

class PageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PageWidget(QWidget *parent = nullptr);

    // Renders the page's working copy from SharedData; runs under QSignalBlocker so that
    // rendering never reports itself as an edit.
    virtual void refresh() = 0;

    // The view's choices the page renders with from the next refresh on (passwords shown or
    // masked); they are no settings, and no edit.
    void setShownOptions(const ShownOptions &options) { viewOptions = options; }
    const ShownOptions &shownOptions() const { return viewOptions; }

    // The widget that shows column `column` (the page's own column id) of item `item` of the
    // page's items in words (in the page catalogue's order); none where the page shows no such
    // cell.
    virtual QWidget *shownCell(int item, ColumnId column) const;

    // The editor opened by an editRequested has taken the technician's choice for the cell
    // `tag` names: a picker stored its checks (`changed` when that changed the row), an editor
    // hands over its `text`. Every page hears of every editor's result and takes only its own.
    virtual void editAccepted(CellEditor editor, int tag, const QString &text, bool changed);
    // The editor has closed, accepted or not.
    virtual void editEnded(CellEditor editor, int tag);

    // Marks exactly these cells as differing from the panel; the others lose their marks.
    void markCells(const QList<CellAt> &cells);
    const QList<CellAt> &markedCells() const { return marked; }

    // The page's menu (right click, the Menu key or Shift+F10): "Вернуть значение прибора" for
    // a marked cell, "Вернуть страницу как в приборе" for a page with marks. Made when first
    // shown.
    QMenu *menu() const { return mnuCell; }

signals:
    // The technician changed something in the working copy.
    void modified();
    // A cell is to be edited in the editor the request names.
    void editRequested(const kliro::EditRequest &request);
    // The menu's entries: a marked cell's value, or every marked cell of the page, is to be
    // taken back from the panel.
    void takeBackRequested(const kliro::CellAt &cell);
    void pageTakeBackRequested();
    // The cell menu of `cell` (none: the menu of the page) is being filled: actions added now
    // show after the page's own.
    void cellMenuFilling(QMenu *menu, QWidget *cell);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The menu for `widget` (a cell, or none), at `place` on the screen.
    void showMenu(QWidget *widget, const QPoint &place);
    std::optional<CellAt> markedCellOf(const QWidget *widget) const;

    ShownOptions viewOptions;
    QMenu *mnuCell = nullptr;
    QList<CellAt> marked;
    QList<QPointer<QWidget>> markedWidgets;
};

} // namespace kliro
