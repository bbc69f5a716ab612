// The telnet side of a serial device server that speaks the COM-port control option: on connect
// the server is asked for the panel's line (57600 baud, 8 data bits, no parity, 1 stop bit, no
// flow control, DTR and RTS off), and what it answers it has set is held to that. The panel's
// bytes cross in both directions with 0xFF doubled. Bytes in, bytes out: no socket here, so the
// byte sequences are tested as they are and what a server sends can be fuzzed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace kliro {

class ComPortControl
{
public:
    enum class State
    {
        Negotiating, // asked, not every setting answered yet
        Ready,       // the server set the line as asked
        Failed,      // the server refused, set something else, or broke the protocol
    };

    // The telnet option of the COM-port control commands, and the commands as they are sent
    // (the server answers each with its number plus 100).
    static constexpr unsigned char Option = 44;
    enum Command : unsigned char
    {
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
    };
    static constexpr unsigned char ServerAnswer = 100;
    // Values of SET-CONTROL.
    static constexpr unsigned char NoFlowControl = 1;
    static constexpr unsigned char XonXoffFlowControl = 2;
    static constexpr unsigned char HardwareFlowControl = 3;
    static constexpr unsigned char DtrOff = 9;
    static constexpr unsigned char RtsOff = 12;
    // SET-PARITY 1 is none; SET-STOPSIZE 1 is one stop bit.
    static constexpr unsigned char NoParity = 1;
    static constexpr unsigned char OneStopBit = 1;

    ComPortControl();
    ~ComPortControl();
    ComPortControl(const ComPortControl &) = delete;
    ComPortControl &operator=(const ComPortControl &) = delete;

    // The options offered on connect: the COM-port control, and 8-bit data both ways. The
    // settings follow once the server agrees to the control option.
    void start();
    // What came from the server: the panel's bytes go to takeData(), the server's answers
    // settle the state.
    void receive(QByteArrayView bytes);
    // The panel's bytes, on their way to the server.
    void send(QByteArrayView data);

    // What is to go to the server, in order, since the last call.
    QByteArray takeOutgoing();
    // The panel's bytes that came, in order, since the last call.
    QByteArray takeData();
    bool hasData() const { return !data.isEmpty(); }

    State state() const { return current; }
    // Why it failed, in Russian, for the second line of the message.
    QString failure() const { return why; }

private:
    struct Telnet;
    void event(int type, const char *buffer, std::size_t size, unsigned char option);
    void sendSettings();
    void answered(unsigned char command, QByteArrayView value);
    void fail(const QString &text);

    std::unique_ptr<Telnet> telnet;
    QByteArray outgoing;
    QByteArray data;
    State current = State::Negotiating;
    QString why;
    bool settingsSent = false;
    // The settings the server confirmed, one bit per command.
    unsigned confirmed = 0;
};

} // namespace kliro
