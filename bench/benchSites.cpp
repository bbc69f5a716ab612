// The register of sites and the fleet search at a service company's scale, on the laptop's
// SQLite journal and on the team's PostgreSQL server. Not a test: it prints figures and judges
// nothing.
//   The fleet: SITES sites (5,000 unless given), every eighth with a second panel and every
//   hundredth with a third never visited; ENTRIES entries (500,000) over five years, the
//   visits going round the panels (about 90 each), a read mostly and a verified "Записать
//   все" about a third of the time, each write changing one loop's mode, now and then a
//   panel found changed at its keypad. A panel's settings are one of six standard
//   configurations with loops of its own, its device number, the monitoring station it
//   dials (one of 24 numbers) and then, three panels in four, the station's second number,
//   the others their owner's; every fiftieth panel is visited only in the first half of the
//   period.
//   The same rows go into a fresh laptop journal (one transaction) and into a PostgreSQL
//   server of the bench's own (tests/postgresServer.h), its tables made by the shipped
//   script and filled by COPY in one transaction; the server is read as a technician of
//   the script's group. On each: the register listed, one site's panels with their last
//   visits and its history, the fleet search (phone number, an item's value, fingerprint,
//   not visited since), a read's recognition by fingerprint, of a changed panel and of one
//   that dials a new station number. Each figure the median of RUNS runs (7), and the first.
//   Then the laptop's journal is made one of an older program again (the register's tables
//   and step taken away) and opened: how long the register takes to be made from its entries.
//     kliro-bench-sites [--sites N] [--entries N] [--runs N] [--sqlite-only]
#include "communicator.h"
#include "fingerprint.h"
#include "journal.h"
#include "journalChain.h"
#include "journalSchema.h"
#include "journalStore.h"
#include "loops.h"
#include "pageCatalog.h"
#include "postgresServer.h"
#include "sharedJournal.h"
#include "shownChanges.h"
#include "siteRegister.h"
#include "untFunc.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <memory>

using namespace kliro;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The bench's folder, a gigabyte or two at full size, removed however the bench ends.
QTemporaryDir *scratch = nullptr;

[[noreturn]] void fail(const QString &what)
{
    QTextStream(stderr) << "kliro-bench-sites: " << what << Qt::endl;
    if (scratch)
        scratch->remove();
    std::exit(1);
}

// The tables the fleet fills, in the order their references allow.
enum Table
{
    Sites,
    Panels,
    Transfers,
    TransferEnds,
    TransferDifferences,
    PanelTransfers,
    RegisterChain,
    PanelSettings,
    PanelItems,
    PanelPhones,
    TableCount,
};

struct TableColumns
{
    const char *name;
    const char *columns;
    int count;
};

constexpr TableColumns tables[TableCount] = {
    {"sites", "site_id, name, address, contact, note", 5},
    {"panels", "panel_id, site_id, name", 3},
    {"transfers",
     "id, started_utc, started_local, technician, computer, port, site, operation, page, "
     "before_image, before_fingerprint, description, backup_path, passwords_blanked, job_id, "
     "job_before_image, warnings",
     17},
    {"transfer_ends",
     "transfer_id, ended_utc, ended_local, result, result_text, blocks_written, blocks_planned, "
     "after_image, after_fingerprint, written_image",
     10},
    {"transfer_differences", "transfer_id, row_no, page, item, caption, before_text, after_text",
     7},
    {"panel_transfers", "transfer_id, panel_id", 2},
    {"register_chain",
     "record_no, changed_utc, technician, kind, subject, content, prev_hash, hash", 8},
    {"panel_settings", "panel_id, transfer_id, when_utc, fingerprint, image", 5},
    {"panel_items", "panel_id, item, value", 3},
    {"panel_phones", "panel_id, item, tail", 3},
};

// Where the fleet's rows go.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual void row(Table table, const QVariantList &values) = 0;
};

