/*
 * Lists journal entries, shows the current one with its differences and checks, and takes reasons
 * and check results for it. `refresh` has two paths: this computer's journal is read on the spot,
 * filtered and passed to `showList`, while the shared journal is asked for through the reader and
 * arrives page by page in `sharedListed`. `currentChanged` then fills the entry and checks views
 * for the selected row. Replies from the reader may come late, so they are matched against the
 * view, the current id and the page asked for before they are used. Outcomes go through `tell` to
 * the line at the foot and to the window's owner.
 */
#include "untJournal.h"

#include "journalAct.h"
#include "journalFilterRow.h"
#include "journalSession.h"
#include "journalSettings.h"
#include "journalSharing.h"
#include "secondaryWindow.h"
#include "sharedJournal.h"
#include "sharedJournalReader.h"
#include "untError.h"
#include "untJournalEntry.h"
#include "windowKeys.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <array>

namespace kliro {

namespace {

// The list's columns, left to right.
struct ListColumn
{
    const char16_t *heading;
    QString (*text)(const JournalEntry &);
};

// The order here is the order on screen, and `addRows` fills the cells by the same index.
const std::array<ListColumn, 7> &ListColumns()
{
    static const std::array<ListColumn, 7> columns = {{
        {u"Время", [](const JournalEntry &e) { return JournalTimeText(e.startedUtc); }},
        {u"Операция", [](const JournalEntry &e) { return OperationText(e.operation); }},
        {u"Страница",
         [](const JournalEntry &e) { return e.page ? CatalogEntry(*e.page).caption : QString(); }},
        {u"Объект", [](const JournalEntry &e) { return e.site; }},
        {u"Результат", [](const JournalEntry &e) { return ResultText(e); }},
        {u"Техник", [](const JournalEntry &e) { return TechnicianText(e); }},
        {u"Компьютер", [](const JournalEntry &e) { return e.computer; }},
    }};
    return columns;
}

// Tied to the table above: seven columns have indexes 0 to 6, so "Компьютер" is 6 and the checks'
// state, added after the table, is 7. A column inserted before them shifts both numbers.
constexpr int ComputerColumn = 6;
// After the entry's own columns: the state of its job's checks.
constexpr int StateColumn = 7;
// Both roles are kept on column 0 of a row, and are read back from there by `currentId` and
// `showChecks`.
constexpr int IdRole = Qt::UserRole;
// Whether the entry's transfer changed the panel: a try whose job may have checks.
constexpr int WroteRole = Qt::UserRole + 1;

QPushButton *makeButton(const QString &caption, const char *name, const QString &hint,
                        QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1StringView(name));
    button->setToolTip(hint);
    // Enter presses the focused button only (see keyPressEvent): none is the window's default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The widgets are made top to bottom, and the signals of the filters and the list are connected
// after both exist, so filling the window sets off no reading.
TfrmJournal::TfrmJournal(JournalSession &session, Prompts &prompts, QWidget *mainWindow)
    : QDialog(mainWindow), session(session), prompts(prompts)
{
    setObjectName(QStringLiteral("frmJournal"));
    setWindowTitle(QStringLiteral(u"Журнал передач — %1").arg(ApplicationTitle()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Beside the main window, not over it: the technician goes to the pages and back.
    setModal(false);
    resize(980, 660);

    reader = new SharedJournalReader(this);
    // `layout` is the part that scrolls and `outer` the one around it; the foot added to `outer`
    // below therefore stays put.
    const auto [outer, layout] = ScrollingContent(this, QStringLiteral("journalArea"));
    lblChain = new QLabel(this);
    lblChain->setObjectName(QStringLiteral("lblChain"));
    lblChain->setTextFormat(Qt::PlainText);
    lblChain->setWordWrap(true);
    lblChain->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    lblChain->setFocusPolicy(Qt::TabFocus);
    lblChain->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblChain->hide();
    layout->addWidget(lblChain);
    layout->addWidget(makeViewRow());
    filters = new JournalFilterRow(this);
    layout->addWidget(filters);

    tvEntries = new QTreeWidget(this);
    tvEntries->setObjectName(QStringLiteral("tvEntries"));
    tvEntries->setRootIsDecorated(false);
    // Lets the view measure one row for the whole list; it holds as long as each row is a single
    // line of like height.
    tvEntries->setUniformRowHeights(true);
    tvEntries->setAlternatingRowColors(true);
    tvEntries->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headings;
    for (const ListColumn &column : ListColumns())
        headings << QString::fromUtf16(column.heading);
    headings << QStringLiteral(u"Проверки");
    tvEntries->setHeaderLabels(headings);
    // Matches the local view the window starts in; the handler in `makeViewRow` switches the
    // column from then on.
    tvEntries->setColumnHidden(ComputerColumn, true);

    entryView = new JournalEntryView(prompts, this);
    split = new QSplitter(Qt::Vertical, this);
    split->addWidget(tvEntries);
    split->addWidget(entryView);
    checksView = new JobChecksView(prompts, this);
    // A callback and not a signal, because the checks view needs the answer: whether the result
    // was kept, and the error if it was not.
    checksView->record = [this](const QString &jobId, const CheckOutcome &outcome, QString *error) {
        return giveResult(jobId, outcome, error);
    };
    entryView->addUnderDifferences(checksView);
    // Tab goes from the differences to the checks under them.
    setTabOrder(entryView->tvDifferences, checksView->tvChecks);
    connect(checksView, &JobChecksView::done, this, &TfrmJournal::tell);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    // What was done and the commands of the window stay in sight at any size: only the lists
    // above them scroll.
    lblDone = new QLabel(this);
    lblDone->setObjectName(QStringLiteral("lblDone"));
    lblDone->setTextFormat(Qt::PlainText);
    KeepWidthWhateverText(lblDone);
    auto *foot = new QVBoxLayout;
    // Takes the side and bottom margins of the scrolled part, so that the foot lines up with it;
    // the top stays 0 to avoid a double gap.
    foot->setContentsMargins(layout->contentsMargins().left(), 0, layout->contentsMargins().right(),
                             layout->contentsMargins().bottom());
    foot->addWidget(lblDone);
    foot->addWidget(makeBottomRow());
    outer->addLayout(foot);

    connect(filters, &JournalFilterRow::changed, this, &TfrmJournal::refresh);
    connect(tvEntries, &QTreeWidget::currentItemChanged, this, &TfrmJournal::currentChanged);
    connect(entryView, &JournalEntryView::reasonGiven, this, &TfrmJournal::addReason);
    connect(entryView, &JournalEntryView::loadRequested, this, &TfrmJournal::loadRequested);
    connect(entryView, &JournalEntryView::compareRequested, this, &TfrmJournal::compareRequested);
    connect(entryView, &JournalEntryView::done, this, &TfrmJournal::tell);
    // The act of a write job's last try holds the job's plan and results, read from the journal
    // the entry came from: the shared one at the technician's "Акт…", as the tool reads it.
    entryView->makeAct = [this](const JournalEntry &entry, QString *error) {
        if (!sharedView())
            return JournalEntryAct(this->session.journal(), entry, error);
        // Opened for this one act and gone when the lambda returns. If opening fails, `error`
        // holds the reason and the empty record tells the caller there is no act.
        SharedJournal shared;
        if (!shared.open(SharedJournalSetting(), error))
            return std::optional<ModificationRecord>();
        return JournalEntryAct(shared, entry, error);
    };
    connect(reader, &SharedJournalReader::listed, this, &TfrmJournal::sharedListed);
    connect(tvEntries->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Reaching the end may be reported more than once; `fetchMore` itself turns away a repeat
        // while a page is on its way.
        if (value == tvEntries->verticalScrollBar()->maximum())
            fetchMore();
    });
    connect(
        reader, &SharedJournalReader::entryRead, this,
        [this](const QString &id, const std::optional<JournalEntry> &entry, const QString &error) {
            // The technician may have moved to another row or to the local journal since the entry
            // was asked for; a reply for a row no longer current is dropped.
            if (sharedView() && id == currentId())
                entryView->showEntry(entry, false, error);
        });
    // While open, the window follows the journal it shows: this computer's as entries are
    // made, the shared one as they reach it.
    const Journal &journal = session.journal();
    for (const auto signal : {&Journal::entryStarted, &Journal::entryEnded, &Journal::reasonAdded})
        connect(&journal, signal, this, [this] {
            // A hidden window skips the reading, as `showJournal` reads the list afresh. In the
            // shared view a local entry matters once it is sent, which the next loop covers.
            if (isVisible() && !sharedView())
                refresh();
        });
    for (const auto signal : {&JournalSharing::entriesSent, &JournalSharing::settingSaved})
        connect(sharing, signal, this, [this] {
            if (isVisible() && sharedView())
                refresh();
        });
    connect(sharing, &JournalSharing::done, this, &TfrmJournal::tell);
    FitOnScreen(this, mainWindow->screen());
}

TfrmJournal::~TfrmJournal() = default;

QWidget *TfrmJournal::makeViewRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral(u"Журнал:"), row));
    rbtLocal = new QRadioButton(QStringLiteral(u"&Этот компьютер"), row);
    rbtLocal->setObjectName(QStringLiteral("rbtLocal"));
    rbtLocal->setToolTip(QStringLiteral(u"Передачи, сделанные с этого компьютера"));
    // Checked before the handler below is connected: at this point the list and the filters it
    // uses are not made yet.
    rbtLocal->setChecked(true);
    rbtShared = new QRadioButton(QStringLiteral(u"О&бщий журнал"), row);
    rbtShared->setObjectName(QStringLiteral("rbtShared"));
    rbtShared->setToolTip(QStringLiteral(u"Передачи всех техников бригады на сервере общего "
                                         u"журнала; пароли пользователей там не хранятся"));
    layout->addWidget(rbtLocal);
    layout->addWidget(rbtShared);
    layout->addStretch();
    sharing = new JournalSharing(session, prompts, row);
    layout->addWidget(sharing);
    // One button of the pair is enough: the two exclude each other, so choosing the local journal
    // toggles this one off and runs the handler as well.
    connect(rbtShared, &QRadioButton::toggled, this, [this](bool shared) {
        tvEntries->setColumnHidden(ComputerColumn, !shared);
        // The checks are given and followed in this computer's journal.
        tvEntries->setColumnHidden(StateColumn, shared);
        // `refresh` applies the state filter to the local list alone, so in the shared view the
        // box would have no effect.
        filters->cbxState->setEnabled(!shared);
        // The rows of the other journal must not stand under the new heading while the server is
        // read. With no current id left, `showList` starts at the first row.
        tvEntries->clear();
        refresh();
    });
    return row;
}

