// The counts in our texts agree with their nouns in Russian: the helper every count goes
// through, and the texts of a stopped write and of a write read back wrong that use it.
#include "transferText.h"
#include "untFunc.h"

#include <QTest>

using namespace kliro;
using namespace Qt::StringLiterals;

class TestTransferText : public QObject
{
    Q_OBJECT

private slots:
    void countsAgree_data();
    void countsAgree();
    void stoppedWriteCountsItsBlocks_data();
    void stoppedWriteCountsItsBlocks();
    void mismatchCountsTheBytesNotShown_data();
    void mismatchCountsTheBytesNotShown();
};

void TestTransferText::countsAgree_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // The teens take the many form whatever their last digit; so do 0 and 5..9.
    const QList<std::pair<int, const char16_t *>> cases = {
        {0, u"0 записей"},     {1, u"1 запись"},      {2, u"2 записи"},      {4, u"4 записи"},
        {5, u"5 записей"},     {11, u"11 записей"},   {12, u"12 записей"},   {14, u"14 записей"},
        {21, u"21 запись"},    {22, u"22 записи"},    {25, u"25 записей"},   {101, u"101 запись"},
        {111, u"111 записей"}, {112, u"112 записей"}, {1004, u"1004 записи"}};
    for (const auto &[count, text] : cases)
        QTest::addRow("%d", count) << count << QString::fromUtf16(text);
}

void TestTransferText::countsAgree()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(CountedNoun(count, u"запись"_s, u"записи"_s, u"записей"_s), text);
}

void TestTransferText::stoppedWriteCountsItsBlocks_data()
{
    QTest::addColumn<int>("planned");
    QTest::addColumn<QString>("text");
    // The genitive after "из": the singular for 1, 21, 31..., the plural for every other.
    QTest::newRow("1") << 1 << u"Записано 0 из 1 блока"_s;
    QTest::newRow("3") << 3 << u"Записано 0 из 3 блоков"_s;
    QTest::newRow("11") << 11 << u"Записано 0 из 11 блоков"_s;
    QTest::newRow("21") << 21 << u"Записано 0 из 21 блока"_s;
    QTest::newRow("29") << 29 << u"Записано 0 из 29 блоков"_s;
}

void TestTransferText::stoppedWriteCountsItsBlocks()
{
    QFETCH(int, planned);
    QFETCH(QString, text);
    QCOMPARE(WrittenBlocksText(0, planned), text);
}

void TestTransferText::mismatchCountsTheBytesNotShown_data()
{
    QTest::addColumn<int>("wrong");
    QTest::addColumn<QString>("tail");
    // Three bytes are named; the rest counted.
    QTest::newRow("3") << 3 << u"Норма, mA)."_s;
    QTest::newRow("4") << 4 << u" и ещё 1 байт."_s;
    QTest::newRow("5") << 5 << u" и ещё 2 байта."_s;
    QTest::newRow("8") << 8 << u" и ещё 5 байт."_s;
}

void TestTransferText::mismatchCountsTheBytesNotShown()
{
    QFETCH(int, wrong);
    QFETCH(QString, tail);
    ImageBytes sent{};
    ImageBytes panel{};
    for (int address = 0; address < wrong; ++address)
        panel[address] = 1;
    const QString text = VerifyMismatchText(panel, sent, {0, 8});
    const QString first = text.section(u". Прибор хранит"_s, 0, 0) + u'.';
    QVERIFY2(first.endsWith(tail), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestTransferText)
#include "tst_transfertext.moc"
