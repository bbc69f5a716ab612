#include "jobChecksView.h"

#include "untError.h"
#include "untJournalEntry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

namespace kliro {

namespace {

enum Column
{
    NumberColumn,
    CheckColumn,
    ResultColumn,
    TechnicianColumn,
    TimeColumn,
    NoteColumn,
};

constexpr std::array<const char16_t *, 6> Headings = {
    u"№", u"Проверка", u"Результат", u"Техник", u"Время", u"Примечание",
};

constexpr int CheckRole = Qt::UserRole;

// The results in the order Space gives them, as the dialog offers them.
constexpr std::array<CheckResult, 3> ResultsInTurn = {
    CheckResult::NotChecked,
    CheckResult::Sound,
    CheckResult::Faulty,
};

QColor resultColour(CheckResult result)
{
    switch (result) {
    case CheckResult::Sound:
        return QColor(0x00, 0x70, 0x00);
    case CheckResult::Faulty:
        return QColor(0xb0, 0x00, 0x00);
    case CheckResult::NotChecked:
        break;
    }
    return {};
}

// The columns of one result, as its row shows them.
void fillResult(QTreeWidgetItem *row, const std::optional<CheckOutcome> &outcome)
{
    const CheckResult result = outcome ? outcome->result : CheckResult::NotChecked;
    row->setText(ResultColumn, CheckResultText(result));
    if (const QColor colour = resultColour(result); colour.isValid())
        row->setForeground(ResultColumn, colour);
    row->setText(TechnicianColumn, outcome ? outcome->technician : QString());
    row->setText(TimeColumn, outcome ? JournalTimeText(outcome->whenUtc) : QString());
    row->setText(NoteColumn, outcome ? outcome->note : QString());
}

QString resultLine(const CheckOutcome &outcome)
{
    QString line = QStringLiteral(u"%1 — %2, %3")
                       .arg(JournalTimeText(outcome.whenUtc), CheckResultText(outcome.result),
                            outcome.technician);
    if (!outcome.note.isEmpty())
        line += QStringLiteral(u": %1").arg(outcome.note);
    return line;
}

// What a screen reader says of each cell: the check it belongs to, the column, the value.
void nameCells(QTreeWidgetItem *row, const QString &whose)
{
    for (int column = 0; column < int(Headings.size()); ++column) {
        const QString value = row->text(column);
        row->setData(column, Qt::AccessibleTextRole,
                     QStringLiteral(u"%1, %2: %3")
                         .arg(whose, QString::fromUtf16(Headings[column]).toLower(),
                              value.isEmpty() ? QStringLiteral(u"пусто") : value));
    }
}

} // namespace

CheckResult NextCheckResult(CheckResult result)
{
    for (std::size_t i = 0; i < ResultsInTurn.size(); ++i)
        if (ResultsInTurn[i] == result)
            return ResultsInTurn[(i + 1) % ResultsInTurn.size()];
    return CheckResult::NotChecked;
}

CheckNoteDialog::CheckNoteDialog(Prompts &prompts, QWidget *parent)
    : QDialog(parent), prompts(prompts)
{
    setObjectName(QStringLiteral("dlgCheckNote"));
    setWindowTitle(QStringLiteral(u"Результат проверки"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowModality(Qt::WindowModal);
    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setTextFormat(Qt::PlainText);
    lblCheck->setWordWrap(true);
    cbxResult = new QComboBox(this);
    cbxResult->setObjectName(QStringLiteral("cbxResult"));
    for (const CheckResult result : ResultsInTurn)
        cbxResult->addItem(CheckResultText(result), int(result));
    edtNote = new QLineEdit(this);
    edtNote->setObjectName(QStringLiteral("edtNote"));
    edtNote->setMaxLength(500);
    edtNote->setPlaceholderText(QStringLiteral(u"что найдено; для «Неисправно» обязательно"));
    btnGive = new QPushButton(QStringLiteral(u"Вн&ести"), this);
    btnGive->setObjectName(QStringLiteral("btnGiveResult"));
    btnGive->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancelResult"));
    btnCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    auto *resultCaption = new QLabel(QStringLiteral(u"&Результат:"), this);
    resultCaption->setBuddy(cbxResult);
    auto *noteCaption = new QLabel(QStringLiteral(u"&Примечание:"), this);
    noteCaption->setBuddy(edtNote);
    form->addRow(resultCaption, cbxResult);
    form->addRow(noteCaption, edtNote);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnGive);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCheck);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(520, sizeHint().height());

    connect(btnGive, &QPushButton::clicked, this, &CheckNoteDialog::give);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CheckNoteDialog::ask(const RetestPlan &plan, int check, CheckResult result,
                          const QString &note)
{
    this->plan = plan;
    this->check = check;
    lblCheck->setText(
        QStringLiteral(u"Проверка %1: %2").arg(check + 1).arg(plan.checks.value(check).line));
    cbxResult->setCurrentIndex(cbxResult->findData(int(result)));
    edtNote->setText(note);
    open();
    raise();
    activateWindow();
    // A fault is described first of all; any other result is chosen first.
    (result == CheckResult::Faulty ? static_cast<QWidget *>(edtNote) : cbxResult)->setFocus();
}

bool CheckNoteDialog::give()
{
    CheckOutcome outcome;
    outcome.check = check;
    outcome.result = CheckResult(cbxResult->currentData().toInt());
    outcome.note = edtNote->text().trimmed();
    if (const QString refusal = OutcomeRefusal(plan, outcome); !refusal.isEmpty()) {
        prompts.showError(refusal);
        edtNote->setFocus();
        return false;
    }
    if (record && !record(outcome.check, outcome.result, outcome.note)) {
        edtNote->setFocus();
        return false;
    }
    accept();
    return true;
}

JobChecksView::JobChecksView(Prompts &prompts, QWidget *parent) : QWidget(parent), prompts(prompts)
{
    setObjectName(QStringLiteral("jobChecks"));
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblJobState"));
    lblState->setTextFormat(Qt::PlainText);
    lblState->setWordWrap(true);
    lblState->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    lblSample = new QLabel(this);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    lblSample->setTextFormat(Qt::PlainText);
    lblSample->setWordWrap(true);

    tvChecks = new QTreeWidget(this);
    tvChecks->setObjectName(QStringLiteral("tvJobChecks"));
    tvChecks->setAccessibleName(QStringLiteral(u"Проверки после записи"));
    tvChecks->setAccessibleDescription(
        QStringLiteral(u"Пробел — следующий результат проверки, Ввод — результат с примечанием"));
    tvChecks->setToolTip(tvChecks->accessibleDescription());
    tvChecks->setAlternatingRowColors(true);
    tvChecks->setSelectionMode(QAbstractItemView::SingleSelection);
    tvChecks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headings;
    for (const char16_t *heading : Headings)
        headings << QString::fromUtf16(heading);
    tvChecks->setHeaderLabels(headings);
    tvChecks->header()->setStretchLastSection(true);
    tvChecks->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblState);
    layout->addWidget(tvChecks, 1);
    layout->addWidget(lblSample);

    dlgNote = new CheckNoteDialog(prompts, this);
    dlgNote->record = [this](int check, CheckResult result, const QString &note) {
        return give(check, result, note);
    };
    // The keyboard back in the list, on the same check, however the dialog ended.
    connect(dlgNote, &QDialog::finished, tvChecks, [this] {
        tvChecks->window()->activateWindow();
        tvChecks->setFocus();
    });
    showJob(std::nullopt, false);
}

void JobChecksView::showJob(const std::optional<ShownJobChecks> &job, bool editable,
                            const QString &why)
{
    const bool sameJob = shown && job && shown->jobId == job->jobId;
    const int keep = sameJob ? currentCheck() : 0;
    shown = job;
    this->editable = editable;
    tvChecks->clear();
    tvChecks->setVisible(job.has_value());
    lblSample->setVisible(job.has_value());
    if (!job) {
        lblState->setText(why);
        return;
    }
    lblState->setText(QStringLiteral(u"Проверки после записи: %1. %2.")
                          .arg(JobStateText(job->state), ChecksDoneText(job->plan, job->history)));
    lblState->setAccessibleName(lblState->text());
    lblSample->setText(SampleDrawText(job->plan));
    const QList<std::optional<CheckOutcome>> standing = StandingOutcomes(job->plan, job->history);
    for (int index = 0; index < job->plan.checks.size(); ++index)
        addCheckRow(index, standing.value(index));
    for (int column = 0; column < tvChecks->columnCount() - 1; ++column)
        tvChecks->resizeColumnToContents(column);
    if (QTreeWidgetItem *row = tvChecks->topLevelItem(std::max(0, keep)))
        tvChecks->setCurrentItem(row);
}

void JobChecksView::addCheckRow(int index, const std::optional<CheckOutcome> &standing)
{
    auto *row = new QTreeWidgetItem(tvChecks);
    row->setData(0, CheckRole, index);
    row->setText(NumberColumn, QString::number(index + 1));
    row->setText(CheckColumn, shown->plan.checks[index].line);
    fillResult(row, standing);
    const QString whose = QStringLiteral(u"Проверка %1").arg(index + 1);
    nameCells(row, whose);
    // The earlier results, newest first, under the standing one.
    QStringList earlier;
    for (auto it = shown->history.crbegin(); it != shown->history.crend(); ++it) {
        if (it->check != index || (standing && *it == *standing))
            continue;
        auto *past = new QTreeWidgetItem(row);
        past->setData(0, CheckRole, index);
        past->setText(NumberColumn, QStringLiteral(u"ранее"));
        past->setText(CheckColumn, QString());
        fillResult(past, *it);
        nameCells(past, QStringLiteral(u"%1, ранее").arg(whose));
        earlier << resultLine(*it);
    }
    QString hint = QStringLiteral(u"%1: %2").arg(whose, shown->plan.checks[index].line);
    hint += standing ? QStringLiteral(u"\nРезультат: %1").arg(resultLine(*standing))
                     : QStringLiteral(u"\nРезультат ещё не внесён");
    if (!earlier.isEmpty())
        hint += QStringLiteral(u"\nРанее:\n") + earlier.join(u'\n');
    for (int column = 0; column < tvChecks->columnCount(); ++column)
        row->setToolTip(column, hint);
}

QSize JobChecksView::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), minimumSizeHint().height());
}

