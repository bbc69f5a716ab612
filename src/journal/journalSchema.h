// The journal's tables, built by a list of steps from an empty database: step N takes the
// schema from version N - 1 to N and is recorded in journal_schema in the same transaction.
// The laptop's journal is brought up to date by the program itself; the team's server never:
// its administrator makes its tables with resources/help/shared-journal.sql (kliro-tool journal
// setup --shared), which holds the server's own form of the same tables (ids as uuid, each row
// with the login that sent it and its time of receipt, the reason as a row of its own, the
// chains of every laptop) and its rules. The first three steps were once the server's too, and
// keep their PostgreSQL form for that history.
//
// The rows are only ever inserted: a transfer's start in `transfers` when it starts, its end
// (and what it changed) in `transfer_ends` and `transfer_differences` when it ends, a record of
// each in `journal_chain`; in the local journal, each part sent to a team's server in
// `shared_sent_to`. The one update is `transfers.reason`, added once.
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

// The newest schema of the laptop's journal this program knows.
int LatestSchemaVersion();
// The step that gave the laptop's journal its chain.
inline constexpr int ChainStep = 4;
// The step that gave it the register of sites.
inline constexpr int RegisterStep = 5;
// The step that keeps what a read found changed since the panel's last record.
inline constexpr int ReadComparisonStep = 6;

// The version of the server's tables shared-journal.sql makes, the one this program works with.
int ServerSchemaVersion();

// The statements of step `version` (1..LatestSchemaVersion()) for `dialect`, in order.
QStringList SchemaStep(const Dialect &dialect, int version);

inline constexpr auto SchemaTable = "journal_schema";

} // namespace kliro::journal
