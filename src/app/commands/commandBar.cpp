/*
 * Builds the window's command buttons and their shortcuts from one static table, and keeps them in
 * step with the window's state. A click and a key press both end in the triggered signal, so the
 * receiver need not know which it was. apply() runs each row's rules against a CommandState and
 * must be called again whenever that state changes. ToolRow holds the tools beside the tabs and
 * folds the last ones into a menu; apply() asks it where a tool shows, so that it does not bring a
 * folded one back into the row.
 */
#include "commandBar.h"

#include "shapes.h"
#include "windowKeys.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace kliro {

namespace {

using Rule = bool (*)(const CommandState &);

bool always(const CommandState &)
{
    return true;
}
bool connected(const CommandState &state)
{
    return state.connected;
}
bool withData(const CommandState &state)
{
    return state.dataPresent;
}
// Data alone is not enough here: a page whose catalog entry has no write ranges leaves the button
// disabled. Writing everything follows withData instead, whatever the page.
bool pageWritable(const CommandState &state)
{
    return state.dataPresent && !CatalogEntry(state.page).writeRanges.isEmpty();
}
// Serves as a rule for showing, not enabling: on other pages the button is hidden, while its
// enabled state stays true.
bool onUsersPage(const CommandState &state)
{
    return state.page == PageId::Users;
}
bool undoable(const CommandState &state)
{
    return state.canUndo;
}
bool redoable(const CommandState &state)
{
    return state.canRedo;
}

// A curved arrow, to the left for undo and mirrored for redo: drawn, since no font the program
// can count on has one.
QIcon arrowIcon(bool forward)
{
    constexpr int Size = 16;
    QPixmap pixmap(Size, Size);
    // A new QPixmap holds undefined pixels, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Mirrors x to 16 - x, so one drawing serves both arrows: the head's corner at (1.5, 4) lands
    // at (14.5, 4).
    if (forward)
        painter.setTransform(QTransform(-1, 0, 0, 1, Size, 0));
    QPainterPath arc;
    arc.moveTo(4, 7);
    arc.cubicTo(7, 3, 14, 4, 13, 10);
    arc.cubicTo(12.5, 12, 11, 13, 9, 13.5);
    painter.setPen(QPen(QColor(0, 0, 128), 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
    QPainterPath head;
    head.moveTo(1.5, 4);
    head.lineTo(7, 5.5);
    head.lineTo(3, 10);
    head.closeSubpath();
    painter.fillPath(head, QColor(0, 0, 128));
    painter.end();
    return QIcon(pixmap);
}

enum class Arrow
{
    None,
    Back,
    Forward,
};

struct CommandEntry
{
    Command command;
    const char *name;
    const char16_t *caption;
    const char16_t *hint;
    int left;             // on the bottom row; a tool (in the tab row) where negative
    QKeyCombination keys; // working wherever the focus is in the window; none: no keys
    Rule enabled;
    // Rows are filled by position, so one that gives moreKeys or arrow must spell out this rule
    // too, as the undo and redo rows do.
    Rule shown = always;
    QKeyCombination moreKeys = {}; // a second way to the tool
    Arrow arrow = Arrow::None;     // a tool shown by its icon
};

// Compared for equality when the buttons are built: any other value, negative or not, makes a push
// button at that x.
constexpr int InToolRow = -1;

// The compare and report tools check for settings themselves: they show only with the pages.
const std::array<CommandEntry, CommandCount> &Commands()
{
    // The rows must stand in the order of the Command enum, because setHint() finds its row by the
    // command's number. A row too few would still compile, and leave a last entry with a null rule
    // for apply() to call.
    static const std::array<CommandEntry, CommandCount> commands = {{
        {Command::Help, "btnHelp", u"Справка", u"Вызов справки", 5, Qt::Key_F1, connected},
        {Command::About, "btnAbout", u"О программе", u"Информация о программе", 85, {}, connected},
        {Command::ShowHide,
         "btnShowHide",
         u"Показать",
         u"Показать/скрыть пароли",
         305,
         {},
         always,
         onUsersPage},
        {Command::Read, "btnRead", u"Считать", u"Считать настройки из устройства", 392, Qt::Key_F5,
         connected},
        {Command::Load, "btnLoad", u"Загрузить", u"Загрузить настройки из файла", 472,
         Qt::CTRL | Qt::Key_O, connected},
        {Command::Save, "btnSave", u"Сохранить", u"Сохранить настройки в файл", 552,
         Qt::CTRL | Qt::Key_S, withData},
        {Command::Write,
         "btnWrite",
         u"Записать",
         u"Записать настройки текущей страницы в устройство",
         632,
         {},
         pageWritable},
        {Command::WriteAll,
         "btnWriteAll",
         u"Записать все",
         u"Записать все настройки в устройство",
         712,
         {},
         withData},
        {Command::Undo,
         "btnUndo",
         u"Отменить",
         u"Отменить: правок нет",
         InToolRow,
         Qt::CTRL | Qt::Key_Z,
         undoable,
         always,
         {},
         Arrow::Back},
        {Command::Redo, "btnRedo", u"Повторить", u"Повторить: отменённых правок нет", InToolRow,
         Qt::CTRL | Qt::Key_Y, redoable, always, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Arrow::Forward},
        {Command::Compare, "btnCompare", u"Сравнить…",
         u"Сравнить показанные настройки с прибором или файлом", InToolRow, Qt::CTRL | Qt::Key_D,
         always},
        {Command::Report, "btnReport", u"Отчёт…",
         u"Сохранить отчёт о настройках для печати (PDF или HTML)", InToolRow, Qt::CTRL | Qt::Key_P,
         always},
        {Command::Journal, "btnJournal", u"Журнал…",
         u"Журнал передач с прибором: кто, когда и что считал или записал", InToolRow,
         Qt::CTRL | Qt::Key_J, connected},
        {Command::Sites, "btnSites", u"Объекты…",
         u"Реестр объектов и приборов: последние посещения, поиск по всем приборам, подписи",
         InToolRow, Qt::CTRL | Qt::SHIFT | Qt::Key_J, connected},
        {Command::ChangePort, "btnChangePort", u"Порт…",
         u"Сменить порт: выбрать другой порт или работать без прибора", InToolRow,
         Qt::CTRL | Qt::SHIFT | Qt::Key_P, connected},
    }};
    return commands;
}

} // namespace

ToolRow::ToolRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 2, 2);
    layout->setSpacing(0);
    tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("toolButtons"));
    auto *row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    layout->addWidget(tools);

    btnTools = new QToolButton(this);
    btnTools->setObjectName(QStringLiteral("btnTools"));
    btnTools->setText(QStringLiteral(u"Ещё"));
    btnTools->setToolTip(QStringLiteral(u"Инструменты, которым нет места рядом с вкладками"));
    btnTools->setFocusPolicy(Qt::StrongFocus);
    btnTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mnuTools = new QMenu(btnTools);
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    // QMenu does not show its actions' hints unless told to.
    mnuTools->setToolTipsVisible(true);
    // Dropped from the button, not the button's own menu, whose arrow would take room the
    // row has not got; a click or Space opens it, on its first entry that can be chosen.
    connect(btnTools, &QToolButton::clicked, this, [this] {
        fillMenu();
        mnuTools->popup(btnTools->mapToGlobal(QPoint(0, btnTools->height())));
        for (QAction *action : mnuTools->actions())
            if (action->isEnabled()) {
                mnuTools->setActiveAction(action);
                break;
            }
    });
    // Hidden explicitly, so that showing the row does not bring it up before a tool is folded.
    btnTools->hide();
    layout->addWidget(btnTools);
}

