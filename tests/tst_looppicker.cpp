// The loop picker's rules without its window: the tags, the three modes' loading, the
// technician's toggles with the pair rule, the OK rule and the store with its label text.
#include "loopPicker.h"
#include "pageCatalog.h"
#include "untData.h"

#include <QTest>

using namespace kliro;
using Mode = PickerTag::LoopPickerMode;

Q_DECLARE_METATYPE(std::optional<kliro::LoopPickerRow>)

namespace {

// The loop numbers (1-based) of the items in a given state.
QList<int> numbersWhere(const LoopChecks &checks, bool (*state)(const LoopCheck &))
{
    QList<int> numbers;
    for (int item = 0; item < LoopCount; ++item)
        if (state(checks.items[item]))
            numbers << item + 1;
    return numbers;
}
QList<int> checkedLoops(const LoopChecks &checks)
{
    return numbersWhere(checks, [](const LoopCheck &c) { return c.checked; });
}
QList<int> enabledLoops(const LoopChecks &checks)
{
    return numbersWhere(checks, [](const LoopCheck &c) { return c.enabled; });
}

QList<int> allLoops()
{
    QList<int> numbers;
    for (int n = 1; n <= LoopCount; ++n)
        numbers << n;
    return numbers;
}

LoopRow rowOf(const QList<int> &numbers)
{
    LoopRow row{};
    for (int n : numbers)
        row[n - 1] = 1;
    return row;
}

// What the picker shows on opening `tag`: LoadChecks, then the OK rule.
LoopChecks opened(const SharedData &data, int tag)
{
    const LoopPickerRow row = *LoopPickerRow::fromTag(tag);
    LoopChecks checks;
    LoadChecks(checks, data.copies.bindings, row);
    ApplyOkRule(checks, row.mode);
    return checks;
}

// "ОК" of the picker opened for `tag`, as its window stores it: into the row and into the page
// label that shows the row.
bool store(SharedData &data, int tag, const LoopChecks &checks)
{
    const LoopPickerRow row = *LoopPickerRow::fromTag(tag);
    return StoreChecks(data.copies.bindings, row, checks, data.copies.loopBindingLabel(row));
}

// What the decoders do to show the row `tag` names, into the page label that shows it.
void render(SharedData &data, int tag)
{
    const LoopPickerRow row = *LoopPickerRow::fromTag(tag);
    RenderLoopBinding(data.copies.bindings, row, data.copies.loopBindingLabel(row));
}

// LoopOrSwitch of the exclusive-mode fixture: ШС01 and ШС06 belong to ОК3 (index 2), ШС03 to
// ОК6, ШС04 and ШС05 hold values no switch output has, ШС07 belongs to ОК1; the rest are free.
// The image holds them and the switches page is decoded from it.
void bindOrLoops(SharedData &data)
{
    for (int loop = 0; loop < LoopCount; ++loop)
        LoopOrSwitch(data.SettingsImage, loop) = LoopOrSwitchNone;
    LoopOrSwitch(data.SettingsImage, 0) = 2;
    LoopOrSwitch(data.SettingsImage, 5) = 2;
    LoopOrSwitch(data.SettingsImage, 2) = 5;
    LoopOrSwitch(data.SettingsImage, 3) = 17;
    LoopOrSwitch(data.SettingsImage, 4) = 255;
    LoopOrSwitch(data.SettingsImage, 6) = 0;
    DecodeSwitches(data.SettingsImage, data.copies.switches, data.copies.bindings);
}

// Bytes 256..287 of `image`: the "ИЛИ" owner of each loop.
QByteArray orLoopBytes(const ImageBytes &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.data()) + LoopOrSwitchAddress,
                      LoopCount);
}

} // namespace

