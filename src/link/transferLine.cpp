#include "transferLine.h"

#include "protocol.h"

#include <QIODevice>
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

DeviceLine::DeviceLine(QIODevice &device, QObject *parent) : TransferLine(parent), io(device)
{
    connect(&io, &QIODevice::readyRead, this, [this] {
        if (!sending && io.isOpen())
            emit arrived();
    });
    connect(&io, &QIODevice::aboutToClose, this, &TransferLine::closing);
}

bool DeviceLine::isOpen() const
{
    return io.isOpen() && !closePending;
}

bool DeviceLine::send(const QByteArray &bytes)
{
    // Waiting for the queue to drain may hand out readyRead from inside the device; those
    // characters are told once the frame is out, from the event queue.
    sending = true;
    bool drained = io.write(bytes) == bytes.size();
    while (drained && io.bytesToWrite() > 0)
        drained = io.waitForBytesWritten(DrainTimeoutMs);
    sending = false;
    if (!drained) {
        closeLater();
        return false;
    }
    if (io.bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isOpen() && hasArrived())
                    emit arrived();
            },
            Qt::QueuedConnection);
    return true;
}

QByteArray DeviceLine::takeArrived()
{
    return io.isOpen() ? io.readAll() : QByteArray();
}

bool DeviceLine::hasArrived() const
{
    return io.isOpen() && io.bytesAvailable() > 0;
}

void DeviceLine::closeLater()
{
    if (closePending)
        return;
    closePending = true;
    QMetaObject::invokeMethod(this, &DeviceLine::closeLost, Qt::QueuedConnection);
}

void DeviceLine::closeLost()
{
    if (io.isOpen())
        io.close();
    closePending = false;
    emit lost();
}

SerialLine::SerialLine(QSerialPort &port, QObject *parent) : DeviceLine(port, parent), port(port)
{
    connect(&port, &QSerialPort::errorOccurred, this, &SerialLine::portError);
}

QString SerialLine::name() const
{
    return port.portName();
}

bool SerialLine::reopen()
{
    return !lossPending() && OpenPanelPort(port);
}

void SerialLine::portError()
{
    switch (port.error()) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        break;
    default:
        return; // refused modem lines, a wait that timed out: the line is still there
    }
    // The port may be inside its own notifier: closed once, after that has returned.
    closeLater();
}

void SerialLine::closeLost()
{
    if (port.isOpen())
        port.close();
    port.clearError();
    DeviceLine::closeLost();
}

} // namespace kliro
