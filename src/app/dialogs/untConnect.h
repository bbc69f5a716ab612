// The port selection dialog: shown over the disabled main window at start-up, and again to
// change the port, to choose one for a transfer begun without a panel, or after the port was
// lost.
#pragma once

#include "secondaryWindow.h"
#include "systemAccess.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QSerialPort;

namespace kliro {

class TfrmNetworkPlace;

// The serial ports the platform knows, in the platform's order: on Windows the value data of
// HKEY_LOCAL_MACHINE\hardware\devicemap\serialcomm in registry order, elsewhere the system's
// serial ports. Each is shown with its maker and product where the system knows them.
QList<PortEntry> SystemPortList();

// A port's line in the list: its name, then what the system says of the device behind it
// ("ttyUSB0 — FTDI FT232R USB UART"); the name alone where the system says nothing.
QString PortEntryText(const QString &name, const QString &manufacturer, const QString &description);

// Starts listing the system's ports on a thread of its own, so that the listing (tens of
// milliseconds of device queries on Linux) runs while the windows are being built; the next
// SystemPortList() takes its result. Later calls list afresh.
void StartPortListing();

// Opens `port` on `device` at 57600 8N1, no flow control, DTR and RTS off. A device without
// modem lines (a pseudo-terminal) still counts as opened.
bool OpenComPort(QSerialPort &port, const QString &device);

// The devices named by "--port DEVICE" (or "--port=DEVICE") on the command line, in order.
QStringList PortsNamedOnCommandLine(const QStringList &arguments);

// The settings file named on the command line (the first argument that is neither an option
// nor an option's value; after "--", any argument); empty when there is none.
QString SettingsFileNamedOnCommandLine(const QStringList &arguments);

class TfrmConnect : public SecondaryWindow
{
    Q_OBJECT

public:
    // Disables `mainWindow` while shown, like every secondary window. Lists the ports of
    // `system`, afresh each time the dialog is shown again.
    explicit TfrmConnect(QWidget *mainWindow, const SystemAccess &system = HostSystem());

    // Why the dialog is up: what its buttons offer follows from it.
    enum class Purpose
    {
        Start,    // at start-up: "Без прибора" or "Выход"
        Lost,     // the port was lost and does not open again under its name
        Change,   // "Порт…"
        Transfer, // a transfer asked for without a port: the port it goes on with
    };

    // Puts an extra entry before the platform's ports and selects it.
    void insertPortEntry(const QString &text, const QString &device);

    // Shown again after the start: the list read anew (an adapter may be back under another
    // name), the port in use selected if it is listed, and "Отмена" or Esc close the dialog and
    // leave everything as it was.
    void choose(Purpose purpose);
    // After the port was lost and could not be opened again.
    void chooseAgain() { choose(Purpose::Lost); }
    Purpose purpose() const { return why; }

    QLabel *lblConnect;
    QComboBox *cbxCom;
    QPushButton *btnRefresh;
    // "Сетевой прибор…": a panel behind a serial device server added to the list.
    QPushButton *btnNetwork;
    QPushButton *btnOK;
    QPushButton *btnOffline;
    QPushButton *btnExit;

public slots:
    void btnOKClick();
    void btnExitClick();
    // "Обновить": the ports listed afresh, the chosen one kept where it is still there.
    void btnRefreshClick();
    void btnNetworkClick();
    // At start-up neither Esc nor the window manager closes the dialog: only an open port,
    // "Без прибора" or "Выход". Shown again later, they close it like "Отмена".
    void reject() override;

protected:
    // F5: "Обновить"; F1: the help on the port dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillList(const QList<PortEntry> &ports);
    void listAfresh();

    const SystemAccess &system;
    QList<PortEntry> extraEntries; // inserted before the platform's ports, in that order
    TfrmNetworkPlace *frmNetworkPlace = nullptr;
    Purpose why = Purpose::Start;

signals:
    // F1: the help's page on connecting to the panel.
    void helpRequested();
    // "ОК" on a port: the main window opens it and hides the dialog when it opened.
    void portChosen(const QString &device);
    // "Без прибора": the main window works with files; a transfer asks for a port first.
    void offlineChosen();
    // Closed with no port chosen ("Отмена", Esc): whatever waited for a port does not go on.
    void choiceCancelled();
};

} // namespace kliro
