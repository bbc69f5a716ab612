/*
 * Shows the differences between the settings on the pages and another set as a tree, one top row
 * per page with its differences beneath. compareAgain computes the list `found` and sorts it by
 * page, and fillList rebuilds the tree and the summary from it. Rows hold only an index into
 * `found`, so the two must change together. Going to a page and taking values are emitted as
 * signals; the window itself changes no settings.
 */
#include "untCompare.h"

#include "pageWidget.h"
#include "settingsChecks.h"
#include "takeBack.h"
#include "untError.h"
#include "untFunc.h"
#include "users.h"
#include "windowKeys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kliro {

namespace {

// The columns of a difference's row; a page's row spans them with its caption.
enum Column
{
    ItemColumn,
    CaptionColumn,
    ShownColumn,
    OtherColumn,
};

// Where a row keeps the index of its difference.
constexpr int DifferenceRole = Qt::UserRole;

QString differencesCount(qsizetype count)
{
    return CountedNoun(count, QStringLiteral(u"различие"), QStringLiteral(u"различия"),
                       QStringLiteral(u"различий"));
}

} // namespace

// The shown settings and the view options are kept by reference, so both must outlive the window.
// That is also why a later compareAgain sees the edits made on the pages since.
TfrmCompare::TfrmCompare(QWidget *mainWindow, const SharedData &shown, const ShownOptions &view)
    : QDialog(mainWindow), shown(shown), view(view)
{
    setWindowTitle(QStringLiteral(u"Сравнение настроек — %1").arg(ApplicationTitle()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Beside the main window, not over it: the technician goes to the pages and back.
    setModal(false);
    resize(720, 460);

    lblSummary = new QLabel(this);
    lblSummary->setWordWrap(true);
    lblSummary->setTextFormat(Qt::PlainText);

    tvDifferences = new QTreeWidget(this);
    tvDifferences->setColumnCount(4);
    tvDifferences->setRootIsDecorated(true);
    tvDifferences->setUniformRowHeights(true);
    tvDifferences->setAlternatingRowColors(true);
    tvDifferences->header()->setStretchLastSection(true);
    tvDifferences->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Several rows are taken at once: Shift and Ctrl with the arrows or the mouse.
    tvDifferences->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvDifferences->setContextMenuPolicy(Qt::CustomContextMenu);

    btnGoTo = new QPushButton(QStringLiteral(u"Перейти к странице"), this);
    btnGoTo->setToolTip(
        QStringLiteral(u"Показать страницу выбранного различия в главном окне (Enter)"));
    btnTake = new QPushButton(this);
    btnTake->setObjectName(QStringLiteral("btnTake"));
    btnRefresh = new QPushButton(QStringLiteral(u"Обновить"), this);
    btnRefresh->setToolTip(QStringLiteral(u"Сравнить ещё раз после правок (F5)"));
    btnClose = new QPushButton(QStringLiteral(u"Закрыть"), this);
    btnClose->setToolTip(QStringLiteral(u"Закрыть окно сравнения (Esc)"));
    // Enter in the list goes to the page; no button takes Enter for itself.
    for (QPushButton *button : {btnGoTo, btnTake, btnRefresh, btnClose}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnGoTo);
    buttons->addWidget(btnTake);
    buttons->addWidget(btnRefresh);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(tvDifferences, 1);
    layout->addLayout(buttons);

    // Activation covers both Enter and the double click that the rows' tooltips promise.
    connect(tvDifferences, &QTreeWidget::itemActivated, this, &TfrmCompare::goToCurrent);
    connect(tvDifferences, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *row) { btnGoTo->setEnabled(differenceOf(row) != nullptr); });
    connect(tvDifferences, &QTreeWidget::itemSelectionChanged, this,
            &TfrmCompare::selectionChanged);
    connect(tvDifferences, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showRowMenu(tvDifferences->viewport()->mapToGlobal(at)); });
    connect(btnGoTo, &QPushButton::clicked, this, &TfrmCompare::goToCurrent);
    connect(btnTake, &QPushButton::clicked, this, &TfrmCompare::takeSelected);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmCompare::compareAgain);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

