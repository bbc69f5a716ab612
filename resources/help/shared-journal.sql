-- КЛИРО Конфигуратор: общий журнал передач бригады на сервере PostgreSQL.
--
-- Выполняет администратор сервера один раз, в пустой базе данных журнала:
--     createdb kliro
--     psql -d kliro -v ON_ERROR_STOP=1 -f shared-journal.sql
-- Скрипт создаёт таблицы журнала (версия 2, как их создаёт программа) и группу
-- kliro_technicians с наименьшими правами: читать и добавлять записи, один раз добавить
-- причину. Менять и удалять записи группа не может. Каждому технику:
--     CREATE ROLE ivanov LOGIN PASSWORD '...' IN ROLE kliro_technicians;
-- Пароль техник записывает в свой файл ~/.pgpass (права 0600), не в программу.

BEGIN;

CREATE TABLE journal_schema (
    version INTEGER NOT NULL PRIMARY KEY,
    applied_utc TEXT NOT NULL);

CREATE TABLE transfers (
    seq BIGSERIAL PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    started_utc TEXT NOT NULL,
    started_local TEXT NOT NULL,
    technician TEXT NOT NULL,
    computer TEXT NOT NULL,
    port TEXT NOT NULL,
    site TEXT NOT NULL,
    operation TEXT NOT NULL,
    page TEXT,
    before_image BYTEA,
    before_fingerprint TEXT NOT NULL,
    description TEXT NOT NULL,
    backup_path TEXT NOT NULL,
    reason TEXT);
CREATE INDEX transfers_started ON transfers (started_utc);

CREATE TABLE transfer_ends (
    transfer_id TEXT NOT NULL PRIMARY KEY REFERENCES transfers (id),
    ended_utc TEXT NOT NULL,
    ended_local TEXT NOT NULL,
    result TEXT NOT NULL,
    result_text TEXT NOT NULL,
    blocks_written INTEGER NOT NULL,
    blocks_planned INTEGER NOT NULL,
    after_image BYTEA,
    after_fingerprint TEXT NOT NULL);

CREATE TABLE transfer_differences (
    transfer_id TEXT NOT NULL REFERENCES transfers (id),
    row_no INTEGER NOT NULL,
    page TEXT NOT NULL,
    item TEXT NOT NULL,
    caption TEXT NOT NULL,
    before_text TEXT NOT NULL,
    after_text TEXT NOT NULL,
    PRIMARY KEY (transfer_id, row_no));

INSERT INTO journal_schema (version, applied_utc)
    VALUES (1, to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));

-- Версия 2: пароли пользователей в записях общего журнала обнулены (флаг), таблица
-- отправленного (на сервере остаётся пустой), причина добавляется один раз.
ALTER TABLE transfers ADD COLUMN passwords_blanked INTEGER NOT NULL DEFAULT 0;

CREATE TABLE shared_sent (
    transfer_id TEXT NOT NULL REFERENCES transfers (id),
    part TEXT NOT NULL,
    sent_utc TEXT NOT NULL,
    PRIMARY KEY (transfer_id, part));

CREATE FUNCTION journal_reason_kept() RETURNS trigger
    LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'the reason is already given'; END $$;
CREATE TRIGGER transfers_reason_kept BEFORE UPDATE OF reason ON transfers
    FOR EACH ROW WHEN (OLD.reason IS NOT NULL) EXECUTE FUNCTION journal_reason_kept();

INSERT INTO journal_schema (version, applied_utc)
    VALUES (2, to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));

-- Версия 3: попытки одной записи связаны номером первой и тем, что прибор хранил до неё;
-- предупреждения, поверх которых записано; что запись должна была оставить в приборе.
ALTER TABLE transfers ADD COLUMN job_id TEXT;
ALTER TABLE transfers ADD COLUMN job_before_image BYTEA;
ALTER TABLE transfers ADD COLUMN warnings TEXT;
ALTER TABLE transfer_ends ADD COLUMN written_image BYTEA;

INSERT INTO journal_schema (version, applied_utc)
    VALUES (3, to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));

-- Права техников: ничего сверх этого программе не нужно.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kliro_technicians') THEN
        CREATE ROLE kliro_technicians NOLOGIN;
    END IF;
END $$;
REVOKE ALL ON journal_schema, transfers, transfer_ends, transfer_differences, shared_sent
    FROM PUBLIC;
GRANT SELECT ON journal_schema TO kliro_technicians;
GRANT SELECT, INSERT ON transfers, transfer_ends, transfer_differences TO kliro_technicians;
GRANT UPDATE (reason) ON transfers TO kliro_technicians;
GRANT USAGE ON SEQUENCE transfers_seq_seq TO kliro_technicians;

COMMIT;
