// Whole transfers through the real QSerialPort over a pseudo-terminal to the emulated panel:
// what goes on the wire, what lands in the image and in the panel, and every line fault with
// the message the technician sees.
#include "fingerprint.h"
#include "panelLine.h"

#include <QFileInfo>

using namespace kliro;
using namespace kliro::test;

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void fullRead_data();
    void fullRead();
    void readSurvivesAnUntidyLine_data();
    void readSurvivesAnUntidyLine();
    void writeAll();
    void writePage_data();
    void writePage();
    void writePageCarriesTheEdits();
    void readFaultsLeaveTheImage_data();
    void readFaultsLeaveTheImage();
    void writeFaults_data();
    void writeFaults();
    void lateReplyAfterTimeOutChangesNothing();
    void cancelThenReadStartsAtZero();
    void cancelOnASilentLineReportsNothing();
    void timeOutGivesThePanelItsFullTime();
    void lostLineComesBack();
    void writeIsReadBack_data();
    void writeIsReadBack();
    void everyEndIsRecorded_data();
    void everyEndIsRecorded();
    void writeDoesNotStartUnrecorded();
    void blankedPasswordsNeverWritten();
    void writeFindsAnotherPanel_data();
    void writeFindsAnotherPanel();
    void silentPanelBeforeTheWrite();
    void writeReadBackMustAddUp_data();
    void writeReadBackMustAddUp();
};

namespace {

// Keeps what the link tells a recorder, as the journal would be told it.
struct KeptRecords : TransferRecorder
{
    bool transferStarted(TransferRecord &record, QString *reason) override
    {
        if (refuse) {
            *reason = QStringLiteral(u"журнал недоступен");
            return false;
        }
        record.id = QStringLiteral("id-%1").arg(started.size() + 1);
        started << record;
        return true;
    }
    void transferFinished(const TransferRecord &record) override { finished << record; }
    void panelForgotten() override { ++forgotten; }

    bool refuse = false;
    QList<TransferRecord> started;
    QList<TransferRecord> finished;
    int forgotten = 0;
};

} // namespace

void TestLink::fullRead_data()
{
    QTest::addColumn<bool>("checksumGood");
    QTest::newRow("checksum holds") << true;
    QTest::newRow("checksum off") << false;
}

void TestLink::fullRead()
{
    QFETCH(bool, checksumGood);
    Line line;
    PanelMemory memory = line.memory;
    if (!checksumGood)
        ++memory[ChecksumAddress];
    line.panel.setMemory(memory);
    line.data.SettingsImage[336] = 0x5A;
    line.data.provenance.description = QStringLiteral(u"набрано вручную");

    line.readWhole();

    QCOMPARE(line.addresses(ReadRequestMark), range(0, 328));
    QCOMPARE(line.panel.requestCount(), 42);
    QVERIFY(sameBytes(line.data.SettingsImage, memory, 0, 335));
    QCOMPARE(line.data.SettingsImage[336], 0x5A);
    QCOMPARE(line.errors, checksumGood ? QStringList() : QStringList{ChecksumMismatchText()});

    QCOMPARE(line.started.first().at(0).toString(), TransferCaption(TransferKind::Read));
    QCOMPARE(line.started.first().at(1).toInt(), 0);
    QCOMPARE(line.started.first().at(2).toInt(), 334);
    QCOMPARE(line.positions.last().first().toInt(), 336);
    QCOMPARE(line.ended.size(), 1);
    QCOMPARE(line.beeps.size(), 1);
    QVERIFY(line.data.dataPresent);
    QVERIFY(!line.link.busy());
    QCOMPARE(line.data.provenance.fileName, QStringLiteral(u"--- --- ---"));
    QCOMPARE(line.data.provenance.changed.size(), 21);
    QCOMPARE(line.data.provenance.description, QStringLiteral(u"Считано с прибора"));
    QVERIFY(!line.link.replyTimeoutRunning());
}

void TestLink::readSurvivesAnUntidyLine_data()
{
    QTest::addColumn<PanelFaults>("faults");
    PanelFaults lower;
    lower.lowerCase = true;
    PanelFaults pieces;
    pieces.pieces = 4;
    pieces.piecePauseMs = 15;
    PanelFaults noise;
    noise.noise = QByteArray("\r\n \x01Zz\xFF\x0B\x0F", 9);
    PanelFaults slow;
    slow.replyDelayMs = 40;
    slow.pace57600 = true;
    slow.pieces = 2;
    slow.piecePauseMs = 5;
    PanelFaults strayReply; // a reply for another block comes first, then the right one
    strayReply.noise = QByteArray("\x0C") + "0150" + QByteArray(16, 'E');
    QTest::newRow("lower-case hex") << lower;
    QTest::newRow("replies in pieces") << pieces;
    QTest::newRow("noise between frames") << noise;
    QTest::newRow("delay and 57600 pacing") << slow;
    QTest::newRow("stray reply first") << strayReply;
}

