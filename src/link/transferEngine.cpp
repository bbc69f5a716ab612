#include "transferEngine.h"

#include "panelMirror.h"
#include "transferLine.h"

namespace kliro {

TransferEngine::TransferEngine(QObject *parent) : QObject(parent)
{
    // A coarse timer may fire 5 % early or late; the panel is given its full 1500 ms.
    tmrTimeOut.setTimerType(Qt::PreciseTimer);
    tmrTimeOut.setSingleShot(true);
    tmrTimeOut.setInterval(ReplyTimeoutMs);
    connect(&tmrTimeOut, &QTimer::timeout, this, &TransferEngine::replyTimedOut);
}

void TransferEngine::setLine(TransferLine *line)
{
    if (transferLine)
        disconnect(transferLine, nullptr, this, nullptr);
    transferLine = line;
    if (line)
        connect(line, &TransferLine::arrived, this, &TransferEngine::takeArrived);
}

void TransferEngine::show(TransferKind kind)
{
    emit started(TransferCaption(kind), transferPlan.start[transferPlan.current],
                 transferPlan.end[transferPlan.count]);
}

void TransferEngine::planRanges(const QList<AddressRange> &planned)
{
    transferPlan.current = 1;
    transferPlan.count = quint8(planned.size());
    for (qsizetype i = 0; i < planned.size(); ++i) {
        transferPlan.start[i + 1] = planned[i].first;
        transferPlan.end[i + 1] = planned[i].last;
    }
}

void TransferEngine::read(TransferKind kind, const ImageBytes &start)
{
    current = State::Reading;
    planRanges({{0, ChecksumAddress}});
    readBlocks = start;
    show(kind);
    sendFrame(ReadRequest(0));
}

void TransferEngine::write(const ImageBytes &image, const QList<AddressRange> &planned)
{
    current = State::Writing;
    writeImage = image;
    ranges = planned;
    this->planned = int(BlockAddresses(planned).size());
    confirmed = 0;
    planRanges(planned);
    show(TransferKind::Write);
    sendWriteBlock();
}

void TransferEngine::stop()
{
    tmrTimeOut.stop();
    current = State::Idle;
}

void TransferEngine::sendFrame(const QByteArray &frame)
{
    link.replyReceived = false;
    if (transferLine)
        transferLine->send(frame);
    // A frame that could not go out is waited for as any other: the line's loss, told from
    // the event queue, ends the transfer first.
    tmrTimeOut.start();
    emit frameSent(frame);
}

void TransferEngine::sendWriteBlock()
{
    const QByteArray frame = WriteRequest(writeImage, currentBlock());
    link.lastWriteFrame = QString::fromLatin1(frame);
    sendFrame(frame);
}

void TransferEngine::takeArrived()
{
    // Every character that has arrived starts a run of the receiver: none may wait in the
    // line's buffer for an arrival that never comes.
    while (transferLine && transferLine->isOpen() && transferLine->hasArrived())
        receiveChars(transferLine->takeArrived());
}

void TransferEngine::receiveChars(QByteArrayView chars)
{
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

void TransferEngine::evaluateBuffer()
{
    if (transferPlan.current < 1 || transferPlan.current > TransferPlan::MaxRanges)
        return;
    // Characters 2..21 are hex digits: the markers empty the buffer and only stand first.
    const QStringView frame(link.receiveBuffer);
    const int address = frame.mid(1, 4).toInt(nullptr, 16);
    if (address != currentBlock())
        return;

    tmrTimeOut.stop();
    link.replyReceived = true;

    switch (current) {
    case State::Reading:
    case State::Verifying:
        if (address < 0 || address + BlockSize > int(readBlocks.size()))
            return;
        for (int j = 0; j < BlockSize; ++j)
            readBlocks[address + j] = quint8(frame.mid(5 + 2 * j, 2).toUInt(nullptr, 16));
        readAdvance();
        return;
    case State::Writing:
        if (frame.mid(1) != QStringView(link.lastWriteFrame).mid(1)) {
            // The panel holds something else than was sent: the write ends here, as after a
            // time-out, and the technician decides what to do next.
            emit failed(ErrorKind::WriteMismatch, WriteMismatchText());
            return;
        }
        writeAdvance();
        return;
    case State::Idle:
        return;
    }
}

void TransferEngine::readAdvance()
{
    qint32 &start = transferPlan.start[transferPlan.current];
    start += BlockSize;
    emit progress(start);
    if (start <= transferPlan.end[transferPlan.current]) {
        sendFrame(ReadRequest(start));
    } else if (transferPlan.current < transferPlan.count) {
        ++transferPlan.current;
        sendFrame(ReadRequest(currentBlock()));
    } else if (current == State::Verifying) {
        // Blocks as sent, and yet a panel that does not add up (a byte beyond them changed
        // under the write): whatever it holds, it is not what the write meant to leave.
        QString mismatch = VerifyMismatchText(readBlocks, writeImage, BlockAddresses(ranges));
        if (mismatch.isEmpty() && !ChecksumHolds(readBlocks))
            mismatch = VerifyChecksumText(readBlocks);
        emit verified(mismatch);
    } else {
        emit readDone();
    }
}

void TransferEngine::writeAdvance()
{
    qint32 &start = transferPlan.start[transferPlan.current];
    const int block = start;
    ++confirmed;
    start += BlockSize;
    emit blockConfirmed(block);
    emit progress(start);
    if (start <= transferPlan.end[transferPlan.current]) {
        sendWriteBlock();
    } else if (transferPlan.current < transferPlan.count) {
        ++transferPlan.current;
        sendWriteBlock();
    } else {
        startVerify();
    }
}

void TransferEngine::startVerify()
{
    // Every block confirmed. The echo says what the panel heard, not what it kept, so the
    // whole memory is read back: the checksum is held to every byte.
    current = State::Verifying;
    emit blocksDone();
    planRanges({{0, ChecksumAddress}});
    show(TransferKind::Verify);
    sendFrame(ReadRequest(0));
}

void TransferEngine::replyTimedOut()
{
    tmrTimeOut.stop();
    if (busy())
        emit failed(ErrorKind::NoReply, NoReplyText());
}

} // namespace kliro
