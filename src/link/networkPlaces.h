// The network addresses the technician has added in the port dialog, kept in the program's
// settings with the files a TLS connection uses: the port list shows them after the serial
// ports, and kliro-tool takes a remembered address's files unless it is given others.
#pragma once

#include "networkLine.h"

#include <QList>

namespace kliro {

struct NetworkPlace
{
    NetworkAddress address;
    TlsFiles tls;
};

// In the order they were added.
QList<NetworkPlace> RememberedNetworkPlaces();
// Adds `place`, or replaces the remembered one with its address; false when the settings could
// not be written.
bool RememberNetworkPlace(const NetworkPlace &place);
// The files remembered for `address`; none when it is not remembered.
TlsFiles RememberedTlsFiles(const NetworkAddress &address);

} // namespace kliro
