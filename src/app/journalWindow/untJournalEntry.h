// The journal window's selected entry, whole: its facts (time, operation, site, result, who,
// where, the fingerprints, the backup, the reason, whether the passwords are in it), its
// differences in the pages' words, and the reason added where the entry has none (once, as
// the journal allows). Its settings before or after the transfer go to the pages or to a
// comparison with the shown ones, and its act to a PDF or HTML file.
#pragma once

#include "journalEntry.h"
#include "journalImage.h"
#include "modificationRecord.h"
#include "siteRegister.h"

#include <QWidget>
#include <functional>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTreeWidget;

namespace kliro {

class Prompts;
class SettingsFileDialog;

// Which of an entry's settings: the panel's before the transfer or after it.
enum class EntrySide
{
    Before,
    After,
};

// The entry's settings of `side`, as the pages and the comparison take them; the entry must hold
// them.
JournalImage EntryImage(const JournalEntry &entry, EntrySide side);

class JournalEntryView : public QWidget
{
    Q_OBJECT

public:
    explicit JournalEntryView(Prompts &prompts, QWidget *parent = nullptr);

    // Shows `entry` (with its differences, and for a read what it found changed since its
    // panel's last record, `comparison`); none empties the view, saying `why` instead. A reason
    // can be added to an entry of this computer's journal only.
    void showEntry(const std::optional<JournalEntry> &entry, bool ofThisComputer,
                   const QString &why = {},
                   const std::optional<ReadComparison> &comparison = std::nullopt);
    const std::optional<JournalEntry> &entry() const { return shown; }
    // A reason typed for the shown entry but not given is about to go (another entry chosen,
    // the window closed): the technician is asked whether to give it. The reason goes to the
    // journal once the caller is done (queued), as giving it refreshes the list.
    void offerTypedReason();

    // The facts' values, each named lbl + its field (lblResult, lblReason, ...).
    QLabel *fact(const char *name) const;
    QTreeWidget *tvDifferences;
    QLabel *lblNoEntry;
    QLineEdit *edtReason;
    QPushButton *btnReason;
    QRadioButton *rbtAfter; // the settings after the transfer, or
    QRadioButton *rbtBefore;
    QPushButton *btnLoad;
    QPushButton *btnCompare;
    QPushButton *btnAct;
    // The chosen side, where the entry holds it.
    std::optional<EntrySide> chosenSide() const;
    // `pane` under the differences, beside the facts (the checks of a write's job).
    void addUnderDifferences(QWidget *pane);

    // "Акт…" past its dialog: the act of the shown entry written to `path` (".pdf" added where
    // it has no extension of an act); false keeps the dialog open.
    bool dlgActCanClose(const QString &path);
    // The act of an entry from the journal it was read from, with its job's plan and results;
    // the window that shows the journal sets it. Unset, the entry's own act.
    std::function<std::optional<ModificationRecord>(const JournalEntry &entry, QString *error)>
        makeAct;

signals:
    // "Внести причину": the technician's reason for entry `id`.
    void reasonGiven(const QString &id, const QString &reason);
    // "Загрузить на страницы", "Сравнить с показанными": the chosen settings of the entry.
    void loadRequested(const kliro::JournalImage &image);
    void compareRequested(const kliro::JournalImage &image);
    // What was just done.
    void done(const QString &what, const QString &detail);

private:
    QWidget *makeActionRow();
    void giveReason();
    void sidesChanged();
    void requestImage(void (JournalEntryView::*request)(const kliro::JournalImage &));
    void saveAct();

    Prompts &prompts;
    QFormLayout *facts;
    QWidget *factsPanel;
    QWidget *reasonRow;
    QWidget *actionRow;
    QSplitter *rightPane;                 // the differences, and what is added under them
    SettingsFileDialog *dlgAct = nullptr; // made on first use
    std::optional<JournalEntry> shown;
    bool ofThisComputer = false;
};

// A time as the journal window shows it, on this computer's clock: "02.02.2026 14:05:09".
QString JournalTimeText(const QDateTime &utc);

// "1 запись", "3 записи", "5 записей".
QString JournalEntriesCount(qsizetype count);

// "Запись страницы «Шлейфы»", "Считывание".
QString JournalOperationText(const JournalEntry &entry);

} // namespace kliro
