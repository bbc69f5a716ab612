/*
 * Turns the check lines of a settings change into a retest plan and reads the recorded outcomes
 * back as a job state and progress text. MakeRetestPlan puts the change's own lines first, then a
 * seeded random sample of the loops that those lines do not name. Outcomes refer to checks by
 * their index in the plan, so the order of a plan's checks must stay fixed once results exist.
 * StateOfJob and ChecksDoneText both reduce the history through StandingOutcomes, so they judge
 * the same result for each check.
 */
#include "retestPlan.h"

#include "loops.h"
#include "untData.h"

#include <QRegularExpression>

#include <algorithm>
#include <random>

namespace kliro {

namespace {

constexpr int SampleCap = 50;

// A number below `bound` from the twister's raw output, without the bias of a plain modulo.
quint32 below(std::mt19937 &numbers, quint32 bound)
{
    // The span is the largest multiple of the bound not above the generator's maximum, so each
    // remainder is equally likely. For a bound of 10 it is 4294967290, and the six values from
    // there up are drawn again. The bound must not be 0.
    const quint32 span = std::mt19937::max() - std::mt19937::max() % bound;
    quint32 value = 0;
    do
        value = quint32(numbers());
    while (value >= span);
    return value % bound;
}

} // namespace

int SampleSize(int unaffected)
{
    if (unaffected <= 0)
        return 0;
    // Integer division after adding 9 rounds up: 1 and 10 loops give 1, 11 give 2, and from 491 on
    // the cap of 50 holds.
    return std::min((unaffected + 9) / 10, SampleCap);
}

QList<int> DrawSample(const QList<int> &unaffected, quint32 seed)
{
    QList<int> pool = unaffected;
    // Sorting first makes the draw depend on which loops are given and not on their order.
    std::sort(pool.begin(), pool.end());
    const int taken = SampleSize(int(pool.size()));
    std::mt19937 numbers(seed);
    // The first `taken` places of a Fisher–Yates shuffle.
    for (int place = 0; place < taken; ++place) {
        // Picks from the places not yet filled, this one included. The sample is never larger than
        // the pool, so the bound stays at least 1. Changing how numbers are consumed here would
        // make a stored seed draw other loops.
        const int other = place + int(below(numbers, quint32(pool.size() - place)));
        std::swap(pool[place], pool[other]);
    }
    QList<int> sample = pool.mid(0, taken);
    std::sort(sample.begin(), sample.end());
    return sample;
}

QList<int> UnaffectedLoops(const QStringList &changeChecks, const SharedData &after)
{
    // A line names a loop wherever its number stands, be it the loop's own line or another
    // item's that the loop drives ("…: включается от ШС03").
    static const QRegularExpression loopNumber(QStringLiteral(u"ШС(\\d\\d)(?!\\d)"));
    // One flag per loop index, so a loop named in several lines counts once.
    QList<bool> named(LoopCount, false);
    for (const QString &line : changeChecks)
        for (const QRegularExpressionMatch &match : loopNumber.globalMatch(line)) {
            // Printed numbers start at 1: "ШС03" is index 2. "ШС00" gives -1 and numbers above the
            // loop count fall outside, hence the range test.
            const int loop = match.captured(1).toInt() - 1;
            if (loop >= 0 && loop < LoopCount)
                named[loop] = true;
        }
    QList<int> loops;
    for (int loop = 0; loop < LoopCount; ++loop)
        if (!named[loop] && after.copies.loops.loops[size_t(loop)].mode != LoopModeOff)
            loops << loop;
    return loops;
}

RetestPlan MakeRetestPlan(const QStringList &changeChecks, const SharedData &after, quint32 seed)
{
    RetestPlan plan;
    plan.seed = seed;
    for (const QString &line : changeChecks)
        plan.checks << PlanCheck{line};
    const QList<int> unaffected = UnaffectedLoops(changeChecks, after);
    plan.unaffectedLoops = int(unaffected.size());
    for (const int loop : DrawSample(unaffected, seed))
        plan.checks << PlanCheck{SampleCheckText(loop), true, loop};
    return plan;
}

QString SampleCheckText(int loop)
{
    return QStringLiteral(u"%1 (выборка): проверить срабатывание от извещателя")
        .arg(TitleInSentence(LoopName(loop)));
}

QString SampleDrawText(const RetestPlan &plan)
{
    // Counted from the plan itself, so the text states what was really drawn even if the sampling
    // rule changes.
    const qsizetype drawn = std::count_if(plan.checks.begin(), plan.checks.end(),
                                          [](const PlanCheck &check) { return check.sampled; });
    if (plan.unaffectedLoops == 0)
        return QStringLiteral(u"Выборка: нет включённых ШС, не затронутых изменением");
    return QStringLiteral(u"Выборка: %1 из %2 ШС, не затронутых изменением (10 %, не менее "
                          u"одного, не более %3), выбраны случайно при окончании записи; зерно "
                          u"выборки %4")
        .arg(drawn)
        .arg(plan.unaffectedLoops)
        .arg(SampleCap)
        .arg(plan.seed);
}

QString CheckResultText(CheckResult result)
{
    switch (result) {
    case CheckResult::Sound:
        return QStringLiteral(u"Исправно");
    case CheckResult::Faulty:
        return QStringLiteral(u"Неисправно");
    case CheckResult::NotChecked:
        break;
    }
    return QStringLiteral(u"Не проверено");
}

QStringList CheckResultWords()
{
    return {QStringLiteral(u"исправно"), QStringLiteral(u"неисправно"),
            QStringLiteral(u"не-проверено")};
}

std::optional<CheckResult> CheckResultOfWord(const QString &word)
{
    // Must stay in the same order as CheckResultWords(), because the loop pairs the two by index.
    static const CheckResult results[] = {CheckResult::Sound, CheckResult::Faulty,
                                          CheckResult::NotChecked};
    const QString given = word.trimmed();
    const QStringList words = CheckResultWords();
    for (int i = 0; i < int(std::size(results)); ++i)
        if (given.compare(words[i], Qt::CaseInsensitive) == 0 ||
            given.compare(CheckResultText(results[i]), Qt::CaseInsensitive) == 0)
            return results[i];
    return std::nullopt;
}

QString OutcomeRefusal(const RetestPlan &plan, const CheckOutcome &outcome)
{
    if (outcome.check < 0 || outcome.check >= plan.checks.size())
        return QStringLiteral(u"В плане проверок нет проверки № %1: их %2.")
            .arg(outcome.check + 1)
            .arg(plan.checks.size());
    // A note of spaces alone counts as empty. StateOfJob applies the same test to recorded
    // outcomes.
    if (outcome.result == CheckResult::Faulty && outcome.note.trimmed().isEmpty())
        return QStringLiteral(u"Для результата «Неисправно» нужно примечание: напишите, что "
                              u"найдено при проверке.");
    return {};
}

QList<std::optional<CheckOutcome>> StandingOutcomes(const RetestPlan &plan,
                                                    const QList<CheckOutcome> &history)
{
    QList<std::optional<CheckOutcome>> standing(plan.checks.size());
    for (const CheckOutcome &outcome : history) {
        // A record pointing outside the plan is dropped before it can index the list.
        if (outcome.check < 0 || outcome.check >= standing.size())
            continue;
        std::optional<CheckOutcome> &held = standing[outcome.check];
        // With equal times the record further on in the history wins, so the history must keep its
        // recording order.
        if (!held || outcome.whenUtc >= held->whenUtc)
            held = outcome;
    }
    return standing;
}

JobState StateOfJob(const RetestPlan &plan, const QList<CheckOutcome> &history, bool writeVerified)
{
    if (!writeVerified)
        return JobState::WriteUnverified;
    bool faults = false;
    for (const std::optional<CheckOutcome> &outcome : StandingOutcomes(plan, history)) {
        // One unsettled check keeps the whole job open, even when faults were already found at
        // others. That is why a fault below only sets a flag and the loop goes on. A plan with no
        // checks passes straight through and is closed.
        if (!outcome || outcome->result == CheckResult::NotChecked)
            return JobState::Open;
        if (outcome->result == CheckResult::Faulty) {
            if (outcome->note.trimmed().isEmpty())
                return JobState::Open;
            faults = true;
        }
    }
    return faults ? JobState::ClosedWithFaults : JobState::Closed;
}

QString JobStateText(JobState state)
{
    switch (state) {
    case JobState::Closed:
        return QStringLiteral(u"закрыто");
    case JobState::ClosedWithFaults:
        return QStringLiteral(u"закрыто, есть неисправности");
    case JobState::WriteUnverified:
        return QStringLiteral(u"запись не проверена");
    case JobState::Open:
        break;
    }
    return QStringLiteral(u"открыто");
}

QString ChecksDoneText(const RetestPlan &plan, const QList<CheckOutcome> &history)
{
    int done = 0;
    int faults = 0;
    for (const std::optional<CheckOutcome> &outcome : StandingOutcomes(plan, history)) {
        if (!outcome || outcome->result == CheckResult::NotChecked)
            continue;
        ++done;
        // A fault counts as done here with or without a note, while StateOfJob needs the note to
        // close the job.
        if (outcome->result == CheckResult::Faulty)
            ++faults;
    }
    const QString text = QStringLiteral(u"Проверено: %1 из %2").arg(done).arg(plan.checks.size());
    if (faults > 0)
        return text + QStringLiteral(u", неисправностей: %1").arg(faults);
    // "No faults" is said of the whole plan only: of a part of it, it would read as a verdict.
    return done == plan.checks.size() ? text + QStringLiteral(u", неисправностей нет") : text;
}

} // namespace kliro
