// kliro-tool's register of sites: the list (sites), the fleet search (find), where a panel just
// read stands against the team's last record of it (read, diff --last).
#include "fingerprint.h"
#include "journal.h"
#include "journalSettings.h"
#include "sharedJournal.h"
#include "shownChanges.h"
#include "siteRegister.h"
#include "teamRecognition.h"
#include "terminalText.h"
#include "toolCommands.h"
#include "toolOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

namespace kliro::tool {

namespace {

// The journal a command of the register reads: the laptop's (the program's or --journal
// ФАЙЛ), or the team's server (--shared [ПОДКЛЮЧЕНИЕ]).
class RegisterSource
{
public:
    // Takes "--journal ФАЙЛ" and "--shared [ПОДКЛЮЧЕНИЕ]" out of `args`; false with the reason
    // printed.
    bool open(QStringList &args, bool quiet = false)
    {
        // Both options are cut out of `args`, so after a true return the caller finds only its own
        // words there. If both are given, --shared wins and the path is ignored; if one is
        // repeated, the last value holds.
        QString path;
        bool shared = false;
        QString connection;
        for (qsizetype i = 0; i < args.size();) {
            // After a removal `i` is not advanced, because the next word has moved into its place.
            // A --journal at the very end has no value to take and stays in `args` for the caller
            // to see.
            if (args[i] == u"--journal" && i + 1 < args.size()) {
                path = args[i + 1];
                args.remove(i, 2);
            } else if (args[i] == u"--shared") {
                shared = true;
                args.remove(i);
                // The connection is optional: the word after --shared is taken unless it starts
                // with "--". A caller whose own words may follow --shared has to separate them
                // first, as TakeLabels does.
                if (i < args.size() && !args[i].startsWith(u"--"))
                    connection = args.takeAt(i);
            } else {
                ++i;
            }
        }
        QString error;
        if (shared) {
            // With `quiet`, a connection that was given is used exactly as typed; in the other
            // cases sharedJournalConnection settles which one to use, also when none was typed.
            const std::optional<QString> named =
                quiet && !connection.isEmpty() ? connection : sharedJournalConnection(connection);
            if (!named)
                return false;
            if (!team.open(*named, &error)) {
                if (!quiet)
                    printErr(TerminalLines(error));
                return false;
            }
            sites = std::make_unique<SiteRegister>(team);
            return true;
        }
        if (path.isEmpty())
            path = DefaultJournalPath();
        if (!QFileInfo::exists(path)) {
            if (!quiet)
                printErr(
                    QStringLiteral(u"Журнал передач «%1» не найден: реестра объектов в нём нет.")
                        .arg(QDir::toNativeSeparators(path)));
            return false;
        }
        if (!laptop.open(path, &error)) {
            if (!quiet)
                printErr(TerminalLines(error));
            return false;
        }
        sites = std::make_unique<SiteRegister>(laptop);
        return true;
    }