void TestLink::readSurvivesAnUntidyLine()
{
    QFETCH(PanelFaults, faults);
    Line line(faults);
    const PanelMemory memory = line.memory;

    line.readWhole();
    QVERIFY(sameBytes(line.data.SettingsImage, memory, 0, 335));
    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.panel.requestCount(), 42);
}

void TestLink::writeAll()
{
    Line line;
    const PanelMemory before = line.memory;
    ImageBytes &image = line.data.SettingsImage;
    for (int address = 0; address < ImageSize; ++address)
        image[address] = quint8(0xC3 ^ address);
    image[ChecksumAddress] = 0; // stale: the command computes it afresh
    line.data.dataPresent = true;
    const ProvenancePage provenance = line.data.provenance;

    line.writeAllWhole();

    QCOMPARE(line.addresses(WriteRequestMark), range(32, 176) + range(256, 328));
    // The panel is read first; then the whole memory is read back.
    QCOMPARE(line.addresses(ReadRequestMark), range(0, 328) + range(0, 328));
    QCOMPARE(line.panel.requests().at(42 + 29).front(), ReadRequestMark);
    QCOMPARE(image[ChecksumAddress], ImageChecksum(image, 0, LastSettingsAddress));

    const PanelMemory after = line.panel.memory();
    QVERIFY(sameBytes(image, after, 32, 183));
    QVERIFY(sameBytes(image, after, 256, LastSettingsAddress));
    // Never written: the norm currents and the users; byte 335 goes back as the panel holds it.
    for (int address : range(0, 31, 1) + range(184, 255, 1) + QList<int>{335})
        QCOMPARE(after[address], before[address]);
    // The last block carries, at 334, the sum of the panel as the write leaves it.
    const quint8 checksum = panelSum(after);
    const QByteArray last = line.panel.requests().at(42 + 28);
    QCOMPARE(last.front(), WriteRequestMark);
    QCOMPARE(last.mid(5 + 2 * 6, 2).toUInt(nullptr, 16), uint(checksum));
    QCOMPARE(after[ChecksumAddress], checksum);

    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.beeps.size(), 1);
    QCOMPARE(line.ended.size(), 1);
    QCOMPARE(line.data.provenance.description, provenance.description);
    QCOMPARE(line.data.provenance.changed, provenance.changed);
    QVERIFY(line.data.dataPresent);
    QVERIFY(!line.link.busy());
}

void TestLink::writePage_data()
{
    QTest::addColumn<PageId>("page");
    QTest::addColumn<QList<int>>("blocks");
    QTest::addColumn<int>("gaugeMaximum");
    // Each page's blocks, then the checksum's block at 328 (up to 333); a page not named here
    // moves the blocks its ranges touch.
    const QMap<PageId, QList<int>> blocks = {
        {PageId::Outputs, {320, 328}},
        {PageId::Loops, range(32, 88) + QList<int>{328}},
        {PageId::Relays, {32, 40, 48, 56, 96, 328}},
        {PageId::Switches, range(104, 128) + range(256, 312) + QList<int>{328}},
        {PageId::Communicator, range(148, 180) + QList<int>{328}},
    };
    for (const PageEntry &page : PageCatalog())
        if (!page.writeRanges.isEmpty())
            QTest::newRow(qPrintable(page.caption))
                << page.id
                << blocks.value(page.id, BlockAddresses(PageWriteRanges(page.writeRanges))) << 333;
}

void TestLink::writePage()
{
    QFETCH(PageId, page);
    QFETCH(QList<int>, blocks);
    QFETCH(int, gaugeMaximum);
    Line line;
    const PanelMemory before = line.memory;
    for (int address = 0; address < ImageSize; ++address)
        line.data.SettingsImage[address] = quint8(0x5A ^ address);

    line.writePageWhole(page);

    QCOMPARE(line.addresses(WriteRequestMark), blocks);
    // The whole panel read, under the write's caption; the write over its blocks; then the
    // whole memory read back.
    QCOMPARE(line.addresses(ReadRequestMark), range(0, 328) + range(0, 328));
    QCOMPARE(line.started.size(), 3);
    const struct
    {
        TransferKind kind;
        int minimum;
        int maximum;
    } shown[] = {{TransferKind::Write, 0, ChecksumAddress},
                 {TransferKind::Write, blocks.first(), gaugeMaximum},
                 {TransferKind::Verify, 0, ChecksumAddress}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(line.started.at(i).at(0).toString(), TransferCaption(shown[i].kind));
        QCOMPARE(line.started.at(i).at(1).toInt(), shown[i].minimum);
        QCOMPARE(line.started.at(i).at(2).toInt(), shown[i].maximum);
    }

    // Only the page's ranges changed in the panel, as the image holds them, and of the bytes
    // two pages share only the page's bits; every other byte the blocks carried (for "БСПК"
    // 184..187, the users' access levels) went back as it was, and byte 334 is the sum of what
    // the panel now holds.
    const PanelMemory after = line.panel.memory();
    const QList<AddressRange> &ranges = CatalogEntry(page).writeRanges;
    quint8 checksum = 0;
    for (int address = 0; address < int(after.size()); ++address) {
        const bool written = std::any_of(ranges.begin(), ranges.end(),
                                         [address](auto range) { return range.contains(address); });
        if (address == ChecksumAddress)
            QCOMPARE(after[address], checksum);
        else {
            const quint8 own = written ? bitsWrittenByPage(page, address) : 0;
            QCOMPARE(after[address],
                     quint8((line.data.SettingsImage[address] & own) | (before[address] & ~own)));
        }
        if (address <= LastSettingsAddress)
            checksum += after[address];
    }
    QCOMPARE(line.errors, QStringList());
}

