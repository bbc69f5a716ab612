// The device link: request frames, the reply receiver, the reply time-out and the three
// transfers ("Считать", "Записать", "Записать все"). Works over any QIODevice; a QSerialPort
// additionally gets its errors watched and is reopened by the next command after a loss.
#pragma once

#include "untData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>
#include <span>
#include <utility>

class QIODevice;
class QSerialPort;

namespace kliro {

inline constexpr int BlockSize = 8;           // addresses per request
inline constexpr int ReplyLength = 21;        // read reply and write echo, marker included
inline constexpr int ReadRequestLength = 5;   // marker and address
inline constexpr int WriteRequestLength = 21; // marker, address and 8 bytes
inline constexpr int ReplyTimeoutMs = 1500;
inline constexpr int PanelBaudRate = 57600;

inline constexpr char ReadRequestMark = 0x0B;
inline constexpr char WriteRequestMark = 0x0F;
inline constexpr char ReadReplyMark = 0x0C;
inline constexpr char WriteEchoMark = 0x10;

// The panel's memory as far as a full read reaches: the last block, at 328, covers 328..335.
inline constexpr int PanelMemorySize = 336;

QByteArray ReadRequest(int address);
QByteArray WriteRequest(const ImageBytes &image, int address);

// The 24 characters the receiver takes: 0-9, A-F, a-f and the two reply markers.
bool IsAcceptedChar(char c);

QString NoReplyText();        // "Устройство не ответило на запрос!"
QString WriteMismatchText();  // "Ошибка записи данных"
QString PortOpenFailedText(); // "Ошибка подключения к порту!"
QString PortLostText();       // the line went away in the middle of the work

inline QString ReadCaption()
{
    return QStringLiteral(u"Считывание данных с прибора");
}
inline QString WriteCaption()
{
    return QStringLiteral(u"Запись данных в прибор");
}
inline QString ReadDescription()
{
    return QStringLiteral(u"Считано с прибора");
}

// The progress gauge: the position held inside minimum..maximum, and the share of the way done
// in whole percent (0 for an empty range).
int GaugePosition(int minimum, int maximum, int position);
int GaugePercent(int minimum, int maximum, int position);

// What "Записать" sends for the page shown: the encoders that bring the page into the image
// first, then the address ranges (first..last, as the panel's software counts them).
struct PageWritePlan
{
    using Encoder = void (*)(SharedData &);
    int page = 0;
    std::array<Encoder, 2> encoders{}; // empty entries: the page has no encoder yet
    std::array<std::pair<int, int>, 2> ranges{};
    int rangeCount = 0;
};

// Pages 1..5; nothing for the pages "Записать" is disabled on.
const PageWritePlan *WritePlanForPage(int page);

// Opens a serial port for the panel: 57600 8N1, no flow control, DTR and RTS off. A line that
// refuses the modem-control lines (a pseudo-terminal) is still a good line.
bool OpenPanelPort(QSerialPort &port);

class DeviceLink : public QObject
{
    Q_OBJECT

public:
    explicit DeviceLink(SharedData &data, QObject *parent = nullptr);

    // The line the link talks over; not owned. Reads come through readyRead.
    void setDevice(QIODevice *device);
    QIODevice *device() const { return vcComPort; }

    // The three commands. Each returns false, after telling why, when the line is not there.
    bool btnReadClick();
    bool btnWriteClick(int page);
    bool btnWriteAllClick();

    // "Отмена" (and any other way the progress window goes away): both flags cleared, so no
    // further request is sent. The outstanding request's time-out keeps running.
    void cancel();

    bool busy() const { return data.linkState.reading || data.linkState.writing; }

    // Characters as they came off the line, in order; each is taken as the receiver says.
    void receiveChars(QByteArrayView chars);

    // The receive handler: everything the device has ready goes to receiveChars.
    void vcComPortRxChar();

    // Run when tmrTimeOut expires.
    void tmrTimeOutTimer();

    QTimer tmrTimeOut;

signals:
    // The progress window: shown with its caption and gauge range, moved, hidden.
    void transferStarted(const QString &caption, int minimum, int maximum);
    void progressPosition(int position);
    void transferEnded();

    void readCompleted();  // image decoded, provenance set
    void writeCompleted(); // every block confirmed
    void writeStopped();   // an echo differed; waits for "Отмена"
    void beep();

    void frameSent(const QByteArray &frame);

private:
    void SendFrame(const QByteArray &frame);
    void startWrite(std::span<const std::pair<int, int>> ranges);
    void sendWriteBlock();
    void evaluateBuffer();
    void readAdvance();
    void writeAdvance();
    void completeRead();
    void endTransfer();
    void failTransfer(const QString &text);
    bool lineReady();
    void onPortError();
    void closeLostPort();
    void showTransfer(const QString &caption);

    SharedData &data;
    QIODevice *vcComPort = nullptr;
    ImageBytes readBlocks{}; // a read lands here and reaches the image only when complete
    bool sending = false;
    bool closePending = false;
};

} // namespace kliro
