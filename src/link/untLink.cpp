#include "untLink.h"

#include "untFunc.h"

#include <QSerialPort>
#include <algorithm>

namespace kliro {

namespace {

// A 21-character frame needs under 4 ms at 57600 baud; a queue that does not drain in this
// time belongs to a line that is gone.
constexpr int DrainTimeoutMs = 1000;

QByteArray requestHead(char mark, int address)
{
    QByteArray frame(1, mark);
    frame += HexText(unsigned(address), 4);
    return frame;
}

bool isReplyMark(char c)
{
    return c == ReadReplyMark || c == WriteEchoMark;
}

} // namespace

QByteArray ReadRequest(int address)
{
    return requestHead(ReadRequestMark, address);
}

QByteArray WriteRequest(const ImageBytes &image, int address)
{
    QByteArray frame = requestHead(WriteRequestMark, address);
    for (int j = 0; j < BlockSize; ++j)
        frame += HexText(image[address + j]);
    return frame;
}

bool IsAcceptedChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
           isReplyMark(c);
}

QString NoReplyText()
{
    return QStringLiteral(u"Устройство не ответило на запрос!");
}

QString WriteMismatchText()
{
    return QStringLiteral(u"Ошибка записи данных");
}

QString PortOpenFailedText()
{
    return QStringLiteral(u"Ошибка подключения к порту!");
}

QString PortLostText()
{
    return QStringLiteral(u"Связь с прибором потеряна: порт недоступен! Проверьте подключение "
                          u"и повторите команду.");
}

int GaugePosition(int minimum, int maximum, int position)
{
    return std::clamp(position, minimum, std::max(minimum, maximum));
}

int GaugePercent(int minimum, int maximum, int position)
{
    if (maximum <= minimum)
        return 0;
    const qint64 done = qint64(GaugePosition(minimum, maximum, position)) - minimum;
    return int(done * 100 / (qint64(maximum) - minimum));
}

const PageWritePlan *WritePlanForPage(int page)
{
    // Encoders join their page's entry as the page codecs land; until then the page's ranges
    // go out as the image holds them.
    static const std::array<PageWritePlan, 5> plans = {{
        {1, {EncodeOutputs}, {{{320, 327}}}, 1}, // "Выходы"
        {2, {EncodeLoops}, {{{32, 95}}}, 1},     // "Шлейфы"
        {3, {}, {{{32, 63}, {96, 103}}}, 2},     // "Реле": EncodeRelays
        {4, {}, {{{104, 135}, {256, 319}}}, 2},  // "Ключи": EncodeSwitches
        {5, {}, {{{148, 183}}}, 1},              // "БСПК": EncodeCommunicator, EncodePhones
    }};
    for (const PageWritePlan &plan : plans)
        if (plan.page == page)
            return &plan;
    return nullptr;
}