QWidget *TfrmJournal::makeBottomRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    lblCount = new QLabel(row);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setTextFormat(Qt::PlainText);
    KeepWidthWhateverText(lblCount);
    layout->addWidget(lblCount, 1);
    btnTechnician = makeButton(QStringLiteral(u"Тех&ник…"), "btnTechnician",
                               QStringLiteral(u"Имя техника, с которым вносятся передачи"), row);
    btnClose = makeButton(QStringLiteral(u"Закрыть"), "btnClose",
                          QStringLiteral(u"Закрыть окно журнала (Esc)"), row);
    layout->addWidget(btnTechnician);
    layout->addWidget(btnClose);
    connect(btnTechnician, &QPushButton::clicked, this, &TfrmJournal::changeTechnician);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    return row;
}

void TfrmJournal::reject()
{
    // Esc and closing the window both end in `reject`, so a reason typed but not given is offered
    // on either way. It comes before the base call, while the window is still visible and follows
    // the journal.
    entryView->offerTypedReason();
    QDialog::reject();
}

bool TfrmJournal::event(QEvent *event)
{
    // The helper sees each event first, with F5 as its key; what it does not take goes on to
    // QDialog and from there, for key presses, to `keyPressEvent`.
    return KeepsKeyFromShortcuts(event, Qt::Key_F5) || QDialog::event(event);
}