    // Null until open() has returned true. The callers dereference it without a test, so each must
    // leave when open() fails.
    std::unique_ptr<SiteRegister> sites;

private:
    // A call of open() opens at most one of these two journals, and the register above is built on
    // that one.
    Journal laptop;
    SharedJournal team;
};

QString dayText(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// A panel in a line: site, panel, last visit, its technician, the fingerprint of its settings.
QStringList visitFields(const PanelVisit &visit)
{
    // These are five fields, and runSites pads the row of a site without panels to the same five.
    // Change both together, or the address, contact and note shift columns.
    return {visit.panel.siteName, visit.panel.name, dayText(visit.whenUtc), visit.technician,
            visit.fingerprint};
}

// The panel whose last record `image` is set beside: the one named, or the one recognised, in
// the team's register (server `team`) as well when this one does not know it; none with the
// lines that say why (the closest candidates among them) printed.
std::optional<PanelVisit> panelFor(SiteRegister &sites, const ImageBytes &image,
                                   const QString &site, const QString &panel, bool addNamed,
                                   bool closestWillDo = false, const QString &team = {})
{
    // A name given by the user settles the matter without looking at the image; recognition by the
    // settings runs only when `panel` is empty.
    QString error;
    if (!panel.isEmpty()) {
        // Two steps can fail here, finding the panel and reading its last visit. Both fall through
        // to the one message below, with `error` filled by the step that was reached last.
        const std::optional<QString> id = sites.panelNamed(site, panel, addNamed, &error);
        if (id)
            if (auto visit = sites.lastVisit(*id, &error))
                return visit;
        printErr(TerminalLines(error));
        return std::nullopt;
    }
    QString note;
    const std::optional<Recognition> found = RecogniseWithTeam(sites, team, image, &error, &note);
    // The note is separate from the error and is printed even when the panel was recognised.
    if (!note.isEmpty())
        printErr(TerminalLines(note));
    if (!found) {
        printErr(TerminalLines(error));
        return std::nullopt;
    }
    switch (found->kind) {
    case Recognition::Kind::Same:
        return found->panel;
    // With `closestWillDo`, candidates at 3 and 7 differences give the first one, while 3 and 3 is
    // a tie and both are listed for the user to choose. Only the first two are compared, so this
    // relies on the list being ordered from the closest.
    case Recognition::Kind::Candidates:
        // Only to compare: one panel closer than every other is the one meant.
        if (closestWillDo && (found->candidates.size() == 1 ||
                              found->candidates[0].differences < found->candidates[1].differences))
            return found->candidates[0].visit;
        printOut(QStringLiteral(u"Прибор не опознан по отпечатку настроек %1. Ближайшие в реестре "
                                u"объектов:")
                     .arg(ImageFingerprint(image)));
        for (const PanelCandidate &candidate : found->candidates)
            printOut((QStringList{candidate.visit.panel.siteName, candidate.visit.panel.name,
                                  DifferencesText(candidate.differences),
                                  dayText(candidate.visit.whenUtc), candidate.visit.technician})
                         .join(u'\t'));
        printOut(QStringLiteral(u"Укажите прибор: --site ОБЪЕКТ --panel ПРИБОР."));
        return std::nullopt;
    case Recognition::Kind::Unknown:
        printOut(QStringLiteral(u"Прибора нет в реестре объектов: укажите --site ОБЪЕКТ --panel "
                                u"ПРИБОР, чтобы внести его."));
        return std::nullopt;
    }
    // Each case above returns; this covers a kind outside those three, so that no path leaves the
    // function without a value.
    return std::nullopt;
}

// The panel of `site` named `panel`, or its only panel when no name is given; none with the
// reason printed.
std::optional<QString> panelOfSite(SiteRegister &sites, const QString &site, const QString &panel)
{
    QString error;
    const std::optional<RegisterSite> known = sites.siteByName(site, &error);
    if (!known) {
        // An empty result has two meanings, told apart by `error`: if it is empty the lookup
        // worked and the site is unknown, otherwise the lookup itself failed.
        printErr(error.isEmpty() ? QStringLiteral(u"Объекта «%1» нет в реестре объектов.").arg(site)
                                 : TerminalLines(error));
        return std::nullopt;
    }
    const auto panels = sites.panels(known->id, &error);
    if (!panels) {
        printErr(TerminalLines(error));
        return std::nullopt;
    }
    QStringList names;
    // Names are collected during the search because the message below lists them. The first match
    // returns at once, so the list is complete exactly when it is needed. The typed name is
    // trimmed and letter case is ignored: " пкп-1 " finds "ПКП-1".
    for (const RegisterPanel &candidate : *panels) {
        names << candidate.name;
        if (panel.isEmpty() ? panels->size() == 1
                            : candidate.name.compare(panel.trimmed(), Qt::CaseInsensitive) == 0)
            return candidate.id;
    }
    // The first message is for a site with several panels and no name typed. The second serves
    // both a name that matched nothing and a site with no panels at all, where "—" stands in for
    // the missing name.
    printErr(panel.isEmpty() && panels->size() > 1
                 ? QStringLiteral(u"У объекта «%1» несколько приборов: укажите --panel (%2).")
                       .arg(site, names.join(QStringLiteral(", ")))
                 : QStringLiteral(u"В реестре объектов нет прибора «%1» объекта «%2».")
                       .arg(panel.isEmpty() ? QStringLiteral(u"—") : panel, site));
    return std::nullopt;
}

// Takes "NAME VALUE" out of `args`; empty when absent.
QString takeOption(QStringList &args, const QString &name)
{
    // Only the first occurrence is taken; a repeated option stays in `args`, as does one that ends
    // the line without a value. An option given an empty value is removed, but looks to the caller
    // like an absent one.
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return {};
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
}

} // namespace

// `args` should hold register options only: --panel is taken here, the journal options by open(),
// and words left over are not reported.
std::optional<PanelLabels> LabelsOfSite(QStringList &args, const QString &site)
{
    const QString panel = takeOption(args, QStringLiteral("--panel"));
    RegisterSource source;
    if (!source.open(args))
        return std::nullopt;
    const std::optional<QString> id = panelOfSite(*source.sites, site, panel);
    if (!id)
        return std::nullopt;
    QString error;
    auto labels = source.sites->labels(*id, &error);
    if (!labels)
        printErr(TerminalLines(error));
    return labels;
}

// True with `labels` untouched means --labels was not given; true with a value means they were
// loaded; false means the command must stop. Callers therefore test the return value first and
// `labels` afterwards.
bool TakeLabels(QStringList &args, std::optional<PanelLabels> &labels)
{
    const qsizetype at = args.indexOf(QStringLiteral("--labels"));
    if (at < 0)
        return true;
    if (at + 1 >= args.size() || args[at + 1].startsWith(u'-')) {
        printErr(QStringLiteral(u"--labels: укажите объект реестра"));
        return false;
    }
    const QString site = args[at + 1];
    args.remove(at, 2);
    // The register's options are moved to a list of their own, so that open() cannot take the
    // command's file name for a connection. They are looked for only after --labels was found;
    // without it they stay in `args`.
    QStringList options;
    for (const QString &name : {QStringLiteral("--panel"), QStringLiteral("--journal")})
        if (const QString value = takeOption(args, name); !value.isEmpty())
            options << name << value;
    // The team's register: a connection after it is libpq's "key=value", never the file.
    if (const qsizetype shared = args.indexOf(QStringLiteral("--shared")); shared >= 0) {
        // For "--shared a.unt" only --shared moves and the file stays with the command; for
        // "--shared host=db a.unt" the connection moves too. After takeAt the index already points
        // at the next word.
        options << args.takeAt(shared);
        if (shared < args.size() && args[shared].contains(u'='))
            options << args.takeAt(shared);
    }
    labels = LabelsOfSite(options, site);
    return labels.has_value();
}

int runLabels(const QStringList &given)
{
    QStringList args = given;
    const QString usage = QStringLiteral(u"использование: kliro-tool labels ОБЪЕКТ [--panel "
                                         u"ПРИБОР] [--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] "
                                         u"--export ФАЙЛ.csv|--import ФАЙЛ.csv");
    const QString exported = takeOption(args, QStringLiteral("--export"));
    const QString imported = takeOption(args, QStringLiteral("--import"));
    const QString panel = takeOption(args, QStringLiteral("--panel"));
    RegisterSource source;
    // Equal emptiness means that both options were given or neither was; exactly one is required.
    if (exported.isEmpty() == imported.isEmpty())
        return usageError(usage);
    if (!source.open(args))
        return ExitFailed;
    // This check has to follow open(), which removes --journal and --shared with their values.
    // What remains must be the site name alone.
    if (args.size() != 1 || args.first().startsWith(u'-'))
        return usageError(usage);
    const std::optional<QString> id = panelOfSite(*source.sites, args.first(), panel);
    if (!id)
        return ExitFailed;
    QString error;
    if (!exported.isEmpty()) {
        const auto labels = source.sites->labels(*id, &error);
        if (!labels) {
            printErr(TerminalLines(error));
            return ExitFailed;
        }
        QSaveFile file(exported);
        // The chain stops at the first failure, so commit() runs only after a successful write.
        // QSaveFile replaces the target at commit, which leaves an existing file as it was when an
        // earlier step fails.
        if (!file.open(QIODevice::WriteOnly) || file.write(LabelsCsv(*labels)) < 0 ||
            !file.commit()) {
            printErr(QStringLiteral(u"Не удалось сохранить подписи в файл «%1»: %2.")
                         .arg(QDir::toNativeSeparators(exported), file.errorString()));
            return ExitFailed;
        }
        printErr(QStringLiteral(u"Подписей сохранено: %1 (%2)")
                     .arg(labels->size())
                     .arg(QDir::toNativeSeparators(exported)));
        return ExitOk;
    }
    QFile file(imported);
    if (!file.open(QIODevice::ReadOnly)) {
        printErr(QStringLiteral(u"Не удалось открыть файл подписей «%1»: %2.")
                     .arg(QDir::toNativeSeparators(imported), file.errorString()));
        return ExitFailed;
    }
    // The whole file is parsed before setLabels is called, so a file that is not accepted leaves
    // the register's labels unchanged, as the message promises.
    const std::optional<PanelLabels> labels = LabelsFromCsv(file.readAll(), &error);
    if (!labels) {
        printErr(QStringLiteral(u"Файл подписей «%1» не принят, подписи не изменены: %2.")
                     .arg(QDir::toNativeSeparators(imported), error));
        return ExitFailed;
    }
    if (!source.sites->setLabels(*id, *labels, &error)) {
        printErr(TerminalLines(error));
        return ExitFailed;
    }
    printErr(QStringLiteral(u"Подписей принято: %1").arg(labels->size()));
    return ExitOk;
}

std::optional<QStringList> MirrorRegister(const QString &journalPath, const QString &connection)
{
    Journal local;
    SharedJournal shared;
    QString error;
    // Stays empty if either journal fails to open or the mirroring fails, so one test below covers
    // all three, with `error` from the step that failed. A result of 0 is a success and merely
    // prints nothing.
    std::optional<int> attached;
    if (local.open(journalPath, &error) && shared.open(connection, &error))
        attached = MirrorAttachments(local, shared, &error);
    if (!attached) {
        printFailure(TerminalLines(error));
        return std::nullopt;
    }
    if (*attached > 0)
        printOut(
            QStringLiteral(u"Отнесено к приборам реестра объектов бригады: %1").arg(*attached));
    const PushResult labels = MirrorLabels(local, shared);
    // The count is printed before the result is tested, so that labels sent ahead of a failure are
    // still reported.
    if (labels.sent > 0)
        printOut(
            QStringLiteral(u"Отправлено в общий журнал подписей пунктов: %1").arg(labels.sent));
    if (!labels.ok()) {
        printFailure(TerminalLines(labels.error));
        return std::nullopt;
    }
    // An empty list means success without conflicts; only nullopt means failure, so the caller
    // must not treat the two alike.
    return labels.conflicts;
}

// Ties a transfer already in the journal to a panel of the register. It returns no status: when
// the panel cannot be settled, the transfer is simply left unattached.
void RegisterTransfer(Journal &journal, const QString &transferId, const ImageBytes &image,
                      const QString &site, const QString &panel, bool read, const QString &team)
{
    if (!journal.isOpen() || transferId.isEmpty())
        return;
    QString error;
    const std::optional<JournalEntry> entry = journal.entry(transferId, &error);
    if (!entry)
        return;
    SiteRegister sites(journal, entry->technician);
    // A write is attached only to the panel named: what it left says nothing of which it was.
    if (!read && panel.isEmpty())
        return;
    // The result is going to be recorded, so being the closest candidate is not enough here:
    // `closestWillDo` is false, and a panel that is merely similar yields the list of candidates
    // instead. A named panel is looked up with `addNamed` set.
    std::optional<PanelVisit> visit = panelFor(sites, image, site, panel, true, false, team);
    if (!visit)
        return;
    // A write ends here without a comparison. Its panel was named, so panelFor did not use the
    // image either.
    if (!read) {
        if (!sites.attachTransfer(transferId, visit->panel.id, &error))
            printErr(TerminalLines(error));
        return;
    }
    // What changed since the panel's last record is kept with the read, as the window keeps it.
    const std::optional<int> differences = AttachReadTo(sites, transferId, *visit, image, &error);
    // The test is for a missing value, not for zero: 0 differences is a valid answer and goes on
    // to the next branch. `visit->image` is the earlier record; without one there is nothing to
    // compare with, and the panel is reported as entered.
    if (!differences)
        printErr(TerminalLines(error));
    else if (visit->image)
        printOut(RecognitionText(*visit, *differences));
    else
        printOut(QStringLiteral(u"Прибор: «%1», %2 — внесён в реестр объектов")
                     .arg(visit->panel.siteName, visit->panel.name));
}

int runDiffLast(const QStringList &given, PanelReader readPanel)
{
    QStringList args = given;
    args.removeAll(QStringLiteral("--last"));
    const bool passwords = args.removeAll(QStringLiteral("--passwords")) > 0;
    QMap<QString, QString> options;
    // Each option here needs a value, --shared included, unlike in RegisterSource. A bare or
    // repeated option stays in `args` and so ends in the usage error below.
    for (const char *name : {"--port", "--site", "--panel", "--journal", "--shared"}) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        if (at >= 0 && at + 1 < args.size()) {
            options.insert(QString::fromLatin1(name), args[at + 1]);
            args.remove(at, 2);
        }
    }
    // Comparing the two contains() results demands --site and --panel together or not at all:
    // --site alone gives true against false and is refused.
    if (!args.isEmpty() || !options.contains(QStringLiteral("--port")) ||
        options.contains(QStringLiteral("--panel")) != options.contains(QStringLiteral("--site")))
        return usageError(QStringLiteral(u"использование: kliro-tool diff --port ПОРТ --last "
                                         u"[--journal ФАЙЛ] [--shared ПОДКЛЮЧЕНИЕ] [--site ОБЪЕКТ "
                                         u"--panel ПРИБОР]"));
    const auto panel = readPanel(options.value(QStringLiteral("--port")), nullptr);
    if (!panel)
        return ExitTrouble;
    // Only --journal is handed on. The register opened here is the laptop's even when --shared is
    // given; the team's connection is used separately, for recognition and for a newer visit.
    QStringList journalArgs;
    if (options.contains(QStringLiteral("--journal")))
        journalArgs << QStringLiteral("--journal") << options.value(QStringLiteral("--journal"));
    RegisterSource source;
    if (!source.open(journalArgs))
        return ExitTrouble;
    const QString team = options.value(QStringLiteral("--shared"), SharedJournalSetting());
    // Nothing is attached by this command, so the flags are the reverse of those in
    // RegisterTransfer: a name is looked up without `addNamed`, and a single closest candidate is
    // accepted.
    std::optional<PanelVisit> visit =
        panelFor(*source.sites, panel->SettingsImage, options.value(QStringLiteral("--site")),
                 options.value(QStringLiteral("--panel")), false, true, team);
    if (!visit)
        return ExitTrouble;
    // Another technician may have written the panel since this laptop's last record of it.
    QString note;
    // A visit that already came from the team's register needs no second look there. Otherwise the
    // laptop's visit is replaced only if a newer one is returned, and any note is printed in both
    // cases.
    if (!visit->team)
        if (auto newer = NewerTeamVisit(*visit, team, panel->SettingsImage, &note))
            visit = std::move(newer);
    if (!note.isEmpty())
        printErr(TerminalLines(note));
    // A panel can be in the register with no settings recorded for it. This test must stay ahead
    // of the decoding below, which dereferences the image.
    if (!visit->image) {
        printErr(QStringLiteral(u"У прибора «%1», %2 в реестре объектов ещё нет записанных или "
                                u"считанных настроек.")
                     .arg(visit->panel.siteName, visit->panel.name));
        return ExitTrouble;
    }
    const auto last = DecodedSettings(*visit->image);
    QList<ShownDifference> differences = ShownDifferences(*last, *panel, passwords);
    QString error;
    // Labels only make the lines easier to read, so failing to get them does not stop the
    // comparison: an empty set is used instead.
    const PanelLabels labels =
        source.sites->labels(visit->panel.id, &error).value_or(PanelLabels());
    // Labels are applied after the comparison, so they cannot affect the number of differences or
    // the exit status.
    for (ShownDifference &difference : differences)
        LabelDifference(difference, labels);
    // The summary goes to standard error and the differences to standard output, so redirected
    // output gets the difference lines without the heading.
    printErr(RecognitionText(*visit, int(differences.size())));
    for (const ShownDifference &difference : differences)
        printOut(DifferenceLine(difference));
    return differences.isEmpty() ? ExitSame : ExitDifferent;
}

int runSites(const QStringList &given)
{
    QStringList args = given;
    RegisterSource source;
    if (!source.open(args))
        return ExitFailed;
    // open() has already removed its own options, so any word still here is one the command does
    // not know.
    if (!args.isEmpty())
        return usageError(QStringLiteral(
            u"использование: kliro-tool sites [--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]]"));
    QString error;
    const auto sites = source.sites->sites(&error);
    const auto visits = source.sites->visits(&error);
    if (!sites || !visits) {
        printErr(TerminalLines(error));
        return ExitFailed;
    }
    // Grouped by the site's id, not its name, so two sites of the same name keep their panels
    // apart. The loop below follows `sites`, which sets the order of the output.
    QMap<QString, QList<PanelVisit>> bySite;
    for (const PanelVisit &visit : *visits)
        bySite[visit.panel.siteId].append(visit);
    // Each line: site, panel, last visit, technician, fingerprint; then the site's address,
    // contact and note. A site with no panel yet has its line too.
    for (const RegisterSite &site : *sites) {
        const QStringList about = {site.address, site.contact, site.note};
        const QList<PanelVisit> panels = bySite.value(site.id);
        // Four empty fields after the name make up the five of visitFields, so the address is the
        // sixth column in both kinds of row.
        if (panels.isEmpty())
            printOut((QStringList{site.name, QString(), QString(), QString(), QString()} + about)
                         .join(u'\t'));
        for (const PanelVisit &visit : panels)
            printOut((visitFields(visit) + about).join(u'\t'));
    }
    return ExitOk;
}

int runFind(const QStringList &given)
{
    QStringList args = given;
    RegisterSource source;
    if (!source.open(args))
        return ExitFailed;
    const QString usage =
        QStringLiteral(u"использование: kliro-tool find [--journal ФАЙЛ | --shared [ПОДКЛЮЧЕНИЕ]] "
                       u"--phone НОМЕР | --item 'СТРАНИЦА/ЭЛЕМЕНТ/СТОЛБЕЦ=ЗНАЧЕНИЕ' | "
                       u"--fingerprint ОТПЕЧАТОК | --not-visited-since ДАТА");
    // With the journal options gone, exactly one criterion and its value must remain, so criteria
    // cannot be combined.
    if (args.size() != 2)
        return usageError(usage);
    const QString what = args[0];
    const QString value = args[1];
    QString error;
    std::optional<QList<FoundPanel>> found;
    if (what == u"--phone") {
        found = source.sites->findPhone(value, &error);
    } else if (what == u"--item") {
        // The first "=" divides the item from the value: "Шлейфы/ШС03/Режим работы=Пожарный 2" is
        // searched as that path with "Пожарный 2", and any later "=" belongs to the value. The
        // test refuses both a missing sign (-1) and an empty path (0).
        const qsizetype equals = value.indexOf(u'=');
        if (equals <= 0)
            return usageError(QStringLiteral(u"--item: укажите пункт и значение через «=»: "
                                             u"'Шлейфы/ШС03/Режим работы=Пожарный 2'"));
        found = source.sites->findItem(value.left(equals), value.mid(equals + 1), &error);
    } else if (what == u"--fingerprint") {
        found = source.sites->findFingerprint(value, &error);
    } else if (what == u"--not-visited-since") {
        // The formats are tried in turn and the first valid date is kept: "02.02.2026" fails the
        // first and passes the second. A day that does not exist, such as 31.02.2026, is valid in
        // neither and gives the usage error.
        QDate day;
        for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")})
            if (!day.isValid())
                day = QDate::fromString(value.trimmed(), format);
        if (!day.isValid())
            return usageError(QStringLiteral(u"--not-visited-since: дата «%1» не понятна: "
                                             u"напишите 2026-02-02 или 02.02.2026")
                                  .arg(value));
        found = source.sites->findNotVisitedSince(day, &error);
    } else {
        return usageError(usage);
    }
    // No value means that the search itself failed, which is different from the empty list handled
    // next. Both return ExitFailed, so only the message tells them apart.
    if (!found) {
        printErr(TerminalLines(error));
        return ExitFailed;
    }
    // Nothing found is told, and is the exit status grep gives it: a script sees it either way.
    if (found->isEmpty()) {
        printErr(QStringLiteral(u"Не найдено ни одного прибора."));
        return ExitFailed;
    }
    // Each line: site, panel, the matching item, its value, last visit, technician.
    for (const FoundPanel &panel : *found)
        printOut(QStringList{panel.visit.panel.siteName, panel.visit.panel.name, panel.item,
                             panel.value, dayText(panel.visit.whenUtc), panel.visit.technician}
                     .join(u'\t'));
    return ExitOk;
}

} // namespace kliro::tool
