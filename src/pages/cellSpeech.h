// What a screen reader hears of the program's windows: every page cell named by its item, its
// column and its value, with a role that says whether and how it is changed; the main window a
// frame; the pages without their decoration and hidden lists. Qt's accessibility bridge (AT-SPI
// on Linux, UI Automation on Windows) reads these interfaces.
#pragma once

#include <QString>

class QComboBox;
class QObject;
class QWidget;

namespace kliro {

// How a page's cell is changed: from a list (a combo box), in a dialog of its own (a button
// that opens it), or not at all (a label that only shows a value).
enum class CellRole
{
    Choice,
    Dialog,
    ReadOnly,
};

// Ties `cell`, the widget that shows a page's cell, to what a screen reader says of it: the
// item's title as the page shows it ("ШС03:"), the column's words ("режим работы"; empty
// where the title says it all) and its role. `opener`, where given, is the object whose
// openCell() a screen reader's "press" calls (a choice cell's list).
void SetCellSpeech(QWidget *cell, const QString &itemTitle, const QString &columnWords,
                   CellRole role, QObject *opener = nullptr);

// The cell's name as a screen reader reads it now: "ШС03, режим работы: Охранный", with
// ", изменено" while the cell differs from the panel; empty for a widget that is no cell.
QString CellSpokenName(const QWidget *cell);

// The item a cell belongs to as the page names it ("ШС03"), and its column's words; empty for a
// widget that is no cell.
QString CellItem(const QWidget *cell);
QString CellColumn(const QWidget *cell);
// The technician's label of the cell's item ("Склад, 2 этаж"), said first in its description;
// empty: none.
void SetCellLabel(QWidget *cell, const QString &label);

// The words of a column from the caption over it: "Режим работы:" is read "режим работы",
// "ШС по \"И\":" stays "ШС по «И»".
QString ColumnWords(const QString &caption);

// A shown value in words: "---" is "не используется", an empty one "пусто", a masked
// password "скрыт".
QString SpokenValue(const QString &text);

// Tells a screen reader that the cell's name changed (its mark came or went).
void CellNameChanged(QWidget *cell);

// The program's own accessible interfaces, installed once; every window and cell asks for
// them when it is made, so a test without the program's start-up gets them too.
void InstallAccessibleInterfaces();

// Ties a choice cell's list to its label: while it is open, it is read as the label's cell.
void SetListOfCell(QComboBox *list, QWidget *label);

// What a window or page is to a screen reader: a page of the main window (a pane), one of the
// small windows over it (a dialog) or the main window itself (a frame). Its decoration and
// hidden lists are left out of what it reads.
enum class SpokenWindow
{
    Page,
    Dialog,
    MainFrame,
};
void SetSpokenWindow(QWidget *window, SpokenWindow kind);

// Marks a top-level widget as the program's main window: a screen reader's frame.
inline void SetMainFrame(QWidget *window)
{
    SetSpokenWindow(window, SpokenWindow::MainFrame);
}

} // namespace kliro