void TfrmJournal::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        refresh();
        return;
    }
    // Plain Enter ends here even when the focus is on no button. Passed on, it would reach
    // QDialog's own search for a default button.
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget());
            button && button->isEnabled())
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmJournal::checkChain()
{
    // Run by `showJournal` and not by `refresh`: a window left open keeps the verdict of its last
    // showing. A journal that is not open is not verified and gets a default verdict.
    const ChainVerdict verdict =
        session.journal().isOpen() ? session.journal().verifyChain() : ChainVerdict{};
    lblChain->setText(verdict.intact() ? QString()
                                       : QStringLiteral(u"Внимание: %1").arg(verdict.message));
    lblChain->setAccessibleName(lblChain->text());
    lblChain->setVisible(!verdict.intact());
}

void TfrmJournal::showJournal()
{
    // The signal handlers skip a hidden window, so the chain, the count and the list are all
    // brought up to date before it appears.
    checkChain();
    sharing->refreshCount();
    refresh();
    PlaceOverOwner(this);
    show();
    // Shown the first time: a third of the height to the list, two thirds to the entry, and
    // beside its facts two thirds to the checks under the differences (then as dragged).
    if (!splitsSet) {
        splitsSet = true;
        // The numbers work as a ratio, since a splitter spreads its real size over them: of 600
        // pixels about 200 go to the list and 400 to the entry, unless minimum sizes demand
        // otherwise.
        split->setSizes({1, 2});
        if (auto *right = qobject_cast<QSplitter *>(checksView->parentWidget()))
            right->setSizes({1, 2});
    }
    // The window is not modal and may already be open behind another one; showing it again would
    // not bring it forward.
    raise();
    activateWindow();
    tvEntries->setFocus(Qt::OtherFocusReason);
}

