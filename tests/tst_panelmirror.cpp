// The panel mirror against the emulated panel, which stays a plain memory: writes planned
// against what the panel holds, the checksum kept true after a page write, the read before a
// write to a panel not known yet, the backup before every write, and what an interrupted write
// leaves behind.
#include "fingerprint.h"
#include "panelBackup.h"
#include "panelLine.h"
#include "untSettingsFile.h"

#include <QDir>
#include <QFile>

using namespace kliro;
using namespace kliro::test;

Q_DECLARE_METATYPE(kliro::PageId)
Q_DECLARE_METATYPE(QList<kliro::AddressRange>)

namespace {

// A settings file unlike the panel in every byte, whose sums hold.
ImageBytes fileImage()
{
    ImageBytes image{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        image[address] = quint8(address * 5 + 1);
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

QString writeFile(const QTemporaryDir &dir, const ImageBytes &image, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(SettingsFileText(image, QStringLiteral("12:00:00,  01.03.2026"), {}));
    return path;
}

bool inRanges(const QList<AddressRange> &ranges, int address)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [address](const AddressRange &r) { return r.contains(address); });
}

// A panel whose bytes the pages show as they are: what a real panel holds.
PanelMemory sampleMemory()
{
    return PanelSim::sampleMemory();
}

struct MirrorLine : Line
{
    explicit MirrorLine(const PanelFaults &faults = {}) : Line(faults)
    {
        link.setBackupFolder(backups());
    }
    QString backups() const { return dir.filePath(QStringLiteral("backups")); }
    QStringList backupFiles() const
    {
        return QDir(backups()).entryList({QStringLiteral("*.kls")}, QDir::Files, QDir::Name);
    }
    void readPanel()
    {
        readWhole();
        QVERIFY(link.mirror().isKnown());
    }
    void load(const ImageBytes &image)
    {
        const QString path = writeFile(dir, image, QStringLiteral("file.kls"));
        QVERIFY(LoadSettingsFile(data, path));
    }
    // "Считать" after the work: what the panel now holds, as the technician would see it.
    void readBackWithoutMismatch()
    {
        errors.clear();
        readWhole();
        QCOMPARE(errors, QStringList());
        QVERIFY(sameBytes(link.mirror().bytes(), panel.memory(), 0, 335));
    }
    QSignalSpy backupsSaved{&link, &DeviceLink::backupSaved};
    QSignalSpy mirrorChanges{&link, &DeviceLink::mirrorChanged};
};

} // namespace

class TestMirror : public QObject
{
    Q_OBJECT

private slots:
    void blocksAreThoseTheRangesTouch_data();
    void blocksAreThoseTheRangesTouch();
    void everyPageWriteCarriesItsRangesWhole();
    void pageWriteChangesOnlyItsPage_data();
    void pageWriteChangesOnlyItsPage();
    void writeAllKeepsByte335();
    void sharedBytesGoBitByBit();
    void knownPanelIsReadAgainBeforeWriting();
    void panelToldIsComparedWithTheLine();
    void backupRestoresThePanel();
    void backupsKeepTheNewest();
    void failedBackupStopsTheWrite_data();
    void failedBackupStopsTheWrite();
    void backupSaverOfTheCaller_data();
    void backupSaverOfTheCaller();
    void interruptedWriteLeavesAMirrorThatMatches_data();
    void interruptedWriteLeavesAMirrorThatMatches();
    void closedOrLostPortForgetsThePanel();
    void partlyWrittenUntilACompleteTransfer_data();
    void partlyWrittenUntilACompleteTransfer();
    void blockInDoubtDecides_data();
    void blockInDoubtDecides();
    void writeBackupRestoresByteForByte();
    void panelChangedInWords_data();
    void panelChangedInWords();
};

