// The history of edits: every edit on a page (a list's close-up, a picker's or an editor's
// "ОК") and every value taken back is one step of a QUndoStack. A step holds the shown settings
// before and after it, so undo and redo put a whole state back and the window renders it
// through the pages' normal refresh; a read or a load starts a new history.
#pragma once

#include "pageCatalog.h"
#include "shownChanges.h"

#include <QObject>
#include <memory>

class QUndoStack;
class QWidget;

namespace kliro {

class PageWidget;
class PanelMirror;
class Prompts;

class EditHistory : public QObject
{
    Q_OBJECT

public:
    // `mirror`, what the panel is known to hold, is the source of "Вернуть значение прибора"
    // and "Вернуть страницу как в приборе".
    EditHistory(SharedData &data, const PanelMirror &mirror, Prompts &prompts, QObject *parent);
    ~EditHistory() override;

    QUndoStack *stack;

    // The page's edits become steps, and its menu's requests take values back from the panel.
    void attach(PageWidget *widget, PageId page);

    // Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z in another window of the program (the comparison), where
    // values are taken too.
    void addKeysTo(QWidget *window);

    // The hints of the two buttons: "Отменить: ШС09 — режим работы", or what they do when there
    // is nothing to undo or redo.
    QString undoHint() const;
    QString redoHint() const;

    // Takes the differences from `source` ("прибора", "из файла" name it in words) as one step;
    // says what the pages' rules refused.
    void takeDifferences(const QList<ShownDifference> &differences, const SharedData &source,
                         const QString &sourceWords);

    // Every setting of `source` onto the pages as one step named `name` (the panel's settings,
    // shown instead of the edits, which stay undoable); `page` is the page shown.
    void takeAll(const SharedData &source, PageId page, const QString &name);

public slots:
    // Settings read or loaded: the history starts anew from them.
    void restart();
    // Page `page` has been edited: one step, named by the cell that changed.
    void recordEdit(kliro::PageId page);
    // "Вернуть значение прибора" on a cell, "Вернуть страницу как в приборе" on a page.
    void takeCellFromPanel(kliro::PageId page, const kliro::CellAt &cell);
    void takePageFromPanel(kliro::PageId page);
    void undo();
    void redo();

signals:
    // The shown settings were set to a step's state, or values were taken: the pages, the marks
    // and an open comparison are to follow, and `page`, the step's, to be shown.
    void applied(kliro::PageId page);
    // What was just done, for the window's status line.
    void done(const QString &what, const QString &detail);

private:
    friend class EditStep;
    // A new step from the state the last one left to the shown settings as they are now; none
    // where nothing changed.
    bool push(PageId page, const QString &name);
    // The shown settings set to `target`, a side of the step that changed `from` into `to`.
    void apply(PageId page, const SharedData &target, const SharedData &other);
    std::unique_ptr<SharedData> panelOrSay();
    void take(const QList<ShownDifference> &differences, const SharedData &source,
              const QString &name, const QString &sourceWords);

    SharedData &data;
    const PanelMirror &mirror;
    Prompts &prompts;
    // The shown settings as the last step (or the read, or the load) left them.
    std::unique_ptr<SharedData> current;
};

} // namespace kliro
