// The journal's tables, built by a list of steps from an empty database: step N takes the
// schema from version N - 1 to N and is recorded in journal_schema in the same transaction.
// The statements are plain SQL that SQLite and PostgreSQL both take; what the engines say
// differently (the binary type, the numbered key, how a connection is set up, what guards the
// rows) is filled in from one small table keyed by Qt's driver name.
//
// The rows are only ever inserted: a transfer's start in `transfers` when it starts, its end
// (and what it changed) in `transfer_ends` and `transfer_differences` when it ends; in the
// local journal, each part sent to the team's server in `shared_sent`. The one update is
// `transfers.reason`, added once. A server's role needs INSERT and SELECT on the entries'
// tables, SELECT on `journal_schema`, UPDATE (reason) on `transfers` and the use of its
// numbering, nothing else (resources/help/shared-journal.sql).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kliro::journal {

// What differs between the engines.
struct Dialect
{
    QString driver;     // "QSQLITE", "QPSQL"
    QString blob;       // the type of the panel's bytes
    QString serialKey;  // a numbered primary key: the order entries were added in
    QString begin;      // a transaction that writes (SQLite takes the write lock at once)
    QString schemaLock; // run after `begin` when the schema is brought up to date; may be empty
    QStringList atOpen; // run on every connection before anything else is written
    QString probe;      // a statement any readable database answers
};

// The engine's dialect; none for a driver the journal does not know.
std::optional<Dialect> DialectOf(const QString &driver);

// The newest schema this program knows.
int LatestSchemaVersion();

// The statements of step `version` (1..LatestSchemaVersion()) for `dialect`, in order.
QStringList SchemaStep(const Dialect &dialect, int version);

inline constexpr auto SchemaTable = "journal_schema";

} // namespace kliro::journal
