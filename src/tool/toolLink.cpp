// kliro-tool read, write: "Считать", "Записать" and "Записать все" against a panel on a
// serial line.
#include "fingerprint.h"
#include "journal.h"
#include "journalRecorder.h"
#include "journalSettings.h"
#include "networkPlaces.h"
#include "panelMirror.h"
#include "portOpenCause.h"
#include "settingsChecks.h"
#include "shownChanges.h"
#include "terminalText.h"
#include "toolCommands.h"
#include "toolOutput.h"
#include "untLink.h"
#include "untSettingsFile.h"
#include "users.h"

#include <QDir>
#include <QEventLoop>
#include <QMap>
#include <QSerialPort>
#include <array>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kliro::tool {

namespace {

// The TLS files given on the command line, for every command that takes a port.
TlsFiles &givenTlsFiles()
{
    static TlsFiles files;
    return files;
}

// Given on the command line, or else the ones the program remembers for the address.
TlsFiles tlsFilesFor(const NetworkAddress &address)
{
    const TlsFiles &given = givenTlsFiles();
    const TlsFiles remembered = RememberedTlsFiles(address);
    return {given.authority.isEmpty() ? remembered.authority : given.authority,
            given.certificate.isEmpty() && given.key.isEmpty() ? remembered.certificate
                                                               : given.certificate,
            given.certificate.isEmpty() && given.key.isEmpty() ? remembered.key : given.key};
}

// Decides whether the gauge is drawn at all. Its carriage returns only make sense on a terminal;
// in a redirected log each step would be left behind as more text.
bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(STDERR_FILENO);
#endif
}

// One transfer over a port of our own, with the program's messages on standard error and,
// on a terminal, the progress gauge as a line that rewrites itself.
class Session
{
public:
    // Every transfer is entered in the journal at `journalPath` (the program's own when empty),
    // under the site `site` when given.
    explicit Session(const QString &portName, const QString &journalPath = {},
                     const QString &site = {})
        : portName(portName)
    {
        // A network address is a line of its own; anything else names a serial device.
        if (const auto address = ParseNetworkAddress(portName)) {
            network = std::make_unique<NetworkLine>(*address, tlsFilesFor(*address));
            network->setCertificatePlace(QStringLiteral(u"параметрами --cert ФАЙЛ и --key ФАЙЛ"));
            link.setLine(network.get());
        } else {
            port.setPortName(portName);
            link.setDevice(&port);
        }
        const QString path = journalPath.isEmpty() ? DefaultJournalPath() : journalPath;
        // A journal that does not open refuses a write's start: the write then sends nothing,
        // as in the program. Why it did not open is said first, whatever the command.
        QString openError;
        if (path.isEmpty())
            printFailure(
                QStringLiteral(u"Журнал передач вести негде: в системе нет папки для данных "
                               u"программы."));
        else if (!journal.open(path, &openError))
            printFailure(TerminalLines(openError));
        recorder.setSite(site);
        link.setRecorder(&recorder);
        // read and write say it after their result (journalKept()); the others as it happens.
        QObject::connect(&journal, &Journal::endNotRecorded,
                         [this](const QString &, const QString &message) {
                             if (toldAtEnd)
                                 return;
                             endProgressLine();
                             printFailure(TerminalLines(message));
                         });
        data.errorSink = [this](ErrorKind kind, const QString &text) {
            endProgressLine();
            printFailure(text);
            // The program's text names neither the serial port nor the cause: the line under it
            // does. (A network line's failure comes with its own.)
            if (kind == ErrorKind::PortOpenFailed && !network)
                printFailure(SerialPortOpenCauseText(port));
            if (kind == ErrorKind::ChecksumMismatch)
                checksumMismatch = true;
        };
        // A write that stopped half-way: how far it came, and what the panel is left holding.
        QObject::connect(&link, &DeviceLink::transferStopped, [this](const TransferStop &stop) {
            if (!stop.writing)
                return;
            endProgressLine();
            printFailure(
                WrittenBlocksText(stop.blocksWritten, stop.blocksPlanned) +
                QStringLiteral(u": прибор на порту %1 записан частично.").arg(this->portName));
            if (link.mirror().partlyWritten())
                printFailure(PartlyWrittenText());
        });
        QObject::connect(&link, &DeviceLink::backupSaved, [this](const QString &path) {
            endProgressLine();
            printErr(QStringLiteral(u"Резервная копия настроек прибора: %1")
                         .arg(QDir::toNativeSeparators(path)));
        });
        if (stderrIsTerminal()) {
            QObject::connect(&link, &DeviceLink::transferStarted,
                             [this](const QString &text, int minimum, int maximum) {
                                 endProgressLine(); // a write may read the panel first
                                 caption = text;
                                 gaugeMinimum = minimum;
                                 gaugeMaximum = maximum;
                                 showProgress(minimum);
                             });
            QObject::connect(&link, &DeviceLink::progressPosition,
                             [this](int position) { showProgress(position); });
        }
    }

