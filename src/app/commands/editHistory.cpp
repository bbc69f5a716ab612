#include "editHistory.h"

#include "pageWidget.h"
#include "takeBack.h"
#include "untError.h"
#include "untFunc.h"

#include <QAction>
#include <QUndoStack>
#include <QWidget>

namespace kliro {

namespace {

// The shown settings as a step keeps them; no one hears of errors in a copy.
std::unique_ptr<SharedData> snapshot(const SharedData &data)
{
    auto copy = std::make_unique<SharedData>(data);
    copy->errorSink = {};
    return copy;
}

bool sameBindings(const BindingTables &a, const BindingTables &b)
{
    return a.RelayLoopBindings == b.RelayLoopBindings &&
           a.SwitchAndLoopBindings == b.SwitchAndLoopBindings &&
           a.SwitchOrSwitchBindings == b.SwitchOrSwitchBindings;
}

// What an edit of `page` changed, in words: the first cell of that page that differs, else the
// first of any page, else the description or the page itself.
QString editName(const SharedData &before, const SharedData &after, PageId page)
{
    const QList<ShownDifference> differences = ShownDifferences(before, after, true);
    for (const ShownDifference &difference : differences)
        if (difference.page == page)
            return DifferenceName(difference);
    if (!differences.isEmpty())
        return DifferenceName(differences.first());
    if (before.provenance.description != after.provenance.description)
        return QStringLiteral(u"Описание");
    return CatalogEntry(page).caption;
}

QString countedValues(qsizetype count)
{
    return CountedNoun(count, QStringLiteral(u"значение"), QStringLiteral(u"значения"),
                       QStringLiteral(u"значений"));
}

} // namespace

// One edit: the shown settings before and after it. Pushed after the edit is made, so its first
// redo has nothing to do.
class EditStep : public QUndoCommand
{
public:
    EditStep(EditHistory &history, PageId page, const QString &name,
             std::unique_ptr<SharedData> before, std::unique_ptr<SharedData> after)
        : QUndoCommand(name), history(history), page(page), before(std::move(before)),
          after(std::move(after))
    {
    }

