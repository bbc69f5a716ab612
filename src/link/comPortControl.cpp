/*
 * Speaks telnet with a serial port server and has it set the port as the panel needs, by the
 * COM-port control option of RFC 2217. Nothing here touches a socket: received bytes go in through
 * receive(), and the caller collects what is to be sent from takeOutgoing() and the panel's bytes
 * from takeData(). libtelnet parses and frames, reporting back through event(). After start() the
 * server's consent to the option triggers the settings; once each is confirmed the state becomes
 * Ready, while a refusal or a wrong value ends in Failed with the reason in `why`.
 */
#include "comPortControl.h"

#include "protocol.h"

#include <libtelnet.h>

namespace kliro {

namespace {

// What we speak: the COM-port control and binary data from our side, binary data from the
// server's. Anything else the server offers is refused by the library.
const telnet_telopt_t Options[] = {
    {ComPortControl::Option, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// The command's place in the mask of confirmed settings; the code must be smaller than the number
// of bits in an unsigned.
constexpr unsigned bit(unsigned char command)
{
    return 1u << command;
}

constexpr unsigned AllSettings = bit(ComPortControl::SetBaudRate) |
                                 bit(ComPortControl::SetDataSize) | bit(ComPortControl::SetParity) |
                                 bit(ComPortControl::SetStopSize) | bit(ComPortControl::SetControl);

// Takes the code without the server's offset. The default can stand for SET-CONTROL because
// answered() lets no code above it through.
QString commandName(unsigned char command)
{
    switch (command) {
    case ComPortControl::SetBaudRate:
        return QStringLiteral("SET-BAUDRATE");
    case ComPortControl::SetDataSize:
        return QStringLiteral("SET-DATASIZE");
    case ComPortControl::SetParity:
        return QStringLiteral("SET-PARITY");
    case ComPortControl::SetStopSize:
        return QStringLiteral("SET-STOPSIZE");
    default:
        return QStringLiteral("SET-CONTROL");
    }
}

// No parity has no case, since a name is asked for only when the answer differs from NoParity.
// Other values show as their number: 9 gives "код 9".
QString parityName(unsigned char value)
{
    switch (value) {
    case 2:
        return QStringLiteral(u"нечёт");
    case 3:
        return QStringLiteral(u"чёт");
    case 4:
        return QStringLiteral(u"метка");
    case 5:
        return QStringLiteral(u"пробел");
    default:
        return QStringLiteral(u"код %1").arg(value);
    }
}

// The codes are not the counts: 3 means one and a half stop bits.
QString stopName(unsigned char value)
{
    switch (value) {
    case 2:
        return QStringLiteral(u"2");
    case 3:
        return QStringLiteral(u"1,5");
    default:
        return QStringLiteral(u"код %1").arg(value);
    }
}

} // namespace

// Owns the libtelnet session and frees it together with the object.
struct ComPortControl::Telnet
{
    telnet_t *state = nullptr;
    ~Telnet()
    {
        if (state)
            telnet_free(state);
    }
};

ComPortControl::ComPortControl() : telnet(std::make_unique<Telnet>())
{
    // The library keeps `this` for its callbacks, so the object must stay at one address as long
    // as the session lives.
    telnet->state = telnet_init(
        Options,
        [](telnet_t *, telnet_event_t *event, void *self) {
            // The event is a union, so its type decides which member may be read. The range test
            // relies on WILL, WONT, DO and DONT being neighbours in the library's enumeration.
            const unsigned char option =
                event->type == TELNET_EV_SUBNEGOTIATION                          ? event->sub.telopt
                : event->type >= TELNET_EV_WILL && event->type <= TELNET_EV_DONT ? event->neg.telopt
                                                                                 : 0;
            const char *buffer = nullptr;
            std::size_t size = 0;
            if (event->type == TELNET_EV_DATA || event->type == TELNET_EV_SEND) {
                buffer = event->data.buffer;
                size = event->data.size;
            } else if (event->type == TELNET_EV_SUBNEGOTIATION) {
                buffer = event->sub.buffer;
                size = event->sub.size;
            }
            static_cast<ComPortControl *>(self)->event(event->type, buffer, size, option);
        },
        0, this);
}

// Defined here, where Telnet is a complete type, as the unique_ptr needs in order to delete it.
ComPortControl::~ComPortControl() = default;

void ComPortControl::start()
{
    // These calls only queue bytes through the SEND event, so the caller has to collect
    // takeOutgoing() afterwards. Binary is asked for in both directions because plain telnet gives
    // a carriage return a special meaning, which would disturb the panel's data.
    telnet_negotiate(telnet->state, TELNET_WILL, Option);
    telnet_negotiate(telnet->state, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet->state, TELNET_DO, TELNET_TELOPT_BINARY);
}

void ComPortControl::receive(QByteArrayView bytes)
{
    if (current == State::Failed || bytes.isEmpty())
        return;
    // The callbacks run inside this call. One portion of input can yield data, replies to send and
    // a change of state, so all three are worth checking after it.
    telnet_recv(telnet->state, bytes.data(), std::size_t(bytes.size()));
}

void ComPortControl::send(QByteArrayView bytes)
{
    if (current == State::Failed || bytes.isEmpty())
        return;
    // The library doubles a 0xFF byte, which telnet would otherwise take for the start of a
    // command.
    telnet_send(telnet->state, bytes.data(), std::size_t(bytes.size()));
}

QByteArray ComPortControl::takeOutgoing()
{
    return std::exchange(outgoing, {});
}

QByteArray ComPortControl::takeData()
{
    return std::exchange(data, {});
}

void ComPortControl::event(int type, const char *buffer, std::size_t size, unsigned char option)
{
    switch (type) {
    case TELNET_EV_DATA:
        data.append(buffer, qsizetype(size));
        break;
    case TELNET_EV_SEND:
        outgoing.append(buffer, qsizetype(size));
        break;
    case TELNET_EV_DO:
        if (option == Option)
            sendSettings();
        break;
    case TELNET_EV_DONT:
        if (option == Option)
            fail(QStringLiteral(u"сервер не управляет COM-портом (RFC 2217 не поддерживается)"));
        break;
    case TELNET_EV_SUBNEGOTIATION:
        // The first byte is the command and the rest its value; an empty subnegotiation has no
        // byte to read.
        if (option == Option && size > 0)
            answered(static_cast<unsigned char>(buffer[0]),
                     QByteArrayView(buffer + 1, qsizetype(size - 1)));
        break;
    case TELNET_EV_ERROR:
        fail(QStringLiteral(u"сервер нарушил протокол telnet"));
        break;
    default:
        break; // the server's own option requests are answered by the library
    }
}

void ComPortControl::sendSettings()
{
    if (settingsSent)
        return;
    settingsSent = true;
    const auto command = [this](unsigned char code, QByteArray value) {
        value.prepend(char(code));
        telnet_subnegotiation(telnet->state, Option, value.constData(), std::size_t(value.size()));
    };
    const quint32 baud = PanelBaudRate;
    // The rate goes highest byte first: 9600, for example, is 0x2580 and is sent as 00 00 25 80.
    // The array's size is passed explicitly because zero bytes are part of the value.
    const char rate[] = {char(baud >> 24), char(baud >> 16 & 0xFF), char(baud >> 8 & 0xFF),
                         char(baud & 0xFF)};
    command(SetBaudRate, QByteArray(rate, sizeof rate));
    command(SetDataSize, QByteArray(1, char(8)));
    command(SetParity, QByteArray(1, char(NoParity)));
    command(SetStopSize, QByteArray(1, char(OneStopBit)));
    command(SetControl, QByteArray(1, char(NoFlowControl)));
    // As the serial port has them; servers that cannot set them (or do not say) are no fault.
    command(SetControl, QByteArray(1, char(DtrOff)));
    command(SetControl, QByteArray(1, char(RtsOff)));
}

void ComPortControl::answered(unsigned char command, QByteArrayView value)
{
    if (command <= ServerAnswer || command > ServerAnswer + SetControl)
        return; // notifications of line and modem state, and answers to what we never ask
    // From here on the code is the one we sent, between 1 and SetControl, so it fits commandName()
    // and bit().
    command -= ServerAnswer;
    // The length is checked before any byte is read: the rate has four, every other setting one.
    const qsizetype expected = command == SetBaudRate ? 4 : 1;
    if (value.size() != expected)
        return fail(
            QStringLiteral(u"сервер прислал неверный ответ на %1").arg(commandName(command)));
    const auto byte = static_cast<unsigned char>(value[0]);
    switch (command) {
    case SetBaudRate: {
        // Each byte is made unsigned before widening. With a signed char, the 0x80 of 00 00 25 80
        // would become 0xFFFFFF80 and spoil the 9600.
        const quint32 baud = quint32(byte) << 24 | quint32(quint8(value[1])) << 16 |
                             quint32(quint8(value[2])) << 8 | quint32(quint8(value[3]));
        if (baud != PanelBaudRate)
            return fail(QStringLiteral(u"сервер установил скорость %1 бод вместо %2")
                            .arg(baud)
                            .arg(PanelBaudRate));
        break;
    }
    case SetDataSize:
        if (byte != 8)
            return fail(QStringLiteral(u"сервер установил %1 бит данных вместо 8").arg(byte));
        break;
    case SetParity:
        if (byte != NoParity)
            return fail(QStringLiteral(u"сервер установил чётность «%1» вместо «нет»")
                            .arg(parityName(byte)));
        break;
    case SetStopSize:
        if (byte != OneStopBit)
            return fail(QStringLiteral(u"сервер установил стоповых битов: %1 вместо 1")
                            .arg(stopName(byte)));
        break;
    default:
        // SET-CONTROL answers both the flow control and the modem lines: only the first counts.
        if (byte == XonXoffFlowControl || byte == HardwareFlowControl)
            return fail(QStringLiteral(u"сервер установил управление потоком «%1» вместо «нет»")
                            .arg(byte == XonXoffFlowControl ? QStringLiteral(u"XON/XOFF")
                                                            : QStringLiteral(u"аппаратное")));
        // An answer about DTR or RTS leaves here without confirming anything, so SetControl counts
        // only once the server reports no flow control.
        if (byte != NoFlowControl)
            return;
        break;
    }
    // Answers may come in any order, and a repeated one sets the same bit again. Testing for
    // Negotiating keeps a failed session from turning Ready when a good answer follows in the same
    // input.
    confirmed |= bit(command);
    if (current == State::Negotiating && (confirmed & AllSettings) == AllSettings)
        current = State::Ready;
}

void ComPortControl::fail(const QString &text)
{
    // The first reason is kept, as later errors may only follow from it. A wrong answer that
    // arrives after Ready still ends here.
    if (current == State::Failed)
        return;
    current = State::Failed;
    why = text;
}

} // namespace kliro