void TfrmJournal::showPanelHistory(const QString &site, const QString &name)
{
    // Set before the list is read, so that `showJournal` opens on this panel's entries.
    filters->setPanel(site, name);
    showJournal();
}

QString TfrmJournal::currentId() const
{
    // No current row gives an empty id, which the callers take as "nothing selected".
    const QTreeWidgetItem *row = tvEntries->currentItem();
    return row ? row->data(0, IdRole).toString() : QString();
}

bool TfrmJournal::sharedView() const
{
    return rbtShared->isChecked();
}

void TfrmJournal::refresh()
{
    if (sharedView()) {
        // Read on a thread of its own: a server away holds nothing up.
        const QString conninfo = SharedJournalSetting();
        // The missing setting is told in place of the list, so rows read from an earlier
        // connection do not remain.
        if (conninfo.isEmpty()) {
            showList({}, QStringLiteral(u"Общий журнал не настроен: укажите подключение кнопкой "
                                        u"«Общий журнал…»."));
            return;
        }
        lblCount->setText(QStringLiteral(u"Чтение общего журнала…"));
        // Kept for `fetchMore`: later pages have to belong to the same query as the first one.
        sharedFilter = filters->filter();
        // Both are emptied before asking. Without `nextPage` no further page can be requested
        // until the first arrives, and without `pageAsked` a late page of the previous list
        // matches nothing in `sharedListed`.
        nextPage.clear();
        pageAsked.clear();
        reader->list(conninfo, sharedFilter);
        return;
    }
    if (!session.journal().isOpen()) {
        showList({}, session.openError().isEmpty() ? QStringLiteral(u"Журнал передач не открыт.")
                                                   : session.openError());
        return;
    }
    QString error;
    QList<JournalEntry> entries = session.journal().entries(filters->filter(), &error);
    // Has to come before the filter and the sorting below, as `stateOf` looks the states up in the
    // map filled here.
    readJobStates();
    const JobStateFilter states = filters->stateFilter();
    entries.removeIf(
        [&](const JournalEntry &entry) { return !PassesStateFilter(states, stateOf(entry)); });
    // The jobs that still wait (checks without results, a write to repeat) first, each part
    // newest first still.
    std::stable_partition(entries.begin(), entries.end(), [this](const JournalEntry &entry) {
        // An entry whose job has no known state counts as not open. From A closed, B open, C
        // without checks and D open, the list becomes B, D, A, C.
        const std::optional<JobState> state = stateOf(entry);
        return state && JobIsOpen(*state);
    });
    showList(entries, error);
}

