#include "journalSchema.h"

#include <array>

namespace kliro::journal {

namespace {

// The server's lock on the schema while a program brings it up to date: any number, the same
// in every version.
constexpr qint64 SchemaLockKey = 0x4b4c49524f; // "KLIRO"

// Each step: the statements both engines take ({blob} and {serial} filled from the dialect),
// then each engine's own. SQLite has no roles: its triggers refuse what a server's role would
// not be granted, so that no program that shares the file changes a row by mistake. On the
// server the grants do that; its triggers keep what a grant cannot (a reason given once).
struct Step
{
    QStringList portable;
    QStringList sqlite;
    QStringList postgres;
};

const std::array<Step, 6> &steps()
{
    static const std::array<Step, 6> list = {
        Step{
            {
                QStringLiteral("CREATE TABLE journal_schema ("
                               " version INTEGER NOT NULL PRIMARY KEY,"
                               " applied_utc TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE transfers ("
                               " seq {serial},"
                               " id TEXT NOT NULL UNIQUE,"
                               " started_utc TEXT NOT NULL,"
                               " started_local TEXT NOT NULL,"
                               " technician TEXT NOT NULL,"
                               " computer TEXT NOT NULL,"
                               " port TEXT NOT NULL,"
                               " site TEXT NOT NULL,"
                               " operation TEXT NOT NULL,"
                               " page TEXT,"
                               " before_image {blob},"
                               " before_fingerprint TEXT NOT NULL,"
                               " description TEXT NOT NULL,"
                               " backup_path TEXT NOT NULL,"
                               " reason TEXT)"),
                QStringLiteral("CREATE INDEX transfers_started ON transfers (started_utc)"),
                QStringLiteral("CREATE TABLE transfer_ends ("
                               " transfer_id TEXT NOT NULL PRIMARY KEY REFERENCES transfers (id),"
                               " ended_utc TEXT NOT NULL,"
                               " ended_local TEXT NOT NULL,"
                               " result TEXT NOT NULL,"
                               " result_text TEXT NOT NULL,"
                               " blocks_written INTEGER NOT NULL,"
                               " blocks_planned INTEGER NOT NULL,"
                               " after_image {blob},"
                               " after_fingerprint TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE transfer_differences ("
                               " transfer_id TEXT NOT NULL REFERENCES transfers (id),"
                               " row_no INTEGER NOT NULL,"
                               " page TEXT NOT NULL,"
                               " item TEXT NOT NULL,"
                               " caption TEXT NOT NULL,"
                               " before_text TEXT NOT NULL,"
                               " after_text TEXT NOT NULL,"
                               " PRIMARY KEY (transfer_id, row_no))"),
            },
            {
                QStringLiteral("CREATE TRIGGER transfers_kept BEFORE UPDATE OF seq, id, "
                               "started_utc, started_local, technician, computer, port, site, "
                               "operation, page, before_image, before_fingerprint, description, "
                               "backup_path ON transfers "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER transfers_reason_kept BEFORE UPDATE OF reason ON "
                               "transfers WHEN OLD.reason IS NOT NULL "
                               "BEGIN SELECT RAISE(ABORT, 'the reason is already given'); END"),
                QStringLiteral("CREATE TRIGGER transfers_not_deleted BEFORE DELETE ON transfers "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER transfer_ends_kept BEFORE UPDATE ON transfer_ends "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER transfer_ends_not_deleted BEFORE DELETE ON "
                               "transfer_ends "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER transfer_differences_kept BEFORE UPDATE ON "
                               "transfer_differences "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER transfer_differences_not_deleted BEFORE DELETE ON "
                               "transfer_differences "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
            },
            {},
        },
        // Sharing: which parts of a local entry went to the team's server (rows only added, so
        // that what is left to send is found without changing an entry), and on each entry
        // whether its images carry the users' passwords. The server keeps the table too and
        // leaves it empty: one schema on both.
        Step{
            {
                QStringLiteral("ALTER TABLE transfers ADD COLUMN passwords_blanked INTEGER NOT "
                               "NULL DEFAULT 0"),
                QStringLiteral("CREATE TABLE shared_sent ("
                               " transfer_id TEXT NOT NULL REFERENCES transfers (id),"
                               " part TEXT NOT NULL,"
                               " sent_utc TEXT NOT NULL,"
                               " PRIMARY KEY (transfer_id, part))"),
            },
            {
                QStringLiteral("CREATE TRIGGER transfers_blanked_kept BEFORE UPDATE OF "
                               "passwords_blanked ON transfers "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER shared_sent_kept BEFORE UPDATE ON shared_sent "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER shared_sent_not_deleted BEFORE DELETE ON "
                               "shared_sent "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
            },
            {
                QStringLiteral("CREATE FUNCTION journal_reason_kept() RETURNS trigger "
                               "LANGUAGE plpgsql AS $$ BEGIN "
                               "RAISE EXCEPTION 'the reason is already given'; END $$"),
                QStringLiteral("CREATE TRIGGER transfers_reason_kept BEFORE UPDATE OF reason ON "
                               "transfers FOR EACH ROW WHEN (OLD.reason IS NOT NULL) "
                               "EXECUTE FUNCTION journal_reason_kept()"),
            },
        },
        // Jobs: the tries of one write tied together by the id of the first, with what the
        // panel held before it; the warnings a write was made over; and what a write meant to
        // leave in the panel, to set beside what it holds.
        Step{
            {
                QStringLiteral("ALTER TABLE transfers ADD COLUMN job_id TEXT"),
                QStringLiteral("ALTER TABLE transfers ADD COLUMN job_before_image {blob}"),
                QStringLiteral("ALTER TABLE transfers ADD COLUMN warnings TEXT"),
                QStringLiteral("ALTER TABLE transfer_ends ADD COLUMN written_image {blob}"),
            },
            {
                QStringLiteral("CREATE TRIGGER transfers_job_kept BEFORE UPDATE OF job_id, "
                               "job_before_image, warnings ON transfers "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
            },
            {},
        },
        // The chain: a record per part of an entry, each with the hash of its part and of the
        // record before it, under one chain id per journal; and which server and database got
        // each part (the server's system identifier and the database's name), so that another
        // server gets everything it lacks. Records of the entries already there are added by
        // ChainExisting() in the same transaction.
        Step{
            {},
            {
                QStringLiteral("CREATE TABLE journal_chains ("
                               " chain_id TEXT NOT NULL PRIMARY KEY,"
                               " made_utc TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE journal_chain ("
                               " record_no INTEGER NOT NULL PRIMARY KEY,"
                               " transfer_id TEXT NOT NULL REFERENCES transfers (id),"
                               " part TEXT NOT NULL,"
                               " prev_hash TEXT NOT NULL,"
                               " hash TEXT NOT NULL,"
                               " UNIQUE (transfer_id, part))"),
                QStringLiteral("CREATE TABLE shared_sent_to ("
                               " server TEXT NOT NULL,"
                               " dbname TEXT NOT NULL,"
                               " transfer_id TEXT NOT NULL REFERENCES transfers (id),"
                               " part TEXT NOT NULL,"
                               " sent_utc TEXT NOT NULL,"
                               " PRIMARY KEY (server, dbname, transfer_id, part))"),
                QStringLiteral("CREATE TRIGGER journal_chains_kept BEFORE UPDATE ON "
                               "journal_chains "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER journal_chains_not_deleted BEFORE DELETE ON "
                               "journal_chains "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER journal_chain_kept BEFORE UPDATE ON journal_chain "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER journal_chain_not_deleted BEFORE DELETE ON "
                               "journal_chain "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER shared_sent_to_kept BEFORE UPDATE ON "
                               "shared_sent_to "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER shared_sent_to_not_deleted BEFORE DELETE ON "
                               "shared_sent_to "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
            },
            {},
        },
        // The register: sites, their panels and the labels of a panel's items, changed in place,
        // each change a record of the register's chain; a transfer tied to its panel by a row
        // beside its entry; and each panel's last known settings, item by item and its phone
        // numbers by their last ten digits, indexed for the search. The records of the entries
        // already there are added by RegisterExisting() in the same transaction.
        Step{
            {},
            {
                QStringLiteral("CREATE TABLE sites ("
                               " site_id TEXT NOT NULL PRIMARY KEY,"
                               " name TEXT NOT NULL UNIQUE,"
                               " address TEXT NOT NULL,"
                               " contact TEXT NOT NULL,"
                               " note TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE panels ("
                               " panel_id TEXT NOT NULL PRIMARY KEY,"
                               " site_id TEXT NOT NULL REFERENCES sites (site_id),"
                               " name TEXT NOT NULL,"
                               " UNIQUE (site_id, name))"),
                QStringLiteral("CREATE TABLE register_chain ("
                               " record_no INTEGER NOT NULL PRIMARY KEY,"
                               " changed_utc TEXT NOT NULL,"
                               " technician TEXT NOT NULL,"
                               " kind TEXT NOT NULL,"
                               " subject TEXT NOT NULL,"
                               " content TEXT NOT NULL,"
                               " prev_hash TEXT NOT NULL,"
                               " hash TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE panel_transfers ("
                               " transfer_id TEXT NOT NULL PRIMARY KEY REFERENCES transfers (id),"
                               " panel_id TEXT NOT NULL REFERENCES panels (panel_id))"),
                QStringLiteral("CREATE INDEX panel_transfers_panel ON panel_transfers "
                               "(panel_id)"),
                QStringLiteral("CREATE TABLE panel_settings ("
                               " panel_id TEXT NOT NULL PRIMARY KEY REFERENCES panels (panel_id),"
                               " transfer_id TEXT NOT NULL REFERENCES transfers (id),"
                               " when_utc TEXT NOT NULL,"
                               " fingerprint TEXT NOT NULL,"
                               " image BLOB NOT NULL)"),
                QStringLiteral("CREATE INDEX panel_settings_fingerprint ON panel_settings "
                               "(fingerprint)"),
                QStringLiteral("CREATE INDEX panel_settings_when ON panel_settings (when_utc)"),
                QStringLiteral("CREATE TABLE panel_items ("
                               " panel_id TEXT NOT NULL REFERENCES panels (panel_id),"
                               " item TEXT NOT NULL,"
                               " value TEXT NOT NULL,"
                               " PRIMARY KEY (panel_id, item))"),
                QStringLiteral("CREATE INDEX panel_items_value ON panel_items (item, value)"),
                QStringLiteral("CREATE TABLE panel_phones ("
                               " panel_id TEXT NOT NULL REFERENCES panels (panel_id),"
                               " item TEXT NOT NULL,"
                               " tail TEXT NOT NULL,"
                               " PRIMARY KEY (panel_id, item))"),
                QStringLiteral("CREATE INDEX panel_phones_tail ON panel_phones (tail)"),
                QStringLiteral("CREATE TABLE panel_labels ("
                               " panel_id TEXT NOT NULL REFERENCES panels (panel_id),"
                               " item TEXT NOT NULL,"
                               " label TEXT NOT NULL,"
                               " PRIMARY KEY (panel_id, item))"),
                QStringLiteral("CREATE TRIGGER sites_not_deleted BEFORE DELETE ON sites "
                               "BEGIN SELECT RAISE(ABORT, 'register entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER panels_not_deleted BEFORE DELETE ON panels "
                               "BEGIN SELECT RAISE(ABORT, 'register entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER register_chain_kept BEFORE UPDATE ON "
                               "register_chain "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER register_chain_not_deleted BEFORE DELETE ON "
                               "register_chain "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER panel_transfers_kept BEFORE UPDATE ON "
                               "panel_transfers "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER panel_transfers_not_deleted BEFORE DELETE ON "
                               "panel_transfers "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
            },
            {},
        },
        // The checks of write jobs: each job's plan (its revision 1 drawn when the job's write
        // ended, a later one only when a repeat changed what the job changes, from the same
        // seed), its checks as lines with the loop a sampled one names, and every result given;
        // each plan and result a record of the checks' own chain, and which server and database
        // got each record. Only added, never changed.
        Step{
            {},
            {
                QStringLiteral("CREATE TABLE job_plans ("
                               " plan_id TEXT NOT NULL PRIMARY KEY,"
                               " job_id TEXT NOT NULL REFERENCES transfers (id),"
                               " revision INTEGER NOT NULL,"
                               " entry_id TEXT NOT NULL REFERENCES transfers (id),"
                               " seed INTEGER NOT NULL,"
                               " unaffected_loops INTEGER NOT NULL,"
                               " made_utc TEXT NOT NULL,"
                               " technician TEXT NOT NULL,"
                               " UNIQUE (job_id, revision))"),
                QStringLiteral("CREATE TABLE job_plan_checks ("
                               " plan_id TEXT NOT NULL REFERENCES job_plans (plan_id),"
                               " check_no INTEGER NOT NULL,"
                               " line TEXT NOT NULL,"
                               " sampled_loop INTEGER,"
                               " PRIMARY KEY (plan_id, check_no))"),
                QStringLiteral("CREATE TABLE check_results ("
                               " result_id TEXT NOT NULL PRIMARY KEY,"
                               " plan_id TEXT NOT NULL,"
                               " job_id TEXT NOT NULL REFERENCES transfers (id),"
                               " check_no INTEGER NOT NULL,"
                               " result TEXT NOT NULL,"
                               " note TEXT NOT NULL,"
                               " technician TEXT NOT NULL,"
                               " given_utc TEXT NOT NULL,"
                               " FOREIGN KEY (plan_id, check_no) REFERENCES job_plan_checks "
                               "(plan_id, check_no))"),
                QStringLiteral("CREATE INDEX check_results_job ON check_results (job_id)"),
                QStringLiteral("CREATE TABLE checks_chain ("
                               " record_no INTEGER NOT NULL PRIMARY KEY,"
                               " kind TEXT NOT NULL,"
                               " subject TEXT NOT NULL UNIQUE,"
                               " prev_hash TEXT NOT NULL,"
                               " hash TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE checks_sent_to ("
                               " server TEXT NOT NULL,"
                               " dbname TEXT NOT NULL,"
                               " record_no INTEGER NOT NULL REFERENCES checks_chain (record_no),"
                               " sent_utc TEXT NOT NULL,"
                               " PRIMARY KEY (server, dbname, record_no))"),
                QStringLiteral("CREATE TRIGGER job_plans_kept BEFORE UPDATE ON job_plans "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral("CREATE TRIGGER job_plans_not_deleted BEFORE DELETE ON job_plans "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral(
                    "CREATE TRIGGER job_plan_checks_kept BEFORE UPDATE ON job_plan_checks "
                    "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                    "END"),
                QStringLiteral(
                    "CREATE TRIGGER job_plan_checks_not_deleted BEFORE DELETE ON job_plan_checks "
                    "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER check_results_kept BEFORE UPDATE ON check_results "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral(
                    "CREATE TRIGGER check_results_not_deleted BEFORE DELETE ON check_results "
                    "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER checks_chain_kept BEFORE UPDATE ON checks_chain "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral(
                    "CREATE TRIGGER checks_chain_not_deleted BEFORE DELETE ON checks_chain "
                    "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
                QStringLiteral("CREATE TRIGGER checks_sent_to_kept BEFORE UPDATE ON checks_sent_to "
                               "BEGIN SELECT RAISE(ABORT, 'journal entries are kept as written'); "
                               "END"),
                QStringLiteral(
                    "CREATE TRIGGER checks_sent_to_not_deleted BEFORE DELETE ON checks_sent_to "
                    "BEGIN SELECT RAISE(ABORT, 'journal entries are kept'); END"),
            },
            {},
        },
    };
    return list;
}

} // namespace

std::optional<Dialect> DialectOf(const QString &driver)
{
    if (driver == u"QSQLITE")
        // WAL: a process killed mid-write leaves every committed entry readable, and the
        // configurator and kliro-tool read while the other writes. FULL: an entry committed
        // is on the disk, also after a power cut.
        return Dialect{driver,
                       QStringLiteral("BLOB"),
                       QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                       QStringLiteral("BEGIN IMMEDIATE"),
                       {},
                       {QStringLiteral("PRAGMA journal_mode=WAL"),
                        QStringLiteral("PRAGMA synchronous=FULL"),
                        QStringLiteral("PRAGMA foreign_keys=ON")},
                       QStringLiteral("SELECT count(*) FROM sqlite_master")};
    // A server's transaction takes no lock by itself: two programs meeting an empty database
    // at once would both make the tables. A lock of the transaction (no rights needed, freed
    // by its end) lines them up.
    if (driver == u"QPSQL")
        return Dialect{driver,
                       QStringLiteral("BYTEA"),
                       QStringLiteral("BIGSERIAL PRIMARY KEY"),
                       QStringLiteral("BEGIN"),
                       QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLockKey),
                       {},
                       QStringLiteral("SELECT 1")};
    return std::nullopt;
}

int LatestSchemaVersion()
{
    return int(steps().size());
}

int ServerSchemaVersion()
{
    return 4;
}

QStringList SchemaStep(const Dialect &dialect, int version)
{
    if (version < 1 || version > LatestSchemaVersion())
        return {};
    const Step &step = steps()[version - 1];
    QStringList statements;
    for (QString statement : step.portable)
        statements << statement.replace(QStringLiteral("{blob}"), dialect.blob)
                          .replace(QStringLiteral("{serial}"), dialect.serialKey);
    if (dialect.driver == u"QSQLITE")
        statements << step.sqlite;
    else if (dialect.driver == u"QPSQL")
        statements << step.postgres;
    return statements;
}

} // namespace kliro::journal