// Into the laptop's journal, a prepared statement per table, in the caller's transaction.
class SqliteSink : public Sink
{
public:
    explicit SqliteSink(const QSqlDatabase &db)
    {
        for (int table = 0; table < TableCount; ++table) {
            auto query = std::make_unique<QSqlQuery>(db);
            QStringList marks;
            for (int i = 0; i < tables[table].count; ++i)
                marks << QStringLiteral("?");
            if (!query->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(QLatin1String(tables[table].name),
                                         QLatin1String(tables[table].columns), marks.join(u", "))))
                fail(query->lastError().text());
            queries.push_back(std::move(query));
        }
    }
    void row(Table table, const QVariantList &values) override
    {
        QSqlQuery &query = *queries[size_t(table)];
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values[i]);
        if (!query.exec())
            fail(QStringLiteral("%1: %2").arg(QLatin1String(tables[table].name),
                                              query.lastError().text()));
    }

private:
    std::vector<std::unique_ptr<QSqlQuery>> queries;
};

// Into files of PostgreSQL's COPY text format, a file per table, for psql's \copy.
class CopySink : public Sink
{
public:
    explicit CopySink(const QString &folder)
    {
        for (int table = 0; table < TableCount; ++table) {
            auto file = std::make_unique<QFile>(
                folder + QStringLiteral("/%1.copy").arg(QLatin1String(tables[table].name)));
            if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                fail(QStringLiteral("%1 not written").arg(file->fileName()));
            files.push_back(std::move(file));
        }
    }
    void row(Table table, const QVariantList &values) override
    {
        QByteArray line;
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                line += '\t';
            const QVariant &value = values[i];
            if (value.isNull())
                line += "\\N";
            else if (value.typeId() == QMetaType::QByteArray)
                line += "\\\\x" + value.toByteArray().toHex();
            else
                line += value.toString()
                            .toUtf8()
                            .replace('\\', "\\\\")
                            .replace('\t', "\\t")
                            .replace('\n', "\\n")
                            .replace('\r', "\\r");
        }
        line += '\n';
        files[size_t(table)]->write(line);
    }
    // The psql script that loads the files in one transaction.
    QString script() const
    {
        QString text = QStringLiteral("BEGIN;\n");
        for (int table = 0; table < TableCount; ++table) {
            files[size_t(table)]->flush();
            text +=
                QStringLiteral("\\copy %1 (%2) FROM '%3'\n")
                    .arg(QLatin1String(tables[table].name), QLatin1String(tables[table].columns),
                         files[size_t(table)]->fileName());
        }
        return text + QStringLiteral("COMMIT;\nVACUUM ANALYZE;\n");
    }
    void remove()
    {
        for (const auto &file : files)
            file->remove();
    }

private:
    std::vector<std::unique_ptr<QFile>> files;
};

// Several sinks fed with the same rows.
class Both : public Sink
{
public:
    explicit Both(QList<Sink *> sinks) : sinks(std::move(sinks)) {}
    void row(Table table, const QVariantList &values) override
    {
        for (Sink *sink : sinks)
            sink->row(table, values);
    }

private:
    QList<Sink *> sinks;
};

// A small deterministic generator, so that every run builds the same fleet.
struct Random
{
    quint64 state;
    quint32 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    }
    int below(int n) { return int(next() % quint32(n)); }
};

constexpr int StationCount = 24;

QString stationNumber(int station)
{
    return QStringLiteral("8495%1").arg(7000000 + station * 1013, 7, 10, QLatin1Char('0'));
}

// The station's second line, which most panels dial after its first.
QString backupNumber(int station)
{
    return QStringLiteral("8499%1").arg(3200000 + station * 211, 7, 10, QLatin1Char('0'));
}

QString ownerNumber(int site)
{
    return QStringLiteral("8916%1").arg(site * 37 % 10000000, 7, 10, QLatin1Char('0'));
}

// One panel of the fleet, as it stands in its memory.
struct FleetPanel
{
    QString id;
    QString siteName;
    int site = 0;
    int device = 0;
    int station = 0;
    std::array<int, LoopCount> modes{};
    ImageBytes image{};
    int visits = 0;
    bool settled = false; // a read or verified write holds its settings
    QString settledTransfer;
    QString settledWhen;
    ImageBytes settledImage{};
};

