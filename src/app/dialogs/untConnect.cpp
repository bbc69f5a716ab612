/*
 * Lists the ports a panel may be reached through and lets the technician choose one, work without
 * a panel, or leave. The system's ports can be listed early on another thread; the first
 * SystemPortList call collects that result and later calls list again. TfrmConnect fills its box
 * with serial ports, then remembered network places, with extra entries on top, and keeps the
 * device of each entry as its data. choose() sets the purpose, which decides the labels and what
 * leaving means. The outcome goes out as a signal, except that leaving at the start ends the
 * program.
 */
#include "untConnect.h"

#include "networkPlaces.h"
#include "style.h"
#include "untHelp.h"
#include "untLink.h"
#include "untNetworkPlace.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHash>
#include <QKeyEvent>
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

// Holds the early listing between StartPortListing and SystemPortList. Nothing locks it, so both
// should be called from one thread.
std::future<QList<PortEntry>> &earlyListing()
{
    static std::future<QList<PortEntry>> listing;
    return listing;
}

#ifdef Q_OS_WIN
// What the system says of each port's device, by port name: a USB adapter's maker and product.
QHash<QString, QString> PortDescriptions()
{
    QHash<QString, QString> texts;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        texts.insert(info.portName(),
                     PortEntryText(info.portName(), info.manufacturer(), info.description()));
    return texts;
}
#endif

QList<PortEntry> ListSystemPorts()
{
    QList<PortEntry> ports;
#ifdef Q_OS_WIN
    const QHash<QString, QString> described = PortDescriptions();
    // Read directly: the value names ("\Device\Serial0") hold backslashes, which QSettings
    // takes for key separators, and QSettings sorts the values, losing the registry order.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"hardware\\devicemap\\serialcomm", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        // Set again on every turn, because RegEnumValueW overwrites it with the length of the name
        // it found; a leftover short length would make a longer name fail.
        DWORD nameLength = DWORD(std::size(name));
        wchar_t value[1024] = {};
        // Leaves the last character of the zeroed buffer out of reach, so the text ends in a zero
        // even if the registry's value has none.
        DWORD valueBytes = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<LPBYTE>(value), &valueBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The size comes in bytes and may include the closing zero: "COM3" stored with it is 10
        // bytes, so 5 characters, and the cut at the first zero leaves "COM3".
        const QString port = QString::fromWCharArray(value, int(valueBytes / sizeof(wchar_t)))
                                 .section(QChar(0), 0, 0);
        // A port without a description is shown by its bare name.
        ports.append({described.value(port, port), port});
    }
    RegCloseKey(key);
#else
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({PortEntryText(info.portName(), info.manufacturer(), info.description()),
                      info.portName()});
#endif
    return ports;
}

} // namespace

// Starts the listing on a thread of its own and returns at once. Calling it again while a listing
// is still running waits for that one, because replacing a future made by std::async blocks until
// its task ends.
void StartPortListing()
{
    earlyListing() = std::async(std::launch::async, ListSystemPorts);
}

// get() waits for an unfinished early listing and leaves the future invalid, so its result is used
// once. Every later call lists the ports in the calling thread, which is what makes a refresh see
// an adapter plugged in since.
QList<PortEntry> SystemPortList()
{
    std::future<QList<PortEntry>> &listing = earlyListing();
    return listing.valid() ? listing.get() : ListSystemPorts();
}

namespace {

class Host final : public SystemAccess
{
public:
    QList<PortEntry> serialPorts() const override { return SystemPortList(); }
    bool openInViewer(const QUrl &url) const override
    {
        return SystemHasHtmlViewer() && QDesktopServices::openUrl(url);
    }
};

} // namespace

const SystemAccess &HostSystem()
{
    static const Host host;
    return host;
}

// Port "COM3", maker "FTDI" and product "USB Serial Port" give "COM3 — FTDI USB Serial Port". With
// neither maker nor product the name stands alone.
QString PortEntryText(const QString &name, const QString &manufacturer, const QString &description)
{
    // A description that already names the maker ("FTDI FT232R") is not given it twice.
    QStringList words;
    const QString maker = manufacturer.simplified();
    const QString product = description.simplified();
    if (!maker.isEmpty() && !product.contains(maker, Qt::CaseInsensitive))
        words << maker;
    if (!product.isEmpty())
        words << product;
    if (words.isEmpty())
        return name;
    // Both texts go in through one arg call, so a "%1" inside a device's description is not taken
    // for a place to fill.
    return QStringLiteral(u"%1 — %2").arg(name, words.join(u' '));
}

// Accepts both spellings and may return several: "--port COM3 --port=COM5" gives COM3 and COM5. A
// "--port" at the very end has no device and is ignored, and empty devices are dropped.
QStringList PortsNamedOnCommandLine(const QStringList &arguments)
{
    QStringList devices;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--port" && i + 1 < arguments.size())
            devices << arguments[++i];
        else if (argument.startsWith(u"--port="))
            devices << argument.mid(7);
    }
    devices.removeAll(QString());
    return devices;
}

