/*
 * Opens a connection to a device server over plain TCP, telnet or TLS, and passes bytes between it
 * and the caller. An opening begins in reopen() and runs on socket signals and one timer;
 * whichever of becomeOpen(), failOpening() and cancelOpening() comes first clears `connecting`,
 * and the others then do nothing. Once `ready` is set, received bytes gather in arrivedBytes until
 * takeArrived(), and send() blocks until its bytes have left the socket. A line that breaks counts
 * as closed at once, but its socket is dropped and lost() emitted from the event loop, after the
 * current call has returned.
 */
#include "networkLine.h"

#include "comPortControl.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace kliro {

namespace {

// A 21-character frame is a few hundred bytes with TLS round it; a socket whose output does
// not go in this time belongs to a connection that is gone.
constexpr int DrainTimeoutMs = 1000;

// One row ties a scheme to its kind for recognising, parsing and printing alike. A new kind needs
// a row here and a case in NetworkKindText(), or it prints with an empty scheme.
struct Scheme
{
    const char16_t *name;
    NetworkKind kind;
};
constexpr Scheme Schemes[] = {
    {u"tcp", NetworkKind::Tcp},
    {u"rfc2217", NetworkKind::Rfc2217},
    {u"tls", NetworkKind::Tls},
};

QString schemeOf(NetworkKind kind)
{
    for (const Scheme &scheme : Schemes)
        if (scheme.kind == kind)
            return QString::fromUtf16(scheme.name);
    return {};
}

// The client's key: RSA or EC, PEM, without a passphrase.
QSslKey readKey(const QString &path)
{
    // A path that is empty or cannot be opened gives a null key, which reopen() reports as an
    // unreadable key.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pem = file.readAll();
    // QSslKey has to be told the algorithm and is null when the PEM does not match it, so the two
    // are tried in turn.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

} // namespace

QString NetworkAddress::hostPort() const
{
    // A colon in the host can only mean IPv6. Host "fe80::1" with port 4001 gives
    // "[fe80::1]:4001"; without brackets the port would read as part of the address.
    const bool v6 = host.contains(u':');
    return QStringLiteral("%1%2%3:%4")
        .arg(v6 ? QStringLiteral("[") : QString(), host, v6 ? QStringLiteral("]") : QString())
        .arg(port);
}

QString NetworkAddress::text() const
{
    return schemeOf(kind) + QStringLiteral("://") + hostPort();
}

bool LooksLikeNetworkAddress(const QString &name)
{
    for (const Scheme &scheme : Schemes)
        if (name.startsWith(QString::fromUtf16(scheme.name) + QStringLiteral("://"),
                            Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<NetworkAddress> ParseNetworkAddress(const QString &name)
{
    if (!LooksLikeNetworkAddress(name) || name.contains(u' '))
        return std::nullopt;
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == u"/") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    NetworkAddress address;
    for (const Scheme &scheme : Schemes)
        if (url.scheme().compare(QString::fromUtf16(scheme.name), Qt::CaseInsensitive) == 0)
            address.kind = scheme.kind;
    // QUrl gives an IPv6 host without its brackets; hostPort() puts them back.
    address.host = url.host();
    address.port = quint16(url.port());
    return address;
}

QString NetworkKindText(NetworkKind kind)
{
    switch (kind) {
    case NetworkKind::Tcp:
        return QStringLiteral(u"по сети, TCP");
    case NetworkKind::Rfc2217:
        return QStringLiteral(u"по сети, RFC 2217");
    case NetworkKind::Tls:
        return QStringLiteral(u"по сети, TLS");
    }
    return {};
}

NetworkLine::NetworkLine(const NetworkAddress &address, const TlsFiles &tls, QObject *parent)
    : TransferLine(parent), where(address), tlsFiles(tls)
{
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(ConnectTimeoutMs);
    // The seconds are taken from the timer, as setConnectTimeout() may have changed them; the
    // division drops the fraction, so 2500 ms is told as 2.
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        failOpening(
            QStringLiteral(u"сервер не ответил за %1 с").arg(connectTimer.interval() / 1000));
    });
}

NetworkLine::~NetworkLine()
{
    // Dropped here because QObject would delete its child socket only after this class's members
    // are gone. No signal is emitted.
    dropSocket();
}

bool NetworkLine::isOpen() const
{
    // `ready` stays true until closeLost() runs, so a line already known to be broken is told
    // apart by closePending.
    return ready && !closePending;
}

QString NetworkLine::openingCaption() const
{
    return QStringLiteral(u"Подключение к %1").arg(where.hostPort());
}

void NetworkLine::makeSocket()
{
    dropSocket();
    if (where.kind == NetworkKind::Tls) {
        auto *tls = new QSslSocket(this);
        // A TLS line takes the option on connected() but opens on encrypted(): the TCP connection
        // alone does not yet prove the server.
        connect(tls, &QSslSocket::connected, this,
                [tls] { tls->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        connect(tls, &QSslSocket::encrypted, this, &NetworkLine::becomeOpen);
        connect(tls, &QSslSocket::sslErrors, this, &NetworkLine::tlsErrors);
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &NetworkLine::socketConnected);
    }
    connect(socket, &QTcpSocket::readyRead, this, &NetworkLine::socketReadable);
    connect(socket, &QTcpSocket::errorOccurred, this, &NetworkLine::socketError);
}

bool NetworkLine::reopen()
{
    // True means usable now. False covers an opening under way and a broken line whose closeLost()
    // is still queued; starting a new socket then would have it dropped by that call.
    if (connecting || closePending)
        return false;
    if (ready)
        return true;
    makeSocket();
    // Without a control object bytes pass unchanged, as TCP and TLS need; for telnet
    // socketConnected() makes a fresh one, since a negotiation belongs to one connection.
    control.reset();
    arrivedBytes.clear();
    tlsProblem.clear();
    lost_.clear();
    connecting = true;
    // Runs until becomeOpen(), so the limit covers the TLS handshake or the telnet negotiation as
    // well as the TCP connection.
    connectTimer.start();
    if (where.kind != NetworkKind::Tls) {
        socket->connectToHost(where.host, where.port);
        return false;
    }
    auto *tls = static_cast<QSslSocket *>(socket);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tlsFiles.authority.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(tlsFiles.authority);
        if (authorities.isEmpty()) {
            // Told once the caller has returned, as every other way an opening ends.
            QMetaObject::invokeMethod(
                this,
                [this, path = tlsFiles.authority] {
                    failOpening(
                        QStringLiteral(u"файл центра сертификации «%1» не прочитан").arg(path));
                },
                Qt::QueuedConnection);
            // `connecting` stays true and the unconnected socket stays in place, so the queued
            // failOpening() finds an opening to end.
            return false;
        }
        // Replaces the system's authorities instead of adding to them: with a file given, a server
        // vouched for only by a public authority is refused.
        config.setCaCertificates(authorities);
    }
    // Either path alone asks for a client certificate, and then both must load: a certificate
    // without a key fails on the null key. If neither can be read, the certificate is the one
    // named.
    if (!tlsFiles.certificate.isEmpty() || !tlsFiles.key.isEmpty()) {
        const QList<QSslCertificate> own = QSslCertificate::fromPath(tlsFiles.certificate);
        const QSslKey key = readKey(tlsFiles.key);
        if (own.isEmpty() || key.isNull()) {
            QMetaObject::invokeMethod(
                this,
                [this, own = own.isEmpty()] {
                    failOpening(own ? QStringLiteral(u"сертификат клиента «%1» не прочитан")
                                          .arg(tlsFiles.certificate)
                                    : QStringLiteral(u"ключ клиента «%1» не прочитан (нужен "
                                                     u"ключ PEM без пароля)")
                                          .arg(tlsFiles.key));
                },
                Qt::QueuedConnection);
            return false;
        }
        // The client's own certificate must come first in its file, as the rest of the list is not
        // used.
        config.setLocalCertificate(own.first());
        config.setPrivateKey(key);
    }
    tls->setSslConfiguration(config);
    tls->connectToHostEncrypted(where.host, where.port);
    return false;
}

void NetworkLine::cancelOpening()
{
    // Ends the opening silently: neither openFailed() nor closing() is emitted.
    if (!connecting)
        return;
    connecting = false;
    connectTimer.stop();
    dropSocket();
}

void NetworkLine::close()
{
    cancelOpening();
    // Emitted while the socket still exists and `ready` is still set; an opening that was merely
    // cancelled gets no closing().
    if (ready)
        emit closing();
    ready = false;
    closePending = false;
    dropSocket();
}

void NetworkLine::socketConnected()
{
    // One small frame, then its reply: nothing is gained by holding a frame back for the next.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Raw TCP is open as soon as it connects. A telnet line keeps `connecting` set, and the timer
    // running, until socketReadable() sees the control Ready.
    if (where.kind != NetworkKind::Rfc2217)
        return becomeOpen();
    // The line is not the panel's until the server has set it as asked.
    control = std::make_unique<ComPortControl>();
    control->start();
    flushControl();
}

void NetworkLine::flushControl()
{
    // Needs a control object. ComPortControl only queues its bytes, so this follows each step that
    // may have produced an answer.
    const QByteArray out = control->takeOutgoing();
    if (!out.isEmpty() && socket)
        socket->write(out);
}

void NetworkLine::becomeOpen()
{
    if (!connecting)
        return;
    connecting = false;
    connectTimer.stop();
    // Both flags are settled before opened(), so a slot may call send() straight away.
    ready = true;
    emit opened();
}

void NetworkLine::socketReadable()
{
    if (!socket)
        return;
    const QByteArray bytes = socket->readAll();
    if (control) {
        control->receive(bytes);
        flushControl();
        if (control->state() == ComPortControl::State::Failed) {
            const QString cause = control->failure();
            return connecting ? failOpening(cause) : closeLater(cause);
        }
        if (connecting && control->state() == ComPortControl::State::Ready)
            becomeOpen();
        // What the panel sends before the line is set is nobody's reply.
        const QByteArray panel = control->takeData();
        // takeData() is called even when the line is not ready, which empties it; otherwise early
        // bytes would surface later as a reply.
        if (ready)
            arrivedBytes += panel;
    } else if (ready) {
        arrivedBytes += bytes;
    }
    // During send() the signal is held back, and send() queues it afterwards. Bytes accumulate: a
    // 21-byte frame arriving as 8 and 13 gives two arrived(), the second with all 21 if nothing
    // was taken between.
    if (!sending && isOpen() && !arrivedBytes.isEmpty())
        emit arrived();
}

QString NetworkLine::socketCause() const
{
    // The certificate verdict goes first, since the socket itself would report just a failed
    // handshake.
    if (!tlsProblem.isEmpty())
        return tlsProblem;
    switch (socket ? socket->error() : QAbstractSocket::UnknownSocketError) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral(u"соединение отклонено: сервер не принимает подключения на этом "
                              u"порту");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral(u"узел «%1» не найден").arg(where.host);
    case QAbstractSocket::RemoteHostClosedError:
        // The wording depends on `connecting`, so the cause must be worked out before
        // failOpening() clears that flag, as socketError() does.
        return connecting ? QStringLiteral(u"сервер закрыл соединение")
                          : QStringLiteral(u"соединение разорвано сервером");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral(u"сервер не отвечает");
    case QAbstractSocket::NetworkError:
        return QStringLiteral(u"сеть недоступна или соединение прервано");
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral(u"сервер %1 отказал в соединении TLS (%2); если он требует "
                              u"сертификат клиента, укажите сертификат и ключ")
            .arg(where.host, socket->errorString());
    default:
        return socket ? socket->errorString() : QString();
    }
}

