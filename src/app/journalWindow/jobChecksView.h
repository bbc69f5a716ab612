// The checks of the selected entry's write job: the job's state and how far its checks have come
// over the list of its plan (N, the check, its standing result, who gave it and when, the note),
// each check's earlier results in rows under it. By keyboard: the arrows move, Space gives the
// check the next result in turn ("Не проверено", "Исправно", "Неисправно"), Enter opens its note.
// A result is recorded at once, a record of its own; a fault is recorded only with its note.
#pragma once

#include "retestPlan.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kliro {

class Prompts;

// A job's checks as the view shows them.
struct ShownJobChecks
{
    QString jobId;
    RetestPlan plan;
    QList<CheckOutcome> history; // every result given, in the order they were recorded
    JobState state = JobState::Open;
};

// The next result Space gives a check that stands at `result`, round the end.
CheckResult NextCheckResult(CheckResult result);

// "Результат проверки": the result of one check and its note. A fault without its note is
// refused with the reason, the dialog kept open; Esc leaves, nothing given.
class CheckNoteDialog : public QDialog
{
    Q_OBJECT

public:
    CheckNoteDialog(Prompts &prompts, QWidget *parent);

    // Opened over the check numbered `check` (from 0) of `plan`, `result` and `note` offered.
    void ask(const RetestPlan &plan, int check, CheckResult result, const QString &note);

    QLabel *lblCheck;
    QComboBox *cbxResult;
    QLineEdit *edtNote;
    QPushButton *btnGive;
    QPushButton *btnCancel;

    // Records the result given; false (the reason told) keeps the dialog open, the note kept.
    std::function<bool(int check, CheckResult result, const QString &note)> record;

    // "Внести": the result and note recorded, the dialog closed; false keeps it open.
    bool give();

private:
    Prompts &prompts;
    RetestPlan plan;
    int check = 0;
};

class JobChecksView : public QWidget
{
    Q_OBJECT

public:
    JobChecksView(Prompts &prompts, QWidget *parent);

    // Shows `job`'s checks, their results given where `editable`; none hides the list and says
    // `why` instead.
    void showJob(const std::optional<ShownJobChecks> &job, bool editable, const QString &why = {});
    const std::optional<ShownJobChecks> &job() const { return shown; }

    // Records one result of the shown job: the window gives it to the journal (its technician
    // and time set there) and shows the job again; false with a Russian message when refused.
    std::function<bool(const QString &jobId, const CheckOutcome &outcome, QString *error)> record;

    QLabel *lblState; // "Состояние: открыто. Проверено: 3 из 4, неисправностей: 1"
    QLabel *lblSample; // how the sample was drawn
    QTreeWidget *tvChecks;
    CheckNoteDialog *dlgNote;

    // The check of the list's current row (an earlier result's row belongs to its check); -1
    // for none.
    int currentCheck() const;
    // Space: the current check's next result, at once; "Неисправно" asks for its note first.
    void giveNextResult();
    // Enter: the current check's result and note in the dialog.
    void openNote();

    // Small beside the differences: the journal window is not made taller for it, the list
    // scrolls instead.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

signals:
    // What was just done, for the window and the main window's status line.
    void done(const QString &what, const QString &detail);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addCheckRow(int index, const std::optional<CheckOutcome> &standing);
    bool give(int check, CheckResult result, const QString &note);
    // The result standing for the current row's check (`check`: its index, -1 for none).
    std::optional<CheckOutcome> standingOfCurrent(int *check) const;

    Prompts &prompts;
    std::optional<ShownJobChecks> shown;
    bool editable = false;
};

} // namespace kliro