// The rule every write and read follows: a range moves the 8-byte blocks it touches, counted
// from its first address as the range is given, the last byte included.
void TestMirror::blocksAreThoseTheRangesTouch_data()
{
    QTest::addColumn<QList<AddressRange>>("ranges");
    QTest::addColumn<QList<int>>("blocks");
    QTest::newRow("Выходы") << CatalogEntry(PageId::Outputs).writeRanges << QList<int>{320};
    QTest::newRow("Шлейфы") << CatalogEntry(PageId::Loops).writeRanges << range(32, 88);
    QTest::newRow("Реле") << CatalogEntry(PageId::Relays).writeRanges
                          << QList<int>{32, 40, 48, 56, 96};
    QTest::newRow("Ключи") << CatalogEntry(PageId::Switches).writeRanges
                           << range(104, 128) + range(256, 312);
    QTest::newRow("БСПК") << CatalogEntry(PageId::Communicator).writeRanges
                          << QList<int>{148, 156, 164, 172, 180};
    QTest::newRow("Записать все") << WriteAllRanges() << range(32, 176) + range(256, 328);
    QTest::newRow("the checksum's block") << QList<AddressRange>{{328, 333}} << QList<int>{328};
    QTest::newRow("Считать") << QList<AddressRange>{{0, 334}} << range(0, 328);
    QTest::newRow("one byte") << QList<AddressRange>{{151, 151}} << QList<int>{151};
    QTest::newRow("one byte at 0") << QList<AddressRange>{{0, 0}} << QList<int>{0};
    QTest::newRow("last byte starts a block")
        << QList<AddressRange>{{96, 104}} << QList<int>{96, 104};
    QTest::newRow("two one-byte ranges")
        << QList<AddressRange>{{40, 40}, {320, 320}} << QList<int>{40, 320};
}

void TestMirror::blocksAreThoseTheRangesTouch()
{
    QFETCH(QList<AddressRange>, ranges);
    QFETCH(QList<int>, blocks);
    QCOMPARE(BlockAddresses(ranges), blocks);
}

// Whatever page the catalogue holds: "Записать" there moves every byte of its ranges and no
// block that misses them, and the checksum's block last.
void TestMirror::everyPageWriteCarriesItsRangesWhole()
{
    for (const PageEntry &page : PageCatalog()) {
        if (page.writeRanges.isEmpty())
            continue;
        const QList<AddressRange> ranges = PageWriteRanges(page.writeRanges);
        const QList<int> blocks = BlockAddresses(ranges);
        QCOMPARE(blocks.last(), ChecksumBlockAddress);
        for (const AddressRange &range : page.writeRanges)
            for (int address = range.first; address <= range.last; ++address)
                QVERIFY2(std::any_of(blocks.begin(), blocks.end(),
                                     [address](int block) {
                                         return address >= block && address < block + BlockSize;
                                     }),
                         qPrintable(page.caption + u' ' + QString::number(address)));
        for (const int block : blocks)
            QVERIFY2(std::any_of(ranges.begin(), ranges.end(),
                                 [block](const AddressRange &range) {
                                     return range.first <= block + BlockSize - 1 &&
                                            block <= range.last;
                                 }),
                     qPrintable(page.caption + u' ' + QString::number(block)));
    }
}

void TestMirror::pageWriteChangesOnlyItsPage_data()
{
    QTest::addColumn<PageId>("page");
    for (const PageEntry &entry : PageCatalog())
        if (!entry.writeRanges.isEmpty())
            QTest::newRow(qPrintable(entry.caption)) << entry.id;
}

// "Записать" on a page after "Загрузить", with no read before: the panel is read first and
// backed up, the page's ranges go from the file, every other byte the blocks carry (184..187
// after "БСПК") goes back as the panel holds it, and the checksum block follows, so that the
// next "Считать" finds the sum true.
void TestMirror::pageWriteChangesOnlyItsPage()
{
    QFETCH(PageId, page);
    MirrorLine line;
    const PanelMemory before = line.memory;
    line.load(fileImage());
    SharedData encoded = line.data;
    EncodePage(encoded, page);
    const QList<AddressRange> &ranges = CatalogEntry(page).writeRanges;

    line.writePageWhole(page);
    QCOMPARE(line.errors, QStringList());

    // Read first, under the write's caption; then the page's blocks and the sum's. Then the
    // whole memory is read back.
    const QList<int> written = BlockAddresses(ranges) + QList<int>{328};
    QCOMPARE(line.addresses(ReadRequestMark), range(0, 328) + range(0, 328));
    QCOMPARE(line.addresses(WriteRequestMark), written);
    QCOMPARE(line.panel.requests().at(41).front(), ReadRequestMark);
    QCOMPARE(line.started.size(), 3);
    QCOMPARE(line.started.at(0).at(0).toString(), TransferCaption(TransferKind::ReadBeforeWrite));
    QCOMPARE(line.started.at(1).at(0).toString(), TransferCaption(TransferKind::Write));
    QCOMPARE(line.started.at(2).at(0).toString(), TransferCaption(TransferKind::Verify));
    QCOMPARE(line.ended.size(), 1);
    QCOMPARE(line.readDone.size(), 0); // the pages were not replaced by what was read

    const PanelMemory after = line.panel.memory();
    for (int address = 0; address <= LastSettingsAddress; ++address) {
        const quint8 own = inRanges(ranges, address) ? bitsWrittenByPage(page, address) : 0;
        QCOMPARE(after[address],
                 quint8((encoded.SettingsImage[address] & own) | (before[address] & ~own)));
    }
    QCOMPARE(after[ChecksumAddress], panelSum(after));
    QCOMPARE(after[335], before[335]);
    if (page == PageId::Communicator) { // its last block carries the users' access levels
        QVERIFY(fileImage()[184] != before[184]);
        QVERIFY(sameBytes(line.link.mirror().bytes(), before, 184, 187));
    }

    // The backup holds what the panel held before the first block.
    QCOMPARE(line.backupsSaved.size(), 1);
    const auto backup = ReadSettingsFile(line.backupsSaved.first().first().toString(), {});
    QVERIFY(backup);
    QVERIFY(sameBytes(backup->image, before, 0, ChecksumAddress));

    line.readBackWithoutMismatch();
}

