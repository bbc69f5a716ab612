/*
 * Decides after each read which panel of the register is on the line, and ties transfers to it. A
 * completed read is matched through RecogniseWithTeam(); a sure match goes straight to found(),
 * the rest to chooseCandidate(), which asks the technician and may lead to addPanel(). found()
 * attaches the read's journal entry to the panel and makes it `current`, to which writeCompleted()
 * attaches later writes. A read left without a panel is remembered in `unattachedRead`, so that
 * addReadPanel() can still add its panel. Listeners learn of the outcome through panelChanged.
 */
#include "panelRecognition.h"

#include "journalSession.h"
#include "journalSettings.h"
#include "panelMirror.h"
#include "shownChanges.h"
#include "teamRecognition.h"
#include "untError.h"
#include "untLink.h"
#include "untNewPanel.h"

#include <QWidget>

namespace kliro {

namespace {

// The day is counted in local time: a transfer at 22:30 UTC shows the next day's date on a
// computer at UTC+3.
QString dayText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

// The operation is in the genitive, as the callers put these words after «после»; what is not a
// read is named a write.
QString visitWords(const PanelVisit &visit)
{
    return QStringLiteral(u"%1 %2 (%3)")
        .arg(visit.operation == TransferOperation::Read ? QStringLiteral(u"считывания")
                                                        : QStringLiteral(u"записи"),
             dayText(visit.whenUtc), visit.technician);
}

} // namespace

// The order is relied on: chooseCandidate() appends these after the candidates and takes the last
// as no panel and the one before it as a new panel.
QStringList UnrecognisedAnswers()
{
    return {QStringLiteral(u"Новый прибор…"), QStringLiteral(u"Не указывать")};
}

JournalImage VisitImage(const PanelVisit &visit)
{
    JournalImage image;
    image.image = visit.image.value_or(ImageBytes{});
    image.changed = visit.whenUtc.toLocalTime();
    image.side = QStringLiteral(u"после ") + visitWords(visit);
    image.words = QStringLiteral(u"настройки прибора «%1», %2 после %3")
                      .arg(visit.panel.siteName, visit.panel.name, visitWords(visit));
    image.title = QStringLiteral(u"«%1», %2 (после %3)")
                      .arg(visit.panel.siteName, visit.panel.name, visitWords(visit));
    image.description = visit.panel.siteName;
    return image;
}

PanelRecognition::PanelRecognition(QWidget &window, JournalSession &journal, DeviceLink &link,
                                   Prompts &prompts)
    : QObject(&window), window(window), journal(journal), link(link), prompts(prompts)
{
    askNewPanel = [this](const QStringList &sites) { return AskNewPanel(&this->window, sites); };
    connect(&journal.journal(), &Journal::entryStarted, this,
            [this](const QString &id) { lastEntry = id; });
    // Once the link and the journal are through with the transfer's end: the entry is whole.
    connect(&link, &DeviceLink::readCompleted, this, &PanelRecognition::readCompleted,
            Qt::QueuedConnection);
    connect(&link, &DeviceLink::writeCompleted, this, &PanelRecognition::writeCompleted,
            Qt::QueuedConnection);
    // Another port, or the port lost: whatever is on the line now is not known to be it.
    connect(&link, &DeviceLink::mirrorChanged, this, [this] {
        if (!this->link.mirror().isKnown() && current) {
            current.reset();
            record.reset();
            emit panelChanged();
        }
    });
}

// A register is made anew for each use, so that it carries the technician's name set at that
// moment. None when the journal is not open.
std::optional<SiteRegister> PanelRecognition::siteRegister()
{
    if (!journal.journal().isOpen())
        return std::nullopt;
    return SiteRegister(journal.journal(), TechnicianSetting());
}

void PanelRecognition::readCompleted()
{
    const ImageBytes image = link.mirror().bytes();
    const bool hadPanel = current.has_value();
    current.reset();
    record.reset();
    unattachedRead.clear();
    // Whatever the read finds, the panel before it is not known to be on the line.
    struct Told
    {
        PanelRecognition *recognition;
        bool hadPanel;
        // Runs at every return below, once `current` is settled, so listeners see the final state.
        // Nothing is sent when there was no panel before and there is none now.
        ~Told()
        {
            if (hadPanel || recognition->current)
                emit recognition->panelChanged();
        }
    } told{this, hadPanel};
    std::optional<SiteRegister> sites = siteRegister();
    if (!sites)
        return;
    QString error;
    teamNote.clear();
    // A panel this laptop has not seen may be the team's: the server is asked as well.
    const std::optional<Recognition> found =
        RecogniseWithTeam(*sites, SharedJournalSetting(), image, &error, &teamNote);
    if (!found) {
        prompts.showError(error);
        return;
    }
    std::optional<PanelVisit> visit;
    if (found->kind == Recognition::Kind::Same)
        visit = found->panel;
    else
        visit = chooseCandidate(*found);
    if (!visit) {
        // The entry is kept for addReadPanel(), the way to add the panel after the question was
        // closed or not asked.
        unattachedRead = lastEntry;
        // A register that knows no panel yet asks nothing: the read says how to add it.
        if (found->candidates.isEmpty()) {
            const QString line = QStringLiteral(u"Считано; прибора нет в реестре объектов: "
                                                u"Ctrl+Shift+N — внести его");
            emit recognised(line, withNote(line));
        }
        return;
    }
    this->found(*sites, *visit, lastEntry);
}

void PanelRecognition::addReadPanel()
{
    if (unattachedRead.isEmpty() || !link.mirror().isKnown())
        return;
    std::optional<SiteRegister> sites = siteRegister();
    if (!sites)
        return;
    // A copy, not the member: found() takes the id by reference and clears `unattachedRead` first,
    // so with the member itself it would see an empty entry and attach nothing.
    const QString entry = unattachedRead;
    const std::optional<PanelVisit> visit = addPanel(*sites);
    if (!visit)
        return;
    found(*sites, *visit, entry);
    // found() does not send this itself: after a read, readCompleted() does.
    emit panelChanged();
}

QString PanelRecognition::withNote(const QString &detail) const
{
    return teamNote.isEmpty() ? detail : detail + QStringLiteral(u". ") + teamNote;
}

void PanelRecognition::found(SiteRegister &sites, const PanelVisit &given, const QString &entry)
{
    unattachedRead.clear();
    PanelVisit visit = given;
    const ImageBytes read = link.mirror().bytes();
    // The read attached with what it found changed, as kliro-tool read keeps it; a panel of the
    // team's record taken into this laptop's register under the same names.
    QString error;
    // Counted here first, as the number to show when there is no entry or attaching fails;
    // otherwise AttachReadTo() gives the count.
    int differences = visit.image ? int(ReadDifferences(*visit.image, read).size()) : 0;
    if (!entry.isEmpty()) {
        if (const std::optional<int> recorded = AttachReadTo(sites, entry, visit, read, &error))
            differences = *recorded;
        else
            prompts.showError(error);
    }
    // Set even if attaching failed: the error has been shown, and the panel was recognised or
    // named all the same.
    current = visit.panel;
    QString line;
    QString detail;
    if (visit.image) {
        record = VisitImage(visit);
        line = RecognitionText(visit, differences);
        detail = differences == 0
                     ? line
                     : line + QStringLiteral(u". Сравнить с этой записью: Ctrl+Shift+D");
    } else {
        line = QStringLiteral(u"Прибор: «%1», %2 — внесён в реестр объектов")
                   .arg(visit.panel.siteName, visit.panel.name);
        detail = line;
    }
    emit recognised(line, withNote(detail));
}

std::optional<PanelVisit> PanelRecognition::chooseCandidate(const Recognition &found)
{
    if (found.candidates.isEmpty())
        return std::nullopt;
    const bool sameSettings = found.candidates.first().differences == 0;
    QStringList lines{
        sameSettings
            ? QStringLiteral(u"Такие настройки в реестре объектов у нескольких приборов. Какой "
                             u"из них на линии?")
            : QStringLiteral(u"Прибор не опознан по отпечатку настроек: ни у одного прибора в "
                             u"реестре объектов нет таких. Ближайшие:"),
        QString()};
    QStringList answers;
    for (qsizetype i = 0; i < found.candidates.size(); ++i) {
        const PanelCandidate &candidate = found.candidates[i];
        // The last four values go into one arg() call, which fills them together: a name
        // containing "%4" is not taken for a place to fill.
        lines << QStringLiteral(u"%1. «%2», %3 — %4 после %5")
                     .arg(i + 1)
                     .arg(candidate.visit.panel.siteName, candidate.visit.panel.name,
                          candidate.differences == 0 ? QStringLiteral(u"так же, как")
                                                     : DifferencesText(candidate.differences),
                          visitWords(candidate.visit));
        answers << QStringLiteral(u"%1. %2").arg(i + 1).arg(candidate.visit.panel.name);
    }
    lines << QString()
          << QStringLiteral(u"Выберите прибор, «Новый прибор…» — внести его в реестр, «Не "
                            u"указывать» (Esc) — не относить считывание ни к одному.");
    answers << UnrecognisedAnswers();
    // The answers' indexes follow the candidates: with 3 of them, 0 to 2 are panels, 3 is «Новый
    // прибор…» and `none` is 4.
    const int none = int(answers.size() - 1);
    // Enter takes none: an attachment is kept for good, so a panel is named on purpose.
    const int chosen =
        prompts.askChoice({QMessageBox::Question, lines.join(u'\n'), answers, none, none});
    if (chosen >= 0 && chosen < found.candidates.size())
        return found.candidates[chosen].visit;
    // Any index left but the new panel's names no panel, a negative one included.
    if (chosen != none - 1)
        return std::nullopt;
    std::optional<SiteRegister> sites = siteRegister();
    return sites ? addPanel(*sites) : std::nullopt;
}

// Asks for a site and a panel, reuses them if the register has them and adds what is lacking. The
// question comes again just for an empty name; closing it or a register error ends with no value.
std::optional<PanelVisit> PanelRecognition::addPanel(SiteRegister &sites)
{
    QString error;
    const auto known = sites.sites(&error);
    if (!known) {
        prompts.showError(error);
        return std::nullopt;
    }
    QStringList names;
    for (const RegisterSite &site : *known)
        names << site.name;
    for (;;) {
        const std::optional<NamedPanel> named = askNewPanel(names);
        if (!named)
            return std::nullopt;
        const QString siteName = named->site.trimmed();
        const QString panelName = named->panel.trimmed();
        if (siteName.isEmpty() || panelName.isEmpty()) {
            prompts.showError(QStringLiteral(u"Укажите объект и прибор: без них прибор в реестр "
                                             u"не вносится."));
            continue;
        }
        std::optional<QString> siteId;
        // No site and no error means the name is new, so it is added. With an error set, nothing
        // is added, `siteId` stays empty and the error is shown below.
        if (const auto site = sites.siteByName(siteName, &error))
            siteId = site->id;
        else if (error.isEmpty())
            siteId = sites.addSite({{}, siteName, {}, {}, {}}, &error);
        std::optional<QString> panelId;
        if (siteId) {
            if (const auto panels = sites.panels(*siteId, &error)) {
                // A panel of the same name but for case is taken instead of adding a second one:
                // "щит 1" typed where "Щит 1" exists gives the existing id.
                for (const RegisterPanel &panel : *panels)
                    if (panel.name.compare(panelName, Qt::CaseInsensitive) == 0)
                        panelId = panel.id;
                if (!panelId)
                    panelId = sites.addPanel(*siteId, panelName, &error);
            }
        }
        if (!panelId) {
            prompts.showError(error);
            return std::nullopt;
        }
        const auto visit = sites.lastVisit(*panelId, &error);
        if (!visit)
            prompts.showError(error);
        return visit;
    }
}

void PanelRecognition::writeCompleted()
{
    // A write goes to the panel already recognised; without one it stays unattached, as nothing
    // here asks about it.
    if (!current)
        return;
    QString error;
    if (std::optional<SiteRegister> sites = siteRegister();
        sites && !lastEntry.isEmpty() && !sites->attachTransfer(lastEntry, current->id, &error))
        prompts.showError(error);
}

} // namespace kliro