TfrmCompare::~TfrmCompare() = default;

bool TfrmCompare::event(QEvent *event)
{
    return KeepsKeyFromShortcuts(event, Qt::Key_F5) || QDialog::event(event);
}

void TfrmCompare::keyPressEvent(QKeyEvent *event)
{
    // F5 wherever the focus is in the window, as "Обновить" does.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        compareAgain();
        return;
    }
    // Shift+F10 as the Menu key, for the selected rows.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QTreeWidgetItem *row = tvDifferences->currentItem();
        // Without a current row the empty rectangle puts the menu at the top left corner of the
        // list.
        const QRect rect = row ? tvDifferences->visualItemRect(row) : QRect();
        showRowMenu(tvDifferences->viewport()->mapToGlobal(rect.bottomLeft()));
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmCompare::compareWith(std::shared_ptr<const SharedData> settings, const QString &heading,
                              const Source &sourceText)
{
    // The other side, its heading and its words are set before comparing, because fillList reads
    // all three. setComparesWithPanel and its effect on the button's text are not redrawn by
    // themselves, so call it before this method.
    other = std::move(settings);
    otherHeading = heading;
    source = sourceText;
    compareAgain();
    show();
    raise();
    activateWindow();
    tvDifferences->setFocus();
}

void TfrmCompare::replaceOther(std::shared_ptr<const SharedData> settings)
{
    other = std::move(settings);
    compareAgain();
}

void TfrmCompare::setOtherNote(const QString &note)
{
    if (otherNote == note)
        return;
    otherNote = note;
    // Only the list is drawn again, from the differences already found. Before the first
    // comparison the note is just kept, and the first fillList shows it.
    if (other)
        fillList();
}

void TfrmCompare::compareAgain()
{
    // Before the first compareWith there is no other side, and F5 or the button does nothing.
    if (!other)
        return;
    // Passwords as the users page shows them.
    found = ShownDifferences(shown, *other, view.passwordsShown);
    // The pages as the tabs show them, left to right; on each page its items top to bottom.
    std::stable_sort(found.begin(), found.end(),
                     [](const ShownDifference &a, const ShownDifference &b) {
                         return int(a.page) < int(b.page);
                     });
    fillList();
}