int JobChecksView::currentCheck() const
{
    const QTreeWidgetItem *row = tvChecks->currentItem();
    return row ? row->data(0, CheckRole).toInt() : -1;
}

std::optional<CheckOutcome> JobChecksView::standingOfCurrent(int *check) const
{
    *check = currentCheck();
    if (!shown || *check < 0)
        return std::nullopt;
    return StandingOutcomes(shown->plan, shown->history).value(*check);
}

void JobChecksView::giveNextResult()
{
    int check = -1;
    const std::optional<CheckOutcome> standing = standingOfCurrent(&check);
    if (!editable || check < 0)
        return;
    const CheckResult next = NextCheckResult(standing ? standing->result : CheckResult::NotChecked);
    // A fault is recorded with what was found, never without.
    if (next == CheckResult::Faulty) {
        dlgNote->ask(shown->plan, check, next, QString());
        return;
    }
    give(check, next, QString());
}

void JobChecksView::openNote()
{
    int check = -1;
    const std::optional<CheckOutcome> standing = standingOfCurrent(&check);
    if (!editable || check < 0)
        return;
    dlgNote->ask(shown->plan, check, standing ? standing->result : CheckResult::Sound,
                 standing ? standing->note : QString());
}

bool JobChecksView::give(int check, CheckResult result, const QString &note)
{
    if (!shown || !record)
        return false;
    CheckOutcome outcome;
    outcome.check = check;
    outcome.result = result;
    outcome.note = note;
    const QString jobId = shown->jobId;
    const QString line = shown->plan.checks.value(check).line;
    QString error;
    if (!record(jobId, outcome, &error)) {
        // An empty reason: the technician closed a question, and knows.
        if (!error.isEmpty())
            prompts.showError(error);
        return false;
    }
    emit done(QStringLiteral(u"Результат проверки внесён"),
              QStringLiteral(u"Проверка %1 «%2»: %3%4")
                  .arg(check + 1)
                  .arg(line, CheckResultText(result),
                       note.isEmpty() ? QString() : QStringLiteral(u" (%1)").arg(note)));
    return true;
}

bool JobChecksView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvChecks && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held key gives one result, not one for every repeat.
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
             key->key() == Qt::Key_Enter)) {
            if (!key->isAutoRepeat())
                key->key() == Qt::Key_Space ? giveNextResult() : openNote();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kliro
