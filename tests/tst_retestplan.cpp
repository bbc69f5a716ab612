// What a write's job leaves to check: the change's own checks, the sample of the loops it does
// not touch (its size at the edges of the rule, the same loops from the same seed), and the
// job's state from the checks' results.
#include "changeChecks.h"
#include "loops.h"
#include "retestPlan.h"
#include "shownChanges.h"
#include "testImages.h"

#include <QTest>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

namespace {

// Settings with the first `inUse` loops on ("Пожарный 1") and the rest "Выключен".
std::unique_ptr<SharedData> loopsInUse(int inUse)
{
    // The image's own loop modes do not matter: the loop below sets the mode of each loop, on or
    // off. A count above LoopCount would just turn all of them on, so a test that asks for more
    // loops than exist gets fewer without any error here.
    std::unique_ptr<SharedData> data = DecodedSettings(imageWithoutWarnings());
    for (int loop = 0; loop < LoopCount; ++loop)
        data->copies.loops.chooseMode(loop, loop < inUse ? LoopModeFire1 : LoopModeOff);
    return data;
}

// `check` is the position of the check in the plan, from 0. The trailing Z in `when` makes the
// time UTC, and text that is not ISO would give an invalid time rather than a failure, so the
// strings must be well formed.
CheckOutcome outcome(int check, CheckResult result, const char *when, const QString &note = {})
{
    return {check, result, note, u"Иванов И. И."_s,
            QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate)};
}

} // namespace

// The class is declared in a .cpp file, so its moc output has to be included at the end of the
// file; without it the Q_OBJECT members have no definitions to link with.
class TestRetestPlan : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots as tests and calls a slot with the _data suffix first to fill the
    // table of the test it is named after, so the two names must change together.
    void sampleSize_data();
    void sampleSize();
    void planOfAChange_data();
    void planOfAChange();
    void sameSeedSameSample();
    void loopNamedByAnotherItemIsNotSampled();
    void jobState_data();
    void jobState();
    void laterResultStandsOverEarlier();
    void refusals();
    void resultWords();
};

// The expected sizes fit a tenth of the unaffected loops, rounded up, and no more than 50. Eleven
// loops give 1.1, so 2; thirty-one give 3.1, so 4; 501 would give 51 and is held at 50.
void TestRetestPlan::sampleSize_data()
{
    QTest::addColumn<int>("unaffected");
    QTest::addColumn<int>("sampled");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("nine") << 9 << 1;
    QTest::newRow("ten") << 10 << 1;
    QTest::newRow("eleven") << 11 << 2;
    QTest::newRow("thirty-one") << 31 << 4;
    QTest::newRow("five hundred") << 500 << 50;
    QTest::newRow("over the cap") << 501 << 50;
}

void TestRetestPlan::sampleSize()
{
    QFETCH(int, unaffected);
    QFETCH(int, sampled);
    QCOMPARE(SampleSize(unaffected), sampled);
    QList<int> pool;
    for (int i = 0; i < unaffected; ++i)
        pool << 1000 - i; // not in order: the draw sorts what it is given
    // The seed is fixed so that a failure repeats. With no unaffected loops the pool is empty, and
    // the draw must return an empty list.
    const QList<int> drawn = DrawSample(pool, 7);
    QCOMPARE(int(drawn.size()), sampled);
    QVERIFY(std::is_sorted(drawn.begin(), drawn.end()));
    // The pool's values are all different, so a set smaller than the list would mean that one loop
    // was drawn twice.
    QCOMPARE(int(QSet<int>(drawn.begin(), drawn.end()).size()), sampled);
    for (const int loop : drawn)
        QVERIFY(pool.contains(loop));
}

// The last loop in use changed from "Пожарный 1" to "Пожарный 2": its own check first, then the
// sample of the others in use.
void TestRetestPlan::planOfAChange_data()
{
    QTest::addColumn<int>("unaffected");
    QTest::addColumn<int>("sampled");
    // Only the first pair names its type: the element type of the list is deduced from it, and the
    // bare braces after it convert to that type.
    for (const auto &[count, sampled] :
         {std::pair{0, 0}, {1, 1}, {9, 1}, {10, 1}, {11, 2}, {31, 4}})
        QTest::addRow("%d unaffected", count) << count << sampled;
}