// "Записать" on "Шлейфы" and on "Выходы" after the technician's edits: each page's encoder
// runs first, and only that page's bytes change in the panel.
void TestLink::writePageCarriesTheEdits()
{
    Line line;
    // The pages show what the panel holds, as after a read.
    std::copy(line.memory.begin(), line.memory.begin() + ChecksumAddress + 1,
              line.data.SettingsImage.begin());
    DecodeAll(line.data);
    QCOMPARE(line.data.copies.loops.loops[0].modeText, QStringLiteral(u"Неизвестный")); // 0xE3
    line.data.copies.loops.chooseMode(0, LoopModeGuarded);
    line.data.copies.loops.chooseMode(31, LoopModeFire2);             // 0xBC, switched off
    line.data.copies.outputs.chooseConnection(2, OutputDisconnected); // byte 320 is 0xC3
    line.data.copies.outputs.chooseConnection(0, OutputConnected);

    line.writePageWhole(PageId::Loops);
    PanelMemory expected = line.memory;
    for (int address = 32; address <= 63; ++address)
        expected[address] &= quint8(~0x02); // the panel keeps bit 1 of a mode byte 0
    expected[32] = 0x21;                    // guarded, relay bit 5 kept
    expected[64] = 0xC0;                    // delays reset to 0, bits 6..7 kept
    expected[63] = 0x7D;                    // "Пожарный 2", relay bits kept
    // After each page, the checksum block: the sum of what the panel then holds.
    expected[ChecksumAddress] = panelSum(expected);
    QCOMPARE(line.panel.memory(), expected); // byte 320 not yet

    line.writePageWhole(PageId::Outputs);
    expected[320] = 0xC6;
    expected[ChecksumAddress] = panelSum(expected);
    QCOMPARE(line.panel.memory(), expected);
    QCOMPARE(line.errors, QStringList());
}

void TestLink::readFaultsLeaveTheImage_data()
{
    QTest::addColumn<PanelFaults>("faults");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<int>("requests");
    PanelFaults silent;
    silent.faultFrom = 5;
    silent.noReply = true;
    PanelFaults wrong;
    wrong.faultFrom = 3;
    wrong.faultCount = 1;
    wrong.wrongAddressOffset = 8;
    PanelFaults hangUp;
    hangUp.hangUpAtRequest = 7;
    QTest::newRow("no reply") << silent << ErrorKind::NoReply << 6;
    QTest::newRow("reply for another address") << wrong << ErrorKind::NoReply << 4;
    QTest::newRow("line hung up") << hangUp << ErrorKind::PortLost << 8;
}

void TestLink::readFaultsLeaveTheImage()
{
    QFETCH(PanelFaults, faults);
    QFETCH(ErrorKind, kind);
    QFETCH(int, requests);
    Line line(faults);
    if (kind == ErrorKind::NoReply)
        line.link.setReplyTimeout(ShortReplyTimeoutMs);
    const ImageBytes before = line.data.SettingsImage;

    QVERIFY(line.link.read());
    line.waitEnd();
    QCOMPARE(line.kinds, QList<ErrorKind>{kind});
    QCOMPARE(line.data.SettingsImage, before);
    QCOMPARE(line.readDone.size(), 0);
    QCOMPARE(line.beeps.size(), 0);
    QVERIFY(!line.link.busy());
    QVERIFY(!line.data.dataPresent);
    QCOMPARE(line.panel.requestCount(), requests);
    QCOMPARE(line.data.provenance.description, QString());
}

void TestLink::writeFaults_data()
{
    QTest::addColumn<PanelFaults>("faults");
    QTest::addColumn<int>("requests");
    // The panel, not known yet, is read first: requests 0..41. Read replies in lower case are
    // good ones.
    PanelFaults corrupt;
    corrupt.faultFrom = 42 + 2;
    corrupt.corruptEcho = true;
    PanelFaults lower;
    lower.lowerCase = true;
    QTest::newRow("corrupted echo") << corrupt << 42 + 3;
    QTest::newRow("echo in lower case") << lower << 42 + 1;
}

