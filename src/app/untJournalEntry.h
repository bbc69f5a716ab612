// The journal window's selected entry, whole: its facts (time, operation, site, result, who,
// where, the fingerprints, the backup, the reason, whether the passwords are in it), its
// differences in the pages' words, and the reason added where the entry has none (once, as
// the journal allows).
#pragma once

#include "journalEntry.h"

#include <QWidget>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kliro {

class JournalEntryView : public QWidget
{
    Q_OBJECT

public:
    explicit JournalEntryView(QWidget *parent = nullptr);

    // Shows `entry` (with its differences); none empties the view, saying `why` instead. A
    // reason can be added to an entry of this computer's journal only.
    void showEntry(const std::optional<JournalEntry> &entry, bool ofThisComputer,
                   const QString &why = {});
    const std::optional<JournalEntry> &entry() const { return shown; }

    // The facts' values, each named lbl + its field (lblResult, lblReason, ...).
    QLabel *fact(const char *name) const;
    QTreeWidget *tvDifferences;
    QLabel *lblNoEntry;
    QLineEdit *edtReason;
    QPushButton *btnReason;

signals:
    // "Внести причину": the technician's reason for entry `id`.
    void reasonGiven(const QString &id, const QString &reason);

private:
    void giveReason();

    QFormLayout *facts;
    QWidget *factsPanel;
    QWidget *reasonRow;
    std::optional<JournalEntry> shown;
    bool ofThisComputer = false;
};

// A time as the journal window shows it, on this computer's clock: "02.02.2026 14:05:09".
QString JournalTimeText(const QDateTime &utc);

// "Запись страницы «Шлейфы»", "Считывание".
QString JournalOperationText(const JournalEntry &entry);

} // namespace kliro