void TestRetestPlan::planOfAChange()
{
    QFETCH(int, unaffected);
    QFETCH(int, sampled);
    // One loop more than the unaffected ones is on, and the last, at index `unaffected`, gets the
    // change. For 11 unaffected, loops 0 to 11 are on, loop 11 changes and the sample comes from 0
    // to 10.
    const std::unique_ptr<SharedData> before = loopsInUse(unaffected + 1);
    const std::unique_ptr<SharedData> after = loopsInUse(unaffected + 1);
    after->copies.loops.chooseMode(unaffected, LoopModeFire2);
    const QStringList changeChecks = ChangeChecks(*before, *after);
    // The plan's size below, 1 + sampled, counts on a change of mode giving exactly one check.
    QCOMPARE(changeChecks.size(), 1);

    const RetestPlan plan = MakeRetestPlan(changeChecks, *after, 20260312);
    QCOMPARE(plan.unaffectedLoops, unaffected);
    QCOMPARE(plan.seed, quint32(20260312));
    QCOMPARE(int(plan.checks.size()), 1 + sampled);
    // A PlanCheck made from its line alone must equal the first check, so the change's own check
    // carries the default loop and sampled values.
    QCOMPARE(plan.checks.first(), PlanCheck{changeChecks.first()});
    for (const PlanCheck &check : plan.checks.mid(1)) {
        QVERIFY(check.sampled);
        // The upper bound shuts out both the changed loop and the loops that are off, which follow
        // it.
        QVERIFY2(check.loop >= 0 && check.loop < unaffected, qPrintable(check.line));
        QCOMPARE(check.line, SampleCheckText(check.loop));
    }
    QVERIFY(SampleDrawText(plan).startsWith(
        unaffected == 0 ? u"Выборка: нет включённых ШС"_s
                        : u"Выборка: %1 из %2 ШС"_s.arg(sampled).arg(unaffected)));
}