void NetworkLine::tlsErrors(const QList<QSslError> &errors)
{
    // Never ignored: a server the authorities do not vouch for is not the panel's.
    for (const QSslError &error : errors) {
        // This only records the reason. As ignoreSslErrors() is not called, the socket gives up
        // the handshake and socketError() ends the opening with this text. The first error with a
        // wording of its own wins, even behind others in the list; if none has one, the first
        // error's own text is used.
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            tlsProblem = QStringLiteral(u"сертификат сервера выдан не на имя «%1»: соединение "
                                        u"отклонено")
                             .arg(where.host);
            return;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            tlsProblem = QStringLiteral(u"срок действия сертификата сервера «%1» истёк или ещё не "
                                        u"начался: соединение отклонено")
                             .arg(where.host);
            return;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            tlsProblem = QStringLiteral(u"сертификат сервера «%1» не заверен доверенным центром "
                                        u"сертификации: соединение отклонено")
                             .arg(where.host);
            return;
        default:
            break;
        }
    }
    if (!errors.isEmpty())
        tlsProblem = QStringLiteral(u"сертификат сервера «%1» не принят (%2): соединение отклонено")
                         .arg(where.host, errors.first().errorString());
}

void NetworkLine::socketError()
{
    if (connecting)
        return failOpening(socketCause());
    if (ready)
        closeLater(socketCause());
}