// A rejected echo ends the write at that block, as a time-out does: nothing more is sent and
// no time-out runs on.
void TestLink::writeFaults()
{
    QFETCH(PanelFaults, faults);
    QFETCH(int, requests);
    Line line(faults);
    line.data.SettingsImage.fill(0xAB); // letters among the digits, for the case to matter
    // Shown on the pages, so that the encoders keep them (start-up relays would clear them).
    line.data.SettingsImage[ChecksumAddress] =
        ImageChecksum(line.data.SettingsImage, 0, LastSettingsAddress);
    DecodeAll(line.data);

    QVERIFY(line.link.writeAll());
    QTRY_COMPARE_WITH_TIMEOUT(line.ended.size(), 1, TransferTimeoutMs);
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::WriteMismatch});
    QVERIFY(!line.link.replyTimeoutRunning());
    QVERIFY(!line.link.busy());
    QTest::qWait(100);
    QCOMPARE(line.panel.requestCount(), requests);
    QCOMPARE(line.writeDone.size(), 0);
    QCOMPARE(line.beeps.size(), 0);
}

void TestLink::lateReplyAfterTimeOutChangesNothing()
{
    PanelFaults late;
    late.replyDelayMs = ShortReplyTimeoutMs + 300;
    Line line(late);
    line.link.setReplyTimeout(ShortReplyTimeoutMs);
    const ImageBytes before = line.data.SettingsImage;

    QVERIFY(line.link.read());
    line.waitEnd();
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::NoReply});
    QVERIFY(!line.link.state().replyReceived);

    // The reply is still assembled and matched, and then nothing is done with it.
    QTRY_VERIFY_WITH_TIMEOUT(line.link.state().replyReceived, TransferTimeoutMs);
    QCOMPARE(line.sent.size(), 1);
    QCOMPARE(line.panel.requestCount(), 1);
    QCOMPARE(line.data.SettingsImage, before);
    QCOMPARE(line.errors.size(), 1);
    QCOMPARE(line.ended.size(), 1);
    QVERIFY(!line.link.replyTimeoutRunning());
}

void TestLink::cancelThenReadStartsAtZero()
{
    PanelFaults slow;
    slow.replyDelayMs = 50;
    Line line(slow);
    const PanelMemory memory = line.memory;
    const ImageBytes before = line.data.SettingsImage;

    QVERIFY(line.link.read());
    QTRY_VERIFY_WITH_TIMEOUT(line.sent.size() >= 3, TransferTimeoutMs);
    line.link.cancel();
    QVERIFY(!line.link.busy());
    QCOMPARE(line.data.SettingsImage, before);

    // The cancelled request's reply still comes, for a block the new read does not expect.
    line.sent.clear();
    QVERIFY(line.link.read());
    QCOMPARE(line.sent.first().first().toByteArray(), ReadRequest(0));
    QTRY_COMPARE_WITH_TIMEOUT(line.readDone.size(), 1, TransferTimeoutMs);
    QCOMPARE(line.sent.size(), 42);
    QVERIFY(sameBytes(line.data.SettingsImage, memory, 0, 335));
    QCOMPARE(line.errors, QStringList());
}

// "Отмена" while the panel is silent: the technician has ended the read, so no "Устройство не
// ответило на запрос!" follows when the reply time-out would have run out.
void TestLink::cancelOnASilentLineReportsNothing()
{
    PanelFaults silent;
    silent.noReply = true;
    Line line(silent);
    line.link.setReplyTimeout(ShortReplyTimeoutMs);
    QVERIFY(line.link.read());
    line.link.cancel();
    QVERIFY(!line.link.replyTimeoutRunning());
    QTest::qWait(ShortReplyTimeoutMs + 300);
    QCOMPARE(line.errors, QStringList());
    QCOMPARE(line.ended.size(), 1);
}

// The time-out never runs out before the full 1500 ms since the request left. The one case
// that waits out the real time-out: the link starts with it, untouched.
void TestLink::timeOutGivesThePanelItsFullTime()
{
    PanelFaults silent;
    silent.noReply = true;
    Line line(silent);
    QCOMPARE(line.link.replyTimeout(), ReplyTimeoutMs);
    QElapsedTimer clock;
    qint64 reported = -1;
    line.data.errorSink = [&](ErrorKind, const QString &) { reported = clock.elapsed(); };
    for (int attempt = 0; attempt < 3; ++attempt) {
        reported = -1;
        clock.start();
        QVERIFY(line.link.read());
        QTRY_VERIFY_WITH_TIMEOUT(reported >= 0, TransferTimeoutMs);
        QVERIFY2(reported >= ReplyTimeoutMs, qPrintable(QString::number(reported)));
    }
}