// "Записать все" after "Загрузить": byte 335, which files do not hold, goes back as the panel
// holds it.
void TestMirror::writeAllKeepsByte335()
{
    MirrorLine line;
    const PanelMemory before = line.memory;
    line.load(fileImage());

    line.writeAllWhole();
    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.addresses(ReadRequestMark), range(0, 328) + range(0, 328));
    QCOMPARE(line.addresses(WriteRequestMark), range(32, 176) + range(256, 328));

    const PanelMemory after = line.panel.memory();
    QCOMPARE(after[335], before[335]);
    QVERIFY(sameBytes(line.data.SettingsImage, after, 32, 183));
    QVERIFY(sameBytes(line.data.SettingsImage, after, 256, LastSettingsAddress));
    // The norm currents and the users stay the panel's, and the sum covers them.
    QVERIFY(sameBytes(line.link.mirror().bytes(), before, 0, 31));
    QCOMPARE(after[ChecksumAddress], panelSum(after));
    QVERIFY(sameBytes(line.link.mirror().bytes(), after, 0, 335));
    line.readBackWithoutMismatch();
}

// After "Загрузить" a file whose loops and relay bindings both differ from the panel's:
// "Записать" on "Реле" changes the panel's relay bindings and leaves its loops as they were, so
// the marks of "Шлейфы" still show the loops to write and those of "Реле" none; "Записать" on
// "Шлейфы" then writes the loops and keeps the relays just written; "БСПК" never sends byte
// 151; "Записать все" still sends whole bytes.
void TestMirror::sharedBytesGoBitByBit()
{
    MirrorLine line;
    const PanelMemory before = line.memory;
    ImageBytes file = fileImage();
    file[151] = quint8(before[151] ^ 0x5A);
    file[ChecksumAddress] = ImageChecksum(file, 0, LastSettingsAddress);
    line.load(file);
    const auto imageOf = [](const PanelMemory &memory) {
        ImageBytes image{};
        std::copy(memory.begin(), memory.end(), image.begin());
        return image;
    };
    const auto panelSettings = [&] { return DecodedSettings(imageOf(line.panel.memory())); };
    // The modes as "Шлейфы" shows them; the norms are never written.
    const auto modes = [](const SharedData &settings) {
        QStringList texts;
        for (const LoopCells &loop : settings.copies.loops.loops)
            texts << loop.modeText;
        return texts;
    };
    {
        const auto panel = panelSettings();
        QVERIFY(modes(line.data) != modes(*panel));
        QVERIFY(line.data.copies.bindings.RelayLoopBindings !=
                panel->copies.bindings.RelayLoopBindings);
    }

    QVERIFY(line.link.writePage(PageId::Relays));
    QTRY_COMPARE_WITH_TIMEOUT(line.writeDone.size(), 1, TransferTimeoutMs);
    QCOMPARE(line.errors, QStringList());
    {
        const auto panel = panelSettings();
        QCOMPARE(modes(*panel), modes(*DecodedSettings(imageOf(before))));
        QCOMPARE(panel->copies.bindings.RelayLoopBindings,
                 line.data.copies.bindings.RelayLoopBindings);
        QCOMPARE(panel->copies.relays.relays, line.data.copies.relays.relays);
        for (int address = 32; address <= 63; ++address)
            QCOMPARE(line.panel.memory()[address] & 0xC3, before[address] & 0xC3);
        const ImageBytes mirror = line.link.mirror().bytes();
        QVERIFY(PageWriteChanges(line.data, mirror, *panel, PageId::Relays).isEmpty());
        QVERIFY(!PageWriteChanges(line.data, mirror, *panel, PageId::Loops).isEmpty());
    }

    QVERIFY(line.link.writePage(PageId::Loops));
    QTRY_COMPARE_WITH_TIMEOUT(line.writeDone.size(), 2, TransferTimeoutMs);
    QCOMPARE(line.errors, QStringList());
    {
        const auto panel = panelSettings();
        QCOMPARE(modes(*panel), modes(line.data));
        QCOMPARE(panel->copies.bindings.RelayLoopBindings,
                 line.data.copies.bindings.RelayLoopBindings);
        const ImageBytes mirror = line.link.mirror().bytes();
        QVERIFY(PageWriteChanges(line.data, mirror, *panel, PageId::Loops).isEmpty());
    }

    QVERIFY(line.link.writePage(PageId::Communicator));
    QTRY_COMPARE_WITH_TIMEOUT(line.writeDone.size(), 3, TransferTimeoutMs);
    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.panel.memory()[151], before[151]);
    QCOMPARE(line.panel.memory()[150], line.data.SettingsImage[150]);

    QVERIFY(line.link.writeAll());
    QTRY_COMPARE_WITH_TIMEOUT(line.writeDone.size(), 4, TransferTimeoutMs);
    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.panel.memory()[151], file[151]);
    QVERIFY(sameBytes(line.data.SettingsImage, line.panel.memory(), 32, 63));
    line.readBackWithoutMismatch();
}

