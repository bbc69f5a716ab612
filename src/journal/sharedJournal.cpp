/*
 * Carries a laptop's journal to a PostgreSQL server and reads the server's entries back. A
 * connection text is parsed, checked and rewritten for libpq; open() then accepts a server whose
 * schema version and rights fit, and keeps its identity and login. push() sends the unsent parts
 * with the records of the local chain, a transaction per record, and notes on the laptop what the
 * server holds as sent. The pusher runs pushes and checks one after another on worker threads,
 * each with connections of its own. Server errors pass through causeOf() and reasonOf() to become
 * messages in Russian.
 */
#include "sharedJournal.h"

#include "jobChecks.h"
#include "journalChain.h"
#include "journalSchema.h"
#include "journalStore.h"
#include "sharedJournalScript.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <array>
#include <memory>

namespace kliro {

using journal::Duplicate;
using journal::WriteTransaction;

namespace {

constexpr auto Driver = "QPSQL";
// In seconds, as libpq counts it, and kept as text because it goes into the option string. Used
// when the connection text gives no connect_timeout of its own.
constexpr auto DefaultConnectTimeout = "3";
constexpr auto ScriptName = u"shared-journal.sql";

// The keys of libpq the program passes on: where the server is, who connects, how the line is
// secured and how long it may take. A password never (nor the key of a client certificate's):
// libpq takes it from ~/.pgpass, PGPASSFILE or the service's file.
constexpr std::array<const char16_t *, 22> KnownKeys = {
    u"host",
    u"hostaddr",
    u"port",
    u"dbname",
    u"user",
    u"service",
    u"passfile",
    u"connect_timeout",
    u"application_name",
    u"sslmode",
    u"sslrootcert",
    u"sslcert",
    u"sslkey",
    u"sslcrl",
    u"channel_binding",
    u"gssencmode",
    u"krbsrvname",
    u"target_session_attrs",
    u"keepalives",
    u"keepalives_idle",
    u"keepalives_interval",
    u"tcp_user_timeout",
};

// Compared with case, as libpq does: "Host" is refused as unknown.
bool isKnownKey(const QString &key)
{
    for (const char16_t *known : KnownKeys)
        if (key == QStringView(known))
            return true;
    return false;
}

// Callers may pass null where they do not want the message; it is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// libpq's own syntax: key = value pairs apart by spaces, a value in single quotes where it has
// spaces, a backslash taking the next character as it is.
std::optional<QList<std::pair<QString, QString>>> parsePairs(const QString &text, QString *problem)
{
    // Repeated keys stay as separate pairs, in their order, so that the checks further down see
    // each value given.
    QList<std::pair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype size = text.size();
    const auto skipSpaces = [&]() {
        while (i < size && text[i].isSpace())
            ++i;
    };
    // The one good end is a text used up where a key could begin. `host = 'a b' port=5432` gives
    // (host, a b) and (port, 5432). An empty key, as in `=x`, passes here and is refused later as
    // unknown.
    for (;;) {
        skipSpaces();
        if (i >= size)
            return pairs;
        QString key;
        while (i < size && text[i] != u'=' && !text[i].isSpace())
            key += text[i++];
        skipSpaces();
        if (i >= size || text[i] != u'=') {
            *problem = QStringLiteral(u"после «%1» нет знака «=»").arg(key);
            return std::nullopt;
        }
        ++i;
        // Spaces after the sign are skipped as well, so `host= port=5432` gives host the value
        // `port=5432`; an empty value before another pair has to be written as ''.
        skipSpaces();
        QString value;
        if (i < size && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < size) {
                // The backslash is looked at before the quote, so `\'` stays in the value instead
                // of closing it. A backslash as the very last character is kept as itself, and the
                // value then counts as unclosed.
                if (text[i] == u'\\' && i + 1 < size) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) {
                *problem = QStringLiteral(u"у значения «%1» нет закрывающей кавычки").arg(key);
                return std::nullopt;
            }
        } else {
            while (i < size && !text[i].isSpace()) {
                if (text[i] == u'\\' && i + 1 < size)
                    ++i;
                value += text[i++];
            }
        }
        pairs.append({key, value});
    }
}

using Pairs = QList<std::pair<QString, QString>>;

constexpr auto VerifiedMode = u"verify-full";
constexpr std::array<const char16_t *, 6> SslModes = {
    u"disable", u"allow", u"prefer", u"require", u"verify-ca", u"verify-full",
};

// The values of `key` in `pairs`, each of a list apart by commas (libpq's several hosts).
QStringList valuesOf(const Pairs &pairs, QStringView key)
{
    // Gathers the key's repeats too: for `sslmode=disable sslmode=verify-full` both modes come
    // out, and both are judged whichever of them libpq would use. A key given with an empty value
    // yields one empty text, not an empty list.
    QStringList values;
    for (const auto &[name, value] : pairs)
        if (name == key)
            for (const QString &part : value.split(u','))
                values << part.trimmed();
    return values;
}

// A folder of a Unix-domain socket as libpq tells one from a host name.
bool isSocketFolder(const QString &host)
{
    // Three forms: a path such as `/run/postgresql`, an abstract socket beginning with "@", and a
    // Windows path with its drive, `C:\run` or `C:/run`.
    return host.startsWith(u'/') || host.startsWith(u'@') ||
           (host.size() > 2 && host[1] == u':' && (host[2] == u'\\' || host[2] == u'/'));
}

bool isLoopback(const QString &host)
{
    const QString name = host.toLower();
    return name == u"localhost" || name == u"::1" || name.startsWith(u"127.");
}

// Whether the connection names its server and every host it names is a socket on this
// computer: nothing travels on a network then, and TLS adds nothing.
bool onlySockets(const Pairs &pairs)
{
    const QStringList hosts = valuesOf(pairs, u"host");
    // std::all_of is true of an empty list, so a text without a host must be turned away first. A
    // hostaddr is where libpq really connects, and a service may name a server of its own; with
    // either of them the hosts prove nothing.
    if (hosts.isEmpty() || !valuesOf(pairs, u"hostaddr").isEmpty() ||
        !valuesOf(pairs, u"service").isEmpty())
        return false;
    return std::all_of(hosts.cbegin(), hosts.cend(), isSocketFolder);
}

// A weaker sslmode than a verified certificate of the server's name is taken only for a server
// on this computer (a socket, or the loopback address an SSH tunnel ends at): the message when
// it is asked for another, and for a mode libpq does not know.
QString weakerModeRefused(const Pairs &pairs)
{
    const QStringList modes = valuesOf(pairs, u"sslmode");
    if (modes.isEmpty())
        return {};
    // Unknown modes are refused before the address is looked at, so a misspelt mode does not pass
    // for a server on this computer either. An empty `sslmode=` is among them.
    for (const QString &mode : modes)
        if (std::none_of(SslModes.cbegin(), SslModes.cend(),
                         [&](const char16_t *known) { return mode == QStringView(known); }))
            return QStringLiteral(u"sslmode=%1 — неизвестный режим; укажите sslmode=verify-full")
                .arg(mode);
    if (std::all_of(modes.cbegin(), modes.cend(),
                    [](const QString &mode) { return mode == QStringView(VerifiedMode); }))
        return {};
    const QStringList hosts = valuesOf(pairs, u"host");
    const QStringList addresses = valuesOf(pairs, u"hostaddr");
    const bool local =
        valuesOf(pairs, u"service").isEmpty() && (!hosts.isEmpty() || !addresses.isEmpty()) &&
        std::all_of(addresses.cbegin(), addresses.cend(), isLoopback) &&
        (!addresses.isEmpty() || std::all_of(hosts.cbegin(), hosts.cend(), [](const QString &host) {
            return isSocketFolder(host) || isLoopback(host);
        }));
    if (local)
        return {};
    return QStringLiteral(u"sslmode=%1 не проверяет, что на другом конце сервер общего журнала, "
                          u"а записи идут по сети; для сервера не на этом компьютере допустим "
                          u"только sslmode=verify-full (сертификат сервера, заверенный центром "
                          u"сертификации из sslrootcert, на его имя) — уберите sslmode или "
                          u"укажите verify-full")
        .arg(modes.first());
}

// The reverse of what parsePairs() does to a quoted value. Backslashes are doubled first; the
// other way round, those put before the quotes would be doubled too. `it's` becomes `'it\'s'`, and
// `a\b` becomes `'a\\b'`.
QString quoted(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

// Which of libpq's complaints it is. Without a server's answer libpq gives no code, only its
// text: in English, or in Russian on a Russian system (its own texts, the C library's and a
// Russian server's), so both are looked for.
enum class Cause
{
    NoServer,
    NoService,
    NoDatabase,
    Authentication,
    Rights,
    NoTables,
    NoRootCertificate,
    Untrusted,
    WrongName,
    NoTls,
    Other,
};

bool containsAny(const QString &text, std::initializer_list<const char16_t *> parts)
{
    for (const char16_t *part : parts)
        if (text.contains(QStringView(part), Qt::CaseInsensitive))
            return true;
    return false;
}

// The server's SQLSTATE decides first where there is one, since it does not depend on the
// language; the text is searched after that. The order of the searches matters: a text can hold
// phrases of several causes, and the first match wins.
Cause causeOf(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (code == u"28P01" || code == u"28000")
        return Cause::Authentication;
    if (code == u"3D000")
        return Cause::NoDatabase;
    if (code == u"42501")
        return Cause::Rights;
    if (code == u"42P01")
        return Cause::NoTables;
    // Class 08 holds SQL's connection exceptions; the three 57P codes come from a server that is
    // shutting down, has crashed or cannot take connections yet.
    if (code.startsWith(u"08") || code == u"57P01" || code == u"57P02" || code == u"57P03")
        return Cause::NoServer;
    const QString text = error.databaseText() + u' ' + error.driverText();
    // The checks of the server's certificate come first: libpq tells them inside its text of a
    // connection that failed.
    if (containsAny(text, {u"root certificate file", u"файл корневых сертификатов",
                           u"файла корневых сертификатов"}))
        return Cause::NoRootCertificate;
    if (containsAny(text, {u"does not match host name", u"не соответствует имени сервера",
                           u"certificate's address entry", u"в SSL-сертификате отсутствует"}))
        return Cause::WrongName;
    if (containsAny(text, {u"certificate verify failed", u"self-signed certificate",
                           u"self signed certificate", u"unable to get local issuer",
                           u"certificate has expired", u"certificate is not yet valid"}))
        return Cause::Untrusted;
    if (containsAny(text, {u"server does not support SSL", u"сервер не поддерживает SSL"}))
        return Cause::NoTls;
    if (containsAny(text, {u"definition of service", u"service file", u"определение службы",
                           u"файл определений служб"}))
        return Cause::NoService;
    // A missing role needs both of its phrases, and so does a missing database below: "does not
    // exist" alone would also fit a table or a function.
    if (containsAny(text, {u"authentication failed", u"no password supplied", u"pg_hba.conf",
                           u"не прошёл проверку подлинности"}) ||
        (containsAny(text, {u"role \"", u"роль \""}) &&
         containsAny(text, {u"does not exist", u"не существует"})))
        return Cause::Authentication;
    if (containsAny(text, {u"database \"", u"база данных \""}) &&
        containsAny(text, {u"does not exist", u"не существует"}))
        return Cause::NoDatabase;
    if (containsAny(text, {u"permission denied", u"нет доступа", u"доступ к базе"}))
        return Cause::Rights;
    // Searched last, as a phrase like "could not connect" may stand in front of a closer reason,
    // which the searches above pick out.
    if (containsAny(text, {u"connection refused",
                           u"no such file or directory",
                           u"timeout expired",
                           u"could not translate host name",
                           u"network is unreachable",
                           u"no route to host",
                           u"connection timed out",
                           u"server closed the connection",
                           u"no connection to the server",
                           u"the database system is",
                           u"could not connect",
                           u"в соединении отказано",
                           u"нет такого файла или каталога",
                           u"тайм-аут",
                           u"преобразовать имя",
                           u"сеть недоступна",
                           u"нет маршрута",
                           u"время ожидания соединения",
                           u"нет соединения с сервером",
                           u"система баз данных",
                           u"система бд"}))
        return Cause::NoServer;
    return Cause::Other;
}

// The file libpq looked for, as its text names it: " (файл «…»)", or nothing.
QString quotedPath(const QSqlError &error)
{
    static const QRegularExpression path(
        QStringLiteral(u"(?:root certificate file|файл корневых сертификатов) \"([^\"]+)\""));
    const QRegularExpressionMatch match =
        path.match(error.databaseText() + u' ' + error.driverText());
    return match.hasMatch() ? QStringLiteral(u" (файл «%1»)").arg(match.captured(1)) : QString();
}

// The names of the certificate and of the host, as libpq's text gives them: " («a», а
// подключение к «b»)", or nothing.
QString certificateNames(const QSqlError &error)
{
    // The dot does not match a line's end, so both names have to stand on one line of the text.
    // Without a match the message simply goes without them.
    static const QRegularExpression names(
        QStringLiteral(u"(?:server certificate for|серверный сертификат для) \"([^\"]+)\".*"
                       u"(?:host name|имени сервера) \"([^\"]+)\""));
    const QRegularExpressionMatch match =
        names.match(error.databaseText() + u' ' + error.driverText());
    return match.hasMatch() ? QStringLiteral(u" («%1», а подключение к «%2»)")
                                  .arg(match.captured(1), match.captured(2))
                            : QString();
}

// Gives the cause and what to do about it as the tail of a sentence: callers put it before a full
// stop or a bracket of their own, so the texts here end without one.
QString reasonOf(const QSqlError &error)
{
    switch (causeOf(error)) {
    case Cause::NoServer:
        return QStringLiteral(u"сервер не отвечает — проверьте адрес и порт сервера (host, port), "
                              u"сеть и что сервер PostgreSQL запущен");
    case Cause::NoService:
        return QStringLiteral(u"служба не найдена — опишите её в файле служб PostgreSQL "
                              u"(~/.pg_service.conf или файл, который называет PGSERVICEFILE)");
    case Cause::NoDatabase:
        return QStringLiteral(u"на сервере нет такой базы данных — проверьте её имя (dbname)");
    case Cause::Authentication:
        return QStringLiteral(u"сервер не принял пользователя или пароль — проверьте имя "
                              u"пользователя (user) и его пароль в файле ~/.pgpass (или в файле, "
                              u"который называет PGPASSFILE)");
    case Cause::Rights:
        return QStringLiteral(u"нет прав на базу или на таблицы журнала — администратор сервера "
                              u"даёт их скриптом %1")
            .arg(QString::fromUtf16(ScriptName));
    case Cause::NoTables:
        return QStringLiteral(u"в базе нет таблиц журнала — администратор сервера создаёт их "
                              u"скриптом %1")
            .arg(QString::fromUtf16(ScriptName));
    case Cause::NoRootCertificate:
        // Both texts go in by one arg() call, so that a percent sign with a digit inside the
        // file's path is not taken for another place to fill.
        return QStringLiteral(u"нет файла сертификата центра сертификации, которым проверяется "
                              u"сертификат сервера%1 — получите этот файл у администратора "
                              u"сервера и укажите его (sslrootcert=путь) или положите в %2")
            .arg(quotedPath(error), DefaultRootCertificate());
    case Cause::Untrusted:
        return QStringLiteral(u"сертификат сервера не заверен центром сертификации из "
                              u"sslrootcert или его срок истёк — это не тот сервер или не тот "
                              u"файл центра; проверьте адрес сервера и получите файл центра у "
                              u"администратора сервера");
    case Cause::WrongName:
        return QStringLiteral(u"сертификат сервера выдан на другое имя%1 — укажите в host имя "
                              u"сервера так, как оно записано в его сертификате")
            .arg(certificateNames(error));
    case Cause::NoTls:
        return QStringLiteral(u"сервер не принимает защищённые подключения (SSL) — администратор "
                              u"сервера включает ssl = on и даёт серверу сертификат");
    case Cause::Other:
        break;
    }
    // Without a known cause the database's own text is shown, or the whole error where that is
    // empty; simplified() draws several lines into one.
    const QString text =
        (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed();
    return QStringLiteral(u"ошибка сервера (%1)").arg(text.simplified());
}

// The rights sending and reading need, each with its words for the message.
struct Right
{
    const char *test;
    const char16_t *text;
};

// A right's place in this list is also its column in the answer missingRights() reads. The
// sequence is here because an insert into transfers draws `seq` from it, and pg_control_system()
// because openShared() reads the server's identity through it.
constexpr std::array<Right, 13> NeededRights = {
    Right{"has_table_privilege('journal_schema', 'SELECT')", u"SELECT на journal_schema"},
    Right{"has_table_privilege('transfers', 'SELECT')", u"SELECT на transfers"},
    Right{"has_table_privilege('transfers', 'INSERT')", u"INSERT на transfers"},
    Right{"has_sequence_privilege(pg_get_serial_sequence('transfers', 'seq'), 'USAGE')",
          u"USAGE на transfers_seq_seq"},
    Right{"has_table_privilege('transfer_ends', 'SELECT')", u"SELECT на transfer_ends"},
    Right{"has_table_privilege('transfer_ends', 'INSERT')", u"INSERT на transfer_ends"},
    Right{"has_table_privilege('transfer_differences', 'SELECT')",
          u"SELECT на transfer_differences"},
    Right{"has_table_privilege('transfer_differences', 'INSERT')",
          u"INSERT на transfer_differences"},
    Right{"has_table_privilege('transfer_reasons', 'SELECT')", u"SELECT на transfer_reasons"},
    Right{"has_table_privilege('transfer_reasons', 'INSERT')", u"INSERT на transfer_reasons"},
    Right{"has_table_privilege('chain_records', 'SELECT')", u"SELECT на chain_records"},
    Right{"has_table_privilege('chain_records', 'INSERT')", u"INSERT на chain_records"},
    Right{"has_function_privilege('pg_control_system()', 'EXECUTE')",
          u"EXECUTE на pg_control_system()"},
};

// The rights the role lacks, in words; none (with `error`) when the server cannot say.
std::optional<QStringList> missingRights(QSqlDatabase &db, QSqlError *error)
{
    // Asks about the rights in a single SELECT. The tables must exist by then: PostgreSQL's
    // has_table_privilege() fails on an unknown table instead of answering false, which is why
    // openShared() checks the schema's version first.
    QStringList tests;
    for (const Right &right : NeededRights)
        tests << QString::fromLatin1(right.test);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT ") + tests.join(QStringLiteral(", "))) ||
        !query.next()) {
        *error = query.lastError();
        return std::nullopt;
    }
    QStringList missing;
    for (int i = 0; i < int(NeededRights.size()); ++i)
        if (!query.value(i).toBool())
            missing << QString::fromUtf16(NeededRights[i].text);
    return missing;
}

} // namespace

// Turns a user's text into the options handed to Qt's driver, or refuses it with a message. Values
// are quoted anew and missing defaults appended: `service=kliro` becomes `service='kliro'
// sslmode=verify-full connect_timeout=3`, while `host=/run/pg`, a socket, gets the timeout alone.
std::optional<QString> SharedConnectionOptions(const QString &conninfo, QString *error)
{
    const auto refused = [&](const QString &reason) {
        setError(error,
                 QStringLiteral(u"Подключение к общему журналу не принято: %1.").arg(reason));
        return std::nullopt;
    };
    const QString text = conninfo.trimmed();
    if (text.isEmpty())
        return refused(QStringLiteral(u"оно не задано; укажите службу (service=kliro) или "
                                      u"сервер, базу и пользователя (host=сервер port=5432 "
                                      u"dbname=kliro user=техник)"));
    // The parser knows key and value pairs. An address would be cut at its first equals sign or
    // fail with a puzzling message, so it is told apart beforehand.
    if (text.startsWith(u"postgres://", Qt::CaseInsensitive) ||
        text.startsWith(u"postgresql://", Qt::CaseInsensitive))
        return refused(QStringLiteral(u"адрес вида postgresql://… не принимается; укажите "
                                      u"параметры по одному: host=сервер port=5432 dbname=kliro "
                                      u"user=техник, или службу: service=kliro"));
    QString problem;
    const auto pairs = parsePairs(text, &problem);
    if (!pairs)
        return refused(problem + QStringLiteral(u"; пишите параметры как ключ=значение через "
                                                u"пробел, например service=kliro"));
    // Judged on the whole list before the loop, because whether a mode is allowed depends on the
    // other keys.
    const QString refusedMode = weakerModeRefused(*pairs);
    if (!refusedMode.isEmpty())
        return refused(refusedMode);
    QStringList options;
    bool timeout = false;
    bool mode = false;
    for (const auto &[key, value] : *pairs) {
        // Comes before the test for known keys, so that a password gets advice on where to keep
        // it. The message names the key and leaves the value out.
        if (key == u"password" || key == u"sslpassword")
            return refused(
                QStringLiteral(u"программа не хранит пароль (%1=); уберите его из строки "
                               u"подключения и запишите в файл ~/.pgpass (права 0600) или в "
                               u"файл, который называет PGPASSFILE")
                    .arg(key));
        if (!isKnownKey(key))
            return refused(QStringLiteral(u"неизвестный параметр «%1»; допустимы host, port, "
                                          u"dbname, user, service, sslmode и другие параметры "
                                          u"подключения libpq, кроме пароля")
                               .arg(key));
        // Qt's driver turns every ";" of the options into a space.
        if (value.contains(u';'))
            return refused(
                QStringLiteral(u"значение параметра «%1» содержит «;», который программа не "
                               u"может передать")
                    .arg(key));
        timeout = timeout || key == u"connect_timeout";
        // A mode given in the text has passed weakerModeRefused() by now, so it is kept and the
        // default below is not added.
        mode = mode || key == u"sslmode";
        options << key + u'=' + quoted(value);
    }
    if (options.isEmpty())
        return refused(QStringLiteral(u"в нём нет ни одного параметра"));
    // libpq's own default tries TLS and falls back to clear text, and takes any certificate:
    // the server is asked for a certificate of its name from a trusted authority instead.
    if (!mode && !onlySockets(*pairs))
        options << QStringLiteral("sslmode=") + QString::fromUtf16(VerifiedMode);
    if (!timeout)
        options << QStringLiteral("connect_timeout=") + QString::fromLatin1(DefaultConnectTimeout);
    return options.join(u' ');
}

QString DefaultRootCertificate()
{
#ifdef Q_OS_WIN
    return QStringLiteral(u"%APPDATA%\\postgresql\\root.crt");
#else
    return QStringLiteral(u"~/.postgresql/root.crt");
#endif
}

// Qt keeps connections by name for the whole program; the random part keeps two objects, perhaps
// on two threads, from using each other's connection.
SharedJournal::SharedJournal(QObject *parent)
    : QObject(parent), connectionName(QStringLiteral("kliro-shared-journal-%1")
                                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
}

SharedJournal::~SharedJournal()
{
    close();
}

// May be called again when nothing is open. The handle that closes the connection is a temporary
// and is gone before removeDatabase(), which wants no handle left in use. `conninfo` stays as it
// was, and push() still names it in a message after closing.
void SharedJournal::close()
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

// Tells what the driver last knew, without asking the server: a line cut meanwhile shows up at the
// next statement.
bool SharedJournal::isOpen() const
{
    return QSqlDatabase::contains(connectionName) &&
           QSqlDatabase::database(connectionName, false).isOpen();
}

namespace {

// Connects `connection` to the server and checks the schema and the rights; the message of the
// failure, or nothing, with the server, database and login connected to. Every handle on the
// connection ends here, so that the caller can remove a connection that failed.
QString openShared(const QString &connection, const QString &conninfo, SharedTarget *target,
                   QString *login)
{
    const auto failed = [&](const QString &reason) {
        return QStringLiteral(u"Общий журнал «%1» недоступен: %2.").arg(conninfo.trimmed(), reason);
    };
    QString error;
    const std::optional<QString> options = SharedConnectionOptions(conninfo, &error);
    if (!options)
        return error;
    const auto dialect = journal::DialectOf(QString::fromLatin1(Driver));
    // Tested before addDatabase(), so that a program without the driver registers no connection.
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(Driver)) || !dialect)
#ifdef Q_OS_WIN
        // The installer puts it in the program's folder with libpq: only a damaged
        // installation lacks it.
        return failed(QStringLiteral(u"в программе нет драйвера PostgreSQL "
                                     u"(sqldrivers\\qsqlpsql.dll): установите программу заново"));
#else
        return failed(QStringLiteral(u"в программе нет драйвера PostgreSQL (пакет "
                                     u"libqt6sql6-psql)"));
#endif

    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(Driver), connection);
    db.setConnectOptions(*options);
    if (!db.open())
        return failed(reasonOf(db.lastError()));

    // The tables are the administrator's: made by the script, never by the program.
    const QString bySetup =
        QStringLiteral(u" — администратор сервера создаёт их командой kliro-tool journal setup "
                       u"--shared (скрипт %1) в пустой базе данных")
            .arg(QString::fromUtf16(ScriptName));
    QSqlError sqlError;
    bool notJournal = false;
    const std::optional<int> version = journal::SchemaVersion(db, *dialect, &sqlError, &notJournal);
    if (!version)
        return failed(notJournal ? QStringLiteral(u"в этой базе данных есть чужие таблицы и нет "
                                                  u"таблиц журнала — укажите базу общего "
                                                  u"журнала (dbname)")
                                 : reasonOf(sqlError));
    // A version equal to this program's is what passes the next three tests. Were that version 5,
    // then 6 would be refused as newer, 0 as a database without tables and 4 as older.
    if (*version > journal::ServerSchemaVersion())
        return QStringLiteral(u"Общий журнал «%1» ведёт более новая версия программы (версия "
                              u"журнала %2, эта программа знает версию %3). В общий журнал "
                              u"ничего не записано: обновите КЛИРО Конфигуратор.")
            .arg(conninfo.trimmed())
            .arg(*version)
            .arg(journal::ServerSchemaVersion());
    if (*version == 0)
        return failed(QStringLiteral(u"в базе нет таблиц журнала") + bySetup);
    if (*version < journal::ServerSchemaVersion())
        return failed(QStringLiteral(u"таблицы журнала от прежней версии программы (версия %1), "
                                     u"в них сервер не проверяет, кто прислал запись")
                          .arg(*version) +
                      bySetup);
    const std::optional<QStringList> missing = missingRights(db, &sqlError);
    if (!missing)
        return failed(reasonOf(sqlError));
    if (!missing->isEmpty())
        return failed(
            QStringLiteral(u"у пользователя нет прав на таблицы журнала (нужны: %1) — "
                           u"администратор сервера даёт их скриптом %2")
                .arg(missing->join(QStringLiteral(", ")), QString::fromUtf16(ScriptName)));
    // The cluster's own identifier with the database's name tells the server apart however it was
    // addressed, and push() marks parts as sent to that target. session_user is who logged in,
    // whatever role is set since. Both results are filled here, after the last check, so a failure
    // leaves them as they were.
    QSqlQuery identity(db);
    if (!identity.exec(QStringLiteral("SELECT system_identifier::text, current_database(), "
                                      "session_user FROM pg_control_system()")) ||
        !identity.next())
        return failed(reasonOf(identity.lastError()));
    *target = SharedTarget{identity.value(0).toString(), identity.value(1).toString()};
    *login = identity.value(2).toString();
    return {};
}

} // namespace

