// Text from outside the tool (the fields of a journal's entries, the team's server's words) as
// the tool prints it: every character that would steer the terminal or split the line shown as
// an escape. A site named with an escape sequence cannot repaint the screen, and a description
// with a line break cannot forge a line of its own ("Результат:\tЗаписано и проверено").
#pragma once

#include <QString>

namespace kliro::tool {

// On one line: "\n", "\r", "\t" and "\\" for a backslash; other control characters as "\xHH";
// the line and paragraph separators and the marks that turn the direction of the text as
// "\uHHHH". Everything else as it is.
QString TerminalText(const QString &text);

// A message of several lines of the tool's own, each with outside text in it: the lines kept,
// what is in them shown as TerminalText shows it.
QString TerminalLines(const QString &text);

} // namespace kliro::tool