    ~Session() { endProgressLine(); }

    // After the transfer's result: whether its entry is in the journal whole. What could not be
    // written is tried once more; what still is not is said, and the command fails: a
    // technician who goes by the journal must know that it lacks this transfer.
    bool journalKept()
    {
        if (journal.pendingCount() == 0 || journal.writePending())
            return true;
        const QString remedy = journal.isOpen()
                                   ? QStringLiteral(u"освободите место на диске или дайте права на "
                                                    u"запись в файл журнала")
                                   : QStringLiteral(u"устраните то, из-за чего журнал не открылся "
                                                    u"(сказано выше)");
        for (const QString &text : journal.pendingTexts())
            printFailure(TerminalLines(
                QStringLiteral(u"Журнал: запись не сохранена — %1. Итог передачи — выше, в "
                               u"журнале его нет: %2 и считайте прибор ещё раз (kliro-tool "
                               u"read), чтобы журнал показал, что прибор хранит.")
                    .arg(text, remedy)));
        return false;
    }

    // read and write tell of an end missing from the journal after their result.
    bool toldAtEnd = false;

    // Runs a started transfer to its end; true when it completed.
    bool run(bool started, void (DeviceLink::*completed)())
    {
        // The loop below is left only on transferEnded, so it must not be entered for a transfer
        // that did not start.
        if (!started)
            return false;
        bool done = false;
        QEventLoop loop;
        // The handlers are attached after the transfer was started, so its end has to be reported
        // later, from the event loop. `loop` is the context of both connections and is destroyed
        // before `done`, so neither outlives this call and the reference to `done` stays valid
        // while connected.
        QObject::connect(&link, completed, &loop, [&done] { done = true; });
        QObject::connect(&link, &DeviceLink::transferEnded, &loop, &QEventLoop::quit);
        loop.exec();
        endProgressLine();
        return done;
    }

    QString portName;
    SharedData data;
    Document document{data};
    QSerialPort port;
    std::unique_ptr<NetworkLine> network;
    Journal journal;
    JournalRecorder recorder{journal};
    DeviceLink link{document};
    bool checksumMismatch = false;

private:
    void showProgress(int position)
    {
        const int percent = GaugePercent(gaugeMinimum, gaugeMaximum, position);
        // The carriage return goes back to the start of the line, and the percentage is padded to
        // three places, so 7 is printed as "  7%" and takes the same width as 100%. With no
        // newline written, the flush makes the step visible at once.
        std::fputs(QStringLiteral(u"\r%1: %2%").arg(caption).arg(percent, 3).toLocal8Bit(), stderr);
        std::fflush(stderr);
        progressLine = true;
    }
    void endProgressLine()
    {
        // The newline is owed only while a gauge line is open, so callers may call this at any
        // time, even twice in a row, without producing blank lines.
        if (progressLine)
            std::fputs("\n", stderr);
        progressLine = false;
    }

    QString caption;
    int gaugeMinimum = 0;
    int gaugeMaximum = 100;
    bool progressLine = false;
};

// "--port DEV" and the other options `names` allows, each with its value, and the options
// `flags` allows, without one (an empty value), in any order around one file name.
bool optionsAndFile(const QStringList &args, const QStringList &names,
                    QMap<QString, QString> &options, QString &file, const QStringList &flags = {})
{
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(QStringLiteral("--"))) {
            rest << args[i];
            continue;
        }
        if (flags.contains(args[i])) {
            if (options.contains(args[i]))
                return false;
            options.insert(args[i], QString());
            continue;
        }
        if (!names.contains(args[i]) || options.contains(args[i]) || i + 1 >= args.size() ||
            args[i + 1].isEmpty())
            return false;
        options.insert(args[i], args[i + 1]);
        ++i;
    }
    if (rest.size() != 1 || rest.first().startsWith(u'-') ||
        !options.contains(QStringLiteral("--port")))
        return false;
    file = rest.first();
    return true;
}

// The newest write through `port` in `journal`, when it stopped half-way.
std::optional<JournalEntry> lastCutWrite(const Journal &journal, const QString &port)
{
    if (!journal.isOpen())
        return std::nullopt;
    for (const JournalEntry &entry : journal.entries()) {
        if (entry.port != port || entry.operation == TransferOperation::Read ||
            entry.operation == TransferOperation::ReadToCompare)
            continue;
        if (IsCutWrite(entry))
            return entry;
        return std::nullopt;
    }
    return std::nullopt;
}

