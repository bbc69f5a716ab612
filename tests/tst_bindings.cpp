/*
 * Checks the binding tables' helpers without a window: how a row of marks becomes a list of
 * numbers and then text, which mode a picker tag selects, and where the loop-or-switch values lie
 * in the settings image. The two _data methods fill tables of named rows, and Qt Test runs the
 * method of the matching name once for each row. Cases that need program data build their own
 * SharedData, so no case depends on another's changes.
 */
#include "untData.h"

#include <QTest>

using namespace kliro;

class TestBindings : public QObject
{
    Q_OBJECT

private slots:
    void formatRangeList_data();
    void formatRangeList();
    void boundNumbersOfARow();
    void tablesEmptyAfterStartup();
    void pickerTagRanges_data();
    void pickerTagRanges();
    void loopOrSwitchIsTheImage();
};

void TestBindings::formatRangeList_data()
{
    // Three or more consecutive numbers join with "--", while a pair stays separated by a comma:
    // 1, 2, 3, 5, 6, 9 gives "1--3, 5, 6, 9 ". The trailing space is part of the expected text,
    // for the empty list too.
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<int>{} << QStringLiteral(u"нет ");
    QTest::newRow("runs of every length")
        << QList<int>{1, 2, 3, 5, 6, 9} << QStringLiteral("1--3, 5, 6, 9 ");
    QTest::newRow("single") << QList<int>{4} << QStringLiteral("4 ");
    QTest::newRow("pair") << QList<int>{7, 8} << QStringLiteral("7, 8 ");
    QTest::newRow("triple") << QList<int>{7, 8, 9} << QStringLiteral("7--9 ");
    QTest::newRow("no neighbours") << QList<int>{1, 3, 5} << QStringLiteral("1, 3, 5 ");
    QList<int> all;
    for (int n = 1; n <= 32; ++n)
        all << n;
    QTest::newRow("all 32 loops") << all << QStringLiteral("1--32 ");
    QTest::newRow("run at the end") << QList<int>{2, 30, 31, 32} << QStringLiteral("2, 30--32 ");
    QTest::newRow("two runs") << QList<int>{1, 2, 3, 4, 10, 11, 12}
                              << QStringLiteral("1--4, 10--12 ");
}

void TestBindings::formatRangeList()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QString, text);
    QCOMPARE(FormatRangeList(numbers), text);
}

void TestBindings::boundNumbersOfARow()
{
    LoopRow row{};
    // Cells count from 0 and bound numbers from 1, so cells 0, 1, 2, 4 and 31 come back as 1, 2,
    // 3, 5 and 32.
    row[0] = row[1] = row[2] = row[4] = row[31] = 1;
    QCOMPARE(BoundNumbers(row), (QList<int>{1, 2, 3, 5, 32}));
    QCOMPARE(FormatRangeList(BoundNumbers(row)), QStringLiteral("1--3, 5, 32 "));
    QCOMPARE(BoundNumbers(SwitchRow{}), QList<int>{});
}

void TestBindings::tablesEmptyAfterStartup()
{
    // Nothing is loaded or decoded first, so the loops see the tables just as construction leaves
    // them.
    SharedData data;
    for (const auto &row : data.copies.bindings.RelayLoopBindings)
        QCOMPARE(BoundNumbers(row), QList<int>{});
    for (const auto &row : data.copies.bindings.SwitchAndLoopBindings)
        QCOMPARE(BoundNumbers(row), QList<int>{});
    for (const auto &row : data.copies.bindings.SwitchOrSwitchBindings)
        QCOMPARE(BoundNumbers(row), QList<int>{});
}

void TestBindings::pickerTagRanges_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("mode");
    using M = PickerTag::LoopPickerMode;
    QTest::newRow("relay ПЦН") << 5 << int(M::Free);
    QTest::newRow("relay 3") << 8 << int(M::Free);
    // The rows sit on the edges of the ranges: 79 must still be Exclusive and 80 already Pair.
    QTest::newRow("ИЛИ loops of ОК1") << 40 << int(M::Exclusive);
    QTest::newRow("ИЛИ loops of ОК16") << 55 << int(M::Exclusive);
    QTest::newRow("bound 79") << 79 << int(M::Exclusive);
    QTest::newRow("И loops of ОК1") << 80 << int(M::Pair);
    QTest::newRow("И loops of ОК16") << 95 << int(M::Pair);
}

void TestBindings::pickerTagRanges()
{
    QFETCH(int, tag);
    QFETCH(int, mode);
    QCOMPARE(int(PickerTag::loopPickerMode(tag)), mode);
}

void TestBindings::loopOrSwitchIsTheImage()
{
    SharedData data;
    // Assigning through LoopOrSwitch changes the image itself, with no encoding step: index 0
    // lands in byte 256 and index 31 in 256 + 31 = 287.
    LoopOrSwitch(data.SettingsImage, 0) = 3;
    LoopOrSwitch(data.SettingsImage, 31) = LoopOrSwitchNone;
    QCOMPARE(data.SettingsImage[256], quint8(3));
    QCOMPARE(data.SettingsImage[287], quint8(16));
}

QTEST_GUILESS_MAIN(TestBindings)
#include "tst_bindings.moc"
