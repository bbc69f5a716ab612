#include "untLink.h"

#include "panelBackup.h"
#include "untFunc.h"

#include <QDateTime>
#include <QSerialPort>
#include <QSignalBlocker>

namespace kliro {

namespace {

// A 21-character frame needs under 4 ms at 57600 baud; a queue that does not drain in this
// time belongs to a line that is gone.
constexpr int DrainTimeoutMs = 1000;

} // namespace

bool OpenPanelPort(QSerialPort &port)
{
    port.setBaudRate(PanelBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    // A pseudo-terminal has no modem-control lines, and some USB-serial drivers refuse them:
    // that is no failure, however the system words it (Linux: an unsupported request; Windows:
    // an unknown error). The refusal must not reach a handler that takes errors for a lost port.
    {
        const QSignalBlocker quiet(port);
        port.setDataTerminalReady(false);
        port.setRequestToSend(false);
    }
    port.clearError();
    return true;
}

DeviceLink::DeviceLink(SharedData &data, QObject *parent) : QObject(parent), data(data)
{
    // A coarse timer may fire 5 % early or late; the panel is given its full 1500 ms.
    tmrTimeOut.setTimerType(Qt::PreciseTimer);
    tmrTimeOut.setSingleShot(true);
    tmrTimeOut.setInterval(ReplyTimeoutMs);
    connect(&tmrTimeOut, &QTimer::timeout, this, &DeviceLink::tmrTimeOutTimer);
}

void DeviceLink::setDevice(QIODevice *device)
{
    if (vcComPort)
        disconnect(vcComPort, nullptr, this, nullptr);
    vcComPort = device;
    forgetPanel();
    if (!device)
        return;
    connect(device, &QIODevice::readyRead, this, &DeviceLink::vcComPortRxChar);
    // Whatever closes the port (the technician choosing another, a lost adapter), the panel at
    // the other end may be another one when it opens again.
    connect(device, &QIODevice::aboutToClose, this, &DeviceLink::forgetPanel);
    if (auto *port = qobject_cast<QSerialPort *>(device))
        connect(port, &QSerialPort::errorOccurred, this, &DeviceLink::onPortError);
}

bool DeviceLink::lineReady()
{
    if (vcComPort && vcComPort->isOpen() && !closePending)
        return true;
    // After a loss the port is tried again under its name: a re-plugged adapter comes back
    // under the same one, and the port dialog is not shown a second time.
    auto *port = qobject_cast<QSerialPort *>(vcComPort);
    if (port && !closePending && OpenPanelPort(*port))
        return true;
    data.reportError(ErrorKind::PortOpenFailed, PortOpenFailedText());
    emit portUnavailable();
    return false;
}

void DeviceLink::showTransfer(TransferKind kind)
{
    const TransferPlan &plan = transferPlan;
    emit transferStarted(TransferCaption(kind), plan.start[plan.current], plan.end[plan.count]);
}

bool DeviceLink::read()
{
    if (!lineReady())
        return false;
    startRecord(TransferOperation::Read);
    QString reason;
    // A read changes nothing in the panel: it goes on, but the technician learns that the
    // journal is not keeping up.
    if (!recordStart(&reason))
        data.reportError(ErrorKind::JournalFailed, reason);
    startRead(TransferKind::Read);
    return true;
}

void DeviceLink::startRead(TransferKind kind)
{
    LinkState &link = linkState;
    link.writing = false;
    link.verifying = false;
    link.reading = true;

    TransferPlan &plan = transferPlan;
    plan.count = 1;
    plan.current = 1;
    plan.start[1] = 0;
    plan.end[1] = ChecksumAddress;

    readBlocks = data.SettingsImage;
    showTransfer(kind);
    SendFrame(ReadRequest(0));
}

bool DeviceLink::readToCompare()
{
    if (!lineReady())
        return false;
    readingToCompare = true;
    startRecord(TransferOperation::ReadToCompare);
    QString reason;
    if (!recordStart(&reason))
        data.reportError(ErrorKind::JournalFailed, reason);
    startRead(TransferKind::ReadToCompare);
    return true;
}

bool DeviceLink::setPanelKnown(const ImageBytes &panel)
{
    if (busy())
        return false;
    panelMirror.setRead(panel);
    emit mirrorChanged();
    return true;
}

bool DeviceLink::writePage(PageId page)
{
    if (CatalogEntry(page).writeRanges.isEmpty() || !lineReady())
        return false;
    startRecord(TransferOperation::WritePage, page);
    return beginWrite({.all = false, .page = page, .backup = std::nullopt});
}

bool DeviceLink::writeAll()
{
    if (!lineReady())
        return false;
    startRecord(TransferOperation::WriteAll);
    return beginWrite({});
}

bool DeviceLink::writeBackup(const ImageBytes &panel)
{
    if (!lineReady())
        return false;
    startRecord(TransferOperation::RestoreBackup);
    return beginWrite({.backup = panel});
}

bool DeviceLink::beginWrite(PendingWrite write)
{
    pendingWrite = write;
    if (panelMirror.isKnown())
        return startPendingWrite();
    // Nothing is sent to a panel whose contents are not known: the blocks carry its bytes, its
    // checksum is computed from them, and they are backed up first.
    startRead(TransferKind::ReadBeforeWrite);
    return true;
}

QString DeviceLink::backupFolder() const
{
    return backupFolderPath.isEmpty() ? DefaultBackupFolder() : backupFolderPath;
}

QString DeviceLink::portName() const
{
    const auto *port = qobject_cast<const QSerialPort *>(vcComPort);
    return port ? port->portName() : QString();
}

bool DeviceLink::startPendingWrite()
{
    const PendingWrite write = *pendingWrite;
    pendingWrite.reset();

    // A saver of the caller's own names no folder when it fails.
    const QString folder = backupSaver ? QString() : backupFolder();
    QString reason;
    const auto backup = backupSaver
                            ? backupSaver(panelMirror.bytes(), &reason)
                            : SavePanelBackup(panelMirror.bytes(), folder, portName(),
                                              backupsKept > 0 ? backupsKept : BackupsKeptSetting(),
                                              QDateTime::currentDateTime(), &reason);
    // Not one block without a way back, nor without its entry in the journal.
    const auto refuse = [this](ErrorKind kind, const QString &text) {
        if (busy()) {
            failTransfer(kind, text);
        } else {
            finishRecord(TransferResult::Failed, text);
            data.reportError(kind, text);
        }
        return false;
    };
    if (!backup)
        return refuse(ErrorKind::BackupFailed, BackupFailedText(folder, reason));
    emit backupSaved(*backup);
    if (record) {
        record->before = panelMirror.bytes();
        record->backupPath = *backup;
    }
    if (!recordStart(&reason))
        return refuse(ErrorKind::JournalFailed, reason);

    const ImageBytes &panel = panelMirror.bytes();
    if (write.backup) {
        writeImage = PlannedWriteAll(panel, *write.backup);
        startWrite(WriteAllRanges());
    } else if (write.all) {
        EncodeAll(data);
        data.SettingsImage[ChecksumAddress] =
            ImageChecksum(data.SettingsImage, 0, LastSettingsAddress);
        writeImage = PlannedWriteAll(panel, data.SettingsImage);
        startWrite(WriteAllRanges());
    } else {
        EncodePage(data, write.page);
        writeImage = PlannedPageWrite(panel, data.SettingsImage, write.page);
        startWrite(PageWriteRanges(CatalogEntry(write.page).writeRanges));
    }
    return true;
}

void DeviceLink::startWrite(const QList<AddressRange> &ranges)
{
    LinkState &link = linkState;
    link.writing = true;
    link.reading = false;

    blocksPlanned = int(BlockAddresses(ranges).size());
    blocksConfirmed = 0;
    writtenRanges = ranges;

    planRanges(ranges);

    showTransfer(TransferKind::Write);
    sendWriteBlock();
}

void DeviceLink::planRanges(const QList<AddressRange> &ranges)
{
    TransferPlan &plan = transferPlan;
    plan.current = 1;
    plan.count = quint8(ranges.size());
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        plan.start[i + 1] = ranges[i].first;
        plan.end[i + 1] = ranges[i].last;
    }
}

void DeviceLink::cancel()
{
    // Nothing waits for the outstanding reply any more: its time-out would report a failure
    // the technician has already put an end to. A late reply finds no transfer and is ignored.
    tmrTimeOut.stop();
    if (!busy()) {
        endTransfer();
        return;
    }
    const TransferStop stop = stopOf(std::nullopt, {});
    endTransfer();
    finishRecord(TransferResult::Cancelled,
                 stop.verification ? VerifyIncompleteText({}) : QString());
    emit transferStopped(stop);
}

TransferStop DeviceLink::stopOf(std::optional<ErrorKind> kind, const QString &text) const
{
    const bool writing = linkState.writing;
    const bool verifying = linkState.verifying;
    const bool written = writing || verifying;
    return {kind,     text, writing, written ? blocksConfirmed : 0, written ? blocksPlanned : 0,
            verifying};
}

void DeviceLink::shutdown()
{
    clearTransfer();
    tmrTimeOut.stop();
}

void DeviceLink::clearTransfer(bool echoDiffered)
{
    // A write that ends here had a block out whose echo never came (or came wrong): the panel
    // may hold it or not, so the next write reads the panel first.
    if (linkState.writing)
        panelMirror.unconfirm(writeImage, transferPlan.start[transferPlan.current], echoDiffered);
    linkState.reading = false;
    linkState.writing = false;
    linkState.verifying = false;
    pendingWrite.reset();
    readingToCompare = false;
}

void DeviceLink::endTransfer()
{
    const bool wasWriting = linkState.writing;
    clearTransfer();
    emit transferEnded();
    if (wasWriting)
        emit mirrorChanged();
}

void DeviceLink::forgetPanel()
{
    if (transferRecorder)
        transferRecorder->panelForgotten();
    if (!panelMirror.hasBytes())
        return;
    panelMirror.forget();
    emit mirrorChanged();
}

void DeviceLink::SendFrame(const QByteArray &frame)
{
    linkState.replyReceived = false;

    // Waiting for the queue to drain may hand out readyRead from inside the serial port; the
    // receive handler leaves those characters for the call queued below.
    sending = true;
    bool drained = vcComPort && vcComPort->write(frame) == frame.size();
    while (drained && vcComPort->bytesToWrite() > 0)
        drained = vcComPort->waitForBytesWritten(DrainTimeoutMs);
    sending = false;

    tmrTimeOut.start();
    emit frameSent(frame);

    if (!drained && !closePending) {
        closePending = true;
        QMetaObject::invokeMethod(this, &DeviceLink::closeLostPort, Qt::QueuedConnection);
    } else if (vcComPort && vcComPort->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &DeviceLink::vcComPortRxChar, Qt::QueuedConnection);
    }
}

