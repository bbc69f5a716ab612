#include "untConnect.h"

#include "style.h"
#include "untLink.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <future>
#include <iterator>
#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace kliro {

namespace {

std::future<QList<PortEntry>> &earlyListing()
{
    static std::future<QList<PortEntry>> listing;
    return listing;
}

QList<PortEntry> ListSystemPorts()
{
    QList<PortEntry> ports;
#ifdef Q_OS_WIN
    // Read directly: the value names ("\Device\Serial0") hold backslashes, which QSettings
    // takes for key separators, and QSettings sorts the values, losing the registry order.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"hardware\\devicemap\\serialcomm", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = DWORD(std::size(name));
        wchar_t value[1024] = {};
        DWORD valueBytes = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<LPBYTE>(value), &valueBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const QString port = QString::fromWCharArray(value, int(valueBytes / sizeof(wchar_t)))
                                 .section(QChar(0), 0, 0);
        ports.append({port, port});
    }
    RegCloseKey(key);
#else
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.portName()});
#endif
    return ports;
}

} // namespace

void StartPortListing()
{
    // A future from std::async waits for its task when it is replaced or destroyed, so a listing
    // nobody collected is still waited for at the program's end.
    earlyListing() = std::async(std::launch::async, ListSystemPorts);
}

QList<PortEntry> SystemPortList()
{
    std::future<QList<PortEntry>> &listing = earlyListing();
    // get() waits for a listing still running and leaves the future invalid, so the early result
    // serves one call; later calls list the ports anew on the caller's thread.
    return listing.valid() ? listing.get() : ListSystemPorts();
}

QStringList PortsNamedOnCommandLine(const QStringList &arguments)
{
    QStringList devices;
    // Argument 0 is the program itself. A last "--port" with nothing after it is ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--port" && i + 1 < arguments.size())
            devices << arguments[++i];
        else if (argument.startsWith(u"--port="))
            devices << argument.mid(7);
    }
    // "--port=" with nothing after it leaves an empty name, which stands for no device.
    devices.removeAll(QString());
    return devices;
}

bool OpenComPort(QSerialPort &port, const QString &device)
{
    if (device.isEmpty())
        return false;
    // QSerialPort cannot be opened while it is open, and a new name takes effect only at the next
    // opening.
    if (port.isOpen())
        port.close();
    port.setPortName(device);
    return OpenPanelPort(port);
}

TfrmConnect::TfrmConnect(QWidget *mainWindow, const QList<PortEntry> &ports)
    : SecondaryWindow(mainWindow, QSize(210, 112))
{
    lblConnect = new QLabel(QStringLiteral(u"Подключение к порту:"), this);
    lblConnect->setGeometry(0, 16, 210, 16);
    lblConnect->setAlignment(Qt::AlignCenter);
    lblConnect->setFont(PixelFont(13, true));

    QFont bold = StandardFont();
    bold.setBold(true);
    cbxCom = new QComboBox(this);
    cbxCom->setFont(bold);
    cbxCom->setEditable(false);
    cbxCom->setGeometry(22, 40, 166, 21);
    fillList(ports);

    btnOK = new QPushButton(QStringLiteral(u"ОК"), this);
    btnOK->setFont(bold);
    btnOK->setGeometry(22, 72, 75, 25);
    btnOK->setDefault(true);
    btnExit = new QPushButton(QStringLiteral(u"Выход"), this);
    btnExit->setFont(bold);
    btnExit->setGeometry(112, 72, 75, 25);
    btnExit->setAutoDefault(false);

    connect(btnOK, &QPushButton::clicked, this, &TfrmConnect::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmConnect::btnExitClick);
}

void TfrmConnect::fillList(const QList<PortEntry> &ports)
{
    cbxCom->clear();
    for (const PortEntry &port : ports)
        cbxCom->addItem(port.text, port.device);
    cbxCom->setCurrentIndex(cbxCom->count() > 0 ? 0 : -1);
}

void TfrmConnect::insertPortEntry(const QString &text, const QString &device)
{
    // Remembered so that listAfresh can put the entry back after fillList has cleared the box.
    extraEntries.append({text, device});
    cbxCom->insertItem(0, text, device);
    cbxCom->setItemData(0, text, Qt::ToolTipRole);
    cbxCom->setCurrentIndex(0);
    // The open list may be wider than the fixed box, so a long entry is read whole there.
    cbxCom->view()->setMinimumWidth(cbxCom->view()->sizeHintForColumn(0) + 8);
}

void TfrmConnect::btnOKClick()
{
    // The window does not hide here, unlike with btnOffline; that is left to the receiver. With an
    // empty list the device is an empty string, which OpenComPort refuses.
    emit portChosen(cbxCom->currentData().toString());
}

void TfrmConnect::chooseAgain()
{
    const QString previous = cbxCom->currentData().toString();
    const QList<PortEntry> extras = std::exchange(extraEntries, {});
    fillList(portList());
    for (const PortEntry &entry : extras)
        insertPortEntry(entry.text, entry.device);
    // The port that was lost stays chosen if it is listed again.
    const int at = cbxCom->findData(previous);
    if (at >= 0)
        cbxCom->setCurrentIndex(at);
    again = true;
    btnExit->setText(QStringLiteral(u"Отмена"));
    show();
    raise();
    activateWindow();
}

void TfrmConnect::btnExitClick()
{
    if (again) {
        hide();
        return;
    }
    QCoreApplication::exit(0);
}

void TfrmConnect::reject()
{
    if (again)
        hide();
}

} // namespace kliro