// A panel read once is read again before each write (it may be another one by now), and every
// block carries the panel's own bytes beyond the page.
void TestMirror::knownPanelIsReadAgainBeforeWriting()
{
    MirrorLine line;
    line.readPanel();
    line.data.copies.loops.chooseMode(2, LoopModeFire2);
    const int requests = line.panel.requestCount();

    line.writePageWhole(PageId::Loops);
    QCOMPARE(line.panel.requestCount(), requests + 42 + 9 + 42); // read, written, read back
    QCOMPARE(line.addresses(WriteRequestMark), range(32, 88) + QList<int>{328});
    QCOMPARE(line.started.size(), 4); // "Считать"; the write's read, its blocks and its check
    QCOMPARE(line.started.at(2).at(0).toString(), TransferCaption(TransferKind::Write));
    QCOMPARE(line.backupsSaved.size(), 1);

    // The second write of the run backs up the panel as the first one left it.
    line.data.copies.loops.chooseMode(3, LoopModeFire2);
    const PanelMemory between = line.panel.memory();
    line.writePageWhole(PageId::Loops);
    QCOMPARE(line.backupsSaved.size(), 2);
    const auto backup = ReadSettingsFile(line.backupsSaved.last().first().toString(), {});
    QVERIFY(backup);
    QVERIFY(sameBytes(backup->image, between, 0, ChecksumAddress));
    QVERIFY(sameBytes(line.link.mirror().bytes(), line.panel.memory(), 0, 335));
    line.readBackWithoutMismatch();
}

// A panel the link is told about is as good as one it read: the write's own read is compared
// with it and, the same, backed up. Told while a transfer runs, the link refuses.
void TestMirror::panelToldIsComparedWithTheLine()
{
    MirrorLine line;
    ImageBytes told{};
    std::copy(line.memory.begin(), line.memory.end(), told.begin());
    QSignalSpy mirrorChanged(&line.link, &DeviceLink::mirrorChanged);
    QVERIFY(line.link.setPanelKnown(told));
    QVERIFY(line.link.mirror().isKnown());
    QCOMPARE(mirrorChanged.size(), 1);
    QCOMPARE(line.panel.requestCount(), 0);

    line.data.copies.loops.chooseMode(2, LoopModeFire2);
    line.writePageWhole(PageId::Loops);
    QCOMPARE(line.addresses(ReadRequestMark), range(0, 328) + range(0, 328));
    QCOMPARE(line.addresses(WriteRequestMark), range(32, 88) + QList<int>{328});
    const auto backup = ReadSettingsFile(line.backupsSaved.first().first().toString(), {});
    QVERIFY(backup);
    QVERIFY(sameBytes(backup->image, line.memory, 0, LastSettingsAddress));
    line.readBackWithoutMismatch();

    const qsizetype reads = line.readDone.size();
    QVERIFY(line.link.read());
    QVERIFY(!line.link.setPanelKnown(told));
    QTRY_COMPARE_WITH_TIMEOUT(line.readDone.size(), reads + 1, TransferTimeoutMs);
    QVERIFY(sameBytes(line.link.mirror().bytes(), line.panel.memory(), 0, 335));
}