ImageBytes imageOf(const FleetPanel &panel)
{
    const std::unique_ptr<SharedData> data = DecodedSettings(ImageBytes{});
    CommunicatorWorkingCopy &page = data->copies.communicator;
    page.choose(CommunicatorRow::Modem, ModemConnected);
    page.choose(CommunicatorRow::Number, panel.device);
    page.choosePhoneField(0, 1, QString());
    page.choosePhoneField(0, 2, QString());
    page.choosePhoneField(0, 0, stationNumber(panel.station));
    page.choosePhoneField(1, 1, QString());
    page.choosePhoneField(1, 2, QString());
    page.choosePhoneField(
        1, 0, panel.site % 4 == 0 ? ownerNumber(panel.site) : backupNumber(panel.station));
    for (int loop = 0; loop < LoopCount; ++loop) {
        data->copies.loops.chooseMode(loop, panel.modes[size_t(loop)]);
        if (panel.modes[size_t(loop)] == LoopModeGuarded)
            data->copies.loops.chooseEntryDelay(loop, (panel.site + loop) % LoopDelayCodes);
    }
    EncodeAll(*data);
    ImageBytes image = data->SettingsImage;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

// Six standard configurations: how many loops are fire loops of each kind and guarded.
std::array<int, LoopCount> standardModes(int configuration)
{
    static constexpr int counts[6][3] = {{8, 0, 8},  {16, 0, 0},  {4, 4, 8},
                                         {0, 16, 4}, {12, 0, 12}, {6, 6, 6}};
    std::array<int, LoopCount> modes{};
    int loop = 0;
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < counts[configuration][kind]; ++i)
            modes[size_t(loop++)] = kind == 0   ? LoopModeFire1
                                    : kind == 1 ? LoopModeFire2
                                                : LoopModeGuarded;
    return modes;
}

QString technicianName(int number)
{
    static const QStringList names = {
        QStringLiteral(u"Иванов И. И."),   QStringLiteral(u"Петров П. П."),
        QStringLiteral(u"Сидоров С. С."),  QStringLiteral(u"Кузнецов К. К."),
        QStringLiteral(u"Смирнова А. В."), QStringLiteral(u"Попов Д. А."),
        QStringLiteral(u"Васильев Е. Н."), QStringLiteral(u"Морозов Г. Р.")};
    return names[number % names.size()];
}

// The register's chain as the register itself writes it: each record the change as compact
// JSON with the hash of the one before, and its own SHA-256.
class ChainWriter
{
public:
    explicit ChainWriter(Sink &sink) : sink(sink) {}
    void append(const QString &when, const QString &technician, const QString &kind,
                const QString &subject, QJsonObject fields)
    {
        fields.insert(QStringLiteral("kind"), kind);
        fields.insert(QStringLiteral("subject"), subject);
        fields.insert(QStringLiteral("prev"), previous);
        fields.insert(QStringLiteral("technician"), technician);
        const QByteArray content = QJsonDocument(fields).toJson(QJsonDocument::Compact);
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        sink.row(RegisterChain, {++number, when, technician, kind, subject,
                                 QString::fromUtf8(content), previous, hash});
        previous = hash;
    }

private:
    Sink &sink;
    qint64 number = 0;
    QString previous = journal::ChainStartHash();
};

struct Fleet
{
    QList<FleetPanel> panels;
    int visited = 0; // panels 0..visited-1 get visits; the rest were added and never visited
    QDateTime start;
    QDateTime end;
};

QString siteName(int site)
{
    return QStringLiteral(u"Объект №%1").arg(site + 1, 4, 10, QLatin1Char('0'));
}

