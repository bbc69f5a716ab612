// Why a line did not open, in words for the line under "Ошибка подключения к порту!": the
// port's name, the cause, and what to do where the technician can do something.
#pragma once

#include <QString>

class QSerialPort;

namespace kliro {

enum class PortOpenCause
{
    NoDevice,     // nothing by that name: a wrong name, an adapter unplugged
    NoPermission, // the user may not open it (on Linux: not in the group dialout)
    Busy,         // another program holds it open
    Other,        // anything else, told in the system's words (`detail`)
};

// The line for a port known by `name`. Any kind of line can word its failure so: a serial port
// below, a network line from its socket's error.
QString PortOpenCauseText(const QString &name, PortOpenCause cause, const QString &detail = {});

// The device as the technician names it: the path on Linux ("/dev/ttyUSB0", "/dev/pts/3"),
// the port's name on Windows ("COM3").
QString SerialPortDevice(const QSerialPort &port);

// Why `port` just failed to open, found from the device itself where the system has one (it
// exists, it may be opened by this user) and from the port's error.
PortOpenCause SerialPortOpenCause(const QSerialPort &port);
QString SerialPortOpenCauseText(const QSerialPort &port);

} // namespace kliro
