// What the whole program shares, set once before its first window.
#pragma once

namespace kliro {

// Sets the program's name, its font and icon, and the Russian texts of Qt's own dialogs.
void InitApplication();

} // namespace kliro