// Rebuilds everything from `found` in one pass, and the old selection goes with the old rows. The
// pass opens a new page row whenever the page changes, so it relies on the list being sorted by
// page: unsorted input would give the same page several rows.
void TfrmCompare::fillList()
{
    tvDifferences->clear();
    tvDifferences->setHeaderLabels({QStringLiteral(u"Элемент"), QStringLiteral(u"Столбец"),
                                    QStringLiteral(u"На странице"), otherHeading});
    if (!otherNote.isEmpty()) {
        // This row gets no difference index, so differenceOf returns null for it, and it can be
        // neither gone to nor taken.
        auto *noteRow = new QTreeWidgetItem(tvDifferences, {otherNote});
        noteRow->setFirstColumnSpanned(true);
        QFont bold = noteRow->font(ItemColumn);
        bold.setBold(true);
        noteRow->setFont(ItemColumn, bold);
        noteRow->setForeground(ItemColumn, QColor(0xC0, 0x00, 0x00));
    }
    QTreeWidgetItem *pageRow = nullptr;
    std::optional<PageId> page;
    int onPage = 0;
    // A page's caption holds its count, which is known only after its last difference. So the
    // caption is written when the next page begins and once more after the loop; with no page open
    // yet, the call does nothing.
    const auto closePage = [&] {
        if (pageRow)
            pageRow->setText(ItemColumn,
                             QStringLiteral(u"%1 — %2")
                                 .arg(CatalogEntry(*page).caption, differencesCount(onPage)));
    };
    for (qsizetype i = 0; i < found.size(); ++i) {
        const ShownDifference &difference = found[i];
        // For differences on pages A, A, B the first opens A, the third closes A with a count of 2
        // and opens B, and the call after the loop closes B with 1.
        if (!page || *page != difference.page) {
            closePage();
            page = difference.page;
            onPage = 0;
            pageRow = new QTreeWidgetItem(tvDifferences);
            pageRow->setFirstColumnSpanned(true);
            QFont bold = pageRow->font(ItemColumn);
            bold.setBold(true);
            pageRow->setFont(ItemColumn, bold);
            // The page row carries the index of its first difference, so activating it leads to
            // that item's page. selectedDifferences reads the children instead and does not count
            // this index a second time.
            pageRow->setData(ItemColumn, DifferenceRole, int(i));
            pageRow->setExpanded(true);
        }
        ++onPage;
        // Only the communicator's columns are titled items in their own right, so only there does
        // the column caption go through itemTitle as well. An empty caption is left alone.
        const bool numberColumn =
            difference.page == PageId::Communicator && !difference.caption.isEmpty();
        auto *row = new QTreeWidgetItem(
            pageRow,
            {itemTitle ? itemTitle(difference.itemTitle) : difference.itemTitle,
             itemTitle && numberColumn ? itemTitle(difference.caption) : difference.caption,
             difference.first, difference.second});
        row->setData(ItemColumn, DifferenceRole, int(i));
        row->setToolTip(ItemColumn, QStringLiteral(u"Enter или двойной щелчок — перейти к "
                                                   u"странице «%1»")
                                        .arg(CatalogEntry(difference.page).caption));
    }
    closePage();
    for (int column = 0; column < tvDifferences->columnCount(); ++column)
        tvDifferences->resizeColumnToContents(column);

    QString summary;
    // The note is repeated here because the list may scroll it out of sight.
    if (!otherNote.isEmpty())
        summary = otherNote + QStringLiteral(".\n");
    if (found.isEmpty())
        summary +=
            QStringLiteral(u"Показанные настройки совпадают %1: различий нет.").arg(source.with);
    else
        summary += QStringLiteral(u"Показанные настройки отличаются %1: %2. Enter или двойной "
                                  u"щелчок по строке показывает её страницу.")
                       .arg(source.from, differencesCount(found.size()));
    // What the checks find in the shown settings, whatever they are compared with.
    const QList<SettingsWarning> warnings = SettingsWarnings(shown, FactoryPassword({}));
    if (!warnings.isEmpty()) {
        summary += QStringLiteral(u"\n%1:").arg(SettingsWarningsCaption());
        for (const SettingsWarning &warning : warnings)
            summary += QStringLiteral(u"\n• «%1», %2 %3")
                           .arg(CatalogEntry(warning.page).caption, warning.item, warning.text);
    }
    lblSummary->setText(summary);
    // The first difference is current; a note above it is no difference.
    for (int i = 0; i < tvDifferences->topLevelItemCount(); ++i) {
        QTreeWidgetItem *first = tvDifferences->topLevelItem(i);
        if (!differenceOf(first))
            continue;
        // Prefers the first difference itself to its page row, so that "take" starts with one
        // value and not with the whole page.
        tvDifferences->setCurrentItem(first->child(0) ? first->child(0) : first);
        break;
    }
    // Set directly, since with no differences the loop above makes no row current.
    btnGoTo->setEnabled(!found.isEmpty());
    // Called even if the selection has not changed: the button's text depends on withPanel and the
    // source, which may be new.
    selectionChanged();
}

// Gives null for no row, for a row without an index and for an index past the end of `found`. The
// pointer leads into `found`, so it must not be kept across a new comparison.
const ShownDifference *TfrmCompare::differenceOf(const QTreeWidgetItem *row) const
{
    const QVariant index = row ? row->data(ItemColumn, DifferenceRole) : QVariant();
    if (!index.isValid() || index.toInt() >= found.size())
        return nullptr;
    return &found[index.toInt()];
}

// The same choice as in takeText, but in the grammatical form that stands without a preposition
// for the panel.
QString TfrmCompare::otherWords() const
{
    return withPanel ? QStringLiteral(u"прибора") : source.takenFrom;
}

