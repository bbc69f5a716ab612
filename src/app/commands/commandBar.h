// The main window's commands, built from one table: the bottom row of the panel's own commands
// and the tools in the free end of the tab row, each with its caption, hint, keys and the
// rule that enables (or shows) it by the window's state and the shown page.
#pragma once

#include "pageCatalog.h"

#include <QObject>
#include <array>

#include <QWidget>

class QAbstractButton;
class QMenu;
class QToolButton;

namespace kliro {

class Bevel;

// In the order Tab visits the buttons.
enum class Command
{
    Help,
    About,
    ShowHide, // the users page's passwords
    Read,
    Load,
    Save,
    Write,
    WriteAll,
    Undo,
    Redo,
    Compare,
    Report,
    Journal,
    Sites,
    ChangePort,
};
inline constexpr int CommandCount = int(Command::ChangePort) + 1;

// What the rules look at.
struct CommandState
{
    bool connected = false;   // past the port dialog: a port is open, or work is without one
    bool dataPresent = false; // settings were read or loaded
    PageId page = PageId::Provenance;
    bool canUndo = false; // the history of edits has a step to undo
    bool canRedo = false;
};

// The tools in the free end of the tab row: a button each while the row has room for them
// beside the tabs; where it has not, the last of them fold into one button "Ещё" whose menu
// holds them, with their captions, hints and enabled states.
class ToolRow : public QWidget
{
public:
    explicit ToolRow(QWidget *parent);

    void addTool(QToolButton *tool);
    int toolCount() const;
    // The row's width with its first `shown` tools shown, and "Ещё" for the others.
    int widthShowing(int shown) const;
    int shownCount() const { return shown_; }
    bool folded() const { return shown_ < toolCount(); }
    void setShownCount(int shown);
    QToolButton *menuButton() const { return btnTools; }
    // Where `tool` shows: itself, or the menu button while it is folded into it.
    const QWidget *placeOf(const QWidget *tool) const;

private:
    QWidget *tools;        // the tools side by side
    QToolButton *btnTools; // shown for the tools folded
    QMenu *mnuTools;
    int shown_ = 0; // the first tools shown; those after them folded
    QList<QToolButton *> toolList() const;

    void fillMenu();
};

class CommandBar : public QObject
{
    Q_OBJECT

public:
    // The buttons on `window`, found there by their names (btnRead, ...); the tools in a row of
    // their own, `toolRow()`, for the window to place. Each starts as its rule says for a
    // window not yet connected.
    explicit CommandBar(QWidget *window);

    QAbstractButton *button(Command command) const { return buttons[size_t(command)]; }
    ToolRow *toolRow() const { return tools; }

    // Every button enabled and shown as its rule says for `state`.
    void apply(const CommandState &state);
    // A tool's hint, which may change with the state (the step undo would take back); the
    // tool's keys follow it.
    void setHint(Command command, const QString &hint);

signals:
    // A button was pressed, or its keys (for a button on the bottom row, only while it is
    // enabled and shown).
    void triggered(kliro::Command command);

private:
    std::array<QAbstractButton *, CommandCount> buttons{};
    ToolRow *tools;
    Bevel *bvl2; // the line before the users page's button
};

} // namespace kliro