void DeviceLink::sendWriteBlock()
{
    const TransferPlan &plan = transferPlan;
    const QByteArray frame = WriteRequest(writeImage, plan.start[plan.current]);
    linkState.lastWriteFrame = QString::fromLatin1(frame);
    SendFrame(frame);
}

void DeviceLink::vcComPortRxChar()
{
    if (sending || !vcComPort || !vcComPort->isOpen())
        return;
    // Every character readyRead delivers has already arrived, so each of them starts a run of
    // the receiver: none may wait in the port's buffer for an arrival that never comes.
    while (vcComPort->bytesAvailable() > 0 && !sending)
        receiveChars(vcComPort->readAll());
}

void DeviceLink::receiveChars(QByteArrayView chars)
{
    LinkState &link = linkState;
    for (const char c : chars) {
        if (!IsAcceptedChar(c) || link.replyReceived)
            continue;
        // Emptied, the buffer keeps its room: every reply would otherwise allocate it anew.
        if (IsReplyMark(c))
            link.receiveBuffer.truncate(0);
        // A buffer past 21 characters is never evaluated again until a marker empties it,
        // so a line that sends digits for ever cannot make it grow.
        if (link.receiveBuffer.size() <= ReplyLength)
            link.receiveBuffer.append(QLatin1Char(c));
        if (link.receiveBuffer.size() == ReplyLength)
            evaluateBuffer();
    }
}

