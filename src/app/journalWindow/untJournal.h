// "Журнал…": the journal of transfers in a window beside the main window: this computer's, or
// the team's shared one (every technician's entries, read from the server on a thread of its
// own, a page at a time as the list is scrolled down). Its entries newest first, filtered by
// site, period, operation and the state of the write jobs' checks, open jobs first; the selected
// entry whole below (JournalEntryView) and, for a write, its job's checks (JobChecksView); the
// shared journal's count of entries not sent, "Отправить" and its setting (JournalSharing). While
// open it follows the journal it shows: a transfer's start and end and a reason added show at once,
// the selection kept. Esc closes it.
#pragma once

#include "jobChecks.h"
#include "jobChecksView.h"
#include "journalEntry.h"
#include "journalImage.h"

#include <QDialog>
#include <QHash>
#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTreeWidget;

namespace kliro {

class JournalEntryView;
class JournalFilterRow;
class JournalSession;
class JournalSharing;
class Prompts;
class SharedJournalReader;

class TfrmJournal : public QDialog
{
    Q_OBJECT

public:
    TfrmJournal(JournalSession &session, Prompts &prompts, QWidget *mainWindow);
    ~TfrmJournal() override;

    // Shows the window in front, its list read afresh, the keyboard in the list.
    void showJournal();
    // Shows the window with the transfers of the panel `name` of site `site` only (its history).
    void showPanelHistory(const QString &site, const QString &name);
    // The entry of the list's current row; empty for none.
    QString currentId() const;
    // The shared journal is shown, not this computer's.
    bool sharedView() const;

    QRadioButton *rbtLocal;
    QRadioButton *rbtShared;
    JournalSharing *sharing;
    JournalFilterRow *filters;
    QTreeWidget *tvEntries;
    QLabel *lblCount; // how many entries the list shows, or why none
    JournalEntryView *entryView;
    // The checks of the selected write's job; hidden for an entry without them.
    JobChecksView *checksView;
    QPushButton *btnTechnician;
    QPushButton *btnClose;
    QLabel *lblDone; // what was just done here
    // Shown for as long as this computer's journal fails its chain's walk: what is broken.
    QLabel *lblChain;

    // Walks this computer's journal's chain again and shows or hides the warning.
    void checkChain();

    // Says in the window what was done (and not in the main window's status line).
    void note(const QString &detail);

signals:
    // What was just done, for the main window's status line too.
    void done(const QString &what, const QString &detail);
    // The selected entry's chosen settings, for the pages or a comparison with them.
    void loadRequested(const kliro::JournalImage &image);
    void compareRequested(const kliro::JournalImage &image);
    // A result was given to a check: how many jobs stay open may have changed.
    void checksChanged();

protected:
    // F5 is this window's "Обновить"; Enter presses the focused button and nothing else.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Closed (Esc, "Закрыть", the frame's button all end here): a reason typed and not given
    // is asked for.
    void reject() override;

private:
    QWidget *makeViewRow();
    QWidget *makeBottomRow();
    // The list read again; the current entry stays current where the list still has it.
    void refresh();
    void showList(const QList<JournalEntry> &entries, const QString &error);
    // A page of the shared journal: the first in place of the list, a next one below it.
    void sharedListed(const QString &after, const QList<JournalEntry> &entries, const QString &next,
                      const QString &error);
    // The shared journal's next page asked for once the list's end is in view or current.
    void fetchMore();
    void addRows(const QList<JournalEntry> &entries);
    // The state of every job of this computer's journal with checks, read afresh.
    void readJobStates();
    std::optional<JobState> stateOf(const JournalEntry &entry) const;
    // The checks of the current entry's job, where it has them; why not, where it has none.
    void showChecks();
    bool giveResult(const QString &jobId, const CheckOutcome &outcome, QString *error);
    void tellCount(const QString &error);
    void currentChanged();
    void addReason(const QString &id, const QString &reason);
    void changeTechnician();
    // Says in the window, and in the main window's status line, what was done.
    void tell(const QString &what, const QString &detail);

    JournalSession &session;
    Prompts &prompts;
    SharedJournalReader *reader;
    // The shared list shown: its filter, where its next page begins (empty: none follows), and
    // the page asked for and not yet come.
    JournalFilter sharedFilter;
    QString nextPage;
    QString pageAsked;
    QSplitter *split; // the list above the entry
    bool splitsSet = false;
    // This computer's jobs with checks, by their id, as the list was last read.
    QHash<QString, JobState> jobStates;
};

} // namespace kliro