// Returns the first argument that is neither an option nor the device after "--port". After "--" a
// leading dash no longer marks an option, so "--port COM3 -- -a.kls" gives "-a.kls".
QString SettingsFileNamedOnCommandLine(const QStringList &arguments)
{
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (options && argument == u"--")
            options = false;
        else if (options && argument == u"--port")
            ++i; // its device
        else if (!options || !argument.startsWith(u'-'))
            return argument;
    }
    return {};
}

// An empty device is refused before the port is touched, so one that is already open stays open.
// Otherwise it is closed first, as a new name takes effect only at the next opening.
bool OpenComPort(QSerialPort &port, const QString &device)
{
    if (device.isEmpty())
        return false;
    if (port.isOpen())
        port.close();
    port.setPortName(device);
    return OpenPanelPort(port);
}

TfrmConnect::TfrmConnect(QWidget *mainWindow, const SystemAccess &system)
    : SecondaryWindow(mainWindow, QSize(340, 142)), system(system)
{
    // The window has no caption bar: a screen reader names it by its heading.
    setAccessibleName(QStringLiteral(u"Подключение к порту"));
    lblConnect = new QLabel(QStringLiteral(u"Подключение к порту:"), this);
    lblConnect->setGeometry(0, 16, 340, 16);
    lblConnect->setAlignment(Qt::AlignCenter);
    lblConnect->setFont(PixelFont(13, true));

    QFont bold = StandardFont();
    bold.setBold(true);
    cbxCom = new QComboBox(this);
    cbxCom->setObjectName(QStringLiteral("cbxCom"));
    cbxCom->setFont(bold);
    cbxCom->setEditable(false);
    cbxCom->setGeometry(16, 40, 232, 21);
    cbxCom->setAccessibleName(QStringLiteral(u"Порт"));
    // The closed box is narrower than a network address with its kind: the hint holds it whole.
    connect(cbxCom, &QComboBox::currentIndexChanged, cbxCom,
            [this] { cbxCom->setToolTip(cbxCom->currentText()); });
    // Comes after the connection above, so the first entry also gets its hint.
    fillList(system.serialPorts());

    btnRefresh = new QPushButton(QStringLiteral(u"Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setGeometry(254, 39, 70, 23);
    btnRefresh->setToolTip(QStringLiteral(u"Составить список портов заново: после того как "
                                          u"переходник вставлен или вынут (F5)"));
    // Keeps the button from becoming the default one when it has the focus, so Enter stays with
    // btnOK. The other buttons are set the same way.
    btnRefresh->setAutoDefault(false);

    btnNetwork = new QPushButton(QStringLiteral(u"Сетевой прибор…"), this);
    btnNetwork->setObjectName(QStringLiteral("btnNetwork"));
    btnNetwork->setGeometry(16, 68, 232, 23);
    btnNetwork->setToolTip(QStringLiteral(u"Добавить в список прибор за сервером "
                                          u"последовательного порта в сети (TCP, RFC 2217, TLS)"));
    btnNetwork->setAutoDefault(false);

    btnOK = new QPushButton(QStringLiteral(u"ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setFont(bold);
    btnOK->setGeometry(16, 104, 96, 25);
    btnOK->setDefault(true);
    btnOffline = new QPushButton(QStringLiteral(u"Без прибора"), this);
    btnOffline->setObjectName(QStringLiteral("btnOffline"));
    btnOffline->setFont(bold);
    btnOffline->setGeometry(122, 104, 96, 25);
    btnOffline->setToolTip(QStringLiteral(
        u"Работать с файлами настроек без прибора; порт будет предложен при «Считать» или "
        u"«Записать»"));
    btnOffline->setAutoDefault(false);
    btnExit = new QPushButton(QStringLiteral(u"Выход"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setFont(bold);
    btnExit->setGeometry(228, 104, 96, 25);
    btnExit->setAutoDefault(false);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmConnect::btnRefreshClick);
    connect(btnNetwork, &QPushButton::clicked, this, &TfrmConnect::btnNetworkClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmConnect::btnOKClick);
    connect(btnOffline, &QPushButton::clicked, this, [this] {
        hide();
        emit offlineChosen();
    });
    connect(btnExit, &QPushButton::clicked, this, &TfrmConnect::btnExitClick);
}

void TfrmConnect::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        btnRefreshClick();
        return;
    }
    // The main window's "Справка" waits behind the dialog; the help on choosing a port (and on
    // the rights a serial port asks for) is needed right here.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        emit helpRequested();
        return;
    }
    SecondaryWindow::keyPressEvent(event);
}

// Replaces the whole list and chooses its first entry, or none if it is empty. Entries added by
// insertPortEntry are not known here, so listAfresh puts them back afterwards.
void TfrmConnect::fillList(const QList<PortEntry> &ports)
{
    cbxCom->clear();
    for (const PortEntry &port : ports) {
        cbxCom->addItem(port.text, port.device);
        cbxCom->setItemData(cbxCom->count() - 1, port.text, Qt::ToolTipRole);
    }
    // The panels over the network the technician added, after the serial ports.
    for (const NetworkPlace &place : RememberedNetworkPlaces()) {
        const QString text = NetworkPlaceText(place.address);
        cbxCom->addItem(text, place.address.text());
        cbxCom->setItemData(cbxCom->count() - 1, text, Qt::ToolTipRole);
    }
    cbxCom->setCurrentIndex(cbxCom->count() > 0 ? 0 : -1);
    // The open list may be wider than the fixed box, so a long entry is read whole there.
    cbxCom->view()->setMinimumWidth(cbxCom->view()->sizeHintForColumn(0) + 8);
}

// Puts the entry on top and chooses it, and also records it so that it survives a refresh.
void TfrmConnect::insertPortEntry(const QString &text, const QString &device)
{
    extraEntries.append({text, device});
    cbxCom->insertItem(0, text, device);
    cbxCom->setItemData(0, text, Qt::ToolTipRole);
    cbxCom->setCurrentIndex(0);
    cbxCom->view()->setMinimumWidth(cbxCom->view()->sizeHintForColumn(0) + 8);
}

// Sends the chosen device, which is empty when the list is, and leaves the dialog open: hiding it
// is up to the receiver.
void TfrmConnect::btnOKClick()
{
    emit portChosen(cbxCom->currentData().toString());
}

void TfrmConnect::listAfresh()
{
    // Read before fillList clears the box and the choice with it.
    const QString previous = cbxCom->currentData().toString();
    // Emptied first, because insertPortEntry records each entry again and would otherwise add
    // duplicates. Going through them in the old order restores the old arrangement: A, then B,
    // leaves B on top.
    const QList<PortEntry> extras = std::exchange(extraEntries, {});
    fillList(system.serialPorts());
    for (const PortEntry &entry : extras)
        insertPortEntry(entry.text, entry.device);
    // The port chosen before stays chosen if it is listed again.
    const int at = cbxCom->findData(previous);
    if (at >= 0)
        cbxCom->setCurrentIndex(at);
}

// The address window is made on first use and kept, so its signals are connected once.
void TfrmConnect::btnNetworkClick()
{
    if (!frmNetworkPlace) {
        frmNetworkPlace = new TfrmNetworkPlace(this);
        connect(frmNetworkPlace, &TfrmNetworkPlace::placeAdded, this,
                [this](const NetworkAddress &address) {
                    // The new place comes into the box through the remembered ones, so it is found
                    // below only if it has been remembered before placeAdded is emitted. The
                    // search uses the same address text that fillList stores as data.
                    listAfresh();
                    const int at = cbxCom->findData(address.text());
                    if (at >= 0)
                        cbxCom->setCurrentIndex(at);
                    btnOK->setFocus();
                });
        connect(frmNetworkPlace, &QDialog::rejected, this, [this] { btnNetwork->setFocus(); });
    }
    frmNetworkPlace->start();
    frmNetworkPlace->open();
}

void TfrmConnect::btnRefreshClick()
{
    listAfresh();
    cbxCom->setFocus();
}

// Sets the purpose before showing, since btnExitClick and reject decide by it. At Start the last
// button ends the program; for any other purpose it cancels the choice. Working without a panel is
// offered except for a transfer.
void TfrmConnect::choose(Purpose purpose)
{
    why = purpose;
    listAfresh();
    btnExit->setText(purpose == Purpose::Start ? QStringLiteral(u"Выход")
                                               : QStringLiteral(u"Отмена"));
    // A transfer waits for a port: working without one is what it came from.
    btnOffline->setVisible(purpose != Purpose::Transfer);
    lblConnect->setText(purpose == Purpose::Transfer ? QStringLiteral(u"Порт для связи с прибором:")
                                                     : QStringLiteral(u"Подключение к порту:"));
    show();
    raise();
    activateWindow();
    cbxCom->setFocus();
}

void TfrmConnect::btnExitClick()
{
    if (why != Purpose::Start) {
        hide();
        emit choiceCancelled();
        return;
    }
    QCoreApplication::exit(0);
}

// At Start this does nothing, so the dialog stays open until one of its own buttons is used.
// Otherwise it cancels as btnExitClick does.
void TfrmConnect::reject()
{
    if (why != Purpose::Start) {
        hide();
        emit choiceCancelled();
    }
}

} // namespace kliro
