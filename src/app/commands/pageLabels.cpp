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

namespace kliro {

namespace {

// A label changed, undone and redone in the register. It is pushed once the change is stored:
// the redo of the push itself stores nothing.
class LabelCommand : public QUndoCommand
{
public:
    using Store = std::function<bool(const QString &item, const QString &label)>;
    LabelCommand(Store store, const QString &item, const QString &before, const QString &after)
        : QUndoCommand(QStringLiteral(u"подпись %1").arg(item)), store(std::move(store)),
          item(item), before(before), after(after)
    {
    }
    void undo() override { store(item, before); }
    void redo() override
    {
        if (std::exchange(pushed, true))
            store(item, after);
    }

private:
    Store store;
    QString item;
    QString before;
    QString after;
    bool pushed = false;
};

} // namespace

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
    connect(&recognition, &PanelRecognition::panelChanged, this, &PageLabels::reload);
}

void PageLabels::reload()
{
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
    connect(edit, &QAction::triggered, this, [this, cell = QPointer<QWidget>(cell)] {
        if (cell)
            editLabel(cell);
    });
}

void PageLabels::editFocusedLabel()
{
    editLabel(QApplication::focusWidget());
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
    const std::optional<QString> label = askLabel(item, shown.value(item));
    if (label)
        setLabel(item, *label);
}

bool PageLabels::setLabel(const QString &item, const QString &label)
{
    const std::optional<RegisterPanel> panel = recognition.panel();
    if (!panel)
        return false;
    const QString before = shown.value(item);
    const QString after = label.trimmed();
    if (before == after)
        return true;
    if (!store(panel->id, item, after))
        return false;
    // Undone and redone for the panel the label was given to, whichever is on the line then.
    history.push(new LabelCommand(
        [this, id = panel->id](const QString &what, const QString &text) {
            return store(id, what, text);
        },
        item, before, after));
    return true;
}

bool PageLabels::store(const QString &panelId, const QString &item, const QString &label)
{
    QString error;
    if (!journal.journal().isOpen() || !SiteRegister(journal.journal(), TechnicianSetting())
                                            .setLabels(panelId, {{item, label}}, &error)) {
        prompts.showError(QStringLiteral(u"Подпись %1 не изменена.\n%2")
                              .arg(item, error.isEmpty() ? journal.openError() : error));
        return false;
    }
    if (recognition.panel() && recognition.panel()->id == panelId) {
        if (label.isEmpty())
            shown.remove(item);
        else
            shown.insert(item, label);
        applyToPages();
        tell();
        emit labelsChanged();
    }
    return true;
}

} // namespace kliro