// Takes the tool over as a child of the inner widget. Each addition counts all tools as shown and
// forgets an earlier fold, so add the tools first and call setShownCount() afterwards.
void ToolRow::addTool(QToolButton *tool)
{
    tool->setParent(tools);
    tools->layout()->addWidget(tool);
    shown_ = toolCount();
}

// The children's order is the order of addTool(), and both the fold and the menu rely on it;
// raising a tool would move it to the end.
QList<QToolButton *> ToolRow::toolList() const
{
    return tools->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
}

int ToolRow::toolCount() const
{
    return int(toolList().size());
}

// Works from size hints, so it can be asked about any fold without changing what is shown. With
// tools 60, 70 and 80 wide, a menu button of 40, gaps of 4 and side margins of 2 in all, two shown
// tools take 2 + 60 + 74 + 44 = 180; all three take 2 + 60 + 74 + 84 = 220, with no menu button.
int ToolRow::widthShowing(int shown) const
{
    const QMargins margins = layout()->contentsMargins();
    const int spacing = tools->layout()->spacing();
    const QList<QToolButton *> all = toolList();
    int width = margins.left() + margins.right();
    for (int i = 0; i < shown && i < all.size(); ++i)
        width += all[i]->sizeHint().width() + (i > 0 ? spacing : 0);
    if (shown < all.size())
        width += btnTools->sizeHint().width() + (shown > 0 ? spacing : 0);
    return width;
}