// The cable is pulled in the middle of a read, then plugged back in: the next "Считать"
// opens the port again under its name and works.
void TestLink::lostLineComesBack()
{
    PanelFaults hangUp;
    hangUp.hangUpAtRequest = 4;
    Line line(hangUp);
    const PanelMemory memory = line.memory;

    QVERIFY(line.link.read());
    line.waitEnd();
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::PortLost});
    QVERIFY(!line.port.isOpen());
    QVERIFY(!line.link.replyTimeoutRunning());

    // Still unplugged: the command says so and starts nothing.
    QVERIFY(!line.link.read());
    QCOMPARE(line.errors.last(), PortOpenFailedText());
    QVERIFY(!line.link.busy());

    line.panel.setFaults({});
    QVERIFY(line.panel.reconnect());
    line.errors.clear();
    line.kinds.clear();
    line.readWhole();
    QVERIFY(sameBytes(line.data.SettingsImage, memory, 0, 335));
    QCOMPARE(line.errors, QStringList());
}

// Settings from the team's shared journal carry the users' passwords blanked. A write never
// sends them: the panel keeps its own passwords whatever the image holds there, and its sum
// still holds.
void TestLink::blankedPasswordsNeverWritten()
{
    Line line;
    const PanelMemory before = line.panel.memory();
    for (int address = PasswordsAddress; address < PasswordsAddress + UserCount * PasswordSize;
         ++address)
        line.data.SettingsImage[address] = 0;
    line.writeAllWhole();
    QCOMPARE(line.errors, QStringList());

    const PanelMemory after = line.panel.memory();
    QVERIFY(std::equal(after.begin() + PasswordsAddress,
                       after.begin() + PasswordsAddress + UserCount * PasswordSize,
                       before.begin() + PasswordsAddress));
    QVERIFY(after != before); // the write did write
    QCOMPARE(after[ChecksumAddress], panelSum(after));
}

// The cable moved to the next panel in the cabinet with the port open (or the panel set at its
// keypad): the write's own read finds it. A difference where the write does not reach stops it
// before its first block, with the panel as found in the mirror and nothing else touched; a
// difference the write covers anyway is no reason to stop.
void TestLink::writeFindsAnotherPanel_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("changedAt");
    QTest::addColumn<bool>("stops");
    QTest::newRow("page, a norm current") << false << 5 << true;
    QTest::newRow("page, another page's byte") << false << 100 << true;
    QTest::newRow("page, in its own block") << false << 322 << false;
    QTest::newRow("page, byte 335 in the sum's block") << false << 335 << false;
    QTest::newRow("all, a norm current") << true << 5 << true;
    QTest::newRow("all, a user's byte") << true << 200 << true;
    QTest::newRow("all, a byte no page writes") << true << 140 << true;
    QTest::newRow("all, byte 335") << true << 335 << true;
    QTest::newRow("all, a page's byte") << true << 100 << false;
}

void TestLink::writeFindsAnotherPanel()
{
    QFETCH(bool, all);
    QFETCH(int, changedAt);
    QFETCH(bool, stops);
    Line line;
    KeptRecords records;
    line.link.setRecorder(&records);
    line.readWhole();
    const ImageBytes panelA = line.link.mirror().bytes();
    const ImageBytes shown = line.data.SettingsImage;
    const ProvenancePage provenance = line.data.provenance;
    PanelMemory other = line.memory;
    other[changedAt] ^= 0x10;
    other[ChecksumAddress] = panelSum(other); // another panel adds up
    line.panel.setMemory(other);
    QSignalSpy stopped(&line.link, &DeviceLink::transferStopped);
    QSignalSpy backups(&line.link, &DeviceLink::backupSaved);
    const qsizetype requests = line.panel.requestCount();

    QVERIFY(all ? line.link.writeAll() : line.link.writePage(PageId::Outputs));
    QTRY_COMPARE_WITH_TIMEOUT(line.ended.size(), 2, TransferTimeoutMs);
    const QList<QByteArray> made = line.panel.requests().mid(requests);
    if (!stops) {
        QCOMPARE(line.writeDone.size(), 1);
        QCOMPARE(line.errors, QStringList());
        QVERIFY(line.panel.requests().size() > requests + 42 + 42);
        if (changedAt == 335) // carried back as the panel on the line holds it
            QCOMPARE(line.panel.memory()[335], other[335]);
        return;
    }
    // Nothing but the read reached the panel on the line.
    QCOMPARE(made.size(), 42);
    for (const QByteArray &request : made)
        QCOMPARE(request.front(), ReadRequestMark);
    QCOMPARE(line.panel.memory(), other);
    QCOMPARE(line.writeDone.size(), 0);
    QCOMPARE(backups.size(), 0);

    QCOMPARE(stopped.size(), 1);
    const auto stop = stopped.first().first().value<TransferStop>();
    QCOMPARE(stop.kind, std::optional(ErrorKind::PanelChanged));
    QVERIFY(!stop.writing);
    QCOMPARE(stop.blocksWritten, 0);
    QCOMPARE(stop.changed, QList<int>{changedAt});
    QVERIFY(sameBytes(stop.panelKnown, line.memory, 0, 335));
    QVERIFY(sameBytes(stop.panelFound, other, 0, 335));
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::PanelChanged});
    QCOMPARE(line.errors, QStringList{stop.text});
    QVERIFY2(stop.text.startsWith(QStringLiteral(u"Прибор на линии не совпадает с считанным: ")),
             qPrintable(stop.text));
    ImageBytes otherBytes{};
    std::copy(other.begin(), other.end(), otherBytes.begin());
    QVERIFY(stop.text.contains(ImageFingerprint(panelA)));
    QVERIFY(stop.text.contains(ImageFingerprint(otherBytes)));

    // The mirror believes the line; the pages, their provenance and the image are untouched.
    QVERIFY(line.link.mirror().isKnown());
    QVERIFY(sameBytes(line.link.mirror().bytes(), other, 0, 335));
    QCOMPARE(line.data.SettingsImage, shown);
    QCOMPARE(line.data.provenance.changed, provenance.changed);
    QCOMPARE(line.readDone.size(), 1);
    QVERIFY(!line.link.busy());
    // The write was never started in the journal; its end says why.
    QCOMPARE(records.started.size(), 1); // "Считать"
    QCOMPARE(records.finished.last().result, TransferResult::Failed);
    QVERIFY(records.finished.last().id.isEmpty());
    QCOMPARE(records.finished.last().resultText, stop.text);

    // Planned against the panel now known, the next write goes.
    line.errors.clear();
    all ? line.writeAllWhole() : line.writePageWhole(PageId::Outputs);
    QCOMPARE(line.errors, QStringList());
}