class TestLoopPicker : public QObject
{
    Q_OBJECT

private slots:
    void tagNamesRow_data();
    void tagNamesRow();
    void freeModeLoadsAndStoresAnySet_data();
    void freeModeLoadsAndStoresAnySet();
    void freeStoreTouchesOnlyItsRow();
    void pairRuleByToggles();
    void pairModeOpening_data();
    void pairModeOpening();
    void pairStoreWritesTheFlags();
    void okRuleOnEveryShowing();
    void exclusiveModeOpening();
    void exclusiveStoreKeepsOtherOwners();
    void exclusiveModeOfFirstSwitchOutput();
    void renderingLeavesTheRow();
};

void TestLoopPicker::tagNamesRow_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<std::optional<LoopPickerRow>>("row");
    const auto row = [](Mode mode, int index) { return std::optional(LoopPickerRow{mode, index}); };
    const std::optional<LoopPickerRow> none;
    QTest::newRow("ПЦН") << 5 << row(Mode::Free, 0);
    QTest::newRow("Реле 3") << 8 << row(Mode::Free, 3);
    QTest::newRow("ИЛИ loops of ОК1") << 40 << row(Mode::Exclusive, 0);
    QTest::newRow("ИЛИ loops of ОК16") << 55 << row(Mode::Exclusive, 15);
    QTest::newRow("И loops of ОК1") << 80 << row(Mode::Pair, 0);
    QTest::newRow("И loops of ОК16") << 95 << row(Mode::Pair, 15);
    // Tags no page uses name nothing, rather than a row past the end of a table.
    QTest::newRow("below the relays") << 4 << none;
    QTest::newRow("switch picker's tag") << 0 << none;
    QTest::newRow("negative") << -1 << none;
    QTest::newRow("after the relays") << 9 << none;
    QTest::newRow("before the exclusive range") << 39 << none;
    QTest::newRow("after ОК16's ИЛИ") << 56 << none;
    QTest::newRow("bound 79") << 79 << none;
    QTest::newRow("after ОК16's И") << 96 << none;
}

void TestLoopPicker::tagNamesRow()
{
    QFETCH(int, tag);
    QFETCH(std::optional<LoopPickerRow>, row);
    QCOMPARE(LoopPickerRow::fromTag(tag), row);
    if (row)
        QCOMPARE(row->tag(), tag);
}

void TestLoopPicker::freeModeLoadsAndStoresAnySet_data()
{
    QTest::addColumn<QList<int>>("bound");
    QTest::addColumn<QList<int>>("toggled"); // items the technician then clicks, by number
    QTest::addColumn<QString>("text");       // the label after "ОК"
    QTest::newRow("none") << QList<int>{} << QList<int>{} << u"нет "_qs;
    QTest::newRow("runs") << QList<int>{1, 2, 3, 5, 6, 9} << QList<int>{} << u"1--3, 5, 6, 9 "_qs;
    QTest::newRow("one added") << QList<int>{7} << QList<int>{8} << u"7, 8 "_qs;
    QTest::newRow("all cleared") << QList<int>{4, 30} << QList<int>{4, 30} << u"нет "_qs;
    QTest::newRow("all 32, no limit") << QList<int>{} << allLoops() << u"1--32 "_qs;
}

void TestLoopPicker::freeModeLoadsAndStoresAnySet()
{
    QFETCH(QList<int>, bound);
    QFETCH(QList<int>, toggled);
    QFETCH(QString, text);
    for (int tag = PickerTag::RelayFirst; tag <= PickerTag::RelayLast; ++tag) {
        SharedData data;
        const int table = tag - PickerTag::RelayFirst;
        data.copies.bindings.RelayLoopBindings[table] = rowOf(bound);
        render(data, tag); // as the decoder leaves it
        LoopChecks checks = opened(data, tag);
        QCOMPARE(checkedLoops(checks), bound);
        QCOMPARE(enabledLoops(checks), allLoops());
        QVERIFY(checks.okEnabled);

        for (int n : toggled) {
            QVERIFY(ToggleCheck(checks, Mode::Free, n - 1, !checks.items[n - 1].checked));
            QCOMPARE(enabledLoops(checks), allLoops()); // no rule in this mode
            QVERIFY(checks.okEnabled);
        }
        const bool changed = store(data, tag, checks);
        QCOMPARE(changed, !toggled.isEmpty());
        QCOMPARE(data.copies.relays.relays[tag].bindingText, text);
        QCOMPARE(FormatRangeList(BoundNumbers(data.copies.bindings.RelayLoopBindings[table])),
                 text);
    }
}