// Drops an earlier connection first. openShared() may fail with its connection already registered,
// so that one is closed as well; `conninfo` changes on success alone.
bool SharedJournal::open(const QString &text, QString *error)
{
    close();
    const QString message = openShared(connectionName, text, &serverTarget, &serverLogin);
    if (!message.isEmpty()) {
        close();
        setError(error, message);
        return false;
    }
    conninfo = text.trimmed();
    return true;
}

namespace {

// The entry `id` as the server holds it now, within the caller's transaction; none when it has
// none, with `error` when it could not be read.
std::optional<JournalEntry> heldEntry(const QSqlDatabase &db, const QString &id, QSqlError *error)
{
    QString message;
    // EntryByPrefix() also accepts the beginning of an id, hence the comparison after it. When no
    // entry is found, `error` stays invalid, and that is how callers tell an absent entry from a
    // failed read; the message in words is dropped.
    std::optional<JournalEntry> found =
        journal::EntryByPrefix(db, id, QStringLiteral(u"общем журнале"), &message, error);
    if (found && found->id != id)
        found.reset();
    return found;
}

// Whether the server holds `part` of the entry as `record` says the laptop wrote it, from this
// login.
bool holdsAsSent(const std::optional<JournalEntry> &held, const ChainRecord &record,
                 const QString &login)
{
    // The hash is worked out anew from the server's entry and the record's previous hash, so the
    // comparison covers the contents the hash is made of and not just the part's presence.
    return held && held->login == login && journal::HasPart(*held, record.part) &&
           journal::RecordHash(*held, record.part, record.previous) == record.hash;
}

// A refusal of the server's rules (another login's entry, a row sent twice at once): the part
// is then compared with what the server holds, as any other.
bool refusedByRules(const QSqlError &error)
{
    // 42501 is a privilege or a row rule that refuses, 23505 a unique key already taken. An error
    // with another code stays the transaction's failure and ends the push.
    const QString code = error.nativeErrorCode();
    return code == u"42501" || code == u"23505";
}

constexpr auto PartSavepoint = "journal_part";
// With 450 parts to note, the laptop is written to after 200, after 400 and, past the loop, for
// the last 50.
constexpr qsizetype NoteBatch = 200;

} // namespace

