// kliro-tool: the configurator's file and panel work from the command line.
#include "journal.h"
#include "panelBackup.h"
#include "toolCommands.h"
#include "toolOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace kliro::tool;
using namespace Qt::StringLiterals;

namespace {

// One table serves both dispatch in main() and the help texts, so a new command needs a row here
// and its run function. Several rows may share a name, as the two of diff, the five of journal and
// the two of checks do: each documents one form. main() runs the first row whose name matches, so
// rows of one name must carry the same run function; a different one in a later row would never be
// called. Help prints the rows in this order. The array takes its length from the rows, which is
// why each spells out its type.
const std::array commands = {
    Command{u"check", u"[--strict] ФАЙЛ",
            u"проверить файл настроек так же, как «Загрузить», и вывести противоречия в его "
            u"настройках, о которых программа предупреждает перед записью: строка на "
            u"предупреждение — страница, элемент, что не так; код 0 — файл принят, 1 — отвергнут; "
            u"с --strict код 1 и тогда, когда есть хоть одно предупреждение",
            runCheck},
    Command{u"dump", u"[--hex] ФАЙЛ",
            u"показать байты 0..334 принятого файла, время сохранения и описание", runDump},
    Command{u"resave", u"ВХОД ВЫХОД",
            u"загрузить файл, как «Загрузить», и сохранить его, как «Сохранить»", runResave},
    Command{u"show",
            u"[--passwords] [--labels ОБЪЕКТ [--panel ПРИБОР] [--journal ФАЙЛ | --shared "
            u"[ПОДКЛЮЧЕНИЕ]]] ФАЙЛ",
            u"показать настройки файла так, как их показывают страницы: строка на элемент, поля "
            u"через табуляцию; пароли пользователей скрыты звёздочками, --passwords их "
            u"показывает; с --labels элементы названы с подписями прибора ПРИБОР объекта ОБЪЕКТ "
            u"из реестра объектов журнала передач или общего журнала бригады («ШС03 (Склад, "
            u"2 этаж):»)",
            runShow},
    Command{u"read",
            u"--port ПОРТ [--journal ФАЙЛ] [--shared ПОДКЛЮЧЕНИЕ] [--site ОБЪЕКТ [--panel "
            u"ПРИБОР]] ФАЙЛ",
            u"считать настройки из прибора, как «Считать», и сохранить их в файл; считывание "
            u"вносится в журнал передач (программы или ФАЙЛ), с объектом ОБЪЕКТ; прибор ищется "
            u"в реестре объектов по отпечатку настроек, и выводится строка о том, как он "
            u"выглядит против последней записи бригады (Прибор: «Школа № 5», прибор 1 — как "
            u"после записи 12.03.2026 (Иванов И. И.)), или ближайшие приборы реестра; прибор, "
            u"которого нет в реестре этого компьютера, ищется и в общем журнале бригады "
            u"(--shared или «Общий журнал» в настройках программы) и вносится в реестр под "
            u"теми же именами; с --panel считывание относится к прибору ПРИБОР объекта ОБЪЕКТ (оба "
            u"вносятся в "
            u"реестр, если их там нет)",
            runRead},
    Command{u"write",
            u"--port ПОРТ [--page СТРАНИЦА] [--backup-dir ПАПКА] [--journal ФАЙЛ] [--site ОБЪЕКТ] "
            u"[--force] ФАЙЛ",
            u"загрузить файл, как «Загрузить», и записать в прибор, как «Записать все», "
            u"или только страницу с подписью вкладки СТРАНИЦА, как «Записать» на ней; прибор, "
            u"который ещё не считывался, сначала считывается, и то, что он хранит, сохраняется "
            u"в резервную копию (в папку ПАПКА или в папку резервных копий программы); после "
            u"записи записанные блоки считываются и сверяются с отправленными; запись вносится "
            u"в журнал передач (программы или ФАЙЛ), объект — ОБЪЕКТ или первая строка описания; "
            u"противоречия в записываемых настройках выводятся, как в check, и пока они есть, "
            u"запись не выполняется (код 1), если не указан --force; с --site ОБЪЕКТ --panel "
            u"ПРИБОР запись относится к этому прибору реестра объектов",
            runWrite},
    Command{u"diff", u"[--passwords] ФАЙЛ|--port ПОРТ ФАЙЛ|--port ПОРТ",
            u"сравнить две конфигурации (файлы или прибор) так, как их показывают страницы: "
            u"строка на различие — страница, элемент, столбец, значение в первой, во второй; "
            u"код 0 — одинаковы, 1 — различаются, 2 — ошибка; различающиеся пароли скрыты "
            u"звёздочками, --passwords их показывает",
            runDiff},
    Command{u"diff",
            u"--port ПОРТ --last [--journal ФАЙЛ] [--shared ПОДКЛЮЧЕНИЕ] [--site ОБЪЕКТ --panel "
            u"ПРИБОР]",
            u"сравнить прибор с последней записью бригады о нём (прибор опознаётся по реестру "
            u"объектов или указывается): первая строка на стандартный поток ошибок — как в "
            u"read, затем строка на различие, как в diff; запись общего журнала бригады "
            u"(--shared или «Общий журнал» в настройках программы) берётся, если она новее",
            runDiff},
    Command{u"report",
            u"[--passwords] [--labels ОБЪЕКТ [--panel ПРИБОР]] ФАЙЛ ОТЧЁТ.pdf|ОТЧЁТ.html",
            u"загрузить файл, как «Загрузить», и сохранить отчёт о его настройках — все "
            u"страницы таблицами, как «Отчёт…» в программе: PDF (A4) или HTML по расширению "
            u"имени отчёта; пароли пользователей скрыты звёздочками, --passwords их показывает; "
            u"с --labels элементы названы с подписями прибора из реестра объектов, как в show",
            runReport},
    Command{u"fingerprint", u"ФАЙЛ|--port ПОРТ",
            u"отпечаток настроек файла или прибора: код того, что записывает «Записать все»",
            runFingerprint},
    Command{u"journal", u"[--journal ФАЙЛ] [--site ОБЪЕКТ] [--since ДАТА] [--until ДАТА]",
            u"показать журнал передач с прибором, новые записи первыми: строка на запись — "
            u"номер, время, объект, операция, страница, результат, техник, порт; --site "
            u"оставляет записи объекта, в названии которого есть ОБЪЕКТ, --since и --until — "
            u"начатые с даты и по дату (2026-02-02 или 02.02.2026, можно со временем 14:05); "
            u"--journal читает другой файл журнала",
            runJournal},
    Command{u"journal", u"[--journal ФАЙЛ] show НОМЕР",
            u"показать запись журнала целиком: время, объект, результат, техник, отпечатки "
            u"настроек до и после, резервная копия и различия, строка на различие — страница, "
            u"элемент, столбец, было, стало (пароли скрыты); НОМЕР можно сократить до начала, "
            u"которое есть только у одной записи",
            runJournal},
    Command{u"journal", u"--shared [ПОДКЛЮЧЕНИЕ] [--site ОБЪЕКТ] [--since ДАТА] [--until ДАТА]",
            u"показать общий журнал бригады на сервере PostgreSQL так же, строка на запись; "
            u"ПОДКЛЮЧЕНИЕ — служба (service=kliro) или сервер, база и пользователь "
            u"('host=сервер port=5432 dbname=kliro user=техник'), без пароля: его libpq берёт "
            u"из ~/.pgpass; без ПОДКЛЮЧЕНИЯ — «Общий журнал» из настроек программы; "
            u"journal --shared [ПОДКЛЮЧЕНИЕ] show НОМЕР показывает запись общего журнала",
            runJournal},
    Command{u"journal", u"push [--journal ФАЙЛ] [--shared ПОДКЛЮЧЕНИЕ]",
            u"отправить в общий журнал записи журнала этого компьютера, которых там ещё нет "
            u"(пароли пользователей прибора не отправляются), и подписи пунктов приборов "
            u"реестра объектов; без --shared — в общий журнал из настроек программы; код 1, если "
            u"сервер недоступен, общий журнал не задан или что-то не принято (расхождение с "
            u"общим журналом, подписи прибора, внесённого другим входом)",
            runJournal},
    Command{u"journal", u"--open [--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]]",
            u"показать задания записи, проверки которых не закончены (открытые и те, чья запись "
            u"не проверена): строка на задание — запись, объект, время окончания записи, "
            u"состояние, сколько проверок из скольких проведено",
            runJournal},
    Command{u"checks", u"[--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] ЗАПИСЬ",
            u"показать план проверок задания записи, к которому относится ЗАПИСЬ (номер или его "
            u"начало): строка на проверку — номер, что проверить, результат, техник, время, "
            u"примечание; затем состояние задания и строка «Проверено: K из N…»",
            runChecks},
    Command{u"checks",
            u"[--journal ФАЙЛ] ЗАПИСЬ --set N исправно|неисправно|не-проверено [--note ТЕКСТ]",
            u"внести результат проверки N плана в журнал передач (техник — из настроек "
            u"программы, время — сейчас); «неисправно» — только с примечанием, что найдено; "
            u"более поздний результат стоит над прежним, прежний остаётся в истории; в общий "
            u"журнал результаты уходят с journal push",
            runChecks},
    Command{u"act", u"[--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] ЗАПИСЬ АКТ.pdf|АКТ.html",
            u"сохранить акт изменения настроек по записи журнала: объект, порт, время, техник, "
            u"отпечатки до и после, проверка записи, изменения и список проверок после них с "
            u"местом для отметки и подписей; по последней попытке записи — план проверок её "
            u"работы с результатами, выборку ШС, состояние работы и готовую запись для журнала "
            u"эксплуатации; PDF (A4) или HTML по расширению; ЗАПИСЬ — номер "
            u"записи или его начало; с --shared — по записи общего журнала бригады (пароли "
            u"пользователей в ней не включены, и акт говорит это)",
            runAct},
    Command{u"sites", u"[--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]]",
            u"показать реестр объектов: строка на прибор — объект, прибор, последнее посещение, "
            u"техник, отпечаток настроек, адрес, контакт, примечание; объект без приборов — "
            u"строкой без прибора",
            runSites},
    Command{u"find",
            u"[--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] --phone НОМЕР | --item "
            u"'СТРАНИЦА/ЭЛЕМЕНТ/СТОЛБЕЦ=ЗНАЧЕНИЕ' | --fingerprint ОТПЕЧАТОК | "
            u"--not-visited-since ДАТА",
            u"найти приборы по их последним известным настройкам: по номеру телефона (важны "
            u"последние 10 цифр: «8 495 123-45-67», «+7 495 123-45-67» и «495 123 45 "
            u"67» находят одно и то же), по значению пункта ('Шлейфы/ШС03/Режим "
            u"работы=Пожарный 2'), по отпечатку или не посещённые с даты; строка на прибор — "
            u"объект, прибор, пункт, значение, последнее посещение, техник; ничего не найдено "
            u"— «Не найдено ни одного прибора.» и код выхода 1",
            runFind},
    Command{u"labels",
            u"ОБЪЕКТ [--panel ПРИБОР] [--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] --export "
            u"ФАЙЛ.csv|--import ФАЙЛ.csv",
            u"сохранить подписи пунктов прибора (шлейфов, реле, выходов, ключей, телефонов, "
            u"пользователей: «ШС03 — Склад, 2 этаж») в файл CSV или принять их из него: UTF-8, "
            u"строка заголовка, строка на пункт — пункт (ШС03) в первом столбце, подпись в "
            u"последнем, поля через «;» (или «,»); пустая подпись снимает подпись пункта; "
            u"файл с ошибкой не принимается целиком, и сообщение называет строку; ПРИБОР можно "
            u"не указывать у объекта с одним прибором; в прибор подписи не записываются",
            runLabels},
};

// Shared by the full help and the help of one command, so both show a form alike: a line with name
// and usage, then the summary indented deeper. The strings are read up to their terminating zero,
// which the literals in the table supply.
void printCommand(const Command &command)
{
    // Both values go in through one arg() call, which replaces the two markers in a single pass. A
    // percent sign with a digit inside a name or a usage text would therefore be printed as it
    // stands and not be taken for a marker.
    printOut(QStringLiteral(u"  kliro-tool %1 %2")
                 .arg(QString::fromUtf16(command.name), QString::fromUtf16(command.usage)));
    // The summary goes out as a single string with no wrapping done here, so only its start gets
    // the indent.
    printOut(QStringLiteral(u"      %1").arg(QString::fromUtf16(command.summary)));
}

// `kliro-tool COMMAND --help`: the forms of that one command (journal has several).
void printCommandHelp(QStringView name)
{
    printOut(QStringLiteral(u"Использование:"));
    // Unlike the search in main(), this loop does not stop at the first match, since every form of
    // the command is wanted: `journal --help` prints five entries, `check --help` one. A name
    // absent from the table would leave just the heading and the exit codes; main() avoids that by
    // calling this only after a row has matched.
    for (const Command &command : commands)
        if (name == QStringView(command.name))
            printCommand(command);
    printOut(QString());
    // These are the general meanings. A command that reads its codes differently says so in its
    // own summary, as diff does, where 1 stands for a difference and 2 for an error.
    printOut(QStringLiteral(u"Код выхода: 0 — успех, 1 — ошибка, 2 — неверные аргументы."));
}

// Fixed text surrounds the command list, which comes from the table, so a new row shows up here
// without further work. The backup folder, the number of copies kept and the journal path are
// asked for at the moment of printing rather than written into the text.
void printHelp()
{
    printOut(QStringLiteral(u"kliro-tool — КЛИРО Конфигуратор в командной строке"));
    printOut(QString());
    printOut(QStringLiteral(u"Использование: kliro-tool КОМАНДА [АРГУМЕНТЫ]"));
    printOut(QString());
    printOut(QStringLiteral(u"  kliro-tool КОМАНДА --help"));
    printOut(QStringLiteral(u"      показать использование одной команды"));
    printOut(QStringLiteral(u"  kliro-tool --version"));
    printOut(QStringLiteral(u"      показать версию программы"));
    printOut(QString());
    // Rows that share a name are printed one by one, each as a form of its own.
    for (const Command &command : commands)
        printCommand(command);
    printOut(QString());
    // The chained arg() calls depend on order: each fills the lowest marker number still present,
    // so the folder must come first for %1 and the number of copies second for %2. Separators are
    // turned into the platform's own, so on Windows the path shows backslashes.
    printOut(QStringLiteral(u"Резервные копии перед записью сохраняются в папку %1 (хранятся "
                            u"последние %2); восстановить прибор из копии: kliro-tool write "
                            u"--port ПОРТ КОПИЯ.kls")
                 .arg(QDir::toNativeSeparators(kliro::DefaultBackupFolder()))
                 .arg(kliro::BackupsKeptSetting()));
    printOut(QStringLiteral(u"Журнал передач с прибором: %1")
                 .arg(QDir::toNativeSeparators(kliro::DefaultJournalPath())));
    printOut(QStringLiteral(
        u"ПОРТ — последовательный порт (COM3, /dev/ttyUSB0) или прибор в сети за сервером "
        u"последовательного порта: tcp://УЗЕЛ:ПОРТ (без защиты), rfc2217://УЗЕЛ:ПОРТ (без "
        u"защиты; скорость и формат линии задаёт программа) или tls://УЗЕЛ:ПОРТ; для TLS: "
        u"--ca ФАЙЛ — центр сертификации сервера (иначе системные), --cert ФАЙЛ и --key ФАЙЛ — "
        u"сертификат и ключ клиента (PEM)"));
    printOut(QStringLiteral(u"Сообщения об ошибках выводятся в стандартный поток ошибок."));
    printOut(QStringLiteral(u"Код выхода: 0 — успех, 1 — ошибка, 2 — неверные аргументы."));
}

// A failure Qt cannot go on from (no platform plugin for the report's fonts, no display)
// ends in a crash report, which on Windows waits on a box nobody at a command line expects. The
// tool says what happened and ends with the failure status instead.
QtMessageHandler qtMessageHandler = nullptr;

// Sorts Qt's messages three ways: warnings and critical messages become the tool's own failure
// lines, debug and info messages go to the handler that was installed before, and a fatal one ends
// the process here. makeApplication() installs it before the application object exists, so it must
// not rely on one.
void endOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt's own warnings are the tool's lines on standard error too, and say whose they are.
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        // The return matters: without it the message would fall through to the next test, which is
        // true for everything but a fatal one, and reach the previous handler as well.
        printFailure(message);
        return;
    }
    // What remains besides fatal is debug and info, which keep Qt's usual treatment.
    if (type != QtFatalMsg) {
        qtMessageHandler(type, context, message);
        return;
    }
    printErr(QStringLiteral(u"kliro-tool: Qt не может продолжить работу: %1").arg(message));
    // _Exit() does not promise to flush the C streams, so the explanation is pushed out by hand
    // first.
    std::fflush(stderr);
    // Returning from here would let Qt abort the process, the very crash to be avoided. An
    // ordinary exit() would run static destructors and exit handlers while Qt is stuck halfway
    // through its work; _Exit() skips them and just hands over the status.
    std::_Exit(ExitFailed);
}