void TestLoopPicker::freeStoreTouchesOnlyItsRow()
{
    SharedData data;
    data.SettingsImage.fill(0x5A);
    data.copies.bindings.RelayLoopBindings[0] = rowOf({1, 2});
    data.copies.bindings.RelayLoopBindings[2] = rowOf({3});
    data.copies.bindings.SwitchAndLoopBindings[1] = rowOf({9, 10});
    data.copies.relays.relays[5].bindingText = u"1, 2 "_qs;
    const SharedData before = data;

    LoopChecks checks = opened(data, 6); // Реле 1, table row 1
    ToggleCheck(checks, Mode::Free, 31, true);
    QVERIFY(store(data, 6, checks));

    QCOMPARE(BoundNumbers(data.copies.bindings.RelayLoopBindings[1]), QList<int>{32});
    QCOMPARE(data.copies.relays.relays[6].bindingText, u"32 "_qs);
    QCOMPARE(data.copies.bindings.RelayLoopBindings[0],
             before.copies.bindings.RelayLoopBindings[0]);
    QCOMPARE(data.copies.bindings.RelayLoopBindings[2],
             before.copies.bindings.RelayLoopBindings[2]);
    QCOMPARE(data.copies.bindings.SwitchAndLoopBindings,
             before.copies.bindings.SwitchAndLoopBindings);
    QCOMPARE(data.SettingsImage, before.SettingsImage);
    for (int row : {5, 7, 8})
        QCOMPARE(data.copies.relays.relays[row], before.copies.relays.relays[row]);

    // Storing what is there already changes nothing.
    QVERIFY(!store(data, 6, checks));
}

void TestLoopPicker::pairRuleByToggles()
{
    SharedData data;
    LoopChecks checks = opened(data, 83);
    QCOMPARE(enabledLoops(checks), allLoops());
    QVERIFY(checks.okEnabled);

    // One loop: everything still open, but one loop cannot be confirmed.
    QVERIFY(ToggleCheck(checks, Mode::Pair, 3, true));
    QCOMPARE(enabledLoops(checks), allLoops());
    QVERIFY(!checks.okEnabled);

    // The second: the pair is complete, the other thirty are closed.
    QVERIFY(ToggleCheck(checks, Mode::Pair, 20, true));
    QCOMPARE(enabledLoops(checks), (QList<int>{4, 21}));
    QVERIFY(checks.okEnabled);

    // A third cannot be added.
    const LoopChecks pair = checks;
    QVERIFY(!ToggleCheck(checks, Mode::Pair, 0, true));
    QCOMPARE(checks, pair);

    // Unchecking one of the two opens everything again and closes "ОК".
    QVERIFY(ToggleCheck(checks, Mode::Pair, 20, false));
    QCOMPARE(checkedLoops(checks), QList<int>{4});
    QCOMPARE(enabledLoops(checks), allLoops());
    QVERIFY(!checks.okEnabled);

    QVERIFY(ToggleCheck(checks, Mode::Pair, 3, false));
    QCOMPARE(enabledLoops(checks), allLoops());
    QVERIFY(checks.okEnabled);
}

void TestLoopPicker::pairModeOpening_data()
{
    QTest::addColumn<QList<int>>("bound");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<bool>("ok");
    QTest::newRow("none") << QList<int>{} << allLoops() << true;
    QTest::newRow("a pair") << QList<int>{2, 17} << QList<int>{2, 17} << true;
    // Only stored data holds one or three: the items open are the checked ones.
    QTest::newRow("one") << QList<int>{32} << QList<int>{32} << false;
    QTest::newRow("three") << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << true;
}