// Builds the fleet into `sink`: the sites and panels, then the entries in the order they were
// made, each attached to its panel, then each panel's last known settings.
Fleet buildFleet(int siteCount, int entryCount, Sink &sink)
{
    Fleet fleet;
    Random random{20270105};
    ChainWriter chain(sink);
    fleet.start = QDateTime(QDate(2021, 1, 11), QTime(8, 0), Qt::UTC);
    const QString registered = journal::UtcText(fleet.start);
    const QString office = QStringLiteral(u"Смирнова А. В.");
    QList<FleetPanel> never;
    for (int site = 0; site < siteCount; ++site) {
        const QString siteId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const RegisterSite row{
            siteId, siteName(site), QStringLiteral(u"г. Москва, ул. Садовая, д. %1").arg(site + 1),
            QStringLiteral(u"+7 916 %1").arg(site * 37 % 10000000), QStringLiteral("")};
        sink.row(Sites, {row.id, row.name, row.address, row.contact, row.note});
        chain.append(registered, office, QStringLiteral("site-added"), siteId,
                     journal::rows::siteFields(row));
        const int panelCount = 1 + (site % 8 == 7) + (site % 100 == 99);
        for (int p = 0; p < panelCount; ++p) {
            FleetPanel panel;
            panel.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            panel.site = site;
            panel.siteName = row.name;
            panel.device =
                random.below(int(CommunicatorChoices(CommunicatorRow::Number).choices.size()));
            panel.station = random.below(StationCount);
            panel.modes = standardModes(random.below(6));
            for (int change = random.below(4); change > 0; --change)
                panel.modes[size_t(random.below(LoopCount))] = random.below(4);
            panel.image = imageOf(panel);
            const QString name =
                p == 0 ? QStringLiteral(u"Прибор 1")
                       : QStringLiteral(u"Прибор %1, %2")
                             .arg(p + 1)
                             .arg(p == 1 ? QStringLiteral(u"щитовая") : QStringLiteral(u"склад"));
            sink.row(Panels, {panel.id, siteId, name});
            chain.append(registered, office, QStringLiteral("panel-added"), panel.id,
                         {{QStringLiteral("site_id"), siteId}, {QStringLiteral("name"), name}});
            (p == 2 ? never : fleet.panels).append(panel);
        }
    }
    fleet.visited = int(fleet.panels.size());
    fleet.panels << never;

    // The entries, five years of them, each in turn to the next panel of the round.
    const qint64 period = qint64(5) * 365 * 24 * 3600;
    const qint64 step = std::max<qint64>(1, period / std::max(1, entryCount));
    for (int i = 0; i < entryCount; ++i) {
        int index = i % fleet.visited;
        // Every fiftieth panel's customer left half-way: its visits go to the next panel.
        if (index % 50 == 49 && i >= entryCount / 2)
            index = (index + 1) % fleet.visited;
        FleetPanel &panel = fleet.panels[index];
        const QDateTime started = fleet.start.addSecs(qint64(i) * step);
        const QDateTime ended = started.addSecs(20 + random.below(600));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString technician = technicianName(random.below(40));
        // Now and then someone at the keypad changed a loop since the last visit.
        if (panel.visits > 0 && random.below(20) == 0) {
            panel.modes[size_t(random.below(LoopCount))] = random.below(4);
            panel.image = imageOf(panel);
        }
        const bool write = panel.visits > 0 && random.below(3) == 0;
        std::optional<ImageBytes> before;
        int changedLoop = -1;
        int oldMode = 0;
        if (write) {
            before = panel.image;
            changedLoop = random.below(LoopCount);
            oldMode = panel.modes[size_t(changedLoop)];
            panel.modes[size_t(changedLoop)] = (oldMode + 1 + random.below(3)) % 4;
            panel.image = imageOf(panel);
        }
        const QString beforeFingerprint = before ? ImageFingerprint(*before) : QStringLiteral("");
        const QString fingerprint = ImageFingerprint(panel.image);
        const QString computer = QStringLiteral(u"ноутбук-%1").arg(technician.left(4));
        sink.row(Transfers,
                 {id, journal::UtcText(started),
                  started.toOffsetFromUtc(3 * 3600).toString(Qt::ISODateWithMs), technician,
                  computer, QStringLiteral("/dev/ttyUSB0"), panel.siteName,
                  OperationCode(write ? TransferOperation::WriteAll : TransferOperation::Read),
                  QVariant(QMetaType::fromType<QString>()), journal::ImageColumn(before),
                  beforeFingerprint,
                  panel.siteName + (write ? QStringLiteral(u": замена извещателя")
                                          : QStringLiteral(u": техническое обслуживание")),
                  QStringLiteral("/home/tech/.local/share/KLIRO/backup-%1.kls").arg(i), 0, id,
                  QVariant(QMetaType::fromType<QByteArray>()),
                  QVariant(QMetaType::fromType<QString>())});
        const TransferResult result = write ? TransferResult::Verified : TransferResult::Done;
        sink.row(TransferEnds,
                 {id, journal::UtcText(ended),
                  ended.toOffsetFromUtc(3 * 3600).toString(Qt::ISODateWithMs), ResultCode(result),
                  ResultText(result, write ? 29 : 0, write ? 29 : 0), write ? 29 : 0,
                  write ? 29 : 0, journal::ImageColumn(panel.image), fingerprint,
                  write ? journal::ImageColumn(panel.image)
                        : QVariant(QMetaType::fromType<QByteArray>())});
        if (write) {
            const ChoiceList &modes = LoopModeChoices();
            sink.row(TransferDifferences, {id, 0, LoopsTabCaption(), LoopName(changedLoop),
                                           LoopsColumnCaptions().value(1), modes.text(oldMode),
                                           modes.text(panel.modes[size_t(changedLoop)])});
        }
        sink.row(PanelTransfers, {id, panel.id});
        chain.append(journal::UtcText(ended), technician, QStringLiteral("transfer-attached"), id,
                     {{QStringLiteral("panel_id"), panel.id}});
        ++panel.visits;
        panel.settled = true;
        panel.settledTransfer = id;
        panel.settledWhen = journal::UtcText(ended);
        panel.settledImage = panel.image;
        fleet.end = ended;
    }

    // Each panel's last known settings, item by item, as the register keeps them.
    const QString phones = journal::rows::phoneItemPrefix();
    for (const FleetPanel &panel : std::as_const(fleet.panels)) {
        if (!panel.settled)
            continue;
        sink.row(PanelSettings,
                 {panel.id, panel.settledTransfer, panel.settledWhen,
                  ImageFingerprint(panel.settledImage), journal::ImageColumn(panel.settledImage)});
        for (const auto &[item, value] : SearchItems(panel.settledImage)) {
            sink.row(PanelItems,
                     {panel.id, journal::rows::notNull(item), journal::rows::notNull(value)});
            const QString tail = PhoneTail(value);
            if (item.startsWith(phones) && !tail.isEmpty())
                sink.row(PanelPhones, {panel.id, item, tail});
        }
    }
    return fleet;
}

