/*
 * Keeps the labels of the panel on the line in step between the register, the open pages, the
 * status note and the undo history. Labels come in through reload(), run at each panelChanged, and
 * are held in `shown`, from which cells and note are filled. An edit from a cell's menu or from
 * editFocusedLabel() goes through editLabel(), setLabel() and setPanelLabels() to store(); undo
 * and redo call store() directly. store() writes the register first and touches `shown` and the
 * pages after it, so a refused write leaves the display as it was.
 */
#include "pageLabels.h"

#include "cellSpeech.h"
#include "journalSession.h"
#include "journalSettings.h"
#include "pageWidget.h"
#include "panelRecognition.h"
#include "untError.h"

#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QMenu>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>

namespace kliro {

namespace {

// Labels changed, undone and redone in the register: the items changed with their labels before
// and after (an empty one: none). It is pushed once the change is stored: the redo of the push
// itself stores nothing.
class LabelCommand : public QUndoCommand
{
public:
    using Store = std::function<bool(const PanelLabels &labels)>;
    LabelCommand(const QString &text, Store store, const PanelLabels &before,
                 const PanelLabels &after)
        : QUndoCommand(text), store(std::move(store)), before(before), after(after)
    {
    }
    void undo() override { store(before); }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once, when the labels are already stored: `pushed` is
        // false then and becomes true, so that call skips the store and each later one makes it.
        if (std::exchange(pushed, true))
            store(after);
    }

private:
    Store store;
    PanelLabels before;
    PanelLabels after;
    bool pushed = false;
};

} // namespace

// The cell's name is matched without regard to case, but the register's own spelling is returned,
// since callers use the result as a key of PanelLabels and compare it with ==.
QString LabelItemOfCell(const QWidget *cell)
{
    static const QStringList items = LabelItems();
    // A cell is named by its row ("ШС03"), or, where its item is a column (a phone number), by
    // its column.
    for (const QString &name : {CellItem(cell), CellColumn(cell)}) {
        if (name.isEmpty())
            continue;
        for (const QString &item : items)
            if (item.compare(name, Qt::CaseInsensitive) == 0)
                return item;
    }
    return {};
}

PageLabels::PageLabels(QWidget &window, JournalSession &journal, PanelRecognition &recognition,
                       QUndoStack &history, Prompts &prompts)
    : QObject(&window), window(window), journal(journal), recognition(recognition),
      history(history), prompts(prompts)
{
    askLabel = [this](const QString &item, const QString &current) -> std::optional<QString> {
        bool accepted = false;
        const QString label = QInputDialog::getText(
            &this->window, QStringLiteral(u"Подпись %1").arg(item),
            QStringLiteral(u"Подпись %1 (что он защищает или где стоит; пустая — убрать "
                           u"подпись).\nПодписи хранятся в реестре объектов, в прибор они не "
                           u"записываются:")
                .arg(item),
            QLineEdit::Normal, current, &accepted);
        if (!accepted)
            return std::nullopt;
        return label;
    };
    askItem = [this](const QStringList &items) -> std::optional<QString> {
        QStringList shownItems;
        // The lines stay parallel to `items`, so the choice is mapped back by position, not by
        // parsing its text: for ШС01 and ШС03, the latter labelled Склад, choosing "ШС03 — Склад"
        // gives index 1 and so ШС03.
        for (const QString &item : items)
            shownItems << (shown.value(item).isEmpty()
                               ? item
                               : QStringLiteral(u"%1 — %2").arg(item, shown.value(item)));
        bool accepted = false;
        const QString chosen = QInputDialog::getItem(
            &this->window, QStringLiteral(u"Подпись"),
            QStringLiteral(u"Подпись какого пункта изменить:"), shownItems, 0, false, &accepted);
        if (!accepted || !shownItems.contains(chosen))
            return std::nullopt;
        return items.at(shownItems.indexOf(chosen));
    };
    connect(&recognition, &PanelRecognition::panelChanged, this, &PageLabels::reload);
}