void TfrmJournal::readJobStates()
{
    // Emptied first, so that a failed read leaves no states of an earlier one behind.
    jobStates.clear();
    QString error;
    const JobChecks checks(session.journal(), TechnicianSetting());
    // A journal whose checks cannot be read lists its entries still, without their states.
    if (const std::optional<QList<JobChecksState>> jobs = checks.jobs(&error))
        for (const JobChecksState &job : *jobs)
            jobStates.insert(job.jobId, job.state);
}

std::optional<JobState> TfrmJournal::stateOf(const JournalEntry &entry) const
{
    // Looked up by job and not by entry: several tries of one job share its state, and are marked,
    // filtered and moved to the top together.
    const auto found = jobStates.constFind(JobOf(entry));
    return found == jobStates.cend() ? std::nullopt : std::optional<JobState>(*found);
}

void TfrmJournal::showList(const QList<JournalEntry> &entries, const QString &error)
{
    // Taken before the list is cleared, so that a refresh leaves the technician on the same entry
    // if it is still listed.
    const QString keep = currentId();
    {
        // One change of the current row, after the list is whole.
        const QSignalBlocker quiet(tvEntries);
        tvEntries->clear();
        addRows(entries);
        QTreeWidgetItem *current = nullptr;
        for (int i = 0; i < tvEntries->topLevelItemCount() && !current; ++i)
            if (tvEntries->topLevelItem(i)->data(0, IdRole).toString() == keep)
                current = tvEntries->topLevelItem(i);
        // If the entry kept is gone, the first row becomes current; in an empty list
        // `topLevelItem(0)` is null and no row is.
        tvEntries->setCurrentItem(current ? current : tvEntries->topLevelItem(0));
    }
    // Must precede `currentChanged`: in the shared view that may call `fetchMore`, whose "reading"
    // line would otherwise be overwritten by the count.
    tellCount(error);
    // Called by hand because the list's signals were blocked above; without it the entry and
    // checks views would keep the previous row.
    currentChanged();
}

// Appends and does not clear, so it serves both a whole new list and a further page of the shared
// one.
void TfrmJournal::addRows(const QList<JournalEntry> &entries)
{
    for (const JournalEntry &entry : entries) {
        auto *row = new QTreeWidgetItem(tvEntries);
        for (int column = 0; column < int(ListColumns().size()); ++column)
            row->setText(column, ListColumns()[column].text(entry));
        row->setData(0, IdRole, entry.id);
        row->setData(0, WroteRole, WrotePanel(entry));
        if (const std::optional<JobState> state = stateOf(entry)) {
            // This cell is read again elsewhere: `showChecks` takes an empty text as "no checks",
            // and `tellCount` takes a bold first row as a sign of open ones.
            row->setText(StateColumn, JobStateText(*state));
            if (JobIsOpen(*state)) {
                QFont bold = row->font(StateColumn);
                bold.setBold(true);
                row->setFont(StateColumn, bold);
            }
        }
    }
    // Done once after the rows are in, since measuring the columns for each row would repeat the
    // work.
    for (int column = 0; column < tvEntries->columnCount(); ++column)
        tvEntries->resizeColumnToContents(column);
}