// Every write leaves a backup that brings the panel back: "Загрузить" the backup, then
// "Записать все".
void TestMirror::backupRestoresThePanel()
{
    MirrorLine line;
    line.memory = sampleMemory();
    line.memory[335] = 0x5C;
    line.panel.setMemory(line.memory);
    const PanelMemory before = line.memory;
    line.load(fileImage());
    line.writeAllWhole();
    QVERIFY(line.panel.memory() != before);

    QCOMPARE(line.backupFiles().size(), 1);
    const QString path = line.backupsSaved.first().first().toString();
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(line.backups()).absoluteFilePath());
    const auto backup = ReadSettingsFile(path, {});
    QVERIFY(backup);
    QVERIFY(sameBytes(backup->image, before, 0, ChecksumAddress));
    QVERIFY2(backup->description.contains(line.port.portName()), qPrintable(backup->description));
    QVERIFY(backup->description.contains(backup->changed));

    SharedData restored;
    restored.errorSink = line.data.errorSink;
    QVERIFY(LoadSettingsFile(restored, path));
    line.data = restored;
    line.writeAllWhole();
    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.panel.memory(), before);
}

// The backups of one folder: the newest `kept` stay, older ones go, the technician's own
// files there are never touched, and two backups in one millisecond both land.
void TestMirror::backupsKeepTheNewest()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("nested/backups"));
    ImageBytes panel = fileImage();
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
    QStringList made;
    for (int i = 0; i < 5; ++i) {
        panel[40] = quint8(i);
        QString reason;
        const auto path =
            SavePanelBackup(panel, folder, QStringLiteral("COM3"), 3, start.addSecs(i), &reason);
        QVERIFY2(path, qPrintable(reason));
        made << QFileInfo(*path).fileName();
        if (i == 0) {
            QFile own(QDir(folder).filePath(QStringLiteral("kliro-мой объект.kls")));
            QVERIFY(own.open(QIODevice::WriteOnly));
        }
    }
    QStringList left = QDir(folder).entryList(QDir::Files);
    QStringList expected = made.mid(2) << QStringLiteral("kliro-мой объект.kls");
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    QVERIFY(made.first().contains(QStringLiteral("COM3")));

    const auto again =
        SavePanelBackup(panel, folder, QStringLiteral("COM3"), 3, start.addSecs(4), nullptr);
    QVERIFY(again);
    QVERIFY(!made.contains(QFileInfo(*again).fileName()));
    left = QDir(folder).entryList({QStringLiteral("kliro-2026*")}, QDir::Files, QDir::Name);
    QCOMPARE(left.size(), 3);
    QVERIFY(left.contains(made.last()));
    QVERIFY(left.contains(QFileInfo(*again).fileName()));
}

void TestMirror::failedBackupStopsTheWrite_data()
{
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("panel known") << false;
    QTest::newRow("panel read first") << true;
}

// A backup that cannot be saved stops the write before its first block, saying why.
void TestMirror::failedBackupStopsTheWrite()
{
    QFETCH(bool, readFirst);
    MirrorLine line;
    QFile blocker(line.dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + QStringLiteral("/backups");
    line.link.setBackupFolder(folder);
    if (!readFirst)
        line.readPanel();
    line.load(fileImage());

    QVERIFY(line.link.writePage(PageId::Outputs));
    QTRY_COMPARE_WITH_TIMEOUT(line.ended.size(), readFirst ? 1 : 2, TransferTimeoutMs);
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::BackupFailed});
    QVERIFY2(line.errors.first().startsWith(
                 QStringLiteral(u"Не удалось сохранить резервную копию настроек прибора")),
             qPrintable(line.errors.first()));
    QVERIFY(line.errors.first().contains(QDir::toNativeSeparators(folder)));
    QVERIFY(line.errors.first().contains(QStringLiteral(u"Запись в прибор не выполнена")));
    QCOMPARE(line.addresses(WriteRequestMark), QList<int>());
    QCOMPARE(line.panel.memory(), line.memory);
    QCOMPARE(line.writeDone.size(), 0);
    QCOMPARE(line.beeps.size(), readFirst ? 0 : 1); // the read before, done
    QVERIFY(!line.link.busy());
    QCOMPARE(line.ended.size(), readFirst ? 1 : 2);
}

void TestMirror::backupSaverOfTheCaller_data()
{
    QTest::addColumn<bool>("saves");
    QTest::newRow("saved") << true;
    QTest::newRow("refused") << false;
}

