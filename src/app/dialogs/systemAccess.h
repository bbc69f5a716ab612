// What the program asks of the computer it runs on besides its files: the serial ports it has
// and a viewer for the help. The program uses the computer's own; a test hands in ports and a
// viewer of its own, through the main window's constructor.
#pragma once

#include <QList>
#include <QString>

class QUrl;

namespace kliro {

// One entry of the port list: what the technician sees and the device the port opens.
struct PortEntry
{
    QString text;
    QString device;
};

class SystemAccess
{
public:
    virtual ~SystemAccess() = default;
    // The serial ports to offer, listed afresh on every call.
    virtual QList<PortEntry> serialPorts() const = 0;
    // `url` opened in the system's viewer; false where the system has none.
    virtual bool openInViewer(const QUrl &url) const = 0;
};

// The computer's own: SystemPortList(), and QDesktopServices where SystemHasHtmlViewer() (made
// beside the port list, in untConnect).
const SystemAccess &HostSystem();

} // namespace kliro