void DeviceLink::evaluateBuffer()
{
    LinkState &link = linkState;
    const TransferPlan &plan = transferPlan;
    if (plan.current < 1 || plan.current > TransferPlan::MaxRanges)
        return;
    // Characters 2..21 are hex digits: the markers empty the buffer and only stand first.
    const QStringView frame(link.receiveBuffer);
    const int address = frame.mid(1, 4).toInt(nullptr, 16);
    if (address != plan.start[plan.current])
        return;

    tmrTimeOut.stop();
    link.replyReceived = true;

    if (link.reading) {
        if (address < 0 || address + BlockSize > int(readBlocks.size()))
            return;
        for (int j = 0; j < BlockSize; ++j)
            readBlocks[address + j] = quint8(frame.mid(5 + 2 * j, 2).toUInt(nullptr, 16));
        readAdvance();
    } else if (link.writing) {
        if (frame.mid(1) != QStringView(link.lastWriteFrame).mid(1)) {
            // The panel holds something else than was sent: the write ends here, as after a
            // time-out, and the technician decides what to do next.
            failTransfer(ErrorKind::WriteMismatch, WriteMismatchText());
            return;
        }
        writeAdvance();
    }
}

void DeviceLink::readAdvance()
{
    TransferPlan &plan = transferPlan;
    qint32 &start = plan.start[plan.current];
    start += BlockSize;
    emit progressPosition(start);
    if (start <= plan.end[plan.current]) {
        SendFrame(ReadRequest(start));
    } else if (plan.current < plan.count) {
        ++plan.current;
        SendFrame(ReadRequest(plan.start[plan.current]));
    } else if (linkState.verifying) {
        completeVerify();
    } else {
        completeRead();
    }
}