// A saver of the caller's own takes the backup instead of a file: the panel as read, before
// the first block goes out. One that refuses stops the write with its reason.
void TestMirror::backupSaverOfTheCaller()
{
    QFETCH(bool, saves);
    MirrorLine line;
    QList<ImageBytes> saved;
    qsizetype writesBefore = -1;
    line.link.setBackupSaver([&](const ImageBytes &panel, QString *reason) {
        writesBefore = line.addresses(WriteRequestMark).size();
        saved << panel;
        *reason = QStringLiteral("нет места");
        return saves ? std::optional<QString>(QStringLiteral("копия 1")) : std::nullopt;
    });
    line.load(fileImage());

    QVERIFY(line.link.writePage(PageId::Outputs));
    QTRY_VERIFY_WITH_TIMEOUT(!line.link.busy(), TransferTimeoutMs);
    QCOMPARE(saved.size(), 1);
    QVERIFY(sameBytes(saved.first(), line.memory, 0, 335));
    QCOMPARE(writesBefore, 0);
    QVERIFY(!QFileInfo::exists(line.backups()));
    if (saves) {
        QCOMPARE(line.writeDone.size(), 1);
        QCOMPARE(line.backupsSaved.size(), 1);
        QCOMPARE(line.backupsSaved.first().first().toString(), QStringLiteral("копия 1"));
        QCOMPARE(line.errors, QStringList());
        return;
    }
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::BackupFailed});
    QVERIFY2(line.errors.first().contains(QStringLiteral(u"резервную копию настроек прибора: "
                                                         u"нет места")),
             qPrintable(line.errors.first()));
    QCOMPARE(line.addresses(WriteRequestMark), QList<int>());
    QCOMPARE(line.panel.memory(), line.memory);
}

void TestMirror::interruptedWriteLeavesAMirrorThatMatches_data()
{
    QTest::addColumn<PanelFaults>("faults");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("blockLanded");
    // Requests 0..41 are the read that makes the panel known, 42..83 the write's own read; the
    // write's fourth block is 87.
    PanelFaults silent;
    silent.faultFrom = 87;
    silent.noReply = true;
    PanelFaults corrupt;
    corrupt.faultFrom = 87;
    corrupt.faultCount = 1;
    corrupt.corruptEcho = true;
    QTest::newRow("no echo, block not stored") << silent << false << false;
    QTest::newRow("echo differs, block stored") << corrupt << false << true;
    QTest::newRow("Отмена with a block out") << PanelFaults{} << true << true;
}

// However a write stops, the mirror holds every block the panel confirmed, nothing it did not,
// and the next write reads the panel before it trusts the mirror again.
void TestMirror::interruptedWriteLeavesAMirrorThatMatches()
{
    QFETCH(PanelFaults, faults);
    QFETCH(bool, cancel);
    QFETCH(bool, blockLanded);
    MirrorLine line(faults);
    line.readPanel();
    if (faults.noReply)
        line.link.setReplyTimeout(ShortReplyTimeoutMs);
    line.load(fileImage());
    if (cancel)
        QObject::connect(
            &line.link, &DeviceLink::frameSent, &line.link, [&line](const QByteArray &frame) {
                if (frame.front() == WriteRequestMark && frame.mid(1, 4).toInt(nullptr, 16) == 56)
                    line.link.cancel();
            });

    QVERIFY(line.link.writeAll());
    QTRY_COMPARE_WITH_TIMEOUT(line.ended.size(), 2, TransferTimeoutMs);
    QCOMPARE(line.writeDone.size(), 0);
    QTest::qWait(100); // a late echo, if any, has come and gone
    QCOMPARE(line.link.mirror().state(), PanelMirror::State::Unconfirmed);

    // Blocks 32..55 confirmed, 56 in doubt, nothing after it sent.
    const PanelMemory panel = line.panel.memory();
    QVERIFY(sameBytes(line.link.mirror().bytes(), panel, 0, 55));
    QVERIFY(sameBytes(line.link.mirror().bytes(), panel, 64, 335));
    QCOMPARE(sameBytes(line.link.mirror().bytes(), panel, 56, 63), !blockLanded);
    QVERIFY(sameBytes(line.link.mirror().bytes(), line.memory, 56, 63));

    line.panel.setFaults({});
    const int requests = line.panel.requestCount();
    line.errors.clear();
    line.writePageWhole(PageId::Outputs);
    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.panel.requestCount(), requests + 42 + 2 + 42);
    QVERIFY(line.link.mirror().isKnown());
    line.readBackWithoutMismatch();
}