void TfrmJournal::tellCount(const QString &error)
{
    const int shown = tvEntries->topLevelItemCount();
    // The first case that fits wins. An error outranks the count, and the empty list is dealt with
    // before row 0 is looked at, so that row exists. As `refresh` puts open jobs on top, a bold
    // row 0 is enough to know there are some.
    if (!error.isEmpty())
        lblCount->setText(sharedView() ? QStringLiteral(u"Общий журнал не прочитан. %1").arg(error)
                                       : error);
    else if (shown == 0)
        lblCount->setText(QStringLiteral(u"Записей нет: ни одна передача не подходит под "
                                         u"условия отбора."));
    else if (sharedView() && !nextPage.isEmpty())
        lblCount->setText(QStringLiteral(u"Показано: %1, новые сверху. Более ранние записи "
                                         u"читаются с сервера, когда список прокручен до конца.")
                              .arg(JournalEntriesCount(shown)));
    else if (!sharedView() && tvEntries->topLevelItem(0)->font(StateColumn).bold())
        lblCount->setText(QStringLiteral(u"Показано: %1; сверху записи с открытыми проверками, "
                                         u"затем новые.")
                              .arg(JournalEntriesCount(shown)));
    else
        lblCount->setText(
            QStringLiteral(u"Показано: %1, новые сверху.").arg(JournalEntriesCount(shown)));
}

// `after` names the page a reply belongs to. The first reply has it empty and brings, say, K1 as
// `next`; `fetchMore` puts K1 into `pageAsked`, so a reply with `after` K1 is appended. An empty
// `next` then ends the reading.
void TfrmJournal::sharedListed(const QString &after, const QList<JournalEntry> &entries,
                               const QString &next, const QString &error)
{
    if (!sharedView())
        return;
    if (after.isEmpty()) {
        // Stored before `showList`, because both the count line and a possible `fetchMore` inside
        // it depend on it.
        nextPage = next;
        pageAsked.clear();
        showList(entries, error);
        return;
    }
    // A page of a list since read afresh is not this list's.
    if (after != pageAsked)
        return;
    // Cleared before the error is looked at: a page that failed must not block the next request,
    // and `nextPage` still points to it.
    pageAsked.clear();
    if (!error.isEmpty()) {
        // The next page stays to be asked again (F5 reads the list afresh).
        lblCount->setText(
            QStringLiteral(u"Более ранние записи общего журнала не прочитаны. %1").arg(error));
        return;
    }
    nextPage = next;
    {
        // The current row stays where the technician is.
        const QSignalBlocker quiet(tvEntries);
        addRows(entries);
    }
    // Replaces the "reading" line of `fetchMore` with the new total, counted over all pages loaded
    // so far.
    tellCount({});
}

void TfrmJournal::fetchMore()
{
    // Nothing is asked in the local view, after the last page, or while a page is on its way; a
    // burst of scroll events thus leads to one request.
    if (!sharedView() || nextPage.isEmpty() || !pageAsked.isEmpty())
        return;
    const QString conninfo = SharedJournalSetting();
    if (conninfo.isEmpty())
        return;
    // Marks the request as running and is what its reply is matched with; `sharedListed` or a new
    // `refresh` clears it.
    pageAsked = nextPage;
    lblCount->setText(QStringLiteral(u"Показано: %1, новые сверху. Чтение более ранних записей…")
                          .arg(JournalEntriesCount(tvEntries->topLevelItemCount())));
    reader->list(conninfo, sharedFilter, pageAsked);
}

void TfrmJournal::currentChanged()
{
    const QString id = currentId();
    // Comes before the early returns, so the checks view follows the row in both journals and is
    // emptied when no row is current.
    showChecks();
    if (id.isEmpty()) {
        entryView->showEntry(std::nullopt, true, QStringLiteral(u"Записи не выбраны."));
        return;
    }
    if (sharedView()) {
        // The keyboard at the list's last row reads on, as scrolling to it does.
        if (tvEntries->currentItem() == tvEntries->topLevelItem(tvEntries->topLevelItemCount() - 1))
            fetchMore();
        // Clears the previous entry from view while the server is asked; the `entryRead` handler
        // fills it in if this row is still current.
        entryView->showEntry(std::nullopt, false,
                             QStringLiteral(u"Чтение записи из общего журнала…"));
        reader->read(SharedJournalSetting(), id);
        return;
    }
    QString error;
    const std::optional<JournalEntry> entry = session.journal().entry(id, &error);
    std::optional<ReadComparison> comparison;
    if (entry) {
        QString unread;
        // Asked for an entry that was found. A failure here is reported by itself, and the entry
        // is still shown below, without the comparison.
        comparison = SiteRegister(session.journal()).readComparison(id, &unread);
        if (!unread.isEmpty())
            prompts.showError(unread);
    }
    entryView->showEntry(entry, true, error, comparison);
}

