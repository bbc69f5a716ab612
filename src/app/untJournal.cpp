/*
 * Shows the journal of transfers in a window that stays open beside the main one. Filter changes,
 * F5, showJournal() and, while the window is visible, the journal's own signals lead to refresh(),
 * which reads the entries that pass filter() and gives them to showList(). The rows keep only
 * texts and an entry id; currentChanged() uses that id to read the current entry again for the
 * entry view. A reason typed in the view comes back through addReason(), which writes it to the
 * journal, and tell() reports what was done.
 */
#include "untJournal.h"

#include "journalSession.h"
#include "journalSettings.h"
#include "secondaryWindow.h"
#include "untError.h"
#include "untFunc.h"
#include "untJournalEntry.h"
#include "windowKeys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

namespace kliro {

namespace {

// The list's columns, left to right.
struct ListColumn
{
    const char16_t *heading;
    QString (*text)(const JournalEntry &);
};

// One table gives both the headings and the cell texts, so the two stay in step. The lambdas
// capture nothing, as a plain function pointer requires. Adding or removing a column changes the
// array size too, and ComputerColumn if the change comes before it.
const std::array<ListColumn, 7> &ListColumns()
{
    static const std::array<ListColumn, 7> columns = {{
        {u"Время", [](const JournalEntry &e) { return JournalTimeText(e.startedUtc); }},
        {u"Операция", [](const JournalEntry &e) { return OperationText(e.operation); }},
        {u"Страница",
         [](const JournalEntry &e) { return e.page ? CatalogEntry(*e.page).caption : QString(); }},
        {u"Объект", [](const JournalEntry &e) { return e.site; }},
        {u"Результат", [](const JournalEntry &e) { return ResultText(e); }},
        {u"Техник", [](const JournalEntry &e) { return e.technician; }},
        {u"Компьютер", [](const JournalEntry &e) { return e.computer; }},
    }};
    return columns;
}

// Index into ListColumns(), counted from 0: "Время" is 0, "Техник" 5, "Компьютер" 6. The column is
// filled like the others and hidden in the constructor.
constexpr int ComputerColumn = 6;
// The role in column 0 under which showList() stores an entry's id and currentId() finds it.
constexpr int IdRole = Qt::UserRole;

// Russian needs three forms of the noun: 1 запись, 2 записи, 5 записей.
QString entriesCount(qsizetype count)
{
    return CountedNoun(count, QStringLiteral(u"запись"), QStringLiteral(u"записи"),
                       QStringLiteral(u"записей"));
}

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

// `mainWindow` must not be null, since its screen is asked for at the end. The journal is not read
// here; showJournal() does that.
TfrmJournal::TfrmJournal(JournalSession &session, QWidget *mainWindow)
    : QDialog(mainWindow), session(session)
{
    setObjectName(QStringLiteral("frmJournal"));
    setWindowTitle(QStringLiteral(u"Журнал передач — %1").arg(ApplicationTitle()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Beside the main window, not over it: the technician goes to the pages and back.
    setModal(false);
    resize(980, 660);

    auto *layout = new QVBoxLayout(this);
    // The list and the count label that refresh() writes to do not exist yet, so nothing in this
    // row may set off refresh() while the window is being built.
    layout->addWidget(makeFilterRow());

    tvEntries = new QTreeWidget(this);
    tvEntries->setObjectName(QStringLiteral("tvEntries"));
    tvEntries->setRootIsDecorated(false);
    tvEntries->setUniformRowHeights(true);
    tvEntries->setAlternatingRowColors(true);
    tvEntries->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headings;
    for (const ListColumn &column : ListColumns())
        headings << QString::fromUtf16(column.heading);
    tvEntries->setHeaderLabels(headings);
    // Comes after the headings, because they give the tree its seven columns.
    tvEntries->setColumnHidden(ComputerColumn, true);

    entryView = new JournalEntryView(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(tvEntries);
    split->addWidget(entryView);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    lblDone = new QLabel(this);
    lblDone->setObjectName(QStringLiteral("lblDone"));
    lblDone->setTextFormat(Qt::PlainText);
    layout->addWidget(lblDone);
    layout->addWidget(makeBottomRow());

    // The slot ignores the signal's items and asks the tree for its current row, so showList() can
    // call it directly as well.
    connect(tvEntries, &QTreeWidget::currentItemChanged, this, &TfrmJournal::currentChanged);
    connect(entryView, &JournalEntryView::reasonGiven, this, &TfrmJournal::addReason);
    connect(entryView, &JournalEntryView::loadRequested, this, &TfrmJournal::loadRequested);
    connect(entryView, &JournalEntryView::compareRequested, this, &TfrmJournal::compareRequested);
    connect(entryView, &JournalEntryView::done, this, &TfrmJournal::tell);
    // While open, the window follows the journal.
    const Journal &journal = session.journal();
    // The braced list compiles only while the three signals have the same type. A hidden window
    // skips the reading, and showJournal() makes up for it.
    for (const auto signal : {&Journal::entryStarted, &Journal::entryEnded, &Journal::reasonAdded})
        connect(&journal, signal, this, [this] {
            if (isVisible())
                refresh();
        });
    FitOnScreen(this, mainWindow->screen());
}

TfrmJournal::~TfrmJournal() = default;

QWidget *TfrmJournal::makeFilterRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    edtSite = new QLineEdit(row);
    edtSite->setObjectName(QStringLiteral("edtSite"));
    edtSite->setPlaceholderText(QStringLiteral(u"часть названия"));
    edtSite->setClearButtonEnabled(true);
    auto *siteCaption = new QLabel(QStringLiteral(u"&Объект:"), row);
    siteCaption->setBuddy(edtSite);
    layout->addWidget(siteCaption);
    layout->addWidget(edtSite, 1);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral(u"Период:"), row));
    const QDate today = QDate::currentDate();
    // One body makes both ends of the period: the `false` pass the start, a month before today,
    // the `true` pass the end, today. Both boxes begin unchecked with their dates disabled, so at
    // first the period does not limit the list.
    for (const bool until : {false, true}) {
        auto *check = new QCheckBox(until ? QStringLiteral(u"&по") : QStringLiteral(u"&с"), row);
        check->setObjectName(until ? QStringLiteral("chkUntil") : QStringLiteral("chkSince"));
        auto *date = new QDateEdit(until ? today : today.addMonths(-1), row);
        date->setObjectName(until ? QStringLiteral("dteUntil") : QStringLiteral("dteSince"));
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        date->setEnabled(false);
        connect(check, &QCheckBox::toggled, date, &QWidget::setEnabled);
        connect(check, &QCheckBox::toggled, this, &TfrmJournal::refresh);
        connect(date, &QDateEdit::dateChanged, this, &TfrmJournal::refresh);
        layout->addWidget(check);
        layout->addWidget(date);
        (until ? chkUntil : chkSince) = check;
        (until ? dteUntil : dteSince) = date;
    }
    chkSince->setToolTip(QStringLiteral(u"Только записи с этого дня"));
    chkUntil->setToolTip(QStringLiteral(u"Только записи по этот день включительно"));
    layout->addSpacing(8);
    cbxOperation = new QComboBox(row);
    cbxOperation->setObjectName(QStringLiteral("cbxOperation"));
    cbxOperation->addItem(QStringLiteral(u"все операции"));
    // Each operation travels as the item's data. "все операции" above has none, which filter()
    // takes as no condition.
    for (const TransferOperation operation : TransferOperations())
        cbxOperation->addItem(OperationText(operation), int(operation));
    auto *operationCaption = new QLabel(QStringLiteral(u"Опе&рация:"), row);
    operationCaption->setBuddy(cbxOperation);
    layout->addWidget(operationCaption);
    layout->addWidget(cbxOperation);
    btnRefresh = makeButton(QStringLiteral(u"Обновить"), "btnRefresh",
                            QStringLiteral(u"Прочитать журнал ещё раз (F5)"), row);
    layout->addWidget(btnRefresh);

    // Connected after the combo box is filled: its first item changes the current index from -1 to
    // 0 and would call refresh() before the list exists.
    connect(edtSite, &QLineEdit::textChanged, this, &TfrmJournal::refresh);
    connect(cbxOperation, &QComboBox::currentIndexChanged, this, &TfrmJournal::refresh);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmJournal::refresh);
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
    lblCount->setWordWrap(true);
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

// When KeepsKeyFromShortcuts() returns true, the event counts as handled and QDialog does not get
// it. The F5 press itself is acted on in keyPressEvent().
bool TfrmJournal::event(QEvent *event)
{
    return KeepsKeyFromShortcuts(event, Qt::Key_F5) || QDialog::event(event);
}

// Takes F5 and Enter, both without modifiers, before QDialog can. Enter clicks the focused button
// if it is enabled; with the focus elsewhere, as in a filter field, it is swallowed. Other keys go
// on to QDialog, which closes the window on Esc.
void TfrmJournal::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        refresh();
        return;
    }
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget());
            button && button->isEnabled())
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Reads the journal first, since a hidden window ignores the journal's signals. Works for a window
// already open too: it is read anew and brought to the front. The focus goes to the list, so the
// arrow keys move through the entries at once.
void TfrmJournal::showJournal()
{
    refresh();
    show();
    raise();
    activateWindow();
    tvEntries->setFocus(Qt::OtherFocusReason);
}

