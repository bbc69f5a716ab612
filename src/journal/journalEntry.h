// One entry of the journal of transfers: who changed or read which panel, when, where, how it
// ended, and what the panel held before and after. Entries are only ever added; a reason is
// the one thing that can be added to an entry later.
#pragma once

#include "pageCatalog.h"
#include "transferRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kliro {

// One row of what a transfer changed as the pages show it, passwords masked.
struct JournalDifference
{
    QString page;      // the tab's caption: "Шлейфы"
    QString itemTitle; // "ШС04:"
    QString caption;   // the column's; empty for a row of one value
    QString before;
    QString after;

    bool operator==(const JournalDifference &) const = default;
};

struct JournalEntry
{
    QString id; // a QUuid without braces, lower case

    // Written when the transfer starts.
    QDateTime startedUtc;
    QDateTime startedLocal; // the computer's clock then, with its offset from UTC
    QString technician;
    QString computer;
    QString port;
    QString site; // "Объект"
    TransferOperation operation = TransferOperation::Read;
    std::optional<PageId> page;
    std::optional<ImageBytes> before; // for a write: what the backup holds
    QString beforeFingerprint;
    QString description; // of the shown settings
    QString backupPath;
    // The write job this try belongs to: the id of its first try ("Повторить запись" and
    // "Восстановить копию" continue the job of the write they repeat); an entry's own id
    // when it starts its job, and for an entry of an older journal.
    QString jobId;
    // What the panel held before the job's first try; none when this entry is that try.
    std::optional<ImageBytes> jobBefore;
    // The checks' warnings the write was made over ("Записать всё равно"), each as shown.
    QStringList warningsWrittenOver;

    // Written when it ends; an entry that never got its end is Unfinished.
    TransferResult result = TransferResult::Unfinished;
    QString resultText; // the link's message
    int blocksWritten = 0;
    int blocksPlanned = 0;
    QDateTime endedUtc; // invalid while unfinished
    QDateTime endedLocal;
    std::optional<ImageBytes> after;
    QString afterFingerprint;
    // Of a write: the panel as the write meant to leave it (every block as sent).
    std::optional<ImageBytes> written;
    // From the panel before the job's first try to the panel after this one; Journal::entries()
    // leaves them out.
    QList<JournalDifference> differences;

    QString reason; // added later by the technician

    // On the team's server: the login that sent the entry (the server's own mark; `technician`
    // is the name the program was given). Empty in the laptop's journal.
    QString login;
    // The hash of the entry's last record in its journal's chain (its end, or its start while
    // unfinished; a reason added later has a record of its own): what a printed act names.
    QString chainHash;

    // The images' bytes of the users' passwords are zero and the differences do not name
    // them: an entry of the team's shared journal.
    bool passwordsBlanked = false;
};

// Which entries a list shows; an empty field does not filter.
struct JournalFilter
{
    QString site;    // a part of the site's name, in any case
    QDateTime since; // started at or after
    QDateTime until; // started before
    std::optional<TransferOperation> operation;
    // The transfers the register attaches to one panel, named by its site's name and its own:
    // the same panel in this computer's journal and on the team's server, where it has an id
    // of its own. Empty: every transfer.
    QString panelSite;
    QString panelName;
};

// "Считывание", "Запись страницы", ...
QString OperationText(TransferOperation operation);
// Every operation the journal names, in the order a list of them offers them.
QList<TransferOperation> TransferOperations();
// "Записано и проверено", "Прервано: записано 10 из 29 блоков", ... A write that stopped says
// how many of its blocks the panel confirmed.
QString ResultText(TransferResult result, int blocksWritten = 0, int blocksPlanned = 0);
// An entry's result; a whole read of a panel whose sum did not hold says so
// (ReadWithWrongSumText).
QString ResultText(const JournalEntry &entry);
QString ReadWithWrongSumText(); // "Считано, контрольная сумма неверна"
// The result with the link's message, each fact said once: "Прервано: записано 10 из 29 блоков.
// Устройство не ответило на запрос!", "Связь с прибором потеряна: … Записано 10 из 29 блоков."
QString ResultWithMessage(const JournalEntry &entry);
// Whether the entry is a write that stopped before its last block was confirmed.
bool IsCutWrite(const JournalEntry &entry);
// The job the entry belongs to: its jobId, or its own id when none was recorded.
QString JobOf(const JournalEntry &entry);
// What the panel held before the entry's job began.
std::optional<ImageBytes> JobBefore(const JournalEntry &entry);

// The codes the journal stores, which never change with the texts: "write-page", "verified".
// Unfinished has none: it is the absence of an end.
QString OperationCode(TransferOperation operation);
std::optional<TransferOperation> OperationFromCode(const QString &code);
QString ResultCode(TransferResult result);
std::optional<TransferResult> ResultFromCode(const QString &code);

// Who made the entry as a list shows it: the technician's name, and on the team's server the
// login that sent it beside it, "Иванов И. И. (ivanov)".
QString TechnicianText(const JournalEntry &entry);

// Whether the entry's images hold the users' passwords as the panel held them; false for an
// entry of the shared journal (the window says "пароли не включены").
bool PasswordsIncluded(const JournalEntry &entry);

// The entry as the shared journal keeps it: bytes 192..255 (the users' passwords) of both images
// zero, the checksum byte less what they added to it (so that it tells of the other bytes as it
// did, and nothing of theirs), the password rows of the differences without their texts.
JournalEntry BlankedForSharing(const JournalEntry &entry);

// `image` with the users' passwords (bytes 192..255) `passwords` holds, its checksum byte
// moved by the difference, so that it tells of the other bytes as it did: how a shared entry's
// images lose theirs, and how the shown ones fill an image that has none.
ImageBytes WithPasswordsOf(ImageBytes image, const ImageBytes &passwords);

// The text of a password row in a shared entry's differences.
QString PasswordChangedText(); // "пароль изменён"

// How the description of settings put on the pages from the journal starts: "Из журнала
// передач:".
QString JournalDescriptionPrefix();

// The site as settings name it: the first line of their description, trimmed; none for the
// descriptions the program gives itself ("Считано с прибора", a backup's, settings from the
// journal's).
QString SiteOfDescription(const QString &description);

} // namespace kliro
