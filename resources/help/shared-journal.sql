-- КЛИРО Конфигуратор: общий журнал передач бригады на сервере PostgreSQL.
--
-- Выполняет администратор сервера один раз, в пустой базе данных журнала:
--     createdb kliro
--     kliro-tool journal setup --shared 'host=сервер dbname=kliro user=администратор'
-- или тем же скриптом в psql:
--     psql -d kliro -v ON_ERROR_STOP=1 -f shared-journal.sql
-- Программа сама таблицы на сервере не создаёт и не меняет. Скрипт создаёт таблицы журнала
-- (версия 4) и группу kliro_technicians с наименьшими правами: читать записи и добавлять их.
-- Менять и удалять записи группа не может. Каждому технику — свой вход:
--     CREATE ROLE ivanov LOGIN PASSWORD '...' IN ROLE kliro_technicians;
-- Пароль техник записывает в свой файл ~/.pgpass (права 0600), не в программу.
--
-- Что сервер проверяет сам, что бы ни прислал компьютер:
-- * каждая строка помечена входом, который её прислал (session_user), и временем, когда
--   сервер её получил; имя техника в записи — только подпись рядом с входом;
-- * окончание, различия и причину добавляет только вход, который прислал начало записи;
-- * номер записи — uuid; байты 192..255 образов (пароли пользователей) — нули;
-- * объект или прибор реестра меняет только вход, который его добавил, а запись журнала
--   относит к прибору только вход, который её прислал;
-- * цепочка записей каждого журнала продолжает то, что сервер уже хранит: пропуск или
--   развилка не принимаются;
-- * план проверок задания записи и результаты его проверок присылает только вход, который
--   прислал записи задания; «неисправно» — только с примечанием.

BEGIN;

CREATE TABLE journal_schema (
    version INTEGER NOT NULL PRIMARY KEY,
    applied_utc TEXT NOT NULL);

-- Образ без паролей пользователей: 337 байт, байты 192..255 нулевые.
CREATE FUNCTION journal_passwords_blank(image BYTEA) RETURNS BOOLEAN
    LANGUAGE sql IMMUTABLE AS $$
    SELECT image IS NULL OR (length(image) = 337
        AND substring(image FROM 193 FOR 64) = decode(repeat('00', 64), 'hex')) $$;

-- Вход и время получения ставит сервер: прислать чужой вход нельзя.
CREATE FUNCTION journal_stamped() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.login IS DISTINCT FROM session_user THEN
        RAISE EXCEPTION 'строку присылает только её собственный вход (session_user)'
            USING ERRCODE = '42501';
    END IF;
    NEW.received_utc := now();
    RETURN NEW;
END $$;

-- К записи добавляет только тот вход, который прислал её начало.
CREATE FUNCTION journal_owned() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM transfers WHERE id = NEW.transfer_id
                   AND login = session_user) THEN
        RAISE EXCEPTION 'запись % прислал другой вход: дополнять её может только он',
            NEW.transfer_id
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END $$;

