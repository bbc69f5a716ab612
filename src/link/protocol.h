// The panel's wire protocol: request frames, the characters the receiver takes, the reply
// time-out and the texts of the link's failures.
#pragma once

#include "untData.h"

#include <QByteArray>
#include <QString>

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
bool IsReplyMark(char c);

QString NoReplyText();        // "Устройство не ответило на запрос!"
QString WriteMismatchText();  // "Ошибка записи данных"
QString PortOpenFailedText(); // "Ошибка подключения к порту!"
QString PortLostText();       // the line went away in the middle of the work

} // namespace kliro