// The pages "Записать" writes, by their tab captions.
QStringList writtenCaptions()
{
    QStringList captions;
    // The same writeRanges test as in runWrite's search, so the list offered in its error message
    // names just the pages that search can accept.
    for (const PageEntry &page : PageCatalog())
        if (!page.writeRanges.isEmpty())
            captions << page.caption;
    return captions;
}

} // namespace

bool takeNetworkOptions(QStringList &args, QString *error)
{
    const std::array<std::pair<const char16_t *, QString TlsFiles::*>, 3> options = {{
        {u"--ca", &TlsFiles::authority},
        {u"--cert", &TlsFiles::certificate},
        {u"--key", &TlsFiles::key},
    }};
    TlsFiles &files = givenTlsFiles();
    for (qsizetype i = 0; i < args.size(); ++i) {
        for (const auto &[name, member] : options) {
            if (args[i] != QStringView(name))
                continue;
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || !(files.*member).isEmpty()) {
                *error = QStringLiteral(u"после %1 нужен файл, один раз").arg(name);
                return false;
            }
            files.*member = args[i + 1];
            args.remove(i, 2);
            --i;
            break;
        }
    }
    if (files.certificate.isEmpty() != files.key.isEmpty()) {
        *error =
            QStringLiteral(u"сертификат клиента и его ключ указываются вместе: --cert и --key");
        return false;
    }
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == u"--port" && LooksLikeNetworkAddress(args[i + 1]) &&
            !ParseNetworkAddress(args[i + 1])) {
            *error = QStringLiteral(u"адрес «%1» не понят: нужен tcp://УЗЕЛ:ПОРТ, "
                                    u"rfc2217://УЗЕЛ:ПОРТ или tls://УЗЕЛ:ПОРТ")
                         .arg(args[i + 1]);
            return false;
        }
    return true;
}

int runRead(const QStringList &args)
{
    QMap<QString, QString> options;
    QString outName;
    if (!optionsAndFile(args,
                        {QStringLiteral("--port"), QStringLiteral("--journal"),
                         QStringLiteral("--site"), QStringLiteral("--panel"),
                         QStringLiteral("--shared")},
                        options, outName) ||
        (options.contains(QStringLiteral("--panel")) &&
         !options.contains(QStringLiteral("--site"))))
        return usageError(QStringLiteral(u"использование: kliro-tool read --port ПОРТ "
                                         u"[--journal ФАЙЛ] [--shared ПОДКЛЮЧЕНИЕ] [--site "
                                         u"ОБЪЕКТ [--panel ПРИБОР]] ФАЙЛ"));
    Session session(options.value(QStringLiteral("--port")),
                    options.value(QStringLiteral("--journal")),
                    options.value(QStringLiteral("--site")));
    session.toldAtEnd = true;
    QString entryId;
    QObject::connect(&session.journal, &Journal::entryStarted,
                     [&entryId](const QString &id) { entryId = id; });
    if (!session.run(session.link.read(), &DeviceLink::readCompleted)) {
        session.journalKept();
        return ExitFailed;
    }
    const auto saved = SaveSettingsFile(session.data, outName);
    if (!saved)
        return ExitFailed;
    printErr(QStringLiteral(u"Сохранено: %1").arg(*saved));
    if (!session.journalKept())
        return ExitFailed;
    RegisterTransfer(session.journal, entryId, session.data.SettingsImage,
                     options.value(QStringLiteral("--site")),
                     options.value(QStringLiteral("--panel")), true,
                     options.value(QStringLiteral("--shared"), SharedJournalSetting()));
    // The file holds what the panel sent, but the panel's own sum did not match it.
    return session.checksumMismatch ? ExitFailed : ExitOk;
}

std::unique_ptr<SharedData> readPanelSettings(const QString &portName, bool *partlyWritten)
{
    Session session(portName);
    if (!session.run(session.link.read(), &DeviceLink::readCompleted))
        return nullptr;
    // Set only after a completed read; on failure the caller's flag keeps the value it had.
    if (partlyWritten)
        *partlyWritten = session.link.mirror().partlyWritten();
    // The session ends with this function, so the settings are copied out of it. The copied sink
    // still refers to that session and must be replaced before the settings are returned.
    auto settings = std::make_unique<SharedData>(session.data);
    settings->errorSink = printError;
    return settings;
}

std::unique_ptr<SharedData> readPanelToCompare(const QString &portName, bool *partlyWritten)
{
    Session session(portName);
    if (!session.run(session.link.readToCompare(), &DeviceLink::panelReadToCompare))
        return nullptr;
    const PanelMirror &panel = session.link.mirror();
    if (partlyWritten)
        *partlyWritten = panel.partlyWritten();
    auto settings = DecodedSettings(panel.bytes());
    settings->errorSink = printError;
    return settings;
}