void PageLabels::reload()
{
    // Emptied before the lookup: with no panel, a closed journal or a failed read the last panel's
    // labels leave the pages too, and the signals below are sent in each case.
    shown.clear();
    if (const std::optional<RegisterPanel> panel = recognition.panel();
        panel && journal.journal().isOpen()) {
        QString error;
        const auto labels =
            SiteRegister(journal.journal(), TechnicianSetting()).labels(panel->id, &error);
        if (labels)
            shown = *labels;
        else
            prompts.showError(error);
    }
    applyToPages();
    tell();
    emit labelsChanged();
}

void PageLabels::pageMade(PageWidget *page)
{
    pages << page;
    connect(page, &PageWidget::cellMenuFilling, this, &PageLabels::fillMenu);
    // The cells are looked up once, here, so the page must have its labelled cells by now: one
    // added later gets no event filter. Labels already loaded are applied at once, without waiting
    // for the next reload().
    for (QWidget *cell : page->findChildren<QWidget *>())
        if (!LabelItemOfCell(cell).isEmpty()) {
            cell->installEventFilter(this);
            applyTo(cell);
        }
}

void PageLabels::applyTo(QWidget *cell) const
{
    SetCellLabel(cell, shown.value(LabelItemOfCell(cell)));
}

void PageLabels::applyToPages() const
{
    for (const QPointer<PageWidget> &page : pages)
        if (page)
            for (QWidget *cell : page->findChildren<QWidget *>())
                if (!LabelItemOfCell(cell).isEmpty())
                    applyTo(cell);
}