// Checks the laptop's chain first, then the end of it that the server holds, then walks the local
// records in order. A record may bring its entry's part, its own row of the chain, or both, in one
// transaction; the part is then compared with what the server holds and noted as sent if it
// agrees. A push that broke off can be repeated, since a part already on the server is compared
// and not written again.
PushResult SharedJournal::push(Journal &local)
{
    PushResult result;
    if (!isOpen()) {
        result.error = QStringLiteral(u"Общий журнал не подключён.");
        return result;
    }
    const std::optional<QList<UnsentEntry>> unsent = local.unsent(serverTarget, &result.error);
    if (!unsent)
        return result;
    const int total = int(unsent->size());
    // Set before the checks that return early, so that the caller learns how many entries wait
    // even when nothing is sent.
    result.left = total;
    // A journal changed behind the program's back sends nothing, however little is left.
    const ChainVerdict verdict = local.verifyChain();
    if (!verdict.intact()) {
        result.error = verdict.message;
        return result;
    }
    // Having no entries to send does not end the push: the jobs' checks still have their turn, as
    // they do after the entries below.
    if (unsent->isEmpty()) {
        PushJobChecks(local, *this, result);
        return result;
    }
    const QString chainId = local.chainId(&result.error);
    const std::optional<QList<ChainRecord>> records = local.chain(&result.error);
    if (chainId.isEmpty() || !records)
        return result;

    const auto stopped = [&](const QString &reason) {
        result.error = QStringLiteral(u"Не удалось отправить записи в общий журнал «%1»: %2. "
                                      u"Записи остались в журнале на этом компьютере и будут "
                                      u"отправлены в следующий раз.")
                           .arg(conninfo, reason);
        return result;
    };
    const auto refused = [&](const QString &reason) {
        result.error = QStringLiteral(u"Общий журнал «%1» не принял записи этого компьютера: "
                                      u"%2. Ничего не отправлено; записи остались в журнале на "
                                      u"этом компьютере. Сообщите администратору общего "
                                      u"журнала.")
                           .arg(conninfo, reason);
        return result;
    };

    // The parts still to go, by entry. An entry counts as sent when its list runs empty.
    QHash<QString, QList<SharingPart>> left;
    for (const UnsentEntry &item : *unsent)
        left.insert(item.id, item.parts);
    // Entries with a part the server holds otherwise. They stay out of the sent count even when
    // their other parts go through.
    QHash<QString, bool> conflicted;
    // The parts the server holds as sent, noted on the laptop in batches: one transaction (and
    // one wait for the disk) per batch. A part the server got but the laptop did not note yet
    // is compared and noted by the next push.
    QList<std::pair<QString, SharingPart>> noted;
    // Empties the batch once markSent() has taken it; an empty batch counts as success. On failure
    // the batch is kept and the error goes into the result.
    const auto note = [&]() {
        QString error;
        if (noted.isEmpty() || local.markSent(serverTarget, noted, &error)) {
            noted.clear();
            return true;
        }
        result.error = error;
        return false;
    };
    std::optional<QSqlError> failure;
    bool forked = false;
    {
        // The handle and the queries live in this block, so that they are gone when close()
        // further down removes the connection after a failure.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        const journal::Dialect dialect = *journal::DialectOf(db.driverName());
        // What the server holds of this chain: the laptop's must continue it.
        qint64 held = 0;
        {
            QSqlQuery last(db);
            last.prepare(QStringLiteral("SELECT record_no, hash, login FROM chain_records WHERE "
                                        "chain_id = ? ORDER BY record_no DESC LIMIT 1"));
            last.addBindValue(chainId);
            if (!last.exec()) {
                failure = last.lastError();
            } else if (last.next()) {
                held = last.value(0).toLongLong();
                if (last.value(2).toString() != serverLogin)
                    return refused(QStringLiteral(u"цепочку журнала этого компьютера в общий "
                                                  u"журнал присылает вход «%1», а не «%2»")
                                       .arg(last.value(2).toString(), serverLogin));
                // Record n stands at index n - 1: with 3 held, the laptop's third record, at(2),
                // must have the same hash. More records on the server than on the laptop are
                // refused by the first test, which also keeps at() in range.
                if (held > records->size() || records->at(held - 1).hash != last.value(1))
                    return refused(QStringLiteral(u"цепочка журнала этого компьютера не "
                                                  u"продолжает то, что общий журнал хранит "
                                                  u"(запись цепочки %1): журнал на компьютере "
                                                  u"изменён, заменён или скопирован")
                                       .arg(held));
            }
        }
        for (const ChainRecord &record : *records) {
            if (failure)
                break;
            // An entry with nothing unsent gets an empty list here, and `sendPart` is then false
            // for it.
            QList<SharingPart> &parts = left[record.transferId];
            const bool sendPart = parts.contains(record.part);
            // Four cases follow. Part and record are both new; the part goes alone, for instance
            // when the server has the record and the laptop did not note it; the record goes
            // alone, when the part was noted before; or neither, and the record is passed over.
            const bool sendRecord = record.number > held;
            if (!sendPart && !sendRecord)
                continue;
            QString error;
            std::optional<JournalEntry> entry;
            if (sendPart) {
                entry = local.entry(record.transferId, &error);
                // Leaves the loop but not the function: what the server has taken so far is still
                // noted after it.
                if (!entry) {
                    result.error = error;
                    break;
                }
            }
            // One transaction per record: a new part and its chain record arrive together or not
            // at all, and records committed earlier stay when a later one fails.
            WriteTransaction transaction(db, dialect);
            bool same = true;
            // For the rest of this turn the name means the server's entry; it hides the record
            // number declared outside the loop.
            std::optional<JournalEntry> held;
            if (sendPart) {
                QSqlError readError;
                held = heldEntry(db, record.transferId, &readError);
                if (readError.isValid())
                    transaction.fail(readError);
                // Another login's entry takes nothing of this one: the server would refuse.
                const bool foreign = held && held->login != serverLogin;
                // Writes a part the server lacks. One that is already there is left alone and
                // compared below as it stands.
                if (transaction.ok() && !foreign &&
                    !(held && journal::HasPart(*held, record.part))) {
                    const JournalEntry shared = BlankedForSharing(*entry);
                    // In PostgreSQL an error spoils the whole transaction until it goes back to a
                    // savepoint. Going back to this one after a refusal lets the comparison and
                    // the chain's record still take place.
                    transaction.run(QStringLiteral("SAVEPOINT ") + QLatin1String(PartSavepoint));
                    switch (record.part) {
                    case SharingPart::Start:
                        journal::InsertStart(transaction, shared, Duplicate::Ignored);
                        break;
                    case SharingPart::End:
                        journal::InsertEnd(transaction, shared, Duplicate::Ignored);
                        break;
                    case SharingPart::Reason:
                        transaction.run(QStringLiteral("INSERT INTO transfer_reasons "
                                                       "(transfer_id, reason) VALUES (?, ?) ON "
                                                       "CONFLICT DO NOTHING"),
                                        {shared.id, shared.reason});
                        break;
                    }
                    if (!transaction.ok() && refusedByRules(transaction.error()))
                        transaction.rollBackTo(QLatin1String(PartSavepoint));
                    // Read again, because the comparison must be with what the server stored: an
                    // insert ignored as a duplicate leaves the row that was there first.
                    if (transaction.ok())
                        held = heldEntry(db, record.transferId, &readError);
                    if (readError.isValid())
                        transaction.fail(readError);
                }
                same = holdsAsSent(held, record, serverLogin);
            }
            // Written also when the part turns out to be held differently. The server takes a
            // chain without gaps, so leaving this record out would stop the ones after it.
            if (sendRecord)
                transaction.run(QStringLiteral("INSERT INTO chain_records (chain_id, record_no, "
                                               "transfer_id, part, prev_hash, hash) VALUES (?, "
                                               "?, ?, ?, ?, ?)"),
                                {chainId, record.number, record.transferId,
                                 journal::PartName(record.part), record.previous, record.hash});
            if (!transaction.commit()) {
                failure = transaction.error();
                // This code marks a record that does not continue the server's chain. It leads to
                // the message of a refusal below, not to that of a failed connection.
                forked = failure->nativeErrorCode() == u"KL001";
                break;
            }
            if (!sendPart)
                continue;
            // The part is neither noted nor taken out of the list, so it stays unsent and the next
            // push compares it again.
            if (!same) {
                conflicted.insert(record.transferId, true);
                const QString how =
                    held ? QStringLiteral(u"общий журнал хранит её не так, как журнал этого "
                                          u"компьютера, — её держит вход «%1»")
                               .arg(held->login)
                         : QStringLiteral(u"общий журнал её не принял");
                result.conflicts << QStringLiteral(
                                        u"Запись %1 («%2»), %3: %4. В общем журнале она не "
                                        u"заменена и не отмечена отправленной; на этом "
                                        u"компьютере запись цела. Сообщите администратору "
                                        u"общего журнала.")
                                        .arg(record.transferId, entry->site,
                                             journal::PartText(record.part), how);
                continue;
            }
            // Noted after the commit alone: noted before it, a part the server then rolled back
            // would not be sent again.
            noted.append({record.transferId, record.part});
            if (noted.size() >= NoteBatch && !note())
                return result;
            // An entry whose start and end are both unsent counts once the second of them has
            // gone; entrySent() then gives the count so far.
            parts.removeAll(record.part);
            if (parts.isEmpty() && !conflicted.contains(record.transferId)) {
                ++result.sent;
                --result.left;
                emit entrySent(result.sent, total);
            }
        }
    }
    // note() comes first, also when the loop broke off, so that parts already committed are noted
    // whatever happened after them.
    if (!note() || !result.error.isEmpty())
        return result;
    if (forked)
        return refused(QStringLiteral(u"цепочка журнала этого компьютера не продолжает то, что "
                                      u"общий журнал хранит: в нём пропуск или развилка"));
    if (failure) {
        // A further push needs open() again after this. `failure` is a copy, so its text is still
        // there once the connection is gone.
        close();
        return stopped(reasonOf(*failure));
    }
    // The checks of the jobs these entries began, after the entries.
    PushJobChecks(local, *this, result);
    return result;
}