// Builds the conditions from the controls on each call; an unchecked date leaves its bound unset.
// Bounds are midnights in local time, and the end is moved one day on: a last day of the 14th
// gives 00:00 on the 15th, so a transfer at 23:50 on the 14th lies before it.
JournalFilter TfrmJournal::filter() const
{
    JournalFilter filter;
    filter.site = edtSite->text().trimmed();
    if (chkSince->isChecked())
        filter.since = QDateTime(dteSince->date(), QTime(0, 0));
    // The last day whole.
    if (chkUntil->isChecked())
        filter.until = QDateTime(dteUntil->date().addDays(1), QTime(0, 0));
    // Item data is invalid for "все операции", and the operation then stays unset.
    if (const QVariant operation = cbxOperation->currentData(); operation.isValid())
        filter.operation = TransferOperation(operation.toInt());
    return filter;
}

// Empty when no row is current, which currentChanged() takes as nothing selected.
QString TfrmJournal::currentId() const
{
    const QTreeWidgetItem *row = tvEntries->currentItem();
    return row ? row->data(0, IdRole).toString() : QString();
}

// With the journal closed the list is emptied and the reason stands in place of the count. No rows
// means no current id, so currentChanged() does not ask the closed journal for an entry.
void TfrmJournal::refresh()
{
    if (!session.journal().isOpen()) {
        showList({}, session.openError().isEmpty() ? QStringLiteral(u"Журнал передач не открыт.")
                                                   : session.openError());
        return;
    }
    QString error;
    const QList<JournalEntry> entries = session.journal().entries(filter(), &error);
    // Entries and error go on together: rows that were read are shown even if there is an error
    // text.
    showList(entries, error);
}