CREATE TABLE transfers (
    seq BIGSERIAL PRIMARY KEY,
    id UUID NOT NULL UNIQUE,
    started_utc TEXT NOT NULL,
    started_local TEXT NOT NULL,
    technician TEXT NOT NULL,
    computer TEXT NOT NULL,
    port TEXT NOT NULL,
    site TEXT NOT NULL,
    operation TEXT NOT NULL,
    page TEXT,
    before_image BYTEA CHECK (journal_passwords_blank(before_image)),
    before_fingerprint TEXT NOT NULL,
    description TEXT NOT NULL,
    backup_path TEXT NOT NULL,
    reason TEXT,
    passwords_blanked INTEGER NOT NULL DEFAULT 1 CHECK (passwords_blanked = 1),
    job_id TEXT,
    job_before_image BYTEA CHECK (journal_passwords_blank(job_before_image)),
    warnings TEXT,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE INDEX transfers_started ON transfers (started_utc);
CREATE TRIGGER transfers_stamped BEFORE INSERT ON transfers
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

CREATE TABLE transfer_ends (
    transfer_id UUID NOT NULL PRIMARY KEY REFERENCES transfers (id),
    ended_utc TEXT NOT NULL,
    ended_local TEXT NOT NULL,
    result TEXT NOT NULL,
    result_text TEXT NOT NULL,
    blocks_written INTEGER NOT NULL,
    blocks_planned INTEGER NOT NULL,
    after_image BYTEA CHECK (journal_passwords_blank(after_image)),
    after_fingerprint TEXT NOT NULL,
    written_image BYTEA CHECK (journal_passwords_blank(written_image)),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE TRIGGER transfer_ends_stamped BEFORE INSERT ON transfer_ends
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER transfer_ends_owned BEFORE INSERT ON transfer_ends
    FOR EACH ROW EXECUTE FUNCTION journal_owned();

-- Различия приходят вместе со своим окончанием, в той же транзакции (окончание получено в
-- момент её начала).
CREATE FUNCTION journal_with_end() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM transfer_ends WHERE transfer_id = NEW.transfer_id
                   AND login = session_user AND received_utc = now()) THEN
        RAISE EXCEPTION 'различия присылаются только вместе с окончанием записи'
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END $$;

CREATE TABLE transfer_differences (
    transfer_id UUID NOT NULL REFERENCES transfers (id),
    row_no INTEGER NOT NULL,
    page TEXT NOT NULL,
    item TEXT NOT NULL,
    caption TEXT NOT NULL,
    before_text TEXT NOT NULL,
    after_text TEXT NOT NULL,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (transfer_id, row_no));
CREATE TRIGGER transfer_differences_stamped BEFORE INSERT ON transfer_differences
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER transfer_differences_owned BEFORE INSERT ON transfer_differences
    FOR EACH ROW EXECUTE FUNCTION journal_owned();
CREATE TRIGGER transfer_differences_with_end BEFORE INSERT ON transfer_differences
    FOR EACH ROW EXECUTE FUNCTION journal_with_end();

-- Причина — строка своего входа; сервер переносит её в запись, один раз.
CREATE TABLE transfer_reasons (
    transfer_id UUID NOT NULL PRIMARY KEY REFERENCES transfers (id),
    reason TEXT NOT NULL CHECK (reason <> ''),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE TRIGGER transfer_reasons_stamped BEFORE INSERT ON transfer_reasons
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER transfer_reasons_owned BEFORE INSERT ON transfer_reasons
    FOR EACH ROW EXECUTE FUNCTION journal_owned();

CREATE FUNCTION journal_reason_kept() RETURNS trigger
    LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'the reason is already given'; END $$;
CREATE TRIGGER transfers_reason_kept BEFORE UPDATE OF reason ON transfers
    FOR EACH ROW WHEN (OLD.reason IS NOT NULL) EXECUTE FUNCTION journal_reason_kept();

CREATE FUNCTION journal_reason_given() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    UPDATE transfers SET reason = NEW.reason WHERE id = NEW.transfer_id;
    RETURN NEW;
END $$;
REVOKE ALL ON FUNCTION journal_reason_given() FROM PUBLIC;
CREATE TRIGGER transfer_reasons_given AFTER INSERT ON transfer_reasons
    FOR EACH ROW EXECUTE FUNCTION journal_reason_given();

-- Цепочка журнала каждого компьютера: запись N несёт SHA-256 своей части и записи N - 1
-- (64 нуля у первой). Сервер принимает только продолжение того, что хранит, от того же входа.
CREATE TABLE chain_records (
    chain_id UUID NOT NULL,
    record_no BIGINT NOT NULL CHECK (record_no >= 1),
    transfer_id UUID NOT NULL REFERENCES transfers (id),
    part TEXT NOT NULL CHECK (part IN ('start', 'end', 'reason')),
    prev_hash TEXT NOT NULL CHECK (prev_hash ~ '^[0-9a-f]{64}$'),
    hash TEXT NOT NULL CHECK (hash ~ '^[0-9a-f]{64}$'),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (chain_id, record_no),
    UNIQUE (chain_id, transfer_id, part));
CREATE TRIGGER chain_records_stamped BEFORE INSERT ON chain_records
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

CREATE FUNCTION journal_chain_continued() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.record_no = 1 THEN
        IF NEW.prev_hash <> repeat('0', 64) THEN
            RAISE EXCEPTION
                'цепочка не продолжает то, что хранит сервер: пропуск, развилка или чужая цепочка'
                USING ERRCODE = 'KL001';
        END IF;
    ELSIF NOT EXISTS (SELECT 1 FROM chain_records WHERE chain_id = NEW.chain_id
                      AND record_no = NEW.record_no - 1 AND hash = NEW.prev_hash
                      AND login = session_user) THEN
        RAISE EXCEPTION
            'цепочка не продолжает то, что хранит сервер: пропуск, развилка или чужая цепочка'
            USING ERRCODE = 'KL001';
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER chain_records_continued BEFORE INSERT ON chain_records
    FOR EACH ROW EXECUTE FUNCTION journal_chain_continued();

-- Реестр объектов бригады: объекты, их приборы и записи, отнесённые к приборам. Объект или
-- прибор меняет только вход, который его добавил; удалить их нельзя. Каждое изменение — запись
-- цепочки реестра (SHA-256 изменения и записи перед ним), которую сервер принимает только как
-- продолжение того, что хранит. Запись журнала относит к прибору только вход, который её прислал.
CREATE FUNCTION register_owned_change() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.login IS DISTINCT FROM session_user THEN
        RAISE EXCEPTION 'строку реестра добавил вход %: менять её может только он', OLD.login
            USING ERRCODE = '42501';
    END IF;
    NEW.received_utc := now();
    RETURN NEW;
END $$;

CREATE TABLE sites (
    site_id UUID NOT NULL PRIMARY KEY,
    name TEXT NOT NULL UNIQUE CHECK (name <> ''),
    address TEXT NOT NULL,
    contact TEXT NOT NULL,
    note TEXT NOT NULL,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE TRIGGER sites_stamped BEFORE INSERT ON sites
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER sites_owned BEFORE UPDATE ON sites
    FOR EACH ROW EXECUTE FUNCTION register_owned_change();

CREATE TABLE panels (
    panel_id UUID NOT NULL PRIMARY KEY,
    site_id UUID NOT NULL REFERENCES sites (site_id),
    name TEXT NOT NULL CHECK (name <> ''),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (site_id, name));
CREATE TRIGGER panels_stamped BEFORE INSERT ON panels
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER panels_owned BEFORE UPDATE ON panels
    FOR EACH ROW EXECUTE FUNCTION register_owned_change();

CREATE TABLE register_chain (
    record_no BIGINT NOT NULL PRIMARY KEY CHECK (record_no >= 1),
    changed_utc TEXT NOT NULL,
    technician TEXT NOT NULL,
    kind TEXT NOT NULL,
    subject TEXT NOT NULL,
    content TEXT NOT NULL,
    prev_hash TEXT NOT NULL CHECK (prev_hash ~ '^[0-9a-f]{64}$'),
    hash TEXT NOT NULL CHECK (hash ~ '^[0-9a-f]{64}$'),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE TRIGGER register_chain_stamped BEFORE INSERT ON register_chain
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

CREATE FUNCTION register_chain_continued() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF (NEW.record_no = 1 AND NEW.prev_hash <> repeat('0', 64))
       OR (NEW.record_no > 1 AND NOT EXISTS (SELECT 1 FROM register_chain
           WHERE record_no = NEW.record_no - 1 AND hash = NEW.prev_hash)) THEN
        RAISE EXCEPTION 'цепочка реестра не продолжает то, что хранит сервер'
            USING ERRCODE = 'KL001';
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER register_chain_continued BEFORE INSERT ON register_chain
    FOR EACH ROW EXECUTE FUNCTION register_chain_continued();

CREATE TABLE panel_transfers (
    transfer_id UUID NOT NULL PRIMARY KEY REFERENCES transfers (id),
    panel_id UUID NOT NULL REFERENCES panels (panel_id),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE INDEX panel_transfers_panel ON panel_transfers (panel_id);
CREATE TRIGGER panel_transfers_stamped BEFORE INSERT ON panel_transfers
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER panel_transfers_owned BEFORE INSERT ON panel_transfers
    FOR EACH ROW EXECUTE FUNCTION journal_owned();

-- Последние известные настройки каждого прибора (после его последнего считывания или
-- проверенной записи) по пунктам, и номера телефонов по последним 10 цифрам: указатель для
-- поиска, который программа строит заново из записей журнала.
CREATE TABLE panel_settings (
    panel_id UUID NOT NULL PRIMARY KEY REFERENCES panels (panel_id),
    transfer_id UUID NOT NULL REFERENCES transfers (id),
    when_utc TEXT NOT NULL,
    fingerprint TEXT NOT NULL,
    image BYTEA NOT NULL CHECK (journal_passwords_blank(image)),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE INDEX panel_settings_fingerprint ON panel_settings (fingerprint);
CREATE INDEX panel_settings_when ON panel_settings (when_utc);
CREATE TRIGGER panel_settings_stamped BEFORE INSERT ON panel_settings
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

CREATE TABLE panel_items (
    panel_id UUID NOT NULL REFERENCES panels (panel_id),
    item TEXT NOT NULL,
    value TEXT NOT NULL,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (panel_id, item));
CREATE INDEX panel_items_value ON panel_items (item, value);
CREATE TRIGGER panel_items_stamped BEFORE INSERT ON panel_items
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

CREATE TABLE panel_phones (
    panel_id UUID NOT NULL REFERENCES panels (panel_id),
    item TEXT NOT NULL,
    tail TEXT NOT NULL,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (panel_id, item));
CREATE INDEX panel_phones_tail ON panel_phones (tail);
CREATE TRIGGER panel_phones_stamped BEFORE INSERT ON panel_phones
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

-- Подписи пунктов прибора ("ШС03 — Склад, 2 этаж"): каждое изменение — запись цепочки реестра.
CREATE TABLE panel_labels (
    panel_id UUID NOT NULL REFERENCES panels (panel_id),
    item TEXT NOT NULL,
    label TEXT NOT NULL,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (panel_id, item));
CREATE TRIGGER panel_labels_stamped BEFORE INSERT ON panel_labels
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

-- Проверки после записи: план каждого задания записи (проверки изменения и выборка шлейфов с
-- числом выбора, составленные на компьютере техника, когда запись закончилась; на сервере план
-- никогда не составляется заново) и результаты его проверок. План и результаты присылает только
-- вход, который прислал записи задания; менять и удалять их нельзя. Каждый план и результат —
-- запись цепочки проверок журнала компьютера, которую сервер принимает только как продолжение
-- того, что хранит, от того же входа.
CREATE FUNCTION checks_plan_owned() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM transfers WHERE id = NEW.job_id AND login = session_user)
       OR NOT EXISTS (SELECT 1 FROM transfers WHERE id = NEW.entry_id
                      AND login = session_user) THEN
        RAISE EXCEPTION 'запись % прислал другой вход: план её проверок присылает только он',
            NEW.job_id
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END $$;

CREATE TABLE job_plans (
    plan_id UUID NOT NULL PRIMARY KEY,
    job_id UUID NOT NULL REFERENCES transfers (id),
    revision INTEGER NOT NULL CHECK (revision >= 1),
    entry_id UUID NOT NULL REFERENCES transfers (id),
    seed BIGINT NOT NULL CHECK (seed BETWEEN 0 AND 4294967295),
    unaffected_loops INTEGER NOT NULL CHECK (unaffected_loops BETWEEN 0 AND 32),
    made_utc TEXT NOT NULL,
    technician TEXT NOT NULL,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (job_id, revision));
CREATE TRIGGER job_plans_stamped BEFORE INSERT ON job_plans
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER job_plans_owned BEFORE INSERT ON job_plans
    FOR EACH ROW EXECUTE FUNCTION checks_plan_owned();

-- Проверки плана приходят вместе с ним, в той же транзакции.
CREATE FUNCTION checks_with_plan() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM job_plans WHERE plan_id = NEW.plan_id
                   AND login = session_user AND received_utc = now()) THEN
        RAISE EXCEPTION 'проверки плана присылаются только вместе с планом'
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END $$;

CREATE TABLE job_plan_checks (
    plan_id UUID NOT NULL REFERENCES job_plans (plan_id),
    check_no INTEGER NOT NULL CHECK (check_no >= 0),
    line TEXT NOT NULL CHECK (line <> ''),
    sampled_loop INTEGER CHECK (sampled_loop BETWEEN 0 AND 31),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (plan_id, check_no));
CREATE TRIGGER job_plan_checks_stamped BEFORE INSERT ON job_plan_checks
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER job_plan_checks_with_plan BEFORE INSERT ON job_plan_checks
    FOR EACH ROW EXECUTE FUNCTION checks_with_plan();

-- Результат проверки вносит только вход, который прислал план (и задание).
CREATE FUNCTION checks_result_owned() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM job_plans WHERE plan_id = NEW.plan_id
                   AND job_id = NEW.job_id AND login = session_user) THEN
        RAISE EXCEPTION 'план % прислал другой вход: результаты его проверок вносит только он',
            NEW.plan_id
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END $$;

CREATE TABLE check_results (
    result_id UUID NOT NULL PRIMARY KEY,
    plan_id UUID NOT NULL,
    job_id UUID NOT NULL REFERENCES transfers (id),
    check_no INTEGER NOT NULL,
    result TEXT NOT NULL CHECK (result IN ('sound', 'faulty', 'not-checked')),
    note TEXT NOT NULL,
    technician TEXT NOT NULL,
    given_utc TEXT NOT NULL,
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    CHECK (result <> 'faulty' OR btrim(note) <> ''),
    FOREIGN KEY (plan_id, check_no) REFERENCES job_plan_checks (plan_id, check_no));
CREATE INDEX check_results_job ON check_results (job_id);
CREATE TRIGGER check_results_stamped BEFORE INSERT ON check_results
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();
CREATE TRIGGER check_results_owned BEFORE INSERT ON check_results
    FOR EACH ROW EXECUTE FUNCTION checks_result_owned();

CREATE TABLE checks_chain (
    chain_id UUID NOT NULL,
    record_no BIGINT NOT NULL CHECK (record_no >= 1),
    kind TEXT NOT NULL CHECK (kind IN ('plan', 'result')),
    subject UUID NOT NULL UNIQUE,
    prev_hash TEXT NOT NULL CHECK (prev_hash ~ '^[0-9a-f]{64}$'),
    hash TEXT NOT NULL CHECK (hash ~ '^[0-9a-f]{64}$'),
    login TEXT NOT NULL DEFAULT session_user,
    received_utc TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (chain_id, record_no));
CREATE TRIGGER checks_chain_stamped BEFORE INSERT ON checks_chain
    FOR EACH ROW EXECUTE FUNCTION journal_stamped();

CREATE FUNCTION checks_chain_continued() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF (NEW.record_no = 1 AND NEW.prev_hash <> repeat('0', 64))
       OR (NEW.record_no > 1 AND NOT EXISTS (SELECT 1 FROM checks_chain
           WHERE chain_id = NEW.chain_id AND record_no = NEW.record_no - 1
           AND hash = NEW.prev_hash AND login = session_user)) THEN
        RAISE EXCEPTION
            'цепочка проверок не продолжает то, что хранит сервер: пропуск, развилка или чужая цепочка'
            USING ERRCODE = 'KL001';
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER checks_chain_continued BEFORE INSERT ON checks_chain
    FOR EACH ROW EXECUTE FUNCTION checks_chain_continued();

INSERT INTO journal_schema (version, applied_utc)
    VALUES (4, to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));

-- Права: к базе подключаются только техники; ни у кого, кроме администратора, нет своих
-- таблиц и временных таблиц.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kliro_technicians') THEN
        CREATE ROLE kliro_technicians NOLOGIN;
    END IF;
    EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO kliro_technicians', current_database());
END $$;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON journal_schema, transfers, transfer_ends, transfer_differences, transfer_reasons,
    chain_records, sites, panels, register_chain, panel_transfers, panel_settings, panel_items,
    panel_phones, panel_labels, job_plans, job_plan_checks, check_results, checks_chain
    FROM PUBLIC;
GRANT SELECT ON journal_schema TO kliro_technicians;
GRANT SELECT, INSERT ON transfers, transfer_ends, transfer_differences, transfer_reasons,
    chain_records TO kliro_technicians;
GRANT USAGE ON SEQUENCE transfers_seq_seq TO kliro_technicians;
GRANT SELECT, INSERT ON sites, panels, register_chain, panel_transfers TO kliro_technicians;
GRANT SELECT, INSERT ON job_plans, job_plan_checks, check_results, checks_chain
    TO kliro_technicians;
GRANT UPDATE (name, address, contact, note) ON sites TO kliro_technicians;
GRANT UPDATE (name) ON panels TO kliro_technicians;
GRANT SELECT, INSERT, DELETE ON panel_settings, panel_items, panel_phones, panel_labels
    TO kliro_technicians;
-- Номер сервера (system identifier): программа отмечает, на какой сервер отправила запись.
GRANT EXECUTE ON FUNCTION pg_control_system() TO kliro_technicians;

COMMIT;
