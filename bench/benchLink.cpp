// How fast the link moves the settings memory against the emulated panel. Not a test: it
// prints figures and judges nothing.
//   (a) no pacing: the configurator's own time per block, inside its receive handler;
//   (b) 57600-baud pacing: a whole "Считать" and "Записать все" against the line's floor; a
//       write reads the whole panel first and the whole memory back after its last echo, so
//       its floor is 42 reads, its blocks and 42 reads again;
//   (c) 57600-baud pacing: "Записать" on one page of a panel already read (read again, its
//       blocks and the checksum's after the backup, then read back whole) against the floor of
//       42 reads, those blocks and 42 reads.
#include "untLink.h"
#include "untPanelSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace kliro;
using kliro::sim::CharTimeMs;
using kliro::sim::PanelFaults;
using kliro::sim::PanelSim;

namespace {

constexpr int ReadBlocks = 42;
constexpr int WriteBlocks = 29;

struct Rig
{
    explicit Rig(const PanelFaults &faults)
    {
        panel.setFaults(faults);
        if (!panel.openPseudoTerminal(dir.filePath(QStringLiteral("panel"))))
            qFatal("no pseudo-terminal");
        port.setPortName(panel.portPath());
        if (!OpenPanelPort(port))
            qFatal("cannot open %s", qPrintable(panel.portPath()));
        link.setDevice(&port);
        link.setBackupFolder(dir.filePath(QStringLiteral("backups")));
        data.errorSink = [](ErrorKind, const QString &text) { qWarning("%s", qPrintable(text)); };
        // The receive handler, timed: everything the program does per block runs inside it.
        QObject::disconnect(link.line(), &TransferLine::arrived, nullptr, nullptr);
        QObject::connect(link.line(), &TransferLine::arrived, &link, [this] {
            QElapsedTimer timer;
            timer.start();
            link.vcComPortRxChar();
            handlerNs += timer.nsecsElapsed();
        });
    }

    // Wall time of one transfer, in milliseconds.
    double run(bool (DeviceLink::*command)())
    {
        return run([this, command] { return (link.*command)(); });
    }
    double run(const std::function<bool()> &command)
    {
        QEventLoop loop;
        QObject::connect(&link, &DeviceLink::transferEnded, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        command();
        loop.exec();
        return timer.nsecsElapsed() / 1e6;
    }

    QTemporaryDir dir;
    PanelSim panel;
    SharedData data;
    QSerialPort port;
    DeviceLink link{data};
    qint64 handlerNs = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out.setRealNumberPrecision(4);

    {
        Rig rig{PanelFaults{}};
        constexpr int reads = 50;
        double wallMs = 0;
        for (int i = 0; i < reads; ++i)
            wallMs += rig.run(&DeviceLink::read);
        const int blocks = reads * ReadBlocks;
        out << "(a) без темпа линии, " << reads << " чтений по " << ReadBlocks << " блоков\n"
            << "    время программы на блок: " << rig.handlerNs / 1e6 / blocks
            << " мс (цель: меньше 0.2 мс)\n"
            << "    полное время на блок (с эмулятором и псевдотерминалом): " << wallMs / blocks
            << " мс\n";
    }

    {
        PanelFaults paced;
        paced.pace57600 = true;
        Rig rig{paced};
        const double readFloor = ReadBlocks * (ReadRequestLength + ReplyLength) * CharTimeMs;
        const double blocksFloor = WriteBlocks * (WriteRequestLength + ReplyLength) * CharTimeMs;
        const double writeFloor = readFloor + blocksFloor + readFloor;
        // Best of five, and the program's own share of that run: the rest is the line, the
        // emulator's thread and the pseudo-terminal.
        double bestRead = 1e9, bestWrite = 1e9, ownRead = 0, ownWrite = 0;
        for (int i = 0; i < 5; ++i) {
            const auto measure = [&rig](bool (DeviceLink::*command)(), double &best, double &own) {
                rig.handlerNs = 0;
                const double ms = rig.run(command);
                if (ms < best) {
                    best = ms;
                    own = rig.handlerNs / 1e6;
                }
            };
            measure(&DeviceLink::read, bestRead, ownRead);
            measure(&DeviceLink::writeAll, bestWrite, ownWrite);
        }
        out << "(b) темп 57600 бод, лучшее из 5\n"
            << "    \"Считать\": " << bestRead << " мс при пределе линии " << readFloor
            << " мс, отношение " << bestRead / readFloor << " (цель: не больше 1.05); из них "
            << ownRead << " мс в программе\n"
            << "    \"Записать все\" с чтением до и проверкой после: " << bestWrite
            << " мс при пределе линии " << writeFloor << " мс (чтение " << readFloor << " + запись "
            << blocksFloor << " + чтение обратно " << readFloor << "), отношение "
            << bestWrite / writeFloor << " (цель: не больше 1.05); из них " << ownWrite
            << " мс в программе\n";
    }

    {
        PanelFaults paced;
        paced.pace57600 = true;
        Rig rig{paced};
        rig.run(&DeviceLink::read); // the panel known: its own read finds it unchanged
        const PageId page = PageId::Loops;
        const int blocks =
            int(BlockAddresses(PageWriteRanges(CatalogEntry(page).writeRanges)).size());
        const double readFloor = ReadBlocks * (ReadRequestLength + ReplyLength) * CharTimeMs;
        const double floor =
            readFloor + blocks * (WriteRequestLength + ReplyLength) * CharTimeMs + readFloor;
        // Before the first block goes out: the panel's read, the comparison with the mirror,
        // the backup (written through to the disk), the encoder and the plan.
        QElapsedTimer sinceCommand;
        double firstBlockMs = -1;
        QObject::connect(&rig.link, &DeviceLink::frameSent, [&](const QByteArray &frame) {
            if (firstBlockMs < 0 && frame.front() == WriteRequestMark)
                firstBlockMs = sinceCommand.nsecsElapsed() / 1e6;
        });
        double bestWhole = 1e9, own = 0, beforeBlocks = 0;
        for (int i = 0; i < 5; ++i) {
            rig.handlerNs = 0;
            firstBlockMs = -1;
            const double whole = rig.run([&] {
                sinceCommand.start();
                return rig.link.writePage(page);
            });
            if (whole < bestWhole) {
                bestWhole = whole;
                own = rig.handlerNs / 1e6;
                beforeBlocks = firstBlockMs;
            }
        }
        out << "(c) темп 57600 бод, прибор уже считан, лучшее из 5\n"
            << "    \"Записать\" на странице \"" << CatalogEntry(page).caption << "\", " << blocks
            << " блоков с блоком контрольной суммы, с чтением до и проверкой после: " << bestWhole
            << " мс при пределе линии " << floor << " мс, отношение " << bestWhole / floor
            << " (цель: не больше 1.05); из них " << own << " мс в программе\n"
            << "    до первого блока (чтение прибора " << readFloor
            << " мс по пределу, сравнение, резервная копия на диск): " << beforeBlocks << " мс\n";
    }
    return 0;
}
