// How much a serial device server on the network costs a transfer: the emulated panel paced at
// 57600 baud on a pseudo-terminal behind Debian's ser2net on 127.0.0.1, reached over raw TCP and
// RFC 2217, against the same panel on the serial line and against the line's floor. Not a test:
// it prints figures and judges nothing.
#include "networkLine.h"
#include "untLink.h"
#include "untPanelSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <memory>

using namespace kliro;
using kliro::sim::CharTimeMs;
using kliro::sim::PanelFaults;
using kliro::sim::PanelSim;

namespace {

constexpr int ReadBlocks = 42;
constexpr int WriteBlocks = 29;

double runTransfer(DeviceLink &link, bool (DeviceLink::*command)())
{
    QEventLoop loop;
    QObject::connect(&link, &DeviceLink::transferEnded, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    (link.*command)();
    loop.exec();
    return timer.nsecsElapsed() / 1e6;
}

struct Best
{
    double read = 1e9;
    double write = 1e9;
};

// Best of five "Считать" and "Записать все" over `link`, its line already open.
Best measure(DeviceLink &link)
{
    Best best;
    for (int i = 0; i < 5; ++i) {
        best.read = std::min(best.read, runTransfer(link, &DeviceLink::read));
        best.write = std::min(best.write, runTransfer(link, &DeviceLink::writeAll));
    }
    return best;
}

// ser2net in front of `device`, on a port the system gave free, set up for a question-and-answer
// protocol: no wait for more characters before it sends (by default it waits at least 1 ms after
// each burst, about 3 ms a block), and no Nagle delay on its socket (without it the small pieces
// wait for the client's delayed acknowledgement, some 40 ms a block).
std::unique_ptr<QProcess> startSer2net(const QString &folder, const QString &device,
                                       const QString &accepter, quint16 *port)
{
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        *port = probe.serverPort();
    }
    const QString path = folder + QStringLiteral("/ser2net.yaml");
    QFile config(path);
    config.open(QIODevice::WriteOnly | QIODevice::Truncate);
    config.write(QStringLiteral("connection: &panel\n  accepter: %1tcp(nodelay),127.0.0.1,%2\n"
                                "  connector: serialdev,%3,57600n81,local\n"
                                "  options:\n    chardelay: false\n")
                     .arg(accepter.isEmpty() ? QString() : accepter + u',')
                     .arg(*port)
                     .arg(device)
                     .toUtf8());
    config.close();
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("ser2net"),
                   {QStringLiteral("-n"), QStringLiteral("-c"), path, QStringLiteral("-P"),
                    folder + QStringLiteral("/pid")});
    if (!process->waitForStarted())
        qFatal("ser2net did not start");
    while (QTcpServer().listen(QHostAddress::LocalHost, *port))
        QThread::msleep(10);
    return process;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out.setRealNumberPrecision(4);

    QTemporaryDir dir;
    PanelSim panel;
    PanelFaults paced;
    paced.pace57600 = true;
    panel.setFaults(paced);
    if (!panel.openPseudoTerminal(dir.filePath(QStringLiteral("panel"))))
        qFatal("no pseudo-terminal");

    const double readFloor = ReadBlocks * (ReadRequestLength + ReplyLength) * CharTimeMs;
    const double writeFloor =
        readFloor + WriteBlocks * (WriteRequestLength + ReplyLength) * CharTimeMs + readFloor;
    const int writeRequests = ReadBlocks + WriteBlocks + ReadBlocks;

    Best serial;
    {
        SharedData data;
        QSerialPort port;
        port.setPortName(panel.portPath());
        if (!OpenPanelPort(port))
            qFatal("cannot open the panel's line");
        DeviceLink link{data};
        link.setDevice(&port);
        link.setBackupFolder(dir.filePath(QStringLiteral("backups")));
        serial = measure(link);
    }
    out << "Последовательная линия, темп 57600 бод, лучшее из 5: \"Считать\" " << serial.read
        << " мс (предел " << readFloor << "), \"Записать все\" с проверкой " << serial.write
        << " мс (предел " << writeFloor << ")\n";

    for (const auto &[scheme, accepter] :
         {std::pair{QStringLiteral("tcp"), QString()},
          std::pair{QStringLiteral("rfc2217"), QStringLiteral("telnet(rfc2217)")}}) {
        quint16 port = 0;
        const auto server = startSer2net(dir.path(), panel.portPath(), accepter, &port);
        SharedData data;
        data.errorSink = [](ErrorKind, const QString &text) { qWarning("%s", qPrintable(text)); };
        NetworkLine line(
            *ParseNetworkAddress(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port)));
        DeviceLink link{data};
        link.setLine(&line);
        link.setBackupFolder(dir.filePath(QStringLiteral("backups")));
        QElapsedTimer connectTimer;
        connectTimer.start();
        runTransfer(link, &DeviceLink::read); // the connection, then a read
        const double firstMs = connectTimer.nsecsElapsed() / 1e6;
        const Best net = measure(link);
        out << scheme << "://127.0.0.1 через ser2net, лучшее из 5:\n"
            << "    \"Считать\": " << net.read << " мс, отношение к пределу линии "
            << net.read / readFloor << " (цель: не больше 1.05), к последовательной линии "
            << net.read / serial.read << "; сеть добавляет "
            << (net.read - serial.read) / ReadBlocks << " мс на блок\n"
            << "    \"Записать все\" с чтением до и проверкой после: " << net.write
            << " мс, отношение к пределу линии " << net.write / writeFloor
            << " (цель: не больше 1.08), к последовательной линии " << net.write / serial.write
            << "; сеть добавляет " << (net.write - serial.write) / writeRequests << " мс на блок\n"
            << "    первое подключение с чтением: " << firstMs << " мс\n";
        server->kill();
        server->waitForFinished();
    }
    return 0;
}