// The seed kept with the job draws the same loops whenever the plan is made again; the draw
// itself is fixed, so another computer (or build) draws them too.
void TestRetestPlan::sameSeedSameSample()
{
    const std::unique_ptr<SharedData> settings = loopsInUse(LoopCount);
    const RetestPlan first = MakeRetestPlan({}, *settings, 4242);
    QCOMPARE(MakeRetestPlan({}, *settings, 4242), first);
    // No change lines are given, so all four checks are sampled ones and every loop was open to
    // the draw. The number depends on LoopCount.
    QCOMPARE(first.checks.size(), 4);
    QCOMPARE(first.checks.first().line,
             u"ШС%1 (выборка): проверить срабатывание от извещателя"_s.arg(
                 first.checks.first().loop + 1, 2, 10, QChar(u'0')));
    // Pinned: a change of the draw would draw another sample from the seeds jobs keep.
    QCOMPARE(
        DrawSample({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1),
        (QList<int>{7, 12, 20}));
    // Each draw takes 2 of 16 loops, 120 possible pairs. The set merges equal samples, so more
    // than five must differ among the twenty seeds.
    QSet<QList<int>> samples;
    for (quint32 seed = 0; seed < 20; ++seed)
        samples.insert(DrawSample({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, seed));
    QVERIFY2(samples.size() > 5, "the seed chooses the sample");
}

// A loop named in another item's check (a relay that a loop drives) is affected by the change.
void TestRetestPlan::loopNamedByAnotherItemIsNotSampled()
{
    const std::unique_ptr<SharedData> settings = loopsInUse(3);
    const QStringList lines{u"Реле 1: проверить включение от ШС02, ШС03"_s};
    // Captions count from 1 and indexes from 0: ШС02 and ШС03 are loops 1 and 2, which leaves loop
    // 0.
    QCOMPARE(UnaffectedLoops(lines, *settings), QList<int>{0});
    // Three digits are not read as ШС01 with a digit left over, so no loop is taken out.
    QCOMPARE(UnaffectedLoops({u"ШС010 не номер шлейфа"_s}, *settings), (QList<int>{0, 1, 2}));
    const RetestPlan plan = MakeRetestPlan(lines, *settings, 1);
    QCOMPARE(plan.checks.size(), 2);
    QCOMPARE(plan.checks.last().loop, 0);
}

void TestRetestPlan::jobState_data()
{
    QTest::addColumn<int>("checks");
    QTest::addColumn<QList<CheckOutcome>>("history");
    QTest::addColumn<bool>("writeVerified");
    QTest::addColumn<JobState>("state");
    const CheckOutcome sound0 = outcome(0, CheckResult::Sound, "2026-03-12T10:00:00Z");
    const CheckOutcome sound1 = outcome(1, CheckResult::Sound, "2026-03-12T10:05:00Z");
    QTest::newRow("nothing to check") << 0 << QList<CheckOutcome>{} << true << JobState::Closed;
    QTest::newRow("nothing given") << 2 << QList<CheckOutcome>{} << true << JobState::Open;
    QTest::newRow("one of two") << 2 << QList{sound0} << true << JobState::Open;
    QTest::newRow("all sound") << 2 << QList{sound0, sound1} << true << JobState::Closed;
    QTest::newRow("one not checked")
        << 2 << QList{sound0, outcome(1, CheckResult::NotChecked, "2026-03-12T10:05:00Z")} << true
        << JobState::Open;
    QTest::newRow("a fault with its note")
        << 2 << QList{sound0, outcome(1, CheckResult::Faulty, "2026-03-12T10:05:00Z", u"обрыв"_s)}
        << true << JobState::ClosedWithFaults;
    QTest::newRow("a fault without its note")
        << 2 << QList{sound0, outcome(1, CheckResult::Faulty, "2026-03-12T10:05:00Z")} << true
        << JobState::Open;
    QTest::newRow("all sound, write not verified")
        << 2 << QList{sound0, sound1} << false << JobState::WriteUnverified;
    // Check 5 lies outside a plan of one check, so its fault neither holds the job open nor marks
    // it.
    QTest::newRow("a result for no check of the plan")
        << 1 << QList{sound0, outcome(5, CheckResult::Faulty, "2026-03-12T10:05:00Z")} << true
        << JobState::Closed;
}

void TestRetestPlan::jobState()
{
    QFETCH(int, checks);
    QFETCH(QList<CheckOutcome>, history);
    QFETCH(bool, writeVerified);
    QFETCH(JobState, state);
    RetestPlan plan;
    for (int i = 0; i < checks; ++i)
        plan.checks << PlanCheck{u"проверка %1"_s.arg(i)};
    QCOMPARE(StateOfJob(plan, history, writeVerified), state);
}

void TestRetestPlan::laterResultStandsOverEarlier()
{
    RetestPlan plan;
    plan.checks = {PlanCheck{u"ШС09: проверить срабатывание"_s}, PlanCheck{u"Реле 1"_s}};
    // Given out of order: the time decides, the record order only between equal times.
    const QList<CheckOutcome> history{
        outcome(0, CheckResult::Sound, "2026-03-12T11:00:00Z"),
        outcome(0, CheckResult::Faulty, "2026-03-12T10:00:00Z", u"не сработал"_s),
        outcome(1, CheckResult::Faulty, "2026-03-12T10:00:00Z", u"не включилось"_s),
        outcome(1, CheckResult::Sound, "2026-03-12T10:00:00Z"),
    };
    // The list has one entry per check of the plan, in plan order. Both checks have results here,
    // which the dereferences below need.
    const QList<std::optional<CheckOutcome>> standing = StandingOutcomes(plan, history);
    QCOMPARE(standing.size(), 2);
    QCOMPARE(standing[0]->result, CheckResult::Sound);
    QCOMPARE(standing[1]->result, CheckResult::Sound);
    QCOMPARE(StateOfJob(plan, history, true), JobState::Closed);
    QCOMPARE(ChecksDoneText(plan, history), u"Проверено: 2 из 2, неисправностей нет"_s);
    // Only the earlier fault of check 0 is passed, so it now stands: one check done, one fault.
    QCOMPARE(ChecksDoneText(plan, history.mid(1, 1)), u"Проверено: 1 из 2, неисправностей: 1"_s);
    QCOMPARE(ChecksDoneText(plan, history.mid(0, 1)), u"Проверено: 1 из 2"_s);
}

void TestRetestPlan::refusals()
{
    RetestPlan plan;
    plan.checks = {PlanCheck{u"ШС09: проверить срабатывание"_s}};
    QVERIFY(OutcomeRefusal(plan, outcome(0, CheckResult::Sound, "2026-03-12T10:00:00Z")).isEmpty());
    QVERIFY(
        OutcomeRefusal(plan, outcome(0, CheckResult::Faulty, "2026-03-12T10:00:00Z", u"обрыв"_s))
            .isEmpty());
    // A note of spaces alone counts as no note.
    QVERIFY(OutcomeRefusal(plan, outcome(0, CheckResult::Faulty, "2026-03-12T10:00:00Z", u"  "_s))
                .contains(u"нужно примечание"_s));
    // The refusal numbers checks from 1, so index 1 is reported as № 2.
    QVERIFY(OutcomeRefusal(plan, outcome(1, CheckResult::Sound, "2026-03-12T10:00:00Z"))
                .contains(u"нет проверки № 2"_s));
    QVERIFY(
        !OutcomeRefusal(plan, outcome(-1, CheckResult::Sound, "2026-03-12T10:00:00Z")).isEmpty());
}

void TestRetestPlan::resultWords()
{
    QCOMPARE(CheckResultOfWord(u"исправно"_s), CheckResult::Sound);
    QCOMPARE(CheckResultOfWord(u"НЕИСПРАВНО"_s), CheckResult::Faulty);
    QCOMPARE(CheckResultOfWord(u"не-проверено"_s), CheckResult::NotChecked);
    QCOMPARE(CheckResultOfWord(u"Не проверено"_s), CheckResult::NotChecked);
    QCOMPARE(CheckResultOfWord(u"годно"_s), std::nullopt);
}

QTEST_APPLESS_MAIN(TestRetestPlan)
#include "tst_retestplan.moc"
