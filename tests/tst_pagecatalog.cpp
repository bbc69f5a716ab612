// Every page of the catalogue against scrambled images: an encoder writes only inside the
// ranges its page sends, and what a page shows survives an encode and a second decode.
#include "pageCatalog.h"
#include "testImages.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kliro;
using namespace kliro::test;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(kliro::PageId)

namespace {

bool inside(const QList<AddressRange> &ranges, int address)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [address](const AddressRange &range) { return range.contains(address); });
}

QStringList changedOutside(const ImageBytes &before, const ImageBytes &after,
                           const QList<AddressRange> &ranges)
{
    QStringList changed;
    for (int address = 0; address < ImageSize; ++address)
        if (before[address] != after[address] && !inside(ranges, address))
            changed << QString::number(address);
    return changed;
}

// The one text an encode may reorder: a switch output's "И" pair is shown in the order the
// panel stored it ("8, 3") and written in ascending order. Compared as the pair it names.
constexpr int SwitchAndLoopsCell = int(SwitchColumn::AndLoops);
QString ascendingPair(const QString &text)
{
    QStringList numbers = text.split(QStringLiteral(", "));
    if (numbers.size() == 2 && numbers[0].toInt() > numbers[1].toInt())
        numbers.swapItemsAt(0, 1);
    return numbers.join(QStringLiteral(", "));
}

// All the pages show, in words: what a technician would see.
QList<QStringList> shownSettings(const SharedData &data)
{
    QList<QStringList> lines;
    for (const PageId id : ShownPages()) {
        for (ShownItem item : CatalogEntry(id).shownItems(data, {})) {
            if (id == PageId::Switches)
                item.cells[SwitchAndLoopsCell] = ascendingPair(item.cells[SwitchAndLoopsCell]);
            lines << (QStringList{item.title} + item.cells);
        }
    }
    return lines;
}

} // namespace

class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    void pagesInTabOrder();
    void writablePages_data();
    void writablePages();
    void encoderWritesOnlyItsRanges_data();
    void encoderWritesOnlyItsRanges();
    void encodeAllWritesOnlyWhatWriteAllSends();
    void decodeEncodeIsAFixedPoint();
};

void TestCatalog::pagesInTabOrder()
{
    const QList<PageEntry> &pages = PageCatalog();
    QCOMPARE(pages.size(), PageCount);
    QStringList captions;
    for (int i = 0; i < PageCount; ++i) {
        QCOMPARE(int(pages[i].id), i);
        QCOMPARE(&CatalogEntry(PageId(i)), &pages[i]);
        captions << pages[i].caption;
    }
    // The tabs as the technician reads them; every other test takes the pages from here.
    QCOMPARE(captions, (QStringList{u"Прошивка"_s, u"Выходы"_s, u"Шлейфы"_s, u"Реле"_s, u"Ключи"_s,
                                    u"БСПК"_s, u"Пользователи"_s}));
    // Every codec belongs to a page that "Записать" sends, or to a page with nothing to write
    // and no encoder.
    for (const PageCodec &codec : PageCodecs())
        QVERIFY(!codec.encode || !CatalogEntry(codec.page).writeRanges.isEmpty());
}

void TestCatalog::writablePages_data()
{
    QTest::addColumn<PageId>("page");
    QTest::addColumn<bool>("writable");
    // "Записать" sends every page but these two.
    const QList<PageId> readOnly = {PageId::Provenance, PageId::Users};
    for (const PageEntry &page : PageCatalog())
        QTest::newRow(qPrintable(page.caption)) << page.id << !readOnly.contains(page.id);
}

void TestCatalog::writablePages()
{
    QFETCH(PageId, page);
    QFETCH(bool, writable);
    const QList<AddressRange> &ranges = CatalogEntry(page).writeRanges;
    QCOMPARE(!ranges.isEmpty(), writable);
    // Whatever a page sends, "Записать все" sends too; the users' bytes and the norms never.
    for (const AddressRange &range : ranges) {
        for (int address = range.first; address <= range.last; ++address) {
            QVERIFY2(inside(WriteAllRanges(), address), qPrintable(QString::number(address)));
            QVERIFY(address >= 32 && address <= LastSettingsAddress);
            QVERIFY(address < 184 || address > 255);
        }
    }
}

void TestCatalog::encoderWritesOnlyItsRanges_data()
{
    QTest::addColumn<PageId>("page");
    for (const PageEntry &page : PageCatalog())
        QTest::newRow(qPrintable(page.caption)) << page.id;
}

void TestCatalog::encoderWritesOnlyItsRanges()
{
    QFETCH(PageId, page);
    for (const ImageBytes &image : catalogImages()) {
        SharedData data;
        decodeQuietly(data, image);
        // The technician changes nothing: the page is written back as it was shown.
        EncodePage(data, page);
        const QStringList outside =
            changedOutside(image, data.SettingsImage, CatalogEntry(page).writeRanges);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u", ")));
    }
}

void TestCatalog::encodeAllWritesOnlyWhatWriteAllSends()
{
    for (const ImageBytes &image : catalogImages()) {
        SharedData data;
        decodeQuietly(data, image);
        EncodeAll(data);
        const QStringList outside = changedOutside(image, data.SettingsImage, WriteAllRanges());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u", ")));
    }
}

void TestCatalog::decodeEncodeIsAFixedPoint()
{
    for (const ImageBytes &image : catalogImages()) {
        SharedData data;
        decodeQuietly(data, image);
        const QList<QStringList> shown = shownSettings(data);
        EncodeAll(data);
        const ImageBytes once = data.SettingsImage;

        // What the pages showed is what they show again from the image they wrote ...
        SharedData again;
        decodeQuietly(again, once);
        QCOMPARE(shownSettings(again), shown);
        // ... and writing it a second time changes no byte.
        EncodeAll(again);
        QCOMPARE(again.SettingsImage, once);
    }
}

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_pagecatalog.moc"
