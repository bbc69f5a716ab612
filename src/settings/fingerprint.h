// The fingerprint of settings: a short code of what a panel's settings are, from the bytes
// "Записать все" carries, so that two configurations that would leave a panel the same have
// the same code, whatever their description, file or time. Shown as "3F2A-91C0".
#pragma once

#include "untData.h"

#include <QString>

namespace kliro {

// The first four bytes of the SHA-256 of the image's bytes in the write-all ranges (the
// checksum byte left out: it follows from them), as two groups of four upper-case hex digits.
QString ImageFingerprint(const ImageBytes &image);

// The fingerprint of shown settings: their working copies encoded into a copy of their image
// first, as "Записать все" would send them.
QString SettingsFingerprint(const SharedData &settings);

} // namespace kliro