bool OpenPanelPort(QSerialPort &port)
{
    port.setBaudRate(PanelBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    // A pseudo-terminal has no modem-control lines and refuses these; that is no failure.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    port.clearError();
    return true;
}

DeviceLink::DeviceLink(SharedData &data, QObject *parent) : QObject(parent), data(data)
{
    tmrTimeOut.setSingleShot(true);
    tmrTimeOut.setInterval(ReplyTimeoutMs);
    connect(&tmrTimeOut, &QTimer::timeout, this, &DeviceLink::tmrTimeOutTimer);
}

void DeviceLink::setDevice(QIODevice *device)
{
    if (vcComPort)
        disconnect(vcComPort, nullptr, this, nullptr);
    vcComPort = device;
    if (!device)
        return;
    connect(device, &QIODevice::readyRead, this, &DeviceLink::vcComPortRxChar);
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
    data.ShowError(PortOpenFailedText());
    return false;
}

void DeviceLink::showTransfer(const QString &caption)
{
    const TransferPlan &plan = data.transferPlan;
    emit transferStarted(caption, plan.start[plan.current], plan.end[plan.count]);
}

bool DeviceLink::btnReadClick()
{
    if (!lineReady())
        return false;
    LinkState &link = data.linkState;
    link.writing = false;
    link.reading = true;

    TransferPlan &plan = data.transferPlan;
    plan.count = 1;
    plan.current = 1;
    plan.start[1] = 0;
    plan.end[1] = ChecksumAddress;

    readBlocks = data.SettingsImage;
    showTransfer(ReadCaption());
    SendFrame(ReadRequest(0));
    return true;
}

bool DeviceLink::btnWriteClick(int page)
{
    const PageWritePlan *pagePlan = WritePlanForPage(page);
    if (!pagePlan || !lineReady())
        return false;
    for (const PageWritePlan::Encoder encoder : pagePlan->encoders)
        if (encoder)
            encoder(data);
    startWrite(std::span(pagePlan->ranges).first(pagePlan->rangeCount));
    return true;
}

bool DeviceLink::btnWriteAllClick()
{
    if (!lineReady())
        return false;
    EncodeAll(data);
    data.SettingsImage[ChecksumAddress] = ImageChecksum(data.SettingsImage, 0, LastSettingsAddress);
    static constexpr std::array<std::pair<int, int>, 2> ranges = {
        {{32, 183}, {256, LastSettingsAddress}}};
    startWrite(ranges);
    return true;
}

void DeviceLink::startWrite(std::span<const std::pair<int, int>> ranges)
{
    LinkState &link = data.linkState;
    link.writing = true;
    link.reading = false;

    TransferPlan &plan = data.transferPlan;
    plan.current = 1;
    plan.count = quint8(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        plan.start[i + 1] = ranges[i].first;
        plan.end[i + 1] = ranges[i].second;
    }

    showTransfer(WriteCaption());
    sendWriteBlock();
}

void DeviceLink::cancel()
{
    endTransfer();
}

void DeviceLink::endTransfer()
{
    data.linkState.reading = false;
    data.linkState.writing = false;
    emit transferEnded();
}

void DeviceLink::SendFrame(const QByteArray &frame)
{
    data.linkState.replyReceived = false;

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
    const TransferPlan &plan = data.transferPlan;
    const QByteArray frame = WriteRequest(data.SettingsImage, plan.start[plan.current]);
    data.linkState.lastWriteFrame = QString::fromLatin1(frame);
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
    LinkState &link = data.linkState;
    for (const char c : chars) {
        if (!IsAcceptedChar(c) || link.replyReceived)
            continue;
        if (isReplyMark(c))
            link.receiveBuffer.clear();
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
    LinkState &link = data.linkState;
    const TransferPlan &plan = data.transferPlan;
    const QString &buffer = link.receiveBuffer;
    if (plan.current < 1 || plan.current > TransferPlan::MaxRanges)
        return;
    // Characters 2..21 are hex digits: the markers empty the buffer and only stand first.
    const int address = buffer.mid(1, 4).toInt(nullptr, 16);
    if (address != plan.start[plan.current])
        return;

    tmrTimeOut.stop();
    link.replyReceived = true;

    if (link.reading) {
        if (address < 0 || address + BlockSize > int(readBlocks.size()))
            return;
        for (int j = 0; j < BlockSize; ++j)
            readBlocks[address + j] = quint8(buffer.mid(5 + 2 * j, 2).toUInt(nullptr, 16));
        readAdvance();
    } else if (link.writing) {
        if (QStringView(buffer).mid(1) != QStringView(link.lastWriteFrame).mid(1)) {
            data.ShowError(WriteMismatchText());
            emit writeStopped();
            return;
        }
        writeAdvance();
    }
}

void DeviceLink::readAdvance()
{
    TransferPlan &plan = data.transferPlan;
    qint32 &start = plan.start[plan.current];
    start += BlockSize;
    emit progressPosition(start);
    if (start < plan.end[plan.current])
        SendFrame(ReadRequest(start));
    else
        completeRead();
}

void DeviceLink::completeRead()
{
    std::copy(readBlocks.begin(), readBlocks.begin() + PanelMemorySize, data.SettingsImage.begin());
    DecodeAll(data);
    endTransfer();
    data.linkState.dataPresent = true;
    data.provenance.fileName = ProvenancePage::unknownText();
    data.provenance.changed = FormatNow();
    data.provenance.description = ReadDescription();
    emit readCompleted();
    emit beep();
}

void DeviceLink::writeAdvance()
{
    TransferPlan &plan = data.transferPlan;
    qint32 &start = plan.start[plan.current];
    start += BlockSize;
    emit progressPosition(start);
    if (start < plan.end[plan.current]) {
        sendWriteBlock();
    } else if (plan.current < plan.count) {
        ++plan.current;
        sendWriteBlock();
    } else {
        endTransfer();
        emit writeCompleted();
        emit beep();
    }
}

void DeviceLink::tmrTimeOutTimer()
{
    tmrTimeOut.stop();
    failTransfer(NoReplyText());
}

void DeviceLink::failTransfer(const QString &text)
{
    // Flags first: receive events that run while the message is up must not act on a reply.
    data.linkState.reading = false;
    data.linkState.writing = false;
    data.ShowError(text);
    emit transferEnded();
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
        failTransfer(PortLostText());
}

} // namespace kliro
