// The port selection dialog shown over the disabled main window at start-up.
#pragma once

#include "secondaryWindow.h"

#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSerialPort;

namespace kliro {

// One entry of the port list: what the technician sees and the device the port opens.
struct PortEntry
{
    QString text;
    QString device;
};

// The serial ports the platform knows, in the platform's order: on Windows the value data of
// HKEY_LOCAL_MACHINE\hardware\devicemap\serialcomm in registry order, elsewhere the system's
// serial ports.
QList<PortEntry> SystemPortList();

// Starts listing the system's ports on a thread of its own, so that the listing (tens of
// milliseconds of device queries on Linux) runs while the windows are being built; the next
// SystemPortList() takes its result. Later calls list afresh.
void StartPortListing();

// Opens `port` on `device` at 57600 8N1, no flow control, DTR and RTS off. A device without
// modem lines (a pseudo-terminal) still counts as opened.
bool OpenComPort(QSerialPort &port, const QString &device);

// The devices named by "--port DEVICE" (or "--port=DEVICE") on the command line, in order.
QStringList PortsNamedOnCommandLine(const QStringList &arguments);

class TfrmConnect : public SecondaryWindow
{
    Q_OBJECT

public:
    // Disables `mainWindow` while shown, like every secondary window.
    explicit TfrmConnect(QWidget *mainWindow, const QList<PortEntry> &ports = SystemPortList());

    // The ports listed: SystemPortList unless the caller gave others.
    std::function<QList<PortEntry>()> portList = SystemPortList;

    // Puts an extra entry before the platform's ports and selects it.
    void insertPortEntry(const QString &text, const QString &device);

    // Shown again after the port was lost and could not be opened again: the list read anew
    // (the adapter may be back under another name), and "Отмена" or Esc leave the program
    // running with the port closed, the settings on the pages kept.
    void chooseAgain();

    QLabel *lblConnect;
    QComboBox *cbxCom;
    QPushButton *btnOK;
    QPushButton *btnExit;

public slots:
    void btnOKClick();
    void btnExitClick();
    // At start-up neither Esc nor the window manager closes the dialog: only an open port or
    // "Выход". Chosen again later, they close it like "Отмена".
    void reject() override;

private:
    void fillList(const QList<PortEntry> &ports);

    QList<PortEntry> extraEntries; // inserted before the platform's ports, in that order
    bool again = false;

signals:
    // "ОК" on a port: the main window opens it and hides the dialog when it opened.
    void portChosen(const QString &device);
};

} // namespace kliro
