#include "untLink.h"

#include "untFunc.h"

#include <QSerialPort>

namespace kliro {

DeviceLink::DeviceLink(SharedData &data, QObject *parent)
    : DeviceLink(std::make_unique<Document>(data), nullptr, parent)
{
}

DeviceLink::DeviceLink(Document &document, QObject *parent) : DeviceLink(nullptr, &document, parent)
{
}

DeviceLink::DeviceLink(std::unique_ptr<Document> own, Document *shared, QObject *parent)
    : QObject(parent), ownDocument(std::move(own)), document(shared ? *shared : *ownDocument)
{
    // The document follows what the panel is known to hold before anyone hears of a change.
    connect(this, &DeviceLink::mirrorChanged, this, [this] {
        document.followPanel(panelMirror.hasBytes() ? std::optional(panelMirror.bytes())
                                                    : std::nullopt);
    });
    connect(&engine, &TransferEngine::started, this, &DeviceLink::transferStarted);
    connect(&engine, &TransferEngine::progress, this, &DeviceLink::progressPosition);
    connect(&engine, &TransferEngine::frameSent, this, &DeviceLink::frameSent);
    connect(&engine, &TransferEngine::blockConfirmed, this,
            [this](int address) { panelMirror.confirmBlock(engine.writtenImage(), address); });
    // Every block confirmed: nothing is left in doubt.
    connect(&engine, &TransferEngine::blocksDone, this, &DeviceLink::mirrorChanged);
    connect(&engine, &TransferEngine::readDone, this, &DeviceLink::readDone);
    connect(&engine, &TransferEngine::verified, this, &DeviceLink::verified);
    connect(&engine, &TransferEngine::failed, this, &DeviceLink::failTransfer);
}

DeviceLink::~DeviceLink() = default;

void DeviceLink::setDevice(QIODevice *device)
{
    std::unique_ptr<TransferLine> made;
    if (auto *port = qobject_cast<QSerialPort *>(device))
        made = std::make_unique<SerialLine>(*port);
    else if (device)
        made = std::make_unique<DeviceLine>(*device);
    setLine(made.get());
    ownLine = std::move(made);
}

void DeviceLink::setLine(TransferLine *line)
{
    if (transferLine)
        disconnect(transferLine, nullptr, this, nullptr);
    afterOpening = {};
    transferLine = line;
    engine.setLine(line);
    forgetPanel();
    if (!line)
        return;
    // Whatever closes the line (the technician choosing another port, a lost adapter), the
    // panel at the other end may be another one when it opens again.
    connect(line, &TransferLine::closing, this, &DeviceLink::forgetPanel);
    connect(line, &TransferLine::lost, this, &DeviceLink::lineLost);
    connect(line, &TransferLine::opened, this, &DeviceLink::lineOpened);
    connect(line, &TransferLine::openFailed, this, &DeviceLink::lineOpenFailed);
}

bool DeviceLink::lineReady(std::function<void()> command)
{
    if (transferLine && transferLine->isOpen())
        return true;
    // After a loss the line is tried again under its name: a re-plugged adapter comes back
    // under the same one, and the port dialog is not shown a second time.
    if (transferLine && !transferLine->opening() && transferLine->reopen())
        return true;
    if (transferLine && transferLine->opening()) {
        awaitLine(std::move(command));
        return false;
    }
    document.reportError(ErrorKind::PortOpenFailed, PortOpenFailedText());
    emit portUnavailable();
    return false;
}

void DeviceLink::awaitLine(std::function<void()> command)
{
    // A connection being made: the command goes on when it is there, under the progress
    // window's "Отмена" meanwhile.
    afterOpening = std::move(command);
    emit transferStarted(transferLine->openingCaption(), 0, 0);
}

void DeviceLink::lineOpened()
{
    if (auto command = std::exchange(afterOpening, {}))
        command();
}

void DeviceLink::lineOpenFailed(const QString &cause)
{
    if (!std::exchange(afterOpening, {}))
        return;
    // The address stays chosen: the technician may try again, or choose another port.
    document.reportError(ErrorKind::PortOpenFailed, PortOpenFailedText() + u'\n' + cause);
    emit transferEnded();
}

bool DeviceLink::read()
{
    if (!lineReady([this] { read(); }))
        return afterOpening != nullptr;
    startRecord(TransferOperation::Read);
    QString reason;
    // A read changes nothing in the panel: it goes on, but the technician learns that the
    // journal is not keeping up.
    if (!recordStart(&reason))
        document.reportError(ErrorKind::JournalFailed, reason);
    startRead(TransferKind::Read);
    return true;
}

void DeviceLink::startRead(TransferKind kind)
{
    engine.read(kind, document.settings().SettingsImage);
}

bool DeviceLink::readToCompare()
{
    if (!lineReady([this] { readToCompare(); }))
        return afterOpening != nullptr;
    readingToCompare = true;
    startRecord(TransferOperation::ReadToCompare);
    QString reason;
    if (!recordStart(&reason))
        document.reportError(ErrorKind::JournalFailed, reason);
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

bool DeviceLink::keepPanelKnown(const PanelMirror &known)
{
    if (busy())
        return false;
    panelMirror = known;
    emit mirrorChanged();
    return true;
}

bool DeviceLink::writePage(PageId page)
{
    if (CatalogEntry(page).writeRanges.isEmpty())
        return false;
    if (!lineReady([this, page] { writePage(page); }))
        return afterOpening != nullptr;
    startRecord(TransferOperation::WritePage, page);
    return beginWrite({.all = false, .page = page, .backup = std::nullopt});
}

bool DeviceLink::writeAll()
{
    if (!lineReady([this] { writeAll(); }))
        return afterOpening != nullptr;
    startRecord(TransferOperation::WriteAll);
    return beginWrite({});
}

bool DeviceLink::writeBackup(const ImageBytes &panel)
{
    if (!lineReady([this, panel] { writeBackup(panel); }))
        return afterOpening != nullptr;
    startRecord(TransferOperation::RestoreBackup);
    return beginWrite({.backup = panel});
}

bool DeviceLink::beginWrite(PendingWrite write)
{
    pendingWrite = write;
    // The panel on the line now, not the one last read: the cable may have moved to the next
    // panel in the cabinet without the port noticing, or the panel been set at its keypad. The
    // blocks carry its bytes, its checksum is computed from them, and they are backed up first.
    startRead(TransferKind::ReadBeforeWrite);
    return true;
}

bool DeviceLink::panelChangedBeforeWrite(const PendingWrite &write)
{
    const ImageBytes &found = engine.bytesRead();
    const QList<int> changed = WriteGuard::changedBytes(
        panelMirror, found, write.all ? std::nullopt : std::optional(write.page));
    if (changed.isEmpty())
        return false;
    const ImageBytes known = panelMirror.bytes();
    const PanelMirror mirrorKnown = panelMirror;
    // The mirror believes the line: it is the panel the technician must see to decide.
    panelMirror.setRead(found);
    TransferStop stop =
        stopOf(ErrorKind::PanelChanged, PanelChangedText(known, panelMirror.bytes(), changed));
    stop.panelKnown = known;
    stop.panelFound = panelMirror.bytes();
    stop.changed = changed;
    stop.mirrorKnown = mirrorKnown;
    clearTransfer();
    finishRecord(TransferResult::Failed, stop.text);
    if (stopsReported)
        document.reportError(ErrorKind::PanelChanged, stop.text);
    emit transferEnded();
    emit mirrorChanged();
    emit transferStopped(stop);
    return true;
}

QString DeviceLink::portName() const
{
    return transferLine ? transferLine->name() : QString();
}

void DeviceLink::startPendingWrite()
{
    const PendingWrite write = *pendingWrite;
    pendingWrite.reset();

    // Not one block without a way back, nor without its entry in the journal.
    QString message;
    const auto backup = guard.saveBackup(panelMirror.bytes(), portName(), &message);
    if (!backup)
        return failTransfer(ErrorKind::BackupFailed, message);
    emit backupSaved(*backup);
    if (record) {
        record->before = panelMirror.bytes();
        record->backupPath = *backup;
    }
    if (!recordStart(&message))
        return failTransfer(ErrorKind::JournalFailed, message);

    const ImageBytes &panel = panelMirror.bytes();
    const ImageBytes planned =
        write.backup ? PlannedWriteAll(panel, *write.backup)
        : write.all  ? PlannedWriteAll(panel, document.encodedForWrite(std::nullopt))
                     : PlannedPageWrite(panel, document.encodedForWrite(write.page), write.page);
    // What the panel is to hold, for the act of a write whose check finds other bytes.
    if (record)
        record->written = planned;
    engine.write(planned, write.all || write.backup
                              ? WriteAllRanges()
                              : PageWriteRanges(CatalogEntry(write.page).writeRanges));
}

void DeviceLink::cancel()
{
    // Nothing waits for the outstanding reply any more: its time-out would report a failure
    // the technician has already put an end to. A late reply finds no transfer and is ignored.
    engine.stopReplyTimeout();
    if (afterOpening) {
        afterOpening = {};
        transferLine->cancelOpening();
    }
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
    const bool writing = engine.state() == TransferEngine::State::Writing;
    const bool verifying = engine.state() == TransferEngine::State::Verifying;
    const bool written = writing || verifying;
    TransferStop stop;
    stop.kind = kind;
    stop.text = text;
    stop.writing = writing;
    stop.blocksWritten = written ? engine.blocksConfirmed() : 0;
    stop.blocksPlanned = written ? engine.blocksPlanned() : 0;
    stop.verification = verifying;
    return stop;
}

void DeviceLink::shutdown()
{
    if (std::exchange(afterOpening, {}))
        transferLine->cancelOpening();
    clearTransfer();
}

void DeviceLink::clearTransfer(bool echoDiffered)
{
    // A write that ends here had a block out whose echo never came (or came wrong): the panel
    // may hold it or not, so the next write reads the panel first.
    if (engine.state() == TransferEngine::State::Writing)
        panelMirror.unconfirm(engine.writtenImage(), engine.currentBlock(), echoDiffered);
    engine.stop();
    pendingWrite.reset();
    readingToCompare = false;
}

void DeviceLink::endTransfer()
{
    const bool wasWriting = engine.state() == TransferEngine::State::Writing;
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

void DeviceLink::readDone()
{
    if (pendingWrite) {
        // Read for the write that follows: the pages and the image stay as the technician
        // left them. A backup that fails ends the transfer as any failure does.
        if (panelChangedBeforeWrite(*pendingWrite))
            return;
        panelMirror.setRead(engine.bytesRead());
        emit mirrorChanged();
        startPendingWrite();
        return;
    }
    panelMirror.setRead(engine.bytesRead());
    if (readingToCompare) {
        endTransfer();
        emit mirrorChanged();
        finishRecord(TransferResult::Done, readNote());
        emit panelReadToCompare();
        return;
    }
    completeRead();
}

QString DeviceLink::readNote() const
{
    // A whole read of a panel whose own sum does not hold is a read with that said.
    return panelMirror.partlyWritten() ? ChecksumMismatchText() : QString();
}

void DeviceLink::completeRead()
{
    // The checksum the decoding finds wrong is told before the transfer ends, as the bytes
    // become the shown settings.
    document.takePanelRead(engine.bytesRead());
    endTransfer();
    emit mirrorChanged();
    finishRecord(TransferResult::Done, readNote());
    emit readCompleted();
    emit beep();
}

void DeviceLink::verified(const QString &mismatch)
{
    // The mirror takes what was read, whatever it says: that is what the panel holds.
    panelMirror.setRead(engine.bytesRead());
    if (!mismatch.isEmpty())
        return failTransfer(ErrorKind::VerifyFailed, mismatch);
    endTransfer();
    emit mirrorChanged();
    finishRecord(TransferResult::Verified);
    emit writeCompleted();
    emit beep();
}

void DeviceLink::startRecord(TransferOperation operation, std::optional<PageId> page)
{
    TransferRecord started;
    started.operation = operation;
    started.page = page;
    started.port = portName();
    if (panelMirror.hasBytes())
        started.before = panelMirror.bytes();
    started.description = document.description();
    record = started;
}

bool DeviceLink::recordStart(QString *reason)
{
    return !record || WriteGuard::recordStart(transferRecorder, *record, reason);
}

void DeviceLink::finishRecord(TransferResult result, const QString &text)
{
    if (!record)
        return;
    TransferRecord ended = *record;
    record.reset();
    ended.result = result;
    ended.resultText = text;
    const bool wrote = ended.operation != TransferOperation::Read &&
                       ended.operation != TransferOperation::ReadToCompare;
    ended.blocksWritten = wrote ? engine.blocksConfirmed() : 0;
    ended.blocksPlanned = wrote ? engine.blocksPlanned() : 0;
    // A line lost in the middle of a write forgets the panel, but the mirror's bytes are still
    // what the confirmed blocks left there.
    if (panelMirror.hasBytes() || ended.blocksWritten > 0)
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

void DeviceLink::failTransfer(ErrorKind kind, const QString &text)
{
    // The state first: receive events that run while the message is up must not act on a
    // reply.
    const bool wasWriting = engine.state() == TransferEngine::State::Writing ||
                            engine.state() == TransferEngine::State::Verifying;
    // A check that could not finish says that the blocks themselves all went out.
    const QString told =
        engine.state() == TransferEngine::State::Verifying && kind != ErrorKind::VerifyFailed
            ? VerifyIncompleteText(text)
            : text;
    const TransferStop stop = stopOf(kind, told);
    clearTransfer(kind == ErrorKind::WriteMismatch);
    finishRecord(resultOf(stop), told);
    if (stopsReported)
        document.reportError(kind, told);
    emit transferEnded();
    if (wasWriting)
        emit mirrorChanged();
    emit transferStopped(stop);
}

void DeviceLink::lineLost()
{
    engine.stopReplyTimeout();
    if (!busy())
        return;
    // A network line says where and why it went.
    const QString cause = transferLine ? transferLine->lossCause() : QString();
    failTransfer(ErrorKind::PortLost,
                 cause.isEmpty() ? PortLostText() : PortLostText() + u'\n' + cause);
}

} // namespace kliro
