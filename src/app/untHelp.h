// The program's help: HTML pages of our own shipped with the program, shown by the system's
// web viewer.
#pragma once

#include <QString>

namespace kliro {

// The help's contents page for the program in `programDir`: help/index.html beside it (the
// build folder, Windows), else ../share/kliro-configurator/help/index.html (installed on Linux).
// When neither is there, the place beside the program.
QString HelpFilePath(const QString &programDir);

// The help's contents page of this program.
QString HelpFilePath();

// Opens the help's contents in the system's viewer; reports and returns false when the help
// is missing or cannot be shown.
bool OpenHelp();

} // namespace kliro