    void undo() override { history.apply(page, *before, *after); }
    void redo() override
    {
        if (made)
            history.apply(page, *after, *before);
        made = true;
    }

private:
    EditHistory &history;
    PageId page;
    std::unique_ptr<SharedData> before;
    std::unique_ptr<SharedData> after;
    bool made = false;
};

EditHistory::EditHistory(SharedData &data, Prompts &prompts, QObject *parent)
    : QObject(parent), stack(new QUndoStack(this)), data(data), prompts(prompts),
      current(snapshot(data))
{
}

EditHistory::~EditHistory()
{
    // The stack's clearing as it goes is no change anyone should hear of: the window may be
    // half gone.
    stack->blockSignals(true);
}

void EditHistory::attach(PageWidget *widget, PageId page)
{
    connect(widget, &PageWidget::modified, this, [this, page] { recordEdit(page); });
    connect(widget, &PageWidget::takeBackRequested, this,
            [this, page](const CellAt &cell) { takeCellFromPanel(page, cell); });
    connect(widget, &PageWidget::pageTakeBackRequested, this,
            [this, page] { takePageFromPanel(page); });
}

void EditHistory::addKeysTo(QWidget *window)
{
    auto *undoKeys = new QAction(window);
    undoKeys->setShortcut(Qt::CTRL | Qt::Key_Z);
    connect(undoKeys, &QAction::triggered, this, &EditHistory::undo);
    auto *redoKeys = new QAction(window);
    redoKeys->setShortcuts({Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
    connect(redoKeys, &QAction::triggered, this, &EditHistory::redo);
    window->addActions({undoKeys, redoKeys});
}

void EditHistory::restart()
{
    stack->clear();
    current = snapshot(data);
}

bool EditHistory::push(PageId page, const QString &name)
{
    auto after = snapshot(data);
    if (after->SettingsImage == current->SettingsImage &&
        sameBindings(after->bindings, current->bindings) &&
        after->provenance.description == current->provenance.description &&
        ShownDifferences(*current, *after, true).isEmpty())
        return false;
    auto before = std::exchange(current, snapshot(data));
    stack->push(new EditStep(*this, page, name, std::move(before), std::move(after)));
    return true;
}

void EditHistory::takeAll(const SharedData &source, PageId page, const QString &name)
{
    // Bytes 0..335 are the panel's; what lies beyond is the program's own.
    const auto target = snapshot(source);
    std::copy(data.SettingsImage.begin() + ChecksumAddress + 2, data.SettingsImage.end(),
              target->SettingsImage.begin() + ChecksumAddress + 2);
    // Set as a step's redo sets them, then kept as one step from the settings before.
    auto before = snapshot(data);
    apply(page, *target, *before);
    current = std::move(before);
    push(page, name);
}

void EditHistory::recordEdit(PageId page)
{
    auto after = snapshot(data);
    push(page, editName(*current, *after, page));
}

void EditHistory::apply(PageId page, const SharedData &target, const SharedData &other)
{
    // Only the image bytes the step changed (a picker's LoopOrSwitch): the rest of the image is
    // the encoders' and the link's, whatever a write has left there since.
    for (int address = 0; address < ImageSize; ++address)
        if (target.SettingsImage[size_t(address)] != other.SettingsImage[size_t(address)])
            data.SettingsImage[size_t(address)] = target.SettingsImage[size_t(address)];
    data.bindings = target.bindings;
    data.provenance.description = target.provenance.description;
    data.copies = target.copies;
    current = snapshot(data);
    emit applied(page);
}

void EditHistory::undo()
{
    if (!stack->canUndo())
        return;
    const QString name = stack->undoText();
    stack->undo();
    emit done(QStringLiteral(u"Отменено"), QStringLiteral(u"Отменено: %1").arg(name));
}

void EditHistory::redo()
{
    if (!stack->canRedo())
        return;
    const QString name = stack->redoText();
    stack->redo();
    emit done(QStringLiteral(u"Повторено"), QStringLiteral(u"Повторено: %1").arg(name));
}

QString EditHistory::undoHint() const
{
    return stack->canUndo() ? QStringLiteral(u"Отменить: %1").arg(stack->undoText())
                            : QStringLiteral(u"Отменить: правок нет");
}

QString EditHistory::redoHint() const
{
    return stack->canRedo() ? QStringLiteral(u"Повторить: %1").arg(stack->redoText())
                            : QStringLiteral(u"Повторить: отменённых правок нет");
}

std::unique_ptr<SharedData> EditHistory::panelOrSay()
{
    std::unique_ptr<SharedData> panel = panelSettings ? panelSettings() : nullptr;
    if (!panel)
        prompts.showError(
            QStringLiteral(u"Настройки прибора неизвестны.\nСчитайте их: «Сравнить…» — «С "
                           u"прибором» или «Считать»."));
    return panel;
}

void EditHistory::takeCellFromPanel(PageId page, const CellAt &cell)
{
    const std::unique_ptr<SharedData> panel = panelOrSay();
    if (!panel)
        return;
    for (const ShownDifference &difference : PageDifferences(data, *panel, page))
        if (difference.item == cell.item && difference.cells.contains(cell.cell)) {
            ShownDifference one = difference;
            one.cells = {cell.cell};
            takeDifferences({one}, *panel, QStringLiteral(u"прибора"));
            return;
        }
}

void EditHistory::takePageFromPanel(PageId page)
{
    const std::unique_ptr<SharedData> panel = panelOrSay();
    if (!panel)
        return;
    take(PageDifferences(data, *panel, page), *panel,
         QStringLiteral(u"страница «%1» как в приборе").arg(CatalogEntry(page).caption),
         QStringLiteral(u"прибора"));
}

void EditHistory::takeDifferences(const QList<ShownDifference> &differences,
                                  const SharedData &source, const QString &sourceWords)
{
    QList<ShownDifference> takable;
    for (const ShownDifference &difference : differences)
        for (const int cell : difference.cells)
            if (TakableCell(difference.page, cell)) {
                takable.append(difference);
                break;
            }
    if (takable.isEmpty())
        return;
    take(takable, source,
         takable.size() == 1
             ? QStringLiteral(u"%1 (значение %2)").arg(DifferenceName(takable.first()), sourceWords)
             : QStringLiteral(u"%1 %2").arg(countedValues(takable.size()), sourceWords),
         sourceWords);
}

void EditHistory::take(const QList<ShownDifference> &differences, const SharedData &source,
                       const QString &name, const QString &sourceWords)
{
    if (differences.isEmpty())
        return;
    const QList<ShownDifference> left = TakeDifferences(data, source, differences);
    const PageId page = differences.first().page;
    if (push(page, name)) {
        emit applied(page);
        emit done(QStringLiteral(u"Взято"), QStringLiteral(u"Взято: %1").arg(name));
    }
    if (!left.isEmpty()) {
        QStringList names;
        for (const ShownDifference &difference : left)
            names << DifferenceName(difference);
        prompts.showError(
            QStringLiteral(u"Не взято значение %1: правила страницы его не допускают.\n%2\n"
                           u"Измените мешающую настройку вручную и повторите.")
                .arg(sourceWords, names.join(u'\n')));
    }
}

} // namespace kliro
