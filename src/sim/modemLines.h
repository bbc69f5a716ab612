// Modem-control lines refused, as some USB-serial drivers refuse them.
//
// A pseudo-terminal refuses DTR and RTS itself, always in the same words (an unsupported
// request); a driver may refuse them with another error, and Windows reports its refusal as an
// unknown one. RefuseModemLines makes the kernel answer every request of this process to raise
// or drop DTR or RTS with `error` (an errno value), whichever line it is made on: the program's
// own code and Qt's run unchanged. It lasts as long as the process and cannot be taken back; a
// later call's error replaces an earlier one's. Linux only (a seccomp filter).
#pragma once

#include <QString>

namespace kliro::sim {

// False, with the reason in `why`, where the system does not allow it.
bool RefuseModemLines(int error, QString *why = nullptr);

} // namespace kliro::sim