bool PageLabels::eventFilter(QObject *watched, QEvent *event)
{
    auto *cell = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        focused = cell;
        tell();
        break;
    case QEvent::FocusOut:
        // Cleared only while it still names this cell, so that a FocusOut handled after another
        // cell has taken the focus does not wipe that cell.
        if (focused == cell)
            focused = nullptr;
        tell();
        break;
    case QEvent::Enter:
        hovered = cell;
        tell();
        break;
    case QEvent::Leave:
        if (hovered == cell)
            hovered = nullptr;
        tell();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PageLabels::tell()
{
    // The mouse names the cell it points at; otherwise the focus does.
    for (const QPointer<QWidget> &cell : {hovered, focused}) {
        if (!cell)
            continue;
        const QString item = LabelItemOfCell(cell);
        const QString label = shown.value(item);
        // A cell under the mouse with no label does not end the search: pointing at an unlabelled
        // ШС02 with the focus on ШС03, labelled Склад, still gives "ШС03 — Склад".
        if (!label.isEmpty()) {
            emit noteChanged(QStringLiteral(u"%1 — %2").arg(item, label));
            return;
        }
    }
    emit noteChanged({});
}

void PageLabels::fillMenu(QMenu *menu, QWidget *cell)
{
    const QString item = LabelItemOfCell(cell);
    if (item.isEmpty())
        return;
    menu->addSeparator();
    const bool found = recognition.panel().has_value();
    QAction *edit = menu->addAction(
        found ? QStringLiteral(u"Подпись %1…").arg(item)
              : QStringLiteral(u"Подпись %1… (прибор не опознан: считайте его)").arg(item));
    edit->setObjectName(QStringLiteral("actLabel"));
    edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    edit->setEnabled(found);
    // The menu entry may outlast the cell, so it holds a QPointer and does nothing once the cell
    // is gone.
    connect(edit, &QAction::triggered, this, [this, cell = QPointer<QWidget>(cell)] {
        if (cell)
            editLabel(cell);
    });
}

void PageLabels::editFocusedLabel(PageWidget *page)
{
    QWidget *focus = QApplication::focusWidget();
    // With no page given there is nothing to choose from: editLabel() takes the focused widget as
    // it is and does nothing if it has no item.
    if (!LabelItemOfCell(focus).isEmpty() || !page) {
        editLabel(focus);
        return;
    }
    // The focus on no labelled cell (the tabs, or a page whose cells are only read, as the
    // users'): the item is chosen from the shown page's.
    QStringList items;
    QWidget *first = nullptr;
    for (QWidget *cell : page->findChildren<QWidget *>())
        if (const QString item = LabelItemOfCell(cell); !item.isEmpty() && !items.contains(item)) {
            items << item;
            // `first` is kept as a cell to hand to editLabel() when no panel is found; the message
            // then names that cell's item.
            first = first ? first : cell;
        }
    if (items.isEmpty())
        return;
    // No panel found: said before anything is asked.
    if (!recognition.panel())
        return editLabel(first);
    const QStringList order = LabelItems();
    std::sort(items.begin(), items.end(), [&order](const QString &a, const QString &b) {
        return order.indexOf(a) < order.indexOf(b);
    });
    const std::optional<QString> item = askItem(items);
    if (!item)
        return;
    for (QWidget *cell : page->findChildren<QWidget *>())
        if (LabelItemOfCell(cell) == *item)
            return editLabel(cell);
}

void PageLabels::editLabel(QWidget *cell)
{
    const QString item = LabelItemOfCell(cell);
    if (item.isEmpty())
        return;
    if (!recognition.panel()) {
        prompts.showError(QStringLiteral(u"Подпись %1 не изменена: прибор на линии не опознан.\n"
                                         u"Считайте прибор («Считать») и укажите, какой это "
                                         u"прибор реестра объектов.")
                              .arg(item));
        return;
    }
    // Closing the question gives no value and changes nothing; an accepted empty text is a value
    // and takes the label away.
    const std::optional<QString> label = askLabel(item, shown.value(item));
    if (label)
        setLabel(item, *label);
}

bool PageLabels::setLabel(const QString &item, const QString &label)
{
    // Asked for again, as the panel may have gone while the question was open.
    const std::optional<RegisterPanel> panel = recognition.panel();
    if (!panel)
        return false;
    PanelLabels after = shown;
    // An empty label stays as an empty entry here; setPanelLabels() reads a missing entry as empty
    // too, so clearing a label that was not there counts as no change.
    after.insert(item, label);
    return setPanelLabels(*panel, shown, after);
}

bool PageLabels::setPanelLabels(const RegisterPanel &panel, const PanelLabels &before,
                                const PanelLabels &after)
{
    // Only the items that change, each with its label before and after.
    PanelLabels was;
    PanelLabels becomes;
    // Walking LabelItems() leaves out any key it does not list. Trimmed texts are compared: going
    // from ШС01 "Склад" to ШС01 "Склад " and ШС02 "Вход", ШС01 is no change, `was` gets ШС02 as
    // empty and `becomes` gets it as "Вход".
    for (const QString &item : LabelItems()) {
        const QString old = before.value(item).trimmed();
        const QString made = after.value(item).trimmed();
        if (old != made) {
            was.insert(item, old);
            becomes.insert(item, made);
        }
    }
    if (becomes.isEmpty())
        return true;
    // Stored before the push: a refused change leaves no step to undo.
    if (!store(panel.id, becomes))
        return false;
    const QString text =
        becomes.size() == 1
            ? QStringLiteral(u"подпись %1").arg(becomes.firstKey())
            : QStringLiteral(u"подписи прибора «%1», %2").arg(panel.siteName, panel.name);
    // Undone and redone for the panel the labels were given to, whichever is on the line then.
    history.push(new LabelCommand(
        text, [this, id = panel.id](const PanelLabels &labels) { return store(id, labels); }, was,
        becomes));
    return true;
}

bool PageLabels::store(const QString &panelId, const PanelLabels &changes)
{
    QString error;
    // With the journal closed, setLabels() is not reached and `error` stays empty, which is how
    // the message below comes to give the journal's own reason.
    if (!journal.journal().isOpen() ||
        !SiteRegister(journal.journal(), TechnicianSetting()).setLabels(panelId, changes, &error)) {
        const QString what =
            changes.size() == 1 ? QStringLiteral(u"Подпись %1 не изменена.").arg(changes.firstKey())
                                : QStringLiteral(u"Подписи прибора не изменены.");
        prompts.showError(
            QStringLiteral(u"%1\n%2").arg(what, error.isEmpty() ? journal.openError() : error));
        return false;
    }
    // An undo may concern a panel that is no longer on the line: the register changes, while the
    // pages keep the labels of the panel they show.
    if (recognition.panel() && recognition.panel()->id == panelId) {
        for (auto change = changes.begin(); change != changes.end(); ++change)
            if (change.value().isEmpty())
                shown.remove(change.key());
            else
                shown.insert(change.key(), change.value());
        applyToPages();
        tell();
        emit labelsChanged();
    }
    emit stored(panelId);
    return true;
}

} // namespace kliro