QString TfrmCompare::takeText() const
{
    return QStringLiteral(u"Взять значение %1")
        .arg(withPanel ? QStringLiteral(u"из прибора") : source.takenFrom);
}

// Works on indexes first, because a page row and one of its children can be selected together.
// With a page holding 0, 1 and 2 and its child 1 also selected, index 1 is met twice and kept
// once. The result is a copy, so it stays valid when `found` is replaced.
QList<ShownDifference> TfrmCompare::selectedDifferences() const
{
    QList<int> indexes;
    const auto add = [&](const QTreeWidgetItem *row) {
        const QVariant index = row->data(ItemColumn, DifferenceRole);
        if (index.isValid() && index.toInt() < found.size() && !indexes.contains(index.toInt()))
            indexes.append(index.toInt());
    };
    for (const QTreeWidgetItem *row : tvDifferences->selectedItems()) {
        // A row with a parent is a difference; a top row adds only its children, and the note has
        // none.
        if (row->parent())
            add(row);
        for (int child = 0; child < row->childCount(); ++child)
            add(row->child(child));
    }
    // The selection's order is not the list's, so the indexes are sorted back into it.
    std::sort(indexes.begin(), indexes.end());
    QList<ShownDifference> differences;
    for (const int index : indexes)
        differences.append(found[index]);
    return differences;
}

namespace {

// One takable cell is enough. A mixed selection therefore keeps the action enabled, and
// takeSelected passes on all of its differences, including those with no takable cell.
bool anyTakable(const QList<ShownDifference> &differences)
{
    for (const ShownDifference &difference : differences)
        for (const int cell : difference.cells)
            if (TakableCell(difference.page, cell))
                return true;
    return false;
}

} // namespace

void TfrmCompare::selectionChanged()
{
    btnTake->setText(takeText());
    const QList<ShownDifference> selected = selectedDifferences();
    btnTake->setEnabled(anyTakable(selected));
    btnTake->setToolTip(
        selected.size() > 1
            ? QStringLiteral(u"Взять значения выбранных строк (%1) на страницы; отменяется "
                             u"кнопкой «Отменить» (Ctrl+Z)")
                  .arg(selected.size())
            : QStringLiteral(u"Взять значение выбранной строки на страницу; отменяется кнопкой "
                             u"«Отменить» (Ctrl+Z)"));
}

// Reads the selection anew and tests it again, as both the button and the menu lead here. The
// receiver gets a separate list, so it may call compareAgain while it is still working through it.
void TfrmCompare::takeSelected()
{
    const QList<ShownDifference> selected = selectedDifferences();
    if (anyTakable(selected))
        emit takeRequested(selected);
}

void TfrmCompare::showRowMenu(const QPoint &place)
{
    if (!MenuToFill(mnuRow, this, QStringLiteral("mnuRow")))
        return;
    const QList<ShownDifference> selected = selectedDifferences();
    QAction *take = mnuRow->addAction(
        selected.size() > 1 ? QStringLiteral(u"%1 (%2)").arg(takeText()).arg(selected.size())
                            : takeText(),
        this, &TfrmCompare::takeSelected);
    take->setObjectName(QStringLiteral("actTake"));
    take->setEnabled(anyTakable(selected));
    QAction *goTo =
        mnuRow->addAction(QStringLiteral(u"Перейти к странице"), this, &TfrmCompare::goToCurrent);
    goTo->setEnabled(differenceOf(tvDifferences->currentItem()) != nullptr);
    mnuRow->popup(place);
    // Makes "take" the active entry, so that Enter chooses it in a menu opened from the keyboard.
    mnuRow->setActiveAction(take);
}

// Follows the current row, not the selection: with several rows selected, one page is requested.
// On the note row nothing is emitted.
void TfrmCompare::goToCurrent()
{
    if (const ShownDifference *difference = differenceOf(tvDifferences->currentItem()))
        emit pageRequested(difference->page, difference->item);
}

} // namespace kliro
