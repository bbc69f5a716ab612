/*
 * Builds the request frames the transfer engine sends, sorts the characters it receives and words
 * the link's failures, keeping no state between calls.
 */
#include "protocol.h"

#include "untFunc.h"

namespace kliro {

namespace {

QByteArray requestHead(char mark, int address)
{
    QByteArray frame;
    frame.reserve(WriteRequestLength);
    frame += mark;
    AppendHex(frame, unsigned(address), 4);
    return frame;
}

} // namespace

QByteArray ReadRequest(int address)
{
    return requestHead(ReadRequestMark, address);
}

QByteArray WriteRequest(const ImageBytes &image, int address)
{
    QByteArray frame = requestHead(WriteRequestMark, address);
    // Two hex digits a byte bring the frame to 1 + 4 + 16 = 21 characters; `address` + 7 must
    // still lie inside the image.
    for (int j = 0; j < BlockSize; ++j)
        AppendHex(frame, image[address + j]);
    return frame;
}

bool IsReplyMark(char c)
{
    return c == ReadReplyMark || c == WriteEchoMark;
}

// The markers lie outside the hex digits, so the receiver can tell a new reply's start from its
// data.
bool IsAcceptedChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
           IsReplyMark(c);
}

QString NoReplyText()
{
    return QStringLiteral(u"Устройство не ответило на запрос!");
}

QString WriteMismatchText()
{
    return QStringLiteral(u"Ошибка записи данных");
}

QString PortOpenFailedText()
{
    return QStringLiteral(u"Ошибка подключения к порту!");
}

QString PortLostText()
{
    return QStringLiteral(u"Связь с прибором потеряна: порт недоступен! Проверьте подключение "
                          u"и повторите команду.");
}

} // namespace kliro