int runWrite(const QStringList &args)
{
    QMap<QString, QString> options;
    QString inName;
    if (!optionsAndFile(args,
                        {QStringLiteral("--port"), QStringLiteral("--page"),
                         QStringLiteral("--backup-dir"), QStringLiteral("--journal"),
                         QStringLiteral("--site"), QStringLiteral("--panel")},
                        options, inName, {QStringLiteral("--force")}) ||
        (options.contains(QStringLiteral("--panel")) &&
         !options.contains(QStringLiteral("--site"))))
        return usageError(QStringLiteral(u"использование: kliro-tool write --port ПОРТ "
                                         u"[--page СТРАНИЦА] [--backup-dir ПАПКА] "
                                         u"[--journal ФАЙЛ] [--site ОБЪЕКТ [--panel ПРИБОР]] "
                                         u"[--force] ФАЙЛ"));

    std::optional<PageId> page;
    if (options.contains(QStringLiteral("--page"))) {
        const QString name = options.value(QStringLiteral("--page"));
        for (const PageEntry &entry : PageCatalog())
            if (!entry.writeRanges.isEmpty() &&
                entry.caption.compare(name, Qt::CaseInsensitive) == 0)
                page = entry.id;
        if (!page)
            return usageError(
                QStringLiteral(u"страница «%1» не записывается в прибор; можно указать: %2")
                    .arg(name, writtenCaptions().join(QStringLiteral(", "))));
    }

    Session session(options.value(QStringLiteral("--port")),
                    options.value(QStringLiteral("--journal")),
                    options.value(QStringLiteral("--site")));
    session.toldAtEnd = true;
    QString entryId;
    QObject::connect(&session.journal, &Journal::entryStarted,
                     [&entryId](const QString &id) { entryId = id; });
    if (options.contains(QStringLiteral("--backup-dir")))
        session.link.setBackupFolder(options.value(QStringLiteral("--backup-dir")));
    if (!LoadSettingsFile(session.data, inName))
        return ExitFailed;
    // The window lists these and asks before the write; the tool lists them as check does and
    // writes over them only when told to beforehand.
    const QList<SettingsWarning> warnings = WarningsForWrite(
        SettingsWarnings(session.data, FactoryPassword(session.data.errorSink)), page);
    for (const SettingsWarning &warning : warnings)
        printOut(WarningLine(warning));
    QStringList writtenOver;
    for (const SettingsWarning &warning : warnings)
        writtenOver << WarningListLine(warning);
    session.recorder.setWarningsWrittenOver(writtenOver);
    if (!warnings.isEmpty() && !options.contains(QStringLiteral("--force"))) {
        printFailure(QStringLiteral(u"%1 (%2): запись в прибор не выполнена. Исправьте настройки "
                                    u"или запишите их всё равно с --force.")
                         .arg(SettingsWarningsCaption())
                         .arg(warnings.size()));
        return ExitFailed;
    }
    // The last write through this port stopped half-way: this one continues its job if the
    // panel still holds what that try left.
    const std::optional<JournalEntry> cut = lastCutWrite(session.journal, session.portName);
    if (cut)
        session.recorder.continueJobIfPanelAsLeft(*cut);
    const bool started = page ? session.link.writePage(*page) : session.link.writeAll();
    const bool written = session.run(started, &DeviceLink::writeCompleted);
    if (cut && !session.recorder.jobId().isEmpty())
        printErr(session.recorder.continuedJob()
                     ? QStringLiteral(u"Продолжена прерванная запись %1 (%2): прибор хранит то, "
                                      u"что она оставила; в журнале и акте это одна запись.")
                           .arg(TerminalText(JobOf(*cut)), ResultText(*cut))
                     : QStringLiteral(u"Начата новая запись: прибор хранит не то, что оставила "
                                      u"прерванная запись %1 (%2), или порт другой.")
                           .arg(TerminalText(JobOf(*cut)), ResultText(*cut)));
    if (!written) {
        session.journalKept();
        return ExitFailed;
    }
    // The same confirmation as the program's: every block read back as it was sent.
    printErr(page ? QStringLiteral(u"Записано и проверено: страница «%1» из файла %2")
                        .arg(CatalogEntry(*page).caption, inName)
                  : QStringLiteral(u"Записано и проверено: %1").arg(inName));
    printErr(QStringLiteral(u"Отпечаток настроек в приборе: %1")
                 .arg(ImageFingerprint(session.link.mirror().bytes())));
    if (!session.journalKept())
        return ExitFailed;
    RegisterTransfer(session.journal, entryId, session.link.mirror().bytes(),
                     options.value(QStringLiteral("--site")),
                     options.value(QStringLiteral("--panel")), false);
    return ExitOk;
}

} // namespace kliro::tool
