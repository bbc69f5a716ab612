// The program's help: HTML pages of our own shipped beside the program, shown by the system's
// web viewer.
#pragma once

#include <QString>

namespace kliro {

// The help's contents page: help/index.html beside the program.
QString HelpFilePath();

// Opens the help's contents in the system's viewer; reports and returns false when the help
// is missing or cannot be shown.
bool OpenHelp();

} // namespace kliro