void DeviceLink::completeRead()
{
    panelMirror.setRead(readBlocks);
    if (pendingWrite) {
        // Read for the write that follows: the pages and the image stay as the technician
        // left them. A backup that fails ends the transfer as any failure does.
        emit mirrorChanged();
        startPendingWrite();
        return;
    }
    if (readingToCompare) {
        endTransfer();
        emit mirrorChanged();
        finishRecord(TransferResult::Done);
        emit panelReadToCompare();
        return;
    }
    std::copy(readBlocks.begin(), readBlocks.begin() + PanelMemorySize, data.SettingsImage.begin());
    DecodeAll(data);
    endTransfer();
    emit mirrorChanged();
    finishRecord(TransferResult::Done);
    data.dataPresent = true;
    data.provenance.fileName = ProvenancePage::unknownText();
    data.provenance.changed = FormatNow();
    data.provenance.description = ReadDescription();
    emit readCompleted();
    emit beep();
}

void DeviceLink::writeAdvance()
{
    TransferPlan &plan = transferPlan;
    qint32 &start = plan.start[plan.current];
    panelMirror.confirmBlock(writeImage, start);
    ++blocksConfirmed;
    start += BlockSize;
    emit progressPosition(start);
    if (start <= plan.end[plan.current]) {
        sendWriteBlock();
    } else if (plan.current < plan.count) {
        ++plan.current;
        sendWriteBlock();
    } else {
        startVerify();
    }
}

void DeviceLink::startVerify()
{
    // Every block confirmed: nothing is left in doubt. The echo says what the panel heard, not
    // what it kept, so the blocks are read back.
    LinkState &link = linkState;
    link.writing = false;
    link.reading = true;
    link.verifying = true;
    emit mirrorChanged();

    planRanges(writtenRanges);
    readBlocks = panelMirror.bytes();
    showTransfer(TransferKind::Verify);
    SendFrame(ReadRequest(transferPlan.start[transferPlan.current]));
}