// Walks the server's chains one after another and stops at the first that is not intact; parts
// outside the chains are looked for last, once the chains have passed. Chains go by first arrival
// and then by id, so that repeated runs meet them in the same order.
ChainVerdict SharedJournal::verifyChains() const
{
    ChainVerdict verdict;
    const auto unread = [&](const QSqlError &error) {
        verdict.state = ChainVerdict::State::Unread;
        verdict.message = QStringLiteral(u"Не удалось прочитать общий журнал «%1»: %2.")
                              .arg(conninfo, reasonOf(error));
        return verdict;
    };
    if (!isOpen()) {
        verdict.state = ChainVerdict::State::Unread;
        verdict.message = QStringLiteral(u"Общий журнал не подключён.");
        return verdict;
    }
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery chains(db);
    if (!chains.exec(QStringLiteral("SELECT CAST(chain_id AS TEXT) FROM chain_records GROUP BY "
                                    "chain_id ORDER BY min(received_utc), 1")))
        return unread(chains.lastError());
    QStringList ids;
    while (chains.next())
        ids << chains.value(0).toString();
    for (const QString &id : ids) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT record_no, CAST(transfer_id AS TEXT), part, "
                                     "prev_hash, hash, login FROM chain_records WHERE chain_id = "
                                     "? ORDER BY record_no"));
        query.addBindValue(id);
        if (!query.exec())
            return unread(query.lastError());
        const QList<ChainRecord> records = journal::ChainRecordsOf(query);
        // `why` is filled for a failed read alone; an entry that is simply absent leaves it as it
        // was, so that a lost connection can be told from a broken chain.
        verdict = journal::WalkChain(records, [&](const QString &transfer, QString *why) {
            QSqlError readError;
            std::optional<JournalEntry> found = heldEntry(db, transfer, &readError);
            if (readError.isValid())
                *why = QStringLiteral(u"Не удалось прочитать общий журнал «%1»: %2.")
                           .arg(conninfo, reasonOf(readError));
            return found;
        });
        if (verdict.state == ChainVerdict::State::Broken)
            verdict.message = QStringLiteral(u"Цепочка %1 в общем журнале «%2» нарушена: %3.")
                                  .arg(id, conninfo, verdict.message);
        if (!verdict.intact())
            return verdict;
    }
    verdict = journal::PartsOutsideChain(db, QStringLiteral("chain_records"));
    if (verdict.state == ChainVerdict::State::Broken)
        verdict.message = QStringLiteral(u"Общий журнал «%1»: %2.").arg(conninfo, verdict.message);
    return verdict;
}