void TestLoopPicker::pairModeOpening()
{
    QFETCH(QList<int>, bound);
    QFETCH(QList<int>, enabled);
    QFETCH(bool, ok);
    SharedData data;
    data.copies.bindings.SwitchAndLoopBindings[15] = rowOf(bound);
    const LoopChecks checks = opened(data, 95);
    QCOMPARE(checkedLoops(checks), bound);
    QCOMPARE(enabledLoops(checks), enabled);
    QCOMPARE(checks.okEnabled, ok);
}

void TestLoopPicker::pairStoreWritesTheFlags()
{
    SharedData data;
    data.SettingsImage.fill(0x33);
    data.copies.bindings.SwitchAndLoopBindings[4] = rowOf({1, 2, 3});
    LoopChecks checks = opened(data, 84);

    // Three from stored data: one unchecked leaves a pair, and the rest stay closed.
    QVERIFY(ToggleCheck(checks, Mode::Pair, 1, false));
    QCOMPARE(enabledLoops(checks), (QList<int>{1, 3}));
    QVERIFY(checks.okEnabled);

    const SharedData before = data;
    QVERIFY(store(data, 84, checks));
    QCOMPARE(BoundNumbers(data.copies.bindings.SwitchAndLoopBindings[4]), (QList<int>{1, 3}));
    QCOMPARE(data.SettingsImage, before.SettingsImage);
    QCOMPARE(data.copies.bindings.RelayLoopBindings, before.copies.bindings.RelayLoopBindings);
    QCOMPARE(data.copies.relays.relays, before.copies.relays.relays);
    QCOMPARE(checks.text(), u"1, 3 "_qs);
}

void TestLoopPicker::okRuleOnEveryShowing()
{
    // The same list shown again: a pair picker left with one loop checked and "ОК" closed,
    // then a relay's picker, and a switch output's "ИЛИ" picker.
    SharedData data;
    data.copies.bindings.RelayLoopBindings[1] = rowOf({5});
    LoopChecks checks;
    LoadChecks(checks, data.copies.bindings, *LoopPickerRow::fromTag(80));
    ApplyOkRule(checks, Mode::Pair);
    ToggleCheck(checks, Mode::Pair, 0, true);
    QVERIFY(!checks.okEnabled);

    LoadChecks(checks, data.copies.bindings, *LoopPickerRow::fromTag(6));
    QVERIFY(!checks.okEnabled); // loading alone leaves "ОК" as it was
    ApplyOkRule(checks, Mode::Free);
    QVERIFY(checks.okEnabled);
    QCOMPARE(checkedLoops(checks), QList<int>{5});
    QCOMPARE(enabledLoops(checks), allLoops());

    checks.okEnabled = false;
    ApplyOkRule(checks, Mode::Exclusive); // one loop checked is fine outside the pair mode
    QVERIFY(checks.okEnabled);
}

void TestLoopPicker::exclusiveModeOpening()
{
    SharedData data;
    bindOrLoops(data);

    // ОК3: its own loops checked, free ones open, those of others and unknown owners closed.
    const LoopChecks ok3 = opened(data, 42);
    QCOMPARE(checkedLoops(ok3), (QList<int>{1, 6}));
    QList<int> open = allLoops();
    for (int n : {3, 4, 5, 7})
        open.removeOne(n);
    QCOMPARE(enabledLoops(ok3), open);
    QVERIFY(ok3.okEnabled);
    QCOMPARE(ok3.text(), u"1, 6 "_qs);

    // ОК6 sees ОК3's loops closed and its own ШС03 checked.
    const LoopChecks ok6 = opened(data, 45);
    QCOMPARE(checkedLoops(ok6), QList<int>{3});
    QVERIFY(!ok6.items[0].enabled && !ok6.items[5].enabled);
    QVERIFY(ok6.items[2].enabled);

    // Values above 16 belong to nobody the picker may change, for any switch output.
    for (int tag = PickerTag::OrLoopsBase; tag < PickerTag::OrLoopsBase + SwitchCount; ++tag) {
        const LoopChecks checks = opened(data, tag);
        for (int item : {3, 4})
            QVERIFY(!checks.items[item].checked && !checks.items[item].enabled);
    }
}