// A panel gone silent since it was read: the write's read says so, and no block goes out.
void TestLink::silentPanelBeforeTheWrite()
{
    Line line;
    line.readWhole();
    PanelFaults silent;
    silent.faultFrom = line.panel.requestCount() + 5;
    silent.noReply = true;
    line.panel.setFaults(silent);
    line.link.setReplyTimeout(ShortReplyTimeoutMs);
    QSignalSpy stopped(&line.link, &DeviceLink::transferStopped);

    QVERIFY(line.link.writeAll());
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, TransferTimeoutMs);
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::NoReply});
    QCOMPARE(line.errors, QStringList{NoReplyText()});
    QCOMPARE(line.addresses(WriteRequestMark), QList<int>());
    QVERIFY(!stopped.first().first().value<TransferStop>().writing);
    QCOMPARE(line.panel.memory(), line.memory);
    QCOMPARE(line.writeDone.size(), 0);
}

// Every block read back as it was sent, and yet the panel does not add up: a byte the write did
// not send changed under it. That is no verified write, and the message names the checksum.
void TestLink::writeReadBackMustAddUp_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("all") << true;
    QTest::newRow("page") << false;
}

void TestLink::writeReadBackMustAddUp()
{
    QFETCH(bool, all);
    PanelFaults faults;
    faults.flipAtRequest = 42 + 1; // as the write's second block arrives
    faults.flipAddress = 5;        // a norm current: no write sends it
    Line line(faults);
    KeptRecords records;
    line.link.setRecorder(&records);
    for (int address = 0; address < ImageSize; ++address)
        line.data.SettingsImage[address] = quint8(0x5A ^ address);
    QSignalSpy stopped(&line.link, &DeviceLink::transferStopped);

    QVERIFY(all ? line.link.writeAll() : line.link.writePage(PageId::Outputs));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, TransferTimeoutMs);
    const PanelMemory panel = line.panel.memory();
    QVERIFY(panelSum(panel) != panel[ChecksumAddress]);
    QCOMPARE(line.writeDone.size(), 0);
    const auto stop = stopped.first().first().value<TransferStop>();
    QVERIFY(stop.verification);
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::VerifyFailed});
    ImageBytes read{};
    std::copy(panel.begin(), panel.end(), read.begin());
    QCOMPARE(line.errors, QStringList{VerifyChecksumText(read)});
    QVERIFY2(line.errors.first().startsWith(QStringLiteral(
                 u"Проверка записи: контрольная сумма прибора неверна — байт 334 хранит 0x")),
             qPrintable(line.errors.first()));
    QVERIFY(sameBytes(line.link.mirror().bytes(), panel, 0, 335));
    QVERIFY(line.link.mirror().partlyWritten());
    QTRY_COMPARE_WITH_TIMEOUT(records.finished.size(), 1, TransferTimeoutMs);
    QCOMPARE(records.finished.first().result, TransferResult::VerifyFailed);
}

QTEST_GUILESS_MAIN(TestLink)
// After the last echo the blocks written are read back: a panel that keeps what it confirmed
// completes the write; one that keeps another byte (or stops answering) does not, the
// message names the block and both bytes, and the mirror takes what was read.
void TestLink::writeIsReadBack_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("storeWrong");
    QTest::addColumn<bool>("silentCheck");
    QTest::addColumn<QString>("setting"); // the wrong byte's, as the pages name it
    QTest::newRow("all, kept") << true << -1 << false << QString();
    QTest::newRow("page, kept") << false << -1 << false << QString();
    QTest::newRow("all, block 96 kept wrong")
        << true << 96 << false << QStringLiteral(u"Реле / Пожар / Активность");
    // A bit no page shows: the byte alone.
    QTest::newRow("page, byte 322 kept wrong") << false << 322 << false << QString();
    QTest::newRow("all, no reply to the check") << true << -1 << true << QString();
}