// The report and the act lay out text, which needs fonts and so a GUI application; the other
// commands stay without one. A command-line tool must work with no display: on Linux the offscreen
// platform unless the caller chose another. Windows always has its own platform, the one the
// program is deployed with (offscreen is not, and draws without the system's fonts).
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char *argv[])
{
#ifdef Q_OS_WIN
    // No system box for a crash or a missing disk either: the tool's caller gets a status.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    // Comes before either constructor, because a missing platform plugin is reported as fatal
    // while QGuiApplication is being built. The handler it returns is kept for the messages
    // endOnFatal() passes on.
    qtMessageHandler = qInstallMessageHandler(endOnFatal);
    // The raw argv is looked at because QCoreApplication::arguments() needs an application object,
    // and which one to build is what is being decided. Only the first argument counts, so `report
    // --help` builds the GUI application too, while `--help report` does not. Another command that
    // lays out text must be added to this test.
    if (argc > 1 && (qstrcmp(argv[1], "report") == 0 || qstrcmp(argv[1], "act") == 0)) {
#ifndef Q_OS_WIN
        // Has to be set before the constructor below, which reads it. An empty value is treated
        // like an unset one; with QT_QPA_PLATFORM=xcb the caller's choice stays.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        // Qt keeps the reference to argc for as long as the application lives, so it is passed
        // through by reference from main() and must not become a local copy here.
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

// The order is application, program-wide words, then the command table. Commands are plain calls
// that run to their end, with no event loop started here, and whatever status they or usageError()
// return becomes the exit code of the process.
int main(int argc, char *argv[])
{
    // Held until main() returns, so the application outlives the command that runs under it. It
    // must exist before arguments() is called on the next line.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    // Qt's list is used instead of argv because it is already decoded to QString, which Cyrillic
    // file and site names need, and because QGuiApplication has taken out the options meant for Qt
    // itself. mid(1) drops the program's name.
    QStringList args = QCoreApplication::arguments().mid(1);
    // Must stay ahead of the tests below: first() may not be called on an empty list.
    if (args.isEmpty())
        return usageError(QStringLiteral(u"не указана команда"));
    // These words count here only in first place; after a command's name the test inside the loop
    // handles them. As this comes before the table is searched, a command called help could never
    // be reached.
    if (args.first() == u"--help" || args.first() == u"-h" || args.first() == u"help") {
        printHelp();
        return ExitOk;
    }
    if (args.first() == u"--version") {
        // The version is joined to the text by the compiler, so KLIRO_VERSION has to be defined as
        // a string literal.
        printOut(QStringLiteral("kliro-tool " KLIRO_VERSION));
        return ExitOk;
    }
    // Takes the name off the list, so a command sees just its own arguments.
    const QString name = args.takeFirst();
    for (const Command &command : commands) {
        // Names must match exactly, case included. For `journal push` the first journal row
        // matches and its function receives "push" as the first argument; telling the forms apart
        // is left to that function.
        if (name != QStringView(command.name))
            continue;
        // Help is looked for anywhere among the arguments and before anything is run, so `write
        // --port COM3 --help` prints the forms of write and never starts the command. It also
        // means no command can give -h a meaning of its own.
        if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
            printCommandHelp(name);
            return ExitOk;
        }
        QString error;
        // Done once here for all commands, ahead of the command's own parsing, which gets the list
        // as this call leaves it. If it fails, its message is reported as a usage error and the
        // command does not start.
        if (!takeNetworkOptions(args, &error))
            return usageError(error);
        return command.run(args);
    }
    // Reached only when no row matched, since each path through a matching row returns.
    return usageError(QStringLiteral(u"неизвестная команда «%1»").arg(name));
}
