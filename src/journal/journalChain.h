// The journal as a hash chain: every part of an entry (its start, its end with its differences,
// its reason) is a record of the chain, numbered in the order the parts were written, carrying
// SHA-256 over the part's canonical content and the hash of the record before it (64 zeros for
// the first). A part changed, removed or put in another place afterwards no longer matches its
// hash or breaks the link to the next record.
//
// The canonical content is the part as the team's server keeps it (the users' passwords left
// out, as BlankedForSharing() leaves them), so that the server's copy is checked with the same
// hashes as the laptop's: a compact UTF-8 JSON object, its fields in the order below, strings
// with JSON's escapes (control characters as \u00XX), images as lower-case hex, absent values
// as null. The help page lists the fields.
#pragma once

#include "journal.h"
#include "journalEntry.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QString>
#include <functional>

namespace kliro::journal {

class WriteTransaction;

// The hash the first record links to.
QString ChainStartHash();

// The part's name in the chain and in the sent state: "start", "end", "reason".
QString PartName(SharingPart part);
std::optional<SharingPart> PartFromName(const QString &name);
// "начало", "окончание", "причина".
QString PartText(SharingPart part);

// The canonical content of `part` of `entry`, linked to `previous`.
QByteArray CanonicalContent(const JournalEntry &entry, SharingPart part, const QString &previous);
// SHA-256 of it, in lower-case hex.
QString RecordHash(const JournalEntry &entry, SharingPart part, const QString &previous);

// Whether `entry` holds `part` at all: an end once ended, a reason once given.
bool HasPart(const JournalEntry &entry, SharingPart part);

// Appends the record of `part` of entry `id`, as the database holds it within the caller's
// transaction, to the laptop's chain.
void AppendChainRecord(WriteTransaction &transaction, QSqlDatabase &db, const QString &id,
                       SharingPart part);

// Gives a journal of an older program its chain: a new chain id, then a record for every part
// its entries hold, entry by entry in the order they were added (start, end, reason). Only
// records are added; no entry changes.
void ChainExisting(WriteTransaction &transaction, QSqlDatabase &db);

// Walks `records` (in their order): numbered 1, 2, … with none missing, each linked to the one
// before, each hash that of its part as `read` gives the entry now (none: no such entry; a
// failure to read sets `unread`), and, where a record names the login that sent it, the entry
// held by that login. The verdict's message names the first record that breaks the chain.
using EntryReader = std::function<std::optional<JournalEntry>(const QString &id, QString *unread)>;
ChainVerdict WalkChain(const QList<ChainRecord> &records, const EntryReader &read);

// The first part `db` holds that no record of `chainTable` names ("journal_chain",
// "chain_records"): written past the chain. Broken then; Unread with `error` on failure.
ChainVerdict PartsOutsideChain(const QSqlDatabase &db, const QString &chainTable);

// The records of `chainTable` as `query` (number, transfer id, part, previous, hash, login)
// gives them.
QList<ChainRecord> ChainRecordsOf(QSqlQuery &query);

} // namespace kliro::journal