void ToolRow::setShownCount(int shown)
{
    const QList<QToolButton *> all = toolList();
    // Out-of-range counts are accepted: below zero folds every tool, above the number of tools
    // folds none.
    shown = std::clamp(shown, 0, int(all.size()));
    shown_ = shown;
    for (int i = 0; i < all.size(); ++i)
        all[i]->setVisible(i < shown);
    tools->setVisible(shown > 0);
    btnTools->setVisible(shown < all.size());
    // The size hint has changed with the fold, and a layout around the row must hear of it.
    updateGeometry();
}

// With 5 shown, the tool at index 5 is found at the menu button and the one at index 4 at itself.
// A widget that is not a tool has index -1 and comes back unchanged, which lets apply() ask about
// the bottom row's buttons too.
const QWidget *ToolRow::placeOf(const QWidget *tool) const
{
    const QList<QToolButton *> all = toolList();
    const qsizetype at = all.indexOf(const_cast<QWidget *>(tool));
    return at >= shown_ ? btnTools : tool;
}

void ToolRow::fillMenu()
{
    // Made anew each time, from the tools as they stand: their state follows the window's.
    mnuTools->clear();
    const QList<QToolButton *> all = toolList();
    for (QToolButton *tool : all.mid(shown_)) {
        const QString caption =
            tool->accessibleName().isEmpty() ? tool->text() : tool->accessibleName();
        // The entry clicks the folded tool itself, which works while it is hidden, so the choice
        // takes the same path as a press in the row.
        QAction *action = mnuTools->addAction(tool->icon(), caption, tool, &QToolButton::click);
        // Swaps the "btn" prefix for "mni": btnSites gives mniSites.
        action->setObjectName(QStringLiteral("mni") + tool->objectName().mid(3));
        action->setToolTip(tool->toolTip());
        action->setEnabled(tool->isEnabled());
    }
}

