// The line the panel's protocol travels over: bytes out, bytes in, and word when it goes. A
// serial port is one; a network socket to a serial device server can be another. No protocol
// here: the transfer engine speaks it over whatever line it is given.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;
class QSerialPort;

namespace kliro {

class TransferLine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // What the technician knows the line by ("COM3", "/dev/ttyUSB0"); empty when it has none.
    virtual QString name() const = 0;
    // Open and not being closed after a loss.
    virtual bool isOpen() const = 0;
    // After a loss, the line opened again under its name (a re-plugged adapter comes back
    // under the same one); false when it will not open.
    virtual bool reopen() = 0;
    // `bytes` written and gone out; false when they could not go (the line is then closed,
    // and lost() follows once the caller has returned).
    virtual bool send(const QByteArray &bytes) = 0;
    // Everything that has arrived and was not taken yet.
    virtual QByteArray takeArrived() = 0;
    virtual bool hasArrived() const = 0;

    // A line that opens in the background (a network connection): reopen() has started it and
    // opened() or openFailed() will tell how it went. A serial port opens at once.
    virtual bool opening() const { return false; }
    // Gives the opening up ("Отмена"): nothing more is told of it.
    virtual void cancelOpening() {}
    // What the progress window says while it opens: "Подключение к 10.0.0.5:4001".
    virtual QString openingCaption() const { return {}; }
    // Why the line went, for the message's second line (the address and the cause); empty
    // where there is nothing to add.
    virtual QString lossCause() const { return {}; }

signals:
    // Bytes wait to be taken. Never while send() runs: what comes then is told after it.
    void arrived();
    // The line failed after it opened (an adapter pulled out) and has been closed.
    void lost();
    // The line is closing, for whatever reason: the panel at its end may be another one when
    // it opens again.
    void closing();
    // The line that was opening is open.
    void opened();
    // The line that was opening will not open: `cause` says why, with the address.
    void openFailed(const QString &cause);
};

// Any open QIODevice as a line: a buffer, a socket. It cannot be opened again once closed.
class DeviceLine : public TransferLine
{
    Q_OBJECT

public:
    explicit DeviceLine(QIODevice &device, QObject *parent = nullptr);

    QString name() const override { return {}; }
    bool isOpen() const override;
    bool reopen() override { return false; }
    bool send(const QByteArray &bytes) override;
    QByteArray takeArrived() override;
    bool hasArrived() const override;

    QIODevice &device() const { return io; }

protected:
    // The line is gone: closed once, after the notifier that said so has returned, then lost().
    void closeLater();
    bool lossPending() const { return closePending; }
    virtual void closeLost();

private:
    QIODevice &io;
    bool sending = false;
    bool closePending = false;
};

// A serial port as a line: its errors after opening are a lost line, and a lost port is opened
// again under its name by the next command.
class SerialLine : public DeviceLine
{
    Q_OBJECT

public:
    explicit SerialLine(QSerialPort &port, QObject *parent = nullptr);

    QString name() const override;
    bool reopen() override;

protected:
    void closeLost() override;

private:
    void portError();

    QSerialPort &port;
};

// Opens a serial port for the panel: 57600 8N1, no flow control, DTR and RTS off. A line that
// refuses the modem-control lines (a pseudo-terminal) is still a good line.
bool OpenPanelPort(QSerialPort &port);

} // namespace kliro