void DeviceLink::completeVerify()
{
    // The mirror takes what was read, whatever it says: that is what the panel holds.
    const QList<int> blocks = BlockAddresses(writtenRanges);
    ImageBytes panel = panelMirror.bytes();
    for (const int block : blocks)
        for (int address = block; address < block + BlockSize && address < PanelMemorySize;
             ++address)
            panel[address] = readBlocks[address];
    const QString mismatch = VerifyMismatchText(readBlocks, writeImage, blocks);
    panelMirror.setRead(panel);
    if (!mismatch.isEmpty()) {
        failTransfer(ErrorKind::VerifyFailed, mismatch);
        return;
    }
    endTransfer();
    emit mirrorChanged();
    finishRecord(TransferResult::Verified);
    emit writeCompleted();
    emit beep();
}

void DeviceLink::startRecord(TransferOperation operation, std::optional<PageId> page)
{
    blocksConfirmed = blocksPlanned = 0;
    TransferRecord started;
    started.operation = operation;
    started.page = page;
    started.port = portName();
    if (panelMirror.hasBytes())
        started.before = panelMirror.bytes();
    started.description = data.provenance.description;
    record = started;
}

bool DeviceLink::recordStart(QString *reason)
{
    if (!record || !transferRecorder)
        return true;
    return transferRecorder->transferStarted(*record, reason);
}

void DeviceLink::finishRecord(TransferResult result, const QString &text)
{
    if (!record)
        return;
    TransferRecord ended = *record;
    record.reset();
    ended.result = result;
    ended.resultText = text;
    ended.blocksWritten = blocksConfirmed;
    ended.blocksPlanned = blocksPlanned;
    if (ended.operation == TransferOperation::Read ||
        ended.operation == TransferOperation::ReadToCompare)
        ended.blocksWritten = ended.blocksPlanned = 0;
    if (panelMirror.hasBytes())
        ended.after = panelMirror.bytes();
    if (transferRecorder)
        transferRecorder->transferFinished(ended);
}

TransferResult DeviceLink::resultOf(const TransferStop &stop) const
{
    if (!stop.kind)
        return TransferResult::Cancelled;
    if (stop.verification)
        return TransferResult::VerifyFailed;
    if (*stop.kind == ErrorKind::PortLost)
        return TransferResult::PortLost;
    return stop.writing ? TransferResult::Interrupted : TransferResult::Failed;
}

void DeviceLink::tmrTimeOutTimer()
{
    tmrTimeOut.stop();
    failTransfer(ErrorKind::NoReply, NoReplyText());
}

void DeviceLink::failTransfer(ErrorKind kind, const QString &text)
{
    // Flags first: receive events that run while the message is up must not act on a reply.
    const bool wasWriting = linkState.writing || linkState.verifying;
    // A check that could not finish says that the blocks themselves all went out.
    const QString told =
        linkState.verifying && kind != ErrorKind::VerifyFailed ? VerifyIncompleteText(text) : text;
    const TransferStop stop = stopOf(kind, told);
    clearTransfer(kind == ErrorKind::WriteMismatch);
    finishRecord(resultOf(stop), told);
    if (stopsReported)
        data.reportError(kind, told);
    emit transferEnded();
    if (wasWriting)
        emit mirrorChanged();
    emit transferStopped(stop);
}

void DeviceLink::onPortError()
{
    auto *port = qobject_cast<QSerialPort *>(vcComPort);
    if (!port || closePending)
        return;
    switch (port->error()) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        break;
    default:
        return; // refused modem lines, a wait that timed out: the line is still there
    }
    // The port may be inside its own notifier: close it once, after that has returned.
    closePending = true;
    QMetaObject::invokeMethod(this, &DeviceLink::closeLostPort, Qt::QueuedConnection);
}

void DeviceLink::closeLostPort()
{
    tmrTimeOut.stop();
    if (vcComPort && vcComPort->isOpen())
        vcComPort->close();
    if (auto *port = qobject_cast<QSerialPort *>(vcComPort))
        port->clearError();
    closePending = false;

    if (busy())
        failTransfer(ErrorKind::PortLost, PortLostText());
}

} // namespace kliro
