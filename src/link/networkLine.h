// A panel behind a serial device server, reached over the network: raw TCP (the server's serial
// side set to 57600 8N1 by its own configuration), telnet with the COM-port control option (the
// line set by us on connect), or TLS. The connection is made in the background, with a
// time-out of its own; the panel's protocol then runs over it as over a serial port.
#pragma once

#include "transferLine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QTcpSocket;
class QSslError;

namespace kliro {

class ComPortControl;

enum class NetworkKind
{
    Tcp,     // tcp://HOST:PORT
    Rfc2217, // rfc2217://HOST:PORT
    Tls,     // tls://HOST:PORT
};

struct NetworkAddress
{
    NetworkKind kind = NetworkKind::Tcp;
    QString host;
    quint16 port = 0;

    // "tcp://10.0.0.5:4001", as the technician types it and as the journal keeps it.
    QString text() const;
    // "10.0.0.5:4001"; an IPv6 host in brackets.
    QString hostPort() const;
    bool operator==(const NetworkAddress &) const = default;
};

// A port's name read as a network address: a known scheme, a host and a port 1..65535, nothing
// else; none for a serial device's name and for anything malformed.
std::optional<NetworkAddress> ParseNetworkAddress(const QString &name);
// The name starts like a network address ("tcp://", "rfc2217://", "tls://"), well-formed or not.
bool LooksLikeNetworkAddress(const QString &name);

// The kind in words, for the port list: "по сети, TCP", "по сети, RFC 2217", "по сети, TLS".
QString NetworkKindText(NetworkKind kind);

// The files a TLS connection checks the server with and shows itself by: the authority (PEM;
// empty: the system's authorities), and the client's certificate and unencrypted key (PEM;
// both empty: none).
struct TlsFiles
{
    QString authority;
    QString certificate;
    QString key;
    bool operator==(const TlsFiles &) const = default;
};

// How long a connection may take before it is given up.
inline constexpr int ConnectTimeoutMs = 10000;

class NetworkLine : public TransferLine
{
    Q_OBJECT

public:
    explicit NetworkLine(const NetworkAddress &address, const TlsFiles &tls = {},
                         QObject *parent = nullptr);
    ~NetworkLine() override;

    const NetworkAddress &address() const { return where; }
    void setConnectTimeout(int ms) { connectTimer.setInterval(ms); }

    QString name() const override { return where.text(); }
    bool isOpen() const override;
    // Starts connecting and returns false: opened() or openFailed() follows.
    bool reopen() override;
    bool opening() const override { return connecting; }
    void cancelOpening() override;
    QString openingCaption() const override;
    QString lossCause() const override { return lost_; }
    bool send(const QByteArray &bytes) override;
    QByteArray takeArrived() override;
    bool hasArrived() const override { return isOpen() && !arrivedBytes.isEmpty(); }

    // The connection closed on purpose (another port chosen, the program closing).
    void close();

private:
    void makeSocket();
    void socketConnected();
    void socketReadable();
    void socketError();
    void tlsErrors(const QList<QSslError> &errors);
    void flushControl();
    void becomeOpen();
    void failOpening(const QString &cause);
    void closeLater(const QString &cause);
    void closeLost();
    void dropSocket();
    QString socketCause() const;

    NetworkAddress where;
    TlsFiles tlsFiles;
    QTcpSocket *socket = nullptr;
    std::unique_ptr<ComPortControl> control;
    QByteArray arrivedBytes;
    QTimer connectTimer;
    QString tlsProblem; // the certificate check's verdict, when it refused the server
    QString lost_;      // why the line went, for the second line of the message
    bool connecting = false;
    bool ready = false;
    bool sending = false;
    bool closePending = false;
};

} // namespace kliro