// The server's copy of the rows: its entries say their passwords are blanked (the fleet's
// images hold none).
class Blanked : public Sink
{
public:
    explicit Blanked(Sink &sink) : sink(sink) {}
    void row(Table table, const QVariantList &values) override
    {
        if (table != Transfers)
            return sink.row(table, values);
        QVariantList copy = values;
        copy[13] = 1;
        sink.row(table, copy);
    }

private:
    Sink &sink;
};

struct Figure
{
    double median = 0;
    double first = 0;
    qsizetype found = 0;
};

// The median and the first of `runs` runs of `work`, in milliseconds, and what it found.
Figure timed(int runs, const std::function<qsizetype()> &work)
{
    QList<double> times;
    Figure figure;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        figure.found = work();
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    figure.first = times.first();
    std::sort(times.begin(), times.end());
    figure.median = times[times.size() / 2];
    return figure;
}

struct Measured
{
    QString what;
    Figure figure;
    QString goal;
};

template <typename T> T checked(std::optional<T> value, const QString &error)
{
    if (!value)
        fail(error);
    return std::move(*value);
}

// The register's operations over one engine. `history` reads one site's entries as the journal
// window lists them there.
QList<Measured> measure(const SiteRegister &sites, const Fleet &fleet, int runs,
                        const std::function<qsizetype(const QString &site)> &history)
{
    QList<Measured> list;
    QString error;
    const auto add = [&](const QString &what, const QString &goal,
                         const std::function<qsizetype()> &work) {
        list.append({what, timed(runs, work), goal});
    };
    const QString second = QStringLiteral("< 1 s");
    add(QStringLiteral("the register listed (every panel, its last visit)"), second,
        [&] { return checked(sites.visits(&error), error).size(); });
    // The first panel of a site of three (the third never visited) from the middle of the
    // register, or of the middle site in a smaller fleet.
    int site = fleet.panels[fleet.visited / 2].site;
    if (site >= 799)
        site -= (site - 799) % 800;
    const FleetPanel &middle =
        *std::find_if(fleet.panels.cbegin(), fleet.panels.cend(),
                      [site](const FleetPanel &p) { return p.site == site; });
    add(QStringLiteral("one site's panels and their last visits"), second, [&] {
        const auto site = sites.siteByName(middle.siteName, &error);
        if (!site)
            fail(error.isEmpty() ? QStringLiteral("no site %1").arg(middle.siteName) : error);
        const auto panels = checked(sites.panels(site->id, &error), error);
        for (const RegisterPanel &panel : panels)
            (void)checked(sites.lastVisit(panel.id, &error), error);
        return panels.size();
    });
    add(QStringLiteral("one site's history (its entries, as the journal lists them)"), second,
        [&] { return history(middle.siteName); });
    add(QStringLiteral("fleet search by phone number, 10 digits"), second, [&] {
        return checked(
                   sites.findPhone(QStringLiteral("+7 (495) ") + stationNumber(3).mid(4), &error),
                   error)
            .size();
    });
    add(QStringLiteral("fleet search by phone number, its end only"), second,
        [&] { return checked(sites.findPhone(stationNumber(3).right(5), &error), error).size(); });
    add(QStringLiteral("fleet search by an item's value"), second, [&] {
        return checked(sites.findItem(QStringLiteral(u"Шлейфы/ШС03/Режим работы"),
                                      QStringLiteral(u"Пожарный 2"), &error),
                       error)
            .size();
    });
    add(QStringLiteral("fleet search by fingerprint"), second, [&] {
        return checked(sites.findFingerprint(ImageFingerprint(middle.settledImage), &error), error)
            .size();
    });
    const QDate since = fleet.end.date().addMonths(-12);
    add(QStringLiteral("fleet search, not visited in the last year"), second,
        [&] { return checked(sites.findNotVisitedSince(since, &error), error).size(); });
    const QString recognition = QStringLiteral("< 200 ms");
    add(QStringLiteral("a read recognised by its fingerprint"), recognition, [&] {
        const Recognition found = checked(sites.recognise(middle.settledImage, &error), error);
        if (found.kind != Recognition::Kind::Same || found.panel->panel.id != middle.id)
            fail(QStringLiteral("the panel read is not recognised"));
        return qsizetype(1);
    });
    // The panel changed at its keypad: two loops' modes and its device number.
    FleetPanel changed = middle;
    changed.modes[0] = (changed.modes[0] + 1) % 4;
    changed.modes[9] = (changed.modes[9] + 2) % 4;
    changed.device = (changed.device + 1) % 8;
    // The panel itself among the candidates, none closer (others as close: the technician
    // chooses).
    const auto closest = [&](const QString &what, const ImageBytes &image) {
        add(what, recognition, [&, image] {
            const Recognition found = checked(sites.recognise(image, &error), error);
            const auto itself = std::find_if(
                found.candidates.cbegin(), found.candidates.cend(),
                [&](const PanelCandidate &c) { return c.visit.panel.id == middle.id; });
            if (found.kind != Recognition::Kind::Candidates || itself == found.candidates.cend() ||
                itself->differences != found.candidates.first().differences)
                fail(QStringLiteral("the panel is not among the closest candidates: ") + what);
            return found.candidates.size();
        });
    };
    closest(QStringLiteral("a changed panel's closest candidates"), imageOf(changed));
    // The station's first number changed at the keypad: one item, most of its digits.
    FleetPanel redialled = middle;
    redialled.station = (redialled.station + 7) % StationCount;
    ImageBytes dialling = imageOf(redialled);
    redialled.station = middle.station;
    const ImageBytes kept = imageOf(redialled);
    for (int i = PhonesAddress + PhoneEntrySize; i < PhonesAddress + 2 * PhoneEntrySize; ++i)
        dialling[size_t(i)] = kept[size_t(i)];
    dialling[ChecksumAddress] = ImageChecksum(dialling, 0, LastSettingsAddress);
    closest(QStringLiteral("a panel with a new station number, closest"), dialling);
    return list;
}