void TfrmJournal::showList(const QList<JournalEntry> &entries, const QString &error)
{
    // Remembered as an id and not as a row, because clear() below deletes the row objects.
    const QString keep = currentId();
    QTreeWidgetItem *current = nullptr;
    {
        // One change of the current row, after the list is whole.
        const QSignalBlocker quiet(tvEntries);
        tvEntries->clear();
        for (const JournalEntry &entry : entries) {
            auto *row = new QTreeWidgetItem(tvEntries);
            for (int column = 0; column < int(ListColumns().size()); ++column)
                row->setText(column, ListColumns()[column].text(entry));
            row->setData(0, IdRole, entry.id);
            if (entry.id == keep)
                current = row;
        }
        for (int column = 0; column < tvEntries->columnCount(); ++column)
            tvEntries->resizeColumnToContents(column);
        // The former entry may be gone or filtered out; the top row then becomes current. In an
        // empty list that is null, and no row is current.
        if (!current)
            current = tvEntries->topLevelItem(0);
        tvEntries->setCurrentItem(current);
    }
    if (!error.isEmpty())
        lblCount->setText(error);
    else if (entries.isEmpty())
        lblCount->setText(QStringLiteral(u"Записей нет: ни одна передача не подходит под "
                                         u"условия отбора."));
    else
        lblCount->setText(
            QStringLiteral(u"Показано: %1, новые сверху.").arg(entriesCount(entries.size())));
    // The blocked tree announced no change, so the view is updated by hand. This is needed even
    // when the same entry stays current, since its content may have changed, for example by a
    // reason just added.
    currentChanged();
}

// Reads the entry by id each time. If the reading gives no entry, the view shows the error text in
// place of the facts.
void TfrmJournal::currentChanged()
{
    const QString id = currentId();
    if (id.isEmpty()) {
        entryView->showEntry(std::nullopt, true, QStringLiteral(u"Записи не выбраны."));
        return;
    }
    QString error;
    const std::optional<JournalEntry> entry = session.journal().entry(id, &error);
    entryView->showEntry(entry, true, error);
}

// Runs when the view emits reasonGiven. If the journal refuses, the message is shown and the view
// is left alone, so the typed text is still there for another try.
void TfrmJournal::addReason(const QString &id, const QString &reason)
{
    QString error;
    if (!session.journal().setReason(id, reason, &error)) {
        ShowError(error);
        return;
    }
    // The journal's reasonAdded has shown it already.
    tell(QStringLiteral(u"Причина внесена"),
         QStringLiteral(u"Причина внесена в запись журнала %1: %2").arg(id, reason));
}

// A false result ends it without a report. After a change the name is read back from
// TechnicianSetting(), so the report gives the stored one.
void TfrmJournal::changeTechnician()
{
    if (!ChangeTechnician(this))
        return;
    tell(QStringLiteral(u"Техник: %1").arg(TechnicianSetting()),
         QStringLiteral(u"Передачи вносятся в журнал с именем техника «%1»")
             .arg(TechnicianSetting()));
}

// Puts the detail in this window's own line and sends both texts out with done(), for whoever
// listens outside.
void TfrmJournal::tell(const QString &what, const QString &detail)
{
    note(detail);
    emit done(what, detail);
}

void TfrmJournal::note(const QString &detail)
{
    // Both values go in with one arg() call, so a "%2" inside the detail, which may hold a typed
    // reason, stays as it is. Two chained calls would put the time there.
    lblDone->setText(QStringLiteral(u"%1 (%2)")
                         .arg(detail, QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))));
}

} // namespace kliro