void TestLoopPicker::exclusiveStoreKeepsOtherOwners()
{
    SharedData data;
    bindOrLoops(data);
    data.copies.bindings.SwitchAndLoopBindings[2] = rowOf({1, 2});
    LoopChecks checks = opened(data, 42);

    // ШС01 freed, ШС02 and ШС32 taken; ШС03 (ОК6's) cannot be taken.
    QVERIFY(ToggleCheck(checks, Mode::Exclusive, 0, false));
    QVERIFY(ToggleCheck(checks, Mode::Exclusive, 1, true));
    QVERIFY(ToggleCheck(checks, Mode::Exclusive, 31, true));
    QVERIFY(!ToggleCheck(checks, Mode::Exclusive, 2, true));
    QCOMPARE(enabledLoops(checks).size(), LoopCount - 4); // no rule closes more in this mode

    SharedData expected = data;
    LoopOrSwitch(expected.SettingsImage, 0) = LoopOrSwitchNone;
    LoopOrSwitch(expected.SettingsImage, 1) = 2;
    LoopOrSwitch(expected.SettingsImage, 31) = 2;
    const ImageBytes image = data.SettingsImage;
    QVERIFY(store(data, 42, checks));
    // The store changes the table only; "Записать" makes the bytes from it.
    QCOMPARE(data.SettingsImage, image);
    QCOMPARE(orLoopBytes(EncodedPageImage(data, PageId::Switches)),
             orLoopBytes(expected.SettingsImage)); // 3, 4, 5, 7 keep 5, 17, 255, 0
    QCOMPARE(data.copies.bindings.SwitchAndLoopBindings,
             expected.copies.bindings.SwitchAndLoopBindings);
    QCOMPARE(checks.text(), u"2, 6, 32 "_qs);

    // Opened again, the picker shows what was stored.
    QCOMPARE(checkedLoops(opened(data, 42)), (QList<int>{2, 6, 32}));
    QVERIFY(!store(data, 42, opened(data, 42)));
}

void TestLoopPicker::exclusiveModeOfFirstSwitchOutput()
{
    // Switch output index 0 is a value like any other, not "none".
    SharedData data;
    bindOrLoops(data);
    LoopChecks checks = opened(data, 40);
    QCOMPARE(checkedLoops(checks), QList<int>{7});
    QVERIFY(ToggleCheck(checks, Mode::Exclusive, 6, false));
    QVERIFY(store(data, 40, checks));
    const ImageBytes sent = EncodedPageImage(data, PageId::Switches);
    QCOMPARE(LoopOrSwitch(sent, 6), LoopOrSwitchNone);
    QCOMPARE(LoopOrSwitch(sent, 0), quint8(2));
}

void TestLoopPicker::renderingLeavesTheRow()
{
    SharedData data;
    data.copies.bindings.RelayLoopBindings[3] = rowOf({1, 2, 3, 5});
    data.copies.bindings.RelayLoopBindings[3][8] = 7; // only the panel's own tables hold 0 and 1
    bindOrLoops(data);
    const SharedData before = data;
    render(data, 8);
    QCOMPARE(data.copies.relays.relays[8].bindingText, u"1--3, 5, 9 "_qs);
    QCOMPARE(BoundNumbers(data.copies.bindings.RelayLoopBindings[3]), (QList<int>{1, 2, 3, 5, 9}));
    QCOMPARE(data.copies.bindings.RelayLoopBindings[3][8], quint8(1));
    QCOMPARE(data.SettingsImage, before.SettingsImage);

    render(data, 42);
    render(data, 95);
    QCOMPARE(data.SettingsImage, before.SettingsImage);
    QCOMPARE(data.copies.bindings.SwitchAndLoopBindings,
             before.copies.bindings.SwitchAndLoopBindings);
}

QTEST_GUILESS_MAIN(TestLoopPicker)
#include "tst_looppicker.moc"
