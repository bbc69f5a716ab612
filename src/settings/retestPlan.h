// What a write's job leaves to check on the panel, and what the checks found. The plan holds
// every check the change calls for (the act's lines) and, beside them, a sample of the loops in
// use that the change does not touch: a tenth of them rounded up, at least one where any exist,
// at most fifty, drawn once when the job's write ends. The draw's seed stays with the job, so
// the same loops are drawn from it on every computer and the sample is never drawn again.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kliro {

struct SharedData;

// One check of a plan, as the act and the journal window print it.
struct PlanCheck
{
    QString line; // "ШС09: проверить срабатывание; …" or "ШС12 (выборка): …"
    bool sampled = false; // drawn from the loops the change does not affect
    int loop = -1;        // of a sampled check: the loop's index 0..31
    bool operator==(const PlanCheck &) const = default;
};

struct RetestPlan
{
    QList<PlanCheck> checks; // the change's lines in the act's order, then the sample by loop
    quint32 seed = 0;        // what the sample was drawn from
    int unaffectedLoops = 0; // the loops in use that no line of the change names
    bool operator==(const RetestPlan &) const = default;
};

// How many of `unaffected` loops the sample takes: 10 % rounded up, at least one where any
// exist, at most 50.
int SampleSize(int unaffected);

// The loops `seed` draws out of `unaffected` (loop indices): SampleSize() of them, in loop
// order. The same seed and loops draw the same sample everywhere (no library's distribution
// is involved, only the Mersenne twister's numbers, which the standard fixes).
QList<int> DrawSample(const QList<int> &unaffected, quint32 seed);

// The loops in use in `after` (any mode but "Выключен") that no line of `changeChecks` names.
QList<int> UnaffectedLoops(const QStringList &changeChecks, const SharedData &after);

// The plan of a job that left the panel as `after`, the change calling for `changeChecks`
// (ChangeChecks() of the job's settings before and after, as the act lists them).
RetestPlan MakeRetestPlan(const QStringList &changeChecks, const SharedData &after, quint32 seed);

// A sampled loop's check: "ШС12 (выборка): проверить срабатывание от извещателя".
QString SampleCheckText(int loop);

// How the sample was drawn, for the act: "Выборка: 2 ШС из 12 не затронутых изменением (10 %,
// не менее одного, не более 50), выбраны случайно при окончании записи; число выбора 123456".
QString SampleDrawText(const RetestPlan &plan);

enum class CheckResult
{
    NotChecked, // "Не проверено"
    Sound,      // "Исправно"
    Faulty,     // "Неисправно": a note says what was found
};

QString CheckResultText(CheckResult result);
// A result as the command line writes it ("исправно", "неисправно", "не-проверено") or as the
// window shows it, in any case; none for another word.
std::optional<CheckResult> CheckResultOfWord(const QString &word);
// The words the command line takes, for its help and its messages.
QStringList CheckResultWords();

// One result given to one check of a plan. A later result for the same check stands over an
// earlier one; the earlier one stays in the history.
struct CheckOutcome
{
    int check = 0; // the check's index in RetestPlan::checks
    CheckResult result = CheckResult::NotChecked;
    QString note;
    QString technician;
    QDateTime whenUtc;
    bool operator==(const CheckOutcome &) const = default;
};

// Why `outcome` cannot be recorded for `plan` (no such check, a fault without its note); empty
// when it can.
QString OutcomeRefusal(const RetestPlan &plan, const CheckOutcome &outcome);

// The result standing for each check of `plan` out of `history` (the latest by time, the later
// record where times are equal); none for a check never given one.
QList<std::optional<CheckOutcome>> StandingOutcomes(const RetestPlan &plan,
                                                    const QList<CheckOutcome> &history);

enum class JobState
{
    Open,             // "открыто": a check without its result
    Closed,           // "закрыто"
    ClosedWithFaults, // "закрыто, есть неисправности"
    WriteUnverified, // "запись не проверена": the job's last write was cut or failed its check
};

// A job is closed when every check stands at "Исправно", or at "Неисправно" with its note. A
// job whose last write was not verified never closes as done, whatever its checks say.
JobState StateOfJob(const RetestPlan &plan, const QList<CheckOutcome> &history, bool writeVerified);
QString JobStateText(JobState state);

// How far the checks have come, for the act and the site's journal of operation: "Проверено:
// 4 из 4, неисправностей нет", "Проверено: 3 из 4, неисправностей: 1", "Проверено: 2 из 4".
QString ChecksDoneText(const RetestPlan &plan, const QList<CheckOutcome> &history);

} // namespace kliro
