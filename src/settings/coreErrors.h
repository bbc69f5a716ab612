// How the core reports what went wrong: a kind, which callers act on, and the Russian text,
// which the technician reads. The core never shows anything itself.
#pragma once

#include <QString>
#include <functional>

namespace kliro {

enum class ErrorKind
{
    ChecksumMismatch, // the settings do not add up to their checksum byte
    FileCorrupt,      // a settings file failed its checks and was not loaded
    FileAccess,       // a file could not be opened, read or written
    NoReply,          // the panel did not answer in time
    WriteMismatch,    // the panel's echo differed from the block sent
    PortOpenFailed,   // the serial port could not be opened
    PortLost,         // the serial port went away during a transfer
    BackupFailed,     // the backup before a write could not be saved: nothing was written
    VerifyFailed,     // a write read back found other bytes than were sent, or could not be read
    JournalFailed,    // the journal could not record a transfer (a write then sends nothing)
    PanelChanged,     // before a write, the panel on the line held other settings than the one
                      // read, where the write does not reach: nothing was written
    SettingRefused,   // a setting of the program was refused: its default is used
};

using ErrorSink = std::function<void(ErrorKind, const QString &)>;

} // namespace kliro