void NetworkLine::failOpening(const QString &cause)
{
    // A timeout, a socket error and a telnet refusal may follow one another; the first ends the
    // opening and openFailed() is emitted once for it.
    if (!connecting)
        return;
    connecting = false;
    connectTimer.stop();
    // Dropped before the signal, so a slot of openFailed() can call reopen() at once.
    dropSocket();
    emit openFailed(QStringLiteral(u"%1: %2").arg(where.text(), cause));
}

void NetworkLine::closeLater(const QString &cause)
{
    // The first cause is kept: an error raised inside send()'s wait is not overwritten when send()
    // then reports its own failure.
    if (closePending || !ready)
        return;
    closePending = true;
    lost_ = QStringLiteral(u"%1: %2").arg(where.text(), cause);
    // Queued because the callers are inside send() or a signal of the socket, which must not lose
    // the socket under them.
    QMetaObject::invokeMethod(this, &NetworkLine::closeLost, Qt::QueuedConnection);
}

void NetworkLine::closeLost()
{
    // closing() comes while the socket exists, lost() after both flags are cleared: before that,
    // reopen() from a slot of lost() would refuse or claim the line is open.
    emit closing();
    ready = false;
    closePending = false;
    dropSocket();
    emit lost();
}

void NetworkLine::dropSocket()
{
    if (!socket)
        return;
    // Disconnected first, so that abort() cannot call back into socketError(). deleteLater()
    // because this may run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
}