void TestLink::writeIsReadBack()
{
    QFETCH(bool, all);
    QFETCH(int, storeWrong);
    QFETCH(bool, silentCheck);
    QFETCH(QString, setting);
    PanelFaults faults;
    faults.storeWrongAddress = storeWrong;
    if (silentCheck) { // the read first and the write answered, the check not
        faults.noReply = true;
        faults.faultFrom = 42 + 29;
    }
    Line line(faults);
    line.link.setReplyTimeout(ShortReplyTimeoutMs);
    for (int address = 0; address < ImageSize; ++address)
        line.data.SettingsImage[address] = quint8(0x5A ^ address);
    QSignalSpy stopped(&line.link, &DeviceLink::transferStopped);

    QVERIFY(all ? line.link.writeAll() : line.link.writePage(PageId::Outputs));
    line.waitEnd();
    const PanelMemory panel = line.panel.memory();
    const int blocks = all ? 29 : 2;
    QCOMPARE(line.addresses(WriteRequestMark).size(), blocks);

    if (storeWrong < 0 && !silentCheck) {
        QCOMPARE(line.writeDone.size(), 1);
        QCOMPARE(line.errors, QStringList());
        QCOMPARE(stopped.size(), 0);
        QCOMPARE(line.addresses(ReadRequestMark).size(), 42 + 42);
        QVERIFY(line.link.mirror().isKnown());
        QVERIFY(sameBytes(line.link.mirror().bytes(), panel, 0, 335));
        return;
    }
    QCOMPARE(line.writeDone.size(), 0);
    QCOMPARE(line.beeps.size(), 0);
    QCOMPARE(stopped.size(), 1);
    const auto stop = stopped.first().first().value<TransferStop>();
    QVERIFY(stop.verification);
    QVERIFY(!stop.writing);
    QCOMPARE(stop.blocksWritten, blocks);
    QCOMPARE(stop.blocksPlanned, blocks);
    QCOMPARE(line.errors.size(), 1);
    QVERIFY(!line.link.busy());
    if (silentCheck) {
        QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::NoReply});
        QVERIFY2(line.errors.first().startsWith(VerifyIncompleteText(NoReplyText())),
                 qPrintable(line.errors.first()));
        // Every block was confirmed: the mirror holds what was sent.
        QVERIFY(line.link.mirror().isKnown());
        QVERIFY(sameBytes(line.link.mirror().bytes(), panel, 0, 335));
        return;
    }
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::VerifyFailed});
    const int block = storeWrong / 8 * 8;
    const auto hex = [](int value) {
        return QStringLiteral("0x") + QString::number(value, 16).rightJustified(2, u'0').toUpper();
    };
    const QString where = storeWrong == block
                              ? QStringLiteral(u"блок %1").arg(block)
                              : QStringLiteral(u"блок %1, адрес %2").arg(block).arg(storeWrong);
    const QString expected = QStringLiteral(u"Проверка записи: %1 — в приборе %2, записано %3")
                                 .arg(where, hex(panel[storeWrong]), hex(panel[storeWrong] ^ 1));
    const QString named = setting.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(setting);
    QVERIFY2(line.errors.first().startsWith(expected + named + u'.'),
             qPrintable(line.errors.first()));
    // The mirror believes the panel, not the echo.
    QVERIFY(line.link.mirror().isKnown());
    QVERIFY(sameBytes(line.link.mirror().bytes(), panel, 0, 335));
    QCOMPARE(line.link.mirror().partlyWritten(), !ChecksumHolds(line.link.mirror().bytes()));
}

// Each transfer is told to the recorder once as it starts and once at its end, whatever the
// end, with the panel's bytes before and after, the blocks written and the link's message.
void TestLink::everyEndIsRecorded_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<PanelFaults>("faults");
    QTest::addColumn<int>("cancelAfterFrames"); // -1: not cancelled
    QTest::addColumn<TransferResult>("result");
    QTest::addColumn<int>("blocksWritten"); // -1: some, not all (as far as "Отмена" came)

    PanelFaults none;
    PanelFaults silentWrite;
    silentWrite.noReply = true;
    silentWrite.faultFrom = 42 + 5;
    PanelFaults silentRead = silentWrite;
    silentRead.faultFrom = 3;
    PanelFaults wrongEcho;
    wrongEcho.corruptEcho = true;
    wrongEcho.faultFrom = 42 + 2;
    PanelFaults keptWrong;
    keptWrong.storeWrongAddress = 40;
    PanelFaults hangUp;
    hangUp.hangUpAtRequest = 42 + 7;
    PanelFaults slow;
    slow.replyDelayMs = 20;

    QTest::newRow("read") << "read" << none << -1 << TransferResult::Done << 0;
    QTest::newRow("read, silent") << "read" << silentRead << -1 << TransferResult::Failed << 0;
    QTest::newRow("write all") << "all" << none << -1 << TransferResult::Verified << 29;
    QTest::newRow("write all, no echo")
        << "all" << silentWrite << -1 << TransferResult::Interrupted << 5;
    QTest::newRow("write all, wrong echo")
        << "all" << wrongEcho << -1 << TransferResult::Interrupted << 2;
    QTest::newRow("write all, kept wrong")
        << "all" << keptWrong << -1 << TransferResult::VerifyFailed << 29;
    QTest::newRow("write all, line lost") << "all" << hangUp << -1 << TransferResult::PortLost << 7;
    QTest::newRow("write all, cancelled")
        << "all" << slow << 42 + 4 << TransferResult::Cancelled << -1;
    QTest::newRow("write page") << "page" << none << -1 << TransferResult::Verified << 9;
}

