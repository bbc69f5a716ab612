#include "terminalText.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

namespace kliro::tool {

namespace {

struct NamedEscape
{
    char16_t c;
    const char *escape;
};

// A backslash of the text itself is doubled, so that no escape can be forged by one.
constexpr NamedEscape NamedEscapes[] = {
    {u'\\', "\\\\"},
    {u'\n', "\\n"},
    {u'\r', "\\r"},
    {u'\t', "\\t"},
};

// Marks that reorder what follows them on the screen, and the separators some terminals take
// for a new line.
bool steersText(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString TerminalText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        const auto known = std::find_if(std::begin(NamedEscapes), std::end(NamedEscapes),
                                        [c](const NamedEscape &named) { return named.c == c; });
        if (known != std::end(NamedEscapes))
            shown += QLatin1StringView(known->escape);
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (steersText(c))
            shown += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

QString TerminalLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = TerminalText(line);
    return lines.join(u'\n');
}

} // namespace kliro::tool