bool NetworkLine::send(const QByteArray &bytes)
{
    if (!isOpen() || !socket)
        return false;
    QByteArray out = bytes;
    if (control) {
        // Doubling 0xFF can make the output longer: 10 FF goes out as 10 FF FF. Hence the size
        // check below is against `out`, not `bytes`.
        control->send(bytes);
        out = control->takeOutgoing();
    }
    // The frame has left once the socket has handed it to the system: the reply time-out
    // starts then, so the network's round trip counts against it. What arrives meanwhile is
    // told after the frame is out.
    sending = true;
    bool drained = socket->write(out) == out.size();
    // The time-out applies to each wait, so a slow socket that keeps making progress is not given
    // up. The wait can itself deliver readyRead and errorOccurred, so socketReadable() and
    // socketError() may run before it returns.
    while (drained && socket && socket->bytesToWrite() > 0)
        drained = socket->waitForBytesWritten(DrainTimeoutMs);
    sending = false;
    if (!drained || !socket) {
        // The fallback text serves when there is no socket, or no error text, to name a cause.
        closeLater(socketCause().isEmpty() ? QStringLiteral(u"данные не уходят в сеть")
                                           : socketCause());
        return false;
    }
    if (!arrivedBytes.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again, as the bytes may have been taken or the line lost before the
                // queued call runs.
                if (hasArrived())
                    emit arrived();
            },
            Qt::QueuedConnection);
    return true;
}

QByteArray NetworkLine::takeArrived()
{
    // Leaves the buffer empty, so the same bytes are not handed out twice.
    return std::exchange(arrivedBytes, {});
}

} // namespace kliro
