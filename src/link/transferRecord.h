// What the link tells whoever keeps a record of its transfers (the journal): one record per
// transfer with the panel, told twice. Once when it starts (for a write: after the backup,
// before the first block; the write does not start when that cannot be recorded), and once
// at its end, whatever the end. The link holds no database: the recorder is set by the
// program or the tool that owns the link.
#pragma once

#include "pageCatalog.h"

#include <QString>
#include <optional>

namespace kliro {

enum class TransferOperation
{
    Read,          // "Считать"
    ReadToCompare, // the panel read for "Сравнить с прибором"
    WritePage,     // "Записать" on one page
    WriteAll,      // "Записать все"
    RestoreBackup, // "Восстановить копию": a backup written back whole
};

enum class TransferResult
{
    Unfinished,   // the transfer is under way (or the process ended before it did)
    Done,         // a read that brought the whole panel
    Verified,     // a write whose every block was read back as it was sent
    VerifyFailed, // a write read back with another byte, or whose reading back failed
    Interrupted,  // a write that stopped with no reply or a wrong echo at a block
    Cancelled,    // "Отмена"
    PortLost,     // the line went away
    Failed,       // a read without a reply, a write that did not start
};

struct TransferRecord
{
    QString id; // set by the recorder when the transfer starts; unique
    TransferOperation operation = TransferOperation::Read;
    std::optional<PageId> page; // "Записать"'s page
    QString port;
    // What the panel held before (for a write: what the backup holds) and after the transfer
    // (the mirror as the transfer left it); none where the panel's bytes are not known.
    std::optional<ImageBytes> before;
    std::optional<ImageBytes> after;
    // Of a write: the panel as it was planned to be left, every block as sent.
    std::optional<ImageBytes> written;
    QString backupPath;
    QString description; // of the shown settings: the provenance page's description
    TransferResult result = TransferResult::Unfinished;
    QString resultText;    // the link's message for an end that is not Done/Verified
    int blocksWritten = 0; // of a write: the blocks the panel confirmed...
    int blocksPlanned = 0; // ...of all it was to get
};

class TransferRecorder
{
public:
    virtual ~TransferRecorder() = default;
    // The transfer starts: `record` has no result yet; the recorder gives it its id. False,
    // with the reason, when it could not be recorded: a write then sends nothing.
    virtual bool transferStarted(TransferRecord &record, QString *reason) = 0;
    // The transfer ended; `record` is the one started, with its end. A write that ended before
    // its start was recorded (its read first failed) comes here with an empty id.
    virtual void transferFinished(const TransferRecord &record) = 0;
    // The port closed or changed: the panel at its end may be another one next time.
    virtual void panelForgotten() {}
};

} // namespace kliro