// An empty list stands both for no entries and for a failure. `error` is written on failure alone,
// so a caller has to pass it in empty to tell the two apart.
QList<JournalEntry> SharedJournal::entries(const JournalFilter &filter, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Общий журнал не подключён."));
        return {};
    }
    QSqlError readError;
    const auto list =
        journal::FilteredEntries(QSqlDatabase::database(connectionName, false), filter, &readError);
    if (!list) {
        setError(error, QStringLiteral(u"Не удалось прочитать общий журнал «%1»: %2.")
                            .arg(conninfo, reasonOf(readError)));
        return {};
    }
    return *list;
}

// `after` is the `next` of the page before, and empty for the first page. A size of 0 or less is
// raised to 1, since a page without room for an entry could not move the list on.
std::optional<SharedPage> SharedJournal::page(const JournalFilter &filter, const QString &after,
                                              int size, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Общий журнал не подключён."));
        return std::nullopt;
    }
    QSqlError readError;
    auto found = journal::ServerEntriesPage(QSqlDatabase::database(connectionName, false), filter,
                                            after, std::max(size, 1), &readError);
    if (!found) {
        setError(error, QStringLiteral(u"Не удалось прочитать общий журнал «%1»: %2.")
                            .arg(conninfo, reasonOf(readError)));
        return std::nullopt;
    }
    return SharedPage{std::move(found->entries), std::move(found->next)};
}

