#include "portOpenCause.h"

#include <QFile>
#include <QSerialPort>

#ifndef Q_OS_WIN
#include <cerrno>
#include <unistd.h>
#endif

namespace kliro {

QString PortOpenCauseText(const QString &name, PortOpenCause cause, const QString &detail)
{
    switch (cause) {
    case PortOpenCause::NoDevice:
        return QStringLiteral(u"Порт %1: нет такого устройства. Проверьте имя порта и "
                              u"подключение преобразователя к компьютеру.")
            .arg(name);
    case PortOpenCause::NoPermission:
        return QStringLiteral(u"Порт %1: нет прав на его открытие. Последовательные порты "
                              u"открывают члены группы dialout: администратор добавляет "
                              u"пользователя командой sudo adduser ИМЯ dialout, группа действует "
                              u"после нового входа в систему.")
            .arg(name);
    case PortOpenCause::Busy:
        return QStringLiteral(u"Порт %1 занят другой программой (может быть, ещё одним "
                              u"конфигуратором или kliro-tool). Закройте её и повторите.")
            .arg(name);
    case PortOpenCause::Other:
        break;
    }
    return detail.isEmpty() ? QStringLiteral(u"Порт %1 не открывается.").arg(name)
                            : QStringLiteral(u"Порт %1 не открывается: %2.").arg(name, detail);
}

QString SerialPortDevice(const QSerialPort &port)
{
    const QString name = port.portName();
#ifdef Q_OS_WIN
    return name;
#else
    // As Qt opens it: a name with a path is that path, a bare name is under /dev.
    return name.startsWith(u'/') || name.startsWith(u"./") || name.startsWith(u"../")
               ? name
               : QStringLiteral("/dev/") + name;
#endif
}

PortOpenCause SerialPortOpenCause(const QSerialPort &port)
{
#ifndef Q_OS_WIN
    const QString device = SerialPortDevice(port);
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0) {
        if (errno == EACCES)
            return PortOpenCause::NoPermission;
        if (errno == ENOENT || errno == ENOTDIR)
            return PortOpenCause::NoDevice;
    }
    // The device may be opened by this user, and Qt was refused: another program holds it (its
    // lock file, or the exclusive use a terminal grants).
    if (port.error() == QSerialPort::PermissionError)
        return PortOpenCause::Busy;
#else
    // Windows grants a COM port to one program at a time and says "access denied" to the rest.
    if (port.error() == QSerialPort::PermissionError)
        return PortOpenCause::Busy;
#endif
    if (port.error() == QSerialPort::DeviceNotFoundError)
        return PortOpenCause::NoDevice;
    return PortOpenCause::Other;
}

QString SerialPortOpenCauseText(const QSerialPort &port)
{
    return PortOpenCauseText(SerialPortDevice(port), SerialPortOpenCause(port), port.errorString());
}

} // namespace kliro