void report(const QString &engine, const QList<Measured> &list)
{
    out() << "\n" << engine << "\n";
    out() << Qt::fixed;
    out().setRealNumberPrecision(1);
    for (const Measured &measured : list)
        out() << "  " << measured.what << ": median " << measured.figure.median << " ms, first "
              << measured.figure.first << " ms (" << measured.figure.found << " found; goal "
              << measured.goal << ")\n";
    out().flush();
}

// Runs a psql script as the server's administrator, however long it takes.
void runPsql(const test::PostgresServer &server, const QString &script)
{
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(test::PostgresServer::binaries() + QStringLiteral("/psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                server.conninfo(QStringLiteral("kliro")), QStringLiteral("-f"), script});
    if (!psql.waitForFinished(-1) || psql.exitStatus() != QProcess::NormalExit ||
        psql.exitCode() != 0)
        fail(QStringLiteral("psql: ") + QString::fromLocal8Bit(psql.readAll()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int siteCount = 5000;
    int entryCount = 500000;
    int runs = 7;
    bool server = true;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--sqlite-only")
            server = false;
        else if (i + 1 < args.size() && args[i] == u"--sites")
            siteCount = args[++i].toInt();
        else if (i + 1 < args.size() && args[i] == u"--entries")
            entryCount = args[++i].toInt();
        else if (i + 1 < args.size() && args[i] == u"--runs")
            runs = args[++i].toInt();
        else
            siteCount = 0;
    }
    if (siteCount < 2 || entryCount < siteCount || runs < 1)
        fail(QStringLiteral("usage: kliro-bench-sites [--sites N] [--entries N] [--runs N] "
                            "[--sqlite-only]"));
    for (const char *variable : {"PGPASSFILE", "PGSERVICEFILE", "PGHOST", "PGDATABASE", "PGUSER"})
        qunsetenv(variable);

    QTemporaryDir dir;
    scratch = &dir;
    QString error;
    Journal journal;
    if (!journal.open(dir.filePath(QStringLiteral("journal.sqlite")), &error))
        fail(error);

    test::PostgresServer postgres;
    QString output;
    if (server) {
        if (!postgres.start(&error))
            fail(error);
        QFile roles(dir.filePath(QStringLiteral("roles.sql")));
        if (!roles.open(QIODevice::WriteOnly))
            fail(QStringLiteral("no script written"));
        roles.write("CREATE DATABASE kliro;\nCREATE ROLE kliro_technicians NOLOGIN;\n"
                    "CREATE ROLE kliro_tech LOGIN IN ROLE kliro_technicians;\n");
        roles.close();
        if (!postgres.runScript(QStringLiteral("postgres"), roles.fileName(), &output) ||
            !postgres.runScript(QStringLiteral("kliro"),
                                QStringLiteral(KLIRO_SHARED_JOURNAL_SCRIPT), &output))
            fail(output);
    }

    QElapsedTimer filling;
    filling.start();
    std::unique_ptr<CopySink> copy;
    std::unique_ptr<Blanked> shared;
    const Fleet fleet = [&] {
        // Its statements gone with it, so that the journal closes cleanly later on.
        QSqlDatabase laptop = QSqlDatabase::database(journal.connection(), false);
        if (!laptop.transaction())
            fail(laptop.lastError().text());
        SqliteSink sqlite(laptop);
        QList<Sink *> sinks = {&sqlite};
        if (server) {
            copy = std::make_unique<CopySink>(dir.path());
            shared = std::make_unique<Blanked>(*copy);
            sinks << shared.get();
        }
        Both both(sinks);
        Fleet made = buildFleet(siteCount, entryCount, both);
        if (!laptop.commit())
            fail(laptop.lastError().text());
        QSqlQuery(laptop).exec(QStringLiteral("ANALYZE"));
        return made;
    }();
    out() << "kliro-bench-sites: " << fleet.panels.size() << " panels of " << siteCount
          << " sites, " << entryCount << " entries, made and written to the laptop's journal in "
          << filling.elapsed() / 1000 << " s" << Qt::endl;

    SiteRegister laptopSites(journal);
    report(QStringLiteral("SQLite (the laptop's journal):"),
           measure(laptopSites, fleet, runs, [&](const QString &site) {
               JournalFilter filter;
               filter.site = site;
               QString why;
               const QList<JournalEntry> entries = journal.entries(filter, &why);
               if (!why.isEmpty())
                   fail(why);
               return entries.size();
           }));

    // The same journal as an older program left it, without the register (nor what came after
    // it): the register made from its entries' site names when it is opened.
    const QString path = journal.path();
    journal.close();
    {
        QSqlDatabase older =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        older.setDatabaseName(path);
        if (!older.open())
            fail(older.lastError().text());
        // Everything the register's step and the steps after it made, the last made first; a
        // step that changed an older table cannot be taken back so.
        QStringList drops;
        static const QRegularExpression made(
            QStringLiteral(R"(^CREATE (TABLE|INDEX|TRIGGER) (\w+))"));
        const journal::Dialect dialect = *journal::DialectOf(QStringLiteral("QSQLITE"));
        for (int step = journal::RegisterStep; step <= journal::LatestSchemaVersion(); ++step)
            for (const QString &statement : journal::SchemaStep(dialect, step)) {
                if (const QRegularExpressionMatch what = made.match(statement); what.hasMatch())
                    drops.prepend(QStringLiteral("DROP %1 IF EXISTS %2")
                                      .arg(what.captured(1), what.captured(2)));
                else
                    fail(QStringLiteral("no older journal made: ") + statement);
            }
        drops << QStringLiteral("DELETE FROM journal_schema WHERE version >= %1")
                     .arg(journal::RegisterStep);
        for (const QString &statement : std::as_const(drops)) {
            QSqlQuery query(older);
            if (!query.exec(statement))
                fail(statement + QStringLiteral(": ") + query.lastError().text());
        }
        older.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    QElapsedTimer migrating;
    migrating.start();
    if (!journal.open(path, &error))
        fail(error);
    const double migrated = double(migrating.elapsed()) / 1000.0;
    const qsizetype madePanels = checked(SiteRegister(journal).visits(&error), error).size();
    out() << "  the register made in a journal of " << entryCount << " entries of an older "
          << "program, when it is opened: " << migrated << " s (" << madePanels << " panels)\n";
    out().flush();
    journal.close();

    if (!server)
        return 0;
    filling.restart();
    const QString load = dir.filePath(QStringLiteral("load.sql"));
    {
        QFile file(load);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("no script written"));
        file.write(copy->script().toUtf8());
    }
    runPsql(postgres, load);
    copy->remove();
    out() << "kliro-bench-sites: the same loaded into the server in " << filling.elapsed() / 1000
          << " s" << Qt::endl;
    SharedJournal team;
    if (!team.open(postgres.conninfo(QStringLiteral("kliro"), QStringLiteral("kliro_tech")),
                   &error))
        fail(error);
    SiteRegister teamSites(team);
    report(QStringLiteral("PostgreSQL (the team's server, a technician's login):"),
           measure(teamSites, fleet, runs, [&](const QString &site) {
               JournalFilter filter;
               filter.site = site;
               QString why;
               const auto page = team.page(filter, {}, SharedPageSize, &why);
               if (!page)
                   fail(why);
               return page->entries.size();
           }));
    return 0;
}