std::optional<JournalEntry> SharedJournal::entry(const QString &idOrPrefix, QString *error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral(u"Общий журнал не подключён."));
        return std::nullopt;
    }
    QString message;
    QSqlError readError;
    auto found = journal::EntryByPrefix(QSqlDatabase::database(connectionName, false), idOrPrefix,
                                        QStringLiteral(u"общем журнале"), &message, &readError);
    // A valid `readError` means the server could not be read and gets the journal's name and the
    // cause; otherwise `message` already says in words what did not match.
    if (!found)
        setError(error, readError.isValid()
                            ? QStringLiteral(u"Не удалось прочитать общий журнал «%1»: %2.")
                                  .arg(conninfo, reasonOf(readError))
                            : message);
    return found;
}

// Opens a journal of its own, so it makes the same tests as open(), and the destructor closes it
// on return. An empty text means success.
QString SharedJournal::check(const QString &conninfo)
{
    SharedJournal shared;
    QString error;
    return shared.open(conninfo, &error) ? QString() : error;
}

// Cuts the script at semicolons, passing over those inside comments, quotes and dollar-quoted
// bodies. Empty pieces are dropped, and the last statement needs no semicolon: `A; -- x;` with `B`
// on the next line gives "A" and "B".
QStringList ScriptStatements(const QString &script)
{
    QStringList statements;
    QString current;
    const qsizetype size = script.size();
    qsizetype i = 0;
    const auto flush = [&]() {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements << statement;
        current.clear();
    };
    while (i < size) {
        const QChar c = script[i];
        // Stops at the line's end without taking it: the newline goes into the statement and keeps
        // the words on either side apart.
        if (c == u'-' && i + 1 < size && script[i + 1] == u'-') {
            while (i < size && script[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < size && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? size : end + 2;
            current += u' ';
            continue;
        }
        if (c == u'\'' || c == u'"') {
            // A quote doubled inside is the quote itself: the scan goes on past it.
            qsizetype end = i + 1;
            while (end < size && script[end] != c)
                ++end;
            // `'it''s; x'` passes as two neighbouring quotes, `'it'` and `'s; x'`, with the
            // semicolon inside the second. For a quote left open mid() stops at the script's end,
            // and so does the scan.
            current += script.mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        if (c == u'$') {
            // Looks for the second `$` of a tag such as `$$` or `$body$` and copies up to the same
            // tag again, so that the semicolons of a function's body do not cut it. `$1` has no
            // second `$` and falls through as a plain character.
            qsizetype end = i + 1;
            while (end < size && (script[end].isLetterOrNumber() || script[end] == u'_'))
                ++end;
            if (end < size && script[end] == u'$') {
                const QString tag = script.mid(i, end + 1 - i);
                const qsizetype close = script.indexOf(tag, end + 1);
                const qsizetype stop = close < 0 ? size : close + tag.size();
                current += script.mid(i, stop - i);
                i = stop;
                continue;
            }
        }
        if (c == u';') {
            flush();
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    flush();
    return statements;
}

QString SharedJournalScript()
{
    return QString::fromUtf8(journal::SharedJournalSql);
}

// Creates the tables in an empty database on a connection of its own: openShared() cannot serve
// here, as it demands the tables that are yet to be made. Tables found there, the journal's or
// another program's, end the work before the first statement.
QString SharedJournal::setup(const QString &conninfo)
{
    const auto failed = [&](const QString &reason) {
        return QStringLiteral(u"Таблицы общего журнала в «%1» не созданы: %2.")
            .arg(conninfo.trimmed(), reason);
    };
    QString error;
    const std::optional<QString> options = SharedConnectionOptions(conninfo, &error);
    if (!options)
        return error;
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(Driver)))
        return failed(QStringLiteral(u"в программе нет драйвера PostgreSQL"));
    const QString name = QStringLiteral("kliro-shared-setup-%1")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QString message;
    {
        // The handle and its queries must be gone before removeDatabase(), hence the block around
        // them.
        QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(Driver), name);
        db.setConnectOptions(*options);
        const journal::Dialect dialect = *journal::DialectOf(QString::fromLatin1(Driver));
        QSqlError sqlError;
        bool notJournal = false;
        std::optional<int> version;
        if (!db.open())
            message = failed(reasonOf(db.lastError()));
        else if (!(version = journal::SchemaVersion(db, dialect, &sqlError, &notJournal)))
            message =
                failed(notJournal ? QStringLiteral(u"в базе данных есть чужие таблицы; журнал "
                                                   u"создаётся в пустой базе")
                                  : reasonOf(sqlError));
        else if (*version > 0)
            message = failed(QStringLiteral(u"в базе уже есть таблицы журнала (версия %1); "
                                            u"журнал создаётся в пустой базе")
                                 .arg(*version));
        else
            for (const QString &statement : ScriptStatements(SharedJournalScript())) {
                QSqlQuery query(db);
                if (query.exec(statement))
                    continue;
                const QSqlError failure = query.lastError();
                // Ends a transaction that the failed statement may have left aborted. The error
                // was taken before this, and the outcome of the ROLLBACK does not matter, as the
                // connection is closed next.
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                // The usual text for missing rights sends the user to the administrator's script,
                // which is the one being run, so this case has words of its own.
                message = failed(causeOf(failure) == Cause::Rights
                                     ? QStringLiteral(u"у пользователя нет прав создавать "
                                                      u"таблицы, роли и права — команду "
                                                      u"выполняет администратор сервера")
                                     : reasonOf(failure));
                break;
            }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return message;
}

// Three ends: without a journal file the result carries just the server's answer; with a server
// out of reach the local journal is opened to count what waits; otherwise push() makes the result.
PushResult PushToSharedJournal(const QString &journalPath, const QString &conninfo)
{
    PushResult result;
    // The server is asked all the same: a push that cannot reach it says so.
    SharedJournal shared;
    const bool reached = shared.open(conninfo, &result.error);
    if (journalPath.isEmpty() || !QFileInfo::exists(journalPath))
        return result;
    Journal local;
    if (!reached) {
        // Kept apart from `result.error`, which must go on saying why the server was not reached.
        QString unread;
        if (local.open(journalPath, &unread))
            result.left = local.unsentCount();
        return result;
    }
    if (!local.open(journalPath, &result.error))
        return result;
    return shared.push(local);
}

SharedJournalPusher::SharedJournalPusher(QObject *parent) : QObject(parent) {}

// Waits for the running job to end, since a running thread must not be deleted. The handler of
// finished() is delivered by this thread's event loop and cannot run during wait(), so the thread
// is still there to delete.
SharedJournalPusher::~SharedJournalPusher()
{
    waiting.clear();
    if (worker) {
        worker->wait();
        delete worker;
    }
}

// A push equal to one still waiting is not queued again, as that one will take the newer entries
// too. The one already running does not count: it may have read the journal before they were
// written.
void SharedJournalPusher::push(const QString &journalPath, const QString &conninfo)
{
    const Job job{true, journalPath, conninfo};
    if (!waiting.contains(job))
        waiting.append(job);
    startNext();
}

// Not merged like the pushes: each request gets its own checked() answer.
void SharedJournalPusher::check(const QString &conninfo)
{
    waiting.append(Job{false, QString(), conninfo});
    startNext();
}

bool SharedJournalPusher::isBusy() const
{
    return worker != nullptr || !waiting.isEmpty();
}

void SharedJournalPusher::startNext()
{
    if (worker || waiting.isEmpty())
        return;
    const Job job = waiting.takeFirst();
    // The worker's connections (the local journal's and the server's) are made, used and
    // removed on its thread, as Qt's SQL connections must be.
    struct Outcome
    {
        PushResult pushed;
        QString problem;
    };
    // Shared by the two lambdas and kept alive by either. The worker writes it before finished()
    // is emitted and the handler reads it afterwards, so it needs no lock.
    auto outcome = std::make_shared<Outcome>();
    worker = QThread::create([job, outcome]() {
        if (job.push)
            outcome->pushed = PushToSharedJournal(job.journalPath, job.conninfo);
        else
            outcome->problem = SharedJournal::check(job.conninfo);
    });
    // With `this` as its context the handler runs on this object's thread, and it is dropped if
    // the object goes first.
    connect(worker, &QThread::finished, this, [this, job, outcome]() {
        worker->deleteLater();
        // Cleared before the signals go out: a slot that calls push() can then start the next job
        // at once, and the startNext() at the end finds a worker and does nothing.
        worker = nullptr;
        if (job.push)
            emit pushed(outcome->pushed);
        else
            emit checked(job.conninfo, outcome->problem);
        startNext();
    });
    // Started after connect(), so that a job that ends at once is not missed.
    worker->start();
}

} // namespace kliro
