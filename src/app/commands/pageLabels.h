// The technician's labels of the panel on the line ("ШС03 — Склад, 2 этаж") on the pages: each
// labelled cell says its label in its accessible description, the status line says it while a
// cell of its item has the focus or the mouse, and a cell's menu (or Ctrl+L on the cell with the
// focus) edits it, one step of the undo history. Labels are the register's, never the panel's:
// without a panel found on the line there are none to show or edit.
#pragma once

#include "siteRegister.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QMenu;
class QUndoStack;
class QWidget;

namespace kliro {

class JournalSession;
class PageWidget;
class PanelRecognition;
class Prompts;

// The label item of a page's cell ("ШС03", "Телефон 1"), as the register names it; empty for a
// cell of no labelled item.
QString LabelItemOfCell(const QWidget *cell);

class PageLabels : public QObject
{
    Q_OBJECT

public:
    PageLabels(QWidget &window, JournalSession &journal, PanelRecognition &recognition,
               QUndoStack &history, Prompts &prompts);

    // A page's cells take the labels and tell of the focus and the mouse; its menu gets
    // "Подпись…".
    void pageMade(PageWidget *page);
    // The labels of the panel found, as the register holds them now; empty without one.
    const PanelLabels &labels() const { return shown; }
    // Takes the labels afresh from the register (after a read found a panel, after an edit).
    void reload();

    // "Подпись…" of the item of `cell`, for the panel found; nothing for another widget.
    void editLabel(QWidget *cell);
    // Ctrl+L: "Подпись…" of the cell with the focus; with the focus on no labelled cell, of an
    // item of the shown page `page` chosen from its items.
    void editFocusedLabel(PageWidget *page = nullptr);
    // Sets `item`'s label of the panel found (empty: takes it away), one step of the history.
    bool setLabel(const QString &item, const QString &label);
    // Sets the labels of `panel` (any panel of the register) from `before` to `after`, the
    // items that differ in one change and one step of the history; false, with the message
    // shown, when the register refused.
    bool setPanelLabels(const RegisterPanel &panel, const PanelLabels &before,
                        const PanelLabels &after);

    // Asks for `item`'s label, `current` offered; none when closed. A dialog unless set
    // otherwise (tests).
    std::function<std::optional<QString>(const QString &item, const QString &current)> askLabel;
    // Asks which of `items` (a page's, in order) to label; none when closed.
    std::function<std::optional<QString>(const QStringList &items)> askItem;

signals:
    // What the status line says of the cell under the focus or the mouse: "ШС03 — Склад, 2
    // этаж"; empty: the status line as it was.
    void noteChanged(const QString &note);
    // The labels changed: what names items with them (the comparison) follows.
    void labelsChanged();
    // The register's labels of panel `panelId` changed here (an edit, its undo or its redo).
    void stored(const QString &panelId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillMenu(QMenu *menu, QWidget *cell);
    void applyTo(QWidget *cell) const;
    void applyToPages() const;
    void tell();
    bool store(const QString &panelId, const PanelLabels &changes);

    QWidget &window;
    JournalSession &journal;
    PanelRecognition &recognition;
    QUndoStack &history;
    Prompts &prompts;
    QList<QPointer<PageWidget>> pages;
    PanelLabels shown;
    QPointer<QWidget> focused; // the labelled cell with the focus
    QPointer<QWidget> hovered; // the labelled cell under the mouse
};

} // namespace kliro