CommandBar::CommandBar(QWidget *window) : QObject(window)
{
    // The tools lie in the free end of the tab row: they move none of the panel's own
    // controls.
    tools = new ToolRow(window);
    for (const CommandEntry &entry : Commands()) {
        const QString caption = QString::fromUtf16(entry.caption);
        const QString hint = QString::fromUtf16(entry.hint);
        QAbstractButton *button = nullptr;
        if (entry.left == InToolRow) {
            // Made without a parent; addTool() gives it one, and with it an owner.
            auto *tool = new QToolButton;
            tool->setText(caption);
            tool->setFocusPolicy(Qt::StrongFocus);
            tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
            if (entry.arrow != Arrow::None) {
                tool->setIcon(arrowIcon(entry.arrow == Arrow::Forward));
                tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
                // An icon alone gives a screen reader no words, and the menu takes its caption
                // from here first.
                tool->setAccessibleName(caption);
            }
            tools->addTool(tool);
            button = tool;
        } else {
            auto *push = new QPushButton(caption, window);
            push->setGeometry(entry.left, 535, 75, 22);
            push->setToolTip(hint);
            push->setEnabled(false);
            // Enter presses the button that has the focus, as Space does.
            push->setAutoDefault(true);
            // Held, it presses once: the repeats of the key would write again and again.
            HeldKeysFilter::installOn(push);
            button = push;
        }
        button->setObjectName(QLatin1StringView(entry.name));
        connect(button, &QAbstractButton::clicked, this,
                [this, command = entry.command] { emit triggered(command); });
        // Stored before setHint() is called, which looks the button up in this array.
        buttons[size_t(entry.command)] = button;
        if (entry.left == InToolRow)
            setHint(entry.command, hint);
        // An empty {} in the table is a QKeyCombination with Key_unknown: such a command gets no
        // action and works by its button alone.
        if (entry.keys.key() != Qt::Key_unknown) {
            auto *action = new QAction(window);
            action->setObjectName(QStringLiteral("act") + QLatin1StringView(entry.name).mid(3));
            QList<QKeySequence> keys{QKeySequence(entry.keys)};
            if (entry.moreKeys != QKeyCombination())
                keys << QKeySequence(entry.moreKeys);
            action->setShortcuts(keys);
            // A held shortcut fires once, as a held button does.
            action->setAutoRepeat(false);
            // The keys do what the button does, when the button could be pressed; a tool
            // checks for itself (its row shows only with the pages).
            connect(action, &QAction::triggered, this,
                    [this, command = entry.command, tool = entry.left == InToolRow] {
                        // The test is made at the moment of the key press, on the button's current
                        // state. Tools are let through while hidden, or folding one into the menu
                        // would switch off its keys; a disabled tool still does not answer.
                        QAbstractButton *pressed = this->button(command);
                        if (pressed->isEnabled() && (tool || !pressed->isHidden()))
                            emit triggered(command);
                    });
            // A shortcut works only once its action belongs to a widget of the window.
            window->addAction(action);
        }
    }
    // Stands in the gap between the passwords button, which ends at x = 380, and the read button,
    // which starts at 392.
    bvl2 = new Bevel(Bevel::Shape::LeftLine, QRect(385, 535, 9, 22), window);
    bvl2->setObjectName(QStringLiteral("bvl2"));
    // Comes last, since apply() touches every button and the line. With the default state, only
    // the commands whose rule is always remain enabled, and the passwords button is hidden.
    apply({});
}

void CommandBar::apply(const CommandState &state)
{
    for (const CommandEntry &entry : Commands()) {
        QAbstractButton *button = buttons[size_t(entry.command)];
        button->setEnabled(entry.enabled(state));
        // A tool folded into "Ещё" stays out of the row.
        button->setVisible(entry.shown(state) && tools->placeOf(button) == button);
    }
    // Asks isHidden() and not isVisible(): the latter is false for every child until the window
    // itself is shown, and would hide the line during construction.
    bvl2->setVisible(!button(Command::ShowHide)->isHidden());
}

// Meant for commands that have keys, as all the tools do; redo reads "... (Ctrl+Y, Ctrl+Shift+Z)"
// where the platform names keys so.
void CommandBar::setHint(Command command, const QString &hint)
{
    const CommandEntry &entry = Commands()[size_t(command)];
    QStringList keys{QKeySequence(entry.keys).toString(QKeySequence::NativeText)};
    if (entry.moreKeys != QKeyCombination())
        keys << QKeySequence(entry.moreKeys).toString(QKeySequence::NativeText);
    // Both values go into one arg() call, so a "%2" inside the hint would stay as text and not be
    // replaced by the keys.
    button(command)->setToolTip(QStringLiteral(u"%1 (%2)").arg(hint, keys.join(u", ")));
}

} // namespace kliro