// The panel at the end of a port closed or lost may be another one: the mirror goes, and the
// next write reads first.
void TestMirror::closedOrLostPortForgetsThePanel()
{
    PanelFaults hangUp;
    hangUp.hangUpAtRequest = 45;
    MirrorLine line(hangUp);
    line.readPanel();
    line.port.close();
    QCOMPARE(line.link.mirror().state(), PanelMirror::State::Unknown);
    QVERIFY(line.mirrorChanges.size() >= 2);

    QVERIFY(OpenPanelPort(line.port));
    line.load(fileImage());
    QVERIFY(line.link.writeAll()); // reads again, and the line dies at its fourth request
    QTRY_COMPARE_WITH_TIMEOUT(line.ended.size(), 2, TransferTimeoutMs);
    QCOMPARE(line.kinds.last(), ErrorKind::PortLost);
    QCOMPARE(line.addresses(ReadRequestMark), range(0, 328) + range(0, 24));
    QCOMPARE(line.link.mirror().state(), PanelMirror::State::Unknown);
}

void TestMirror::partlyWrittenUntilACompleteTransfer_data()
{
    QTest::addColumn<PanelFaults>("faults");
    QTest::addColumn<bool>("clearByRead"); // else by a complete "Записать все"
    PanelFaults lost;
    lost.hangUpAtRequest = 42 + 42 + 11; // the read, the read before the write, 11 blocks
    PanelFaults silent;
    silent.faultFrom = 42 + 42 + 11;
    silent.noReply = true;
    QTest::newRow("line lost, then a write") << lost << false;
    QTest::newRow("silent panel, then a write") << silent << false;
    QTest::newRow("silent panel, then a read") << silent << true;
}

// A write that stops half-way leaves the panel not adding up, and the mirror says so; so it
// stays through a lost line (the panel forgotten) until a complete write or a read of a panel
// that adds up says anew. The stop reports how many blocks the panel confirmed.
void TestMirror::partlyWrittenUntilACompleteTransfer()
{
    QFETCH(PanelFaults, faults);
    QFETCH(bool, clearByRead);
    MirrorLine line(faults);
    line.link.setReplyTimeout(ShortReplyTimeoutMs);
    QSignalSpy stops(&line.link, &DeviceLink::transferStopped);
    line.readPanel();
    if (faults.hangUpAtRequest >= 0)
        line.port.close(); // the line lost forgets the panel: the write reads it first again
    line.load(fileImage());
    QVERIFY(!line.link.mirror().partlyWritten());

    QVERIFY(line.link.writeAll());
    QTRY_COMPARE_WITH_TIMEOUT(stops.size(), 1, TransferTimeoutMs);
    const auto stop = stops.first().first().value<TransferStop>();
    QVERIFY(stop.writing);
    QCOMPARE(stop.blocksWritten, 11);
    QCOMPARE(stop.blocksPlanned, 29);
    QVERIFY(stop.kind == line.kinds.last());
    QVERIFY(line.link.mirror().partlyWritten());
    if (faults.hangUpAtRequest >= 0) {
        QTRY_COMPARE(line.link.mirror().state(), PanelMirror::State::Unknown);
        QVERIFY(line.link.mirror().partlyWritten());
        line.panel.setFaults({});
        QVERIFY(line.panel.reconnect());
    }
    // What the panel truly holds now: half the file, and a sum that is wrong.
    const PanelMemory panel = line.panel.memory();
    QVERIFY(panelSum(panel) != panel[ChecksumAddress]);

    line.panel.setFaults({});
    line.errors.clear();
    if (clearByRead) {
        // A read finds the sum wrong, and the mirror stays so.
        line.readWhole();
        QCOMPARE(line.kinds.last(), ErrorKind::ChecksumMismatch);
        QVERIFY(line.link.mirror().partlyWritten());
        line.panel.setMemory(line.memory);
        line.readWhole();
    } else {
        // The write's own read of the half-written panel is no read of the pages: no
        // "Несоответствие чек-суммы" box; the lasting warning says it all.
        line.writeAllWhole();
        QCOMPARE(line.errors, QStringList());
    }
    QVERIFY(!line.link.mirror().partlyWritten());
    line.readBackWithoutMismatch();
}

