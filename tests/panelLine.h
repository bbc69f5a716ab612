// A line to the emulated panel for link tests: a pseudo-terminal, the real QSerialPort, the
// link over it, and spies on everything the link reports.
#pragma once

#include "emulatedPanel.h"
#include "untLink.h"

#include <QSerialPort>
#include <QSignalSpy>

Q_DECLARE_METATYPE(kliro::sim::PanelFaults)

namespace kliro::test {

constexpr int TransferTimeoutMs = 20000;
// For a case that only needs a silent panel's time-out to run out: the link's reply time-out
// is a setting, and the real one is kept by the case that checks it.
constexpr int ShortReplyTimeoutMs = 150;

inline QList<int> range(int first, int last, int step = BlockSize)
{
    QList<int> values;
    for (int v = first; v <= last; v += step)
        values << v;
    return values;
}

// Every byte differs from its neighbours and from the sample, and the checksum holds.
inline PanelMemory distinctMemory()
{
    PanelMemory memory{};
    for (int address = 0; address < int(memory.size()); ++address)
        memory[address] = quint8(address * 7 + 3);
    memory[ChecksumAddress] = panelSum(memory);
    return memory;
}

struct Line : EmulatedPanel
{
    explicit Line(const PanelFaults &faults = {})
    {
        if (QTest::currentTestFailed())
            return;
        port.setPortName(panel.portPath());
        QVERIFY(OpenPanelPort(port));
        link.setDevice(&port);
        link.setBackupFolder(dir.filePath(QStringLiteral("backups")));
        data.errorSink = [this](ErrorKind kind, const QString &text) {
            errors << text;
            kinds << kind;
        };
        panel.setMemory(memory);
        panel.setFaults(faults);
    }

    // The addresses of the requests the panel received, and their kind.
    QList<int> addresses(char mark) const
    {
        QList<int> list;
        for (const QByteArray &request : panel.requests())
            if (request.front() == mark)
                list << request.mid(1, 4).toInt(nullptr, 16);
        return list;
    }
    void waitEnd() { QTRY_VERIFY_WITH_TIMEOUT(ended.size() > 0, TransferTimeoutMs); }

    // "Считать", "Записать все" or "Записать" on a page, started and waited for until it
    // completes.
    void readWhole()
    {
        const qsizetype reads = readDone.size();
        QVERIFY(link.read());
        QTRY_COMPARE_WITH_TIMEOUT(readDone.size(), reads + 1, TransferTimeoutMs);
    }
    void writeAllWhole()
    {
        const qsizetype writes = writeDone.size();
        QVERIFY(link.writeAll());
        QTRY_COMPARE_WITH_TIMEOUT(writeDone.size(), writes + 1, TransferTimeoutMs);
    }
    void writePageWhole(PageId page)
    {
        const qsizetype writes = writeDone.size();
        QVERIFY(link.writePage(page));
        QTRY_COMPARE_WITH_TIMEOUT(writeDone.size(), writes + 1, TransferTimeoutMs);
    }

    PanelMemory memory = distinctMemory();
    SharedData data;
    QSerialPort port;
    DeviceLink link{data};
    QStringList errors;
    QList<ErrorKind> kinds;
    QSignalSpy ended{&link, &DeviceLink::transferEnded};
    QSignalSpy started{&link, &DeviceLink::transferStarted};
    QSignalSpy positions{&link, &DeviceLink::progressPosition};
    QSignalSpy readDone{&link, &DeviceLink::readCompleted};
    QSignalSpy writeDone{&link, &DeviceLink::writeCompleted};
    QSignalSpy beeps{&link, &DeviceLink::beep};
    QSignalSpy sent{&link, &DeviceLink::frameSent};
};

// The bits of a byte in a page's write ranges that "Записать" there takes from the shown
// settings; the others go as the panel holds them. The loops' mode bits and the relays' binding
// bits share bytes 32..63, and nobody owns byte 151.
inline quint8 bitsWrittenByPage(PageId page, int address)
{
    if (address >= 32 && address <= 63)
        return page == PageId::Loops ? 0xC3 : page == PageId::Relays ? 0x3C : 0x00;
    return address == 151 ? 0x00 : 0xFF;
}

inline bool sameBytes(const ImageBytes &image, const PanelMemory &memory, int first, int last)
{
    for (int address = first; address <= last; ++address)
        if (image[address] != memory[address])
            return false;
    return true;
}

} // namespace kliro::test