void TfrmJournal::addReason(const QString &id, const QString &reason)
{
    QString error;
    // On failure the technician gets the error and nothing is told as done.
    if (!session.journal().setReason(id, reason, &error)) {
        prompts.showError(error);
        return;
    }
    // The journal's reasonAdded has shown it already.
    tell(QStringLiteral(u"Причина внесена"),
         QStringLiteral(u"Причина внесена в запись журнала %1: %2").arg(id, reason));
}

void TfrmJournal::changeTechnician()
{
    if (!ChangeTechnician(prompts, this))
        return;
    tell(QStringLiteral(u"Техник: %1").arg(TechnicianSetting()),
         QStringLiteral(u"Передачи вносятся в журнал с именем техника «%1»")
             .arg(TechnicianSetting()));
}

void TfrmJournal::tell(const QString &what, const QString &detail)
{
    // Told twice on purpose: in this window's foot line and, through the signal, to whoever opened
    // the window.
    note(detail);
    emit done(what, detail);
}

void TfrmJournal::note(const QString &detail)
{
    // Both values go into one `arg` call, so a "%2" inside the detail is left as text. The time
    // tells a repeated message from the one before it.
    lblDone->setText(QStringLiteral(u"%1 (%2)")
                         .arg(detail, QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))));
}

void TfrmJournal::showChecks()
{
    // The checks are given in this computer's journal, and go to the team's with its entries.
    if (sharedView()) {
        checksView->showJob(std::nullopt, false,
                            QStringLiteral(u"Проверки после записи вносятся и показываются в "
                                           u"журнале этого компьютера."));
        return;
    }
    const QTreeWidgetItem *row = tvEntries->currentItem();
    if (!row) {
        checksView->showJob(std::nullopt, false);
        return;
    }
    // The cell is empty when `addRows` found no state for the job. Whether the transfer changed
    // the panel then decides which explanation is given.
    if (row->text(StateColumn).isEmpty()) {
        checksView->showJob(
            std::nullopt, false,
            !row->data(0, WroteRole).toBool()
                ? QStringLiteral(u"Проверок после этой передачи нет: она не изменила прибор.")
                : QStringLiteral(u"У этой записи нет плана проверок."));
        return;
    }
    QString error;
    // The map from `readJobStates` holds just the state of each job; the plan and the history are
    // read here, for the current row.
    const std::optional<JobChecksState> job =
        JobChecks(session.journal(), TechnicianSetting()).job(currentId(), &error);
    if (!job) {
        checksView->showJob(std::nullopt, false, error);
        return;
    }
    checksView->showJob(ShownJobChecks{job->jobId, job->plan, job->history, job->state}, true);
}

bool TfrmJournal::giveResult(const QString &jobId, const CheckOutcome &outcome, QString *error)
{
    // A result names who gave it: the technician's name is asked once, as before a write.
    if (!session.technicianKnown(this)) {
        // No technician's name means no result, but it is not a failure: the error is emptied so
        // that the caller has none to show.
        error->clear();
        return false;
    }
    JobChecks checks(session.journal(), TechnicianSetting());
    if (!checks.giveResult(jobId, outcome, error))
        return false;
    // Comes after the result is kept: the job's state may have changed, and with it the row's
    // place, its bold mark and whether it passes the filter.
    refresh();
    // Sent to the team's journal as a transfer's entry is, on its own thread.
    sharing->refreshCount();
    // Goes straight to the session and not through the send button, so `JournalSharing` does not
    // count it as asked for and tells its end in the count's line alone.
    session.pushToShared();
    emit checksChanged();
    return true;
}

} // namespace kliro