void TestMirror::blockInDoubtDecides_data()
{
    QTest::addColumn<int>("changedAt"); // the one byte the write changes
    QTest::addColumn<bool>("partly");
    // Only the sum's block, at 328, changes the panel, and its own echo never came: landed or
    // not, bytes 0..333 and byte 334 agree with each other.
    QTest::newRow("in doubt: the sum's block, which keeps the sum whole either way")
        << 330 << false;
    // A block before the sum's changed the panel and was confirmed: the sum's block in doubt
    // decides whether the panel adds up.
    QTest::newRow("in doubt: the sum's block after a change") << 100 << true;
}

// The block that was out when a write stopped counts both ways: the panel is called partly
// written when either of the two panels it may now be does not add up.
void TestMirror::blockInDoubtDecides()
{
    QFETCH(int, changedAt);
    QFETCH(bool, partly);
    PanelMirror mirror;
    ImageBytes known{};
    for (int address = 0; address <= LastSettingsAddress; ++address)
        known[address] = quint8(address);
    known[ChecksumAddress] = ImageChecksum(known, 0, LastSettingsAddress);
    mirror.setRead(known);
    QVERIFY(!mirror.partlyWritten());

    ImageBytes sent = known;
    sent[changedAt] ^= 0x55;
    sent[ChecksumAddress] = ImageChecksum(sent, 0, LastSettingsAddress);
    const int changedBlock = changedAt - changedAt % BlockSize;
    if (changedBlock != ChecksumBlockAddress)
        mirror.confirmBlock(sent, changedBlock);
    mirror.unconfirm(sent, ChecksumBlockAddress, false);
    QCOMPARE(mirror.partlyWritten(), partly);
    QCOMPARE(mirror.state(), PanelMirror::State::Unconfirmed);

    // An echo that came wrong leaves the block's contents unknown: never whole.
    mirror.setRead(known);
    mirror.unconfirm(known, 32, true);
    QVERIFY(mirror.partlyWritten());
    mirror.forget();
    QVERIFY(mirror.partlyWritten());
}

// "Восстановить копию" as the link does it: the given panel image written whole, the pages'
// settings untouched, and the panel as the image was, byte for byte where a write reaches.
void TestMirror::writeBackupRestoresByteForByte()
{
    MirrorLine line;
    line.readPanel();
    const ImageBytes shown = line.data.SettingsImage;
    ImageBytes backup{};
    const PanelMemory other = sampleMemory();
    std::copy(other.begin(), other.end(), backup.begin());
    QVERIFY(line.link.writeBackup(backup));
    QTRY_COMPARE_WITH_TIMEOUT(line.writeDone.size(), 1, TransferTimeoutMs);
    QCOMPARE(line.data.SettingsImage, shown);
    const PanelMemory panel = line.panel.memory();
    for (const AddressRange &range : WriteAllRanges())
        QVERIFY(sameBytes(backup, panel, range.first, range.last));
    QCOMPARE(panelSum(panel), panel[ChecksumAddress]);
    QVERIFY(!line.link.mirror().partlyWritten());
}

QTEST_GUILESS_MAIN(TestMirror)
// The box of a write that found another panel on the line tells the differences as the pages
// show them, a password masked on both sides, and bytes no page shows by their addresses; both
// fingerprints, and a word when they agree.
void TestMirror::panelChangedInWords_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a user's password") << PasswordsAddress + 2 << QStringLiteral(u"********");
    QTest::newRow("byte 335, on no page") << 335 << QStringLiteral(u"• байты 335");
    QTest::newRow("an output") << 320 << QStringLiteral(u"«Выходы»");
}

void TestMirror::panelChangedInWords()
{
    QFETCH(int, address);
    QFETCH(QString, expected);
    ImageBytes known{};
    const PanelMemory memory = distinctMemory();
    std::copy(memory.begin(), memory.end(), known.begin());
    const QByteArray password("12345678");
    std::copy(password.begin(), password.end(), known.begin() + PasswordsAddress);
    ImageBytes found = known;
    found[address] = address == PasswordsAddress + 2 ? '9' : quint8(found[address] ^ 0x03);

    const QString text = PanelChangedText(known, found, {address});
    QVERIFY2(text.startsWith(QStringLiteral(u"Прибор на линии не совпадает с считанным: ")),
             qPrintable(text));
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("12345678")) &&
                 !text.contains(QStringLiteral("12945678")),
             qPrintable(text));
    QVERIFY(text.contains(ImageFingerprint(known)));
    QVERIFY(text.contains(ImageFingerprint(found)));
    // The fingerprint covers what "Записать все" sends: the users and byte 335 are outside it.
    QCOMPARE(text.contains(QStringLiteral(u"(совпадают")), address != 320);
}

#include "tst_panelmirror.moc"