void TestLink::everyEndIsRecorded()
{
    QFETCH(QString, operation);
    QFETCH(PanelFaults, faults);
    QFETCH(int, cancelAfterFrames);
    QFETCH(TransferResult, result);
    QFETCH(int, blocksWritten);
    Line line(faults);
    line.link.setReplyTimeout(ShortReplyTimeoutMs);
    KeptRecords records;
    line.link.setRecorder(&records);
    line.data.provenance.description = QStringLiteral(u"Склад №2\nвторой этаж");
    for (int address = 0; address < ImageSize; ++address)
        line.data.SettingsImage[address] = quint8(0x5A ^ address);
    const PanelMemory before = line.memory;

    const bool read = operation == u"read";
    QVERIFY(read                  ? line.link.read()
            : operation == u"all" ? line.link.writeAll()
                                  : line.link.writePage(PageId::Loops));
    if (cancelAfterFrames >= 0) {
        QTRY_VERIFY_WITH_TIMEOUT(line.sent.size() >= cancelAfterFrames, TransferTimeoutMs);
        line.link.cancel();
    }
    line.waitEnd();
    QTRY_COMPARE_WITH_TIMEOUT(records.finished.size(), 1, TransferTimeoutMs);
    const TransferRecord &end = records.finished.first();
    QCOMPARE(end.result, result);
    QCOMPARE(end.operation, read                  ? TransferOperation::Read
                            : operation == u"all" ? TransferOperation::WriteAll
                                                  : TransferOperation::WritePage);
    QCOMPARE(end.page, operation == u"page" ? std::optional(PageId::Loops) : std::nullopt);
    QCOMPARE(end.port, line.port.portName());
    QCOMPARE(end.description, QStringLiteral(u"Склад №2\nвторой этаж"));
    if (blocksWritten >= 0)
        QCOMPARE(end.blocksWritten, blocksWritten);
    else
        QVERIFY(end.blocksWritten > 0 && end.blocksWritten < end.blocksPlanned);
    QCOMPARE(end.resultText.isEmpty(), result == TransferResult::Done ||
                                           result == TransferResult::Verified ||
                                           (result == TransferResult::Cancelled));
    // Started once, before the first block, with what the backup holds; ended under its id.
    QCOMPARE(records.started.size(), 1);
    QCOMPARE(end.id, records.started.first().id);
    if (read) {
        QVERIFY(!records.started.first().before);
        QVERIFY(records.started.first().backupPath.isEmpty());
    } else {
        QVERIFY(records.started.first().before);
        QVERIFY(sameBytes(*records.started.first().before, before, 0, 335));
        QVERIFY(QFileInfo::exists(records.started.first().backupPath));
    }
    if (result == TransferResult::Failed) {
        QVERIFY(!end.after);
    } else if (result != TransferResult::PortLost) {
        QVERIFY(end.after);
        QVERIFY(sameBytes(*end.after, line.panel.memory(), 0, 335) ||
                line.link.mirror().state() == PanelMirror::State::Unconfirmed);
    }
}

// A write whose start the journal cannot keep sends no block, as after a failed backup.
void TestLink::writeDoesNotStartUnrecorded()
{
    Line line;
    KeptRecords records;
    records.refuse = true;
    line.link.setRecorder(&records);
    QVERIFY(line.link.writeAll());
    line.waitEnd();
    QCOMPARE(line.addresses(WriteRequestMark), QList<int>());
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::JournalFailed});
    QCOMPARE(line.panel.memory(), line.memory);
    QCOMPARE(records.finished.size(), 1);
    QCOMPARE(records.finished.first().result, TransferResult::Failed);
    QVERIFY(records.finished.first().id.isEmpty());

    // A read goes on: it changes nothing in the panel, and the technician is told.
    line.kinds.clear();
    line.readWhole();
    QCOMPARE(line.kinds, QList<ErrorKind>{ErrorKind::JournalFailed});
}

#include "tst_link.moc"
