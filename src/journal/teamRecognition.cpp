/*
 * Looks a panel just read up in the laptop's register first and, where that does not settle it, in
 * the team's server's. The two registers have ids of their own, so a panel is matched between them
 * by site and panel name, never by id. A visit taken from the server carries the `team` mark, and
 * AttachReadTo goes by that mark to find or add the laptop's own panel before it attaches the
 * read. Each lookup opens its own connection to the server, and one that does not open leaves the
 * laptop's answer standing.
 */
#include "teamRecognition.h"

#include "fingerprint.h"
#include "journalEntry.h"

#include <QSet>
#include <algorithm>

namespace kliro {

namespace {

// The line break keeps the two names apart: without it site "A" with panel "BC" and site "AB" with
// panel "C" would give one key. Case is folded so that names differing only in case match.
QString namesKey(const PanelVisit &visit)
{
    return visit.panel.siteName.toCaseFolded() + u'\n' + visit.panel.name.toCaseFolded();
}

// The server's visit as the laptop compares with it: the read's passwords in its settings, since
// the server keeps none and they are not what changed.
PanelVisit teamVisit(PanelVisit visit, const ImageBytes &read)
{
    visit.team = true;
    if (visit.image)
        visit.image = WithPasswordsOf(*visit.image, read);
    return visit;
}

} // namespace

QString TeamUnreachableNote(const QString &reason)
{
    return QStringLiteral(u"Общий журнал бригады недоступен, прибор искали только в реестре этого "
                          u"компьютера: %1")
        .arg(reason);
}

std::optional<Recognition> RecogniseWithTeam(const SiteRegister &local, const QString &team,
                                             const ImageBytes &read, QString *error, QString *note,
                                             int limit)
{
    std::optional<Recognition> mine = local.recognise(read, error, limit);
    if (!mine || mine->kind == Recognition::Kind::Same || team.trimmed().isEmpty())
        return mine;
    // Several of the laptop's panels with the read's settings: the technician chooses among them.
    const QString fingerprint = ImageFingerprint(read);
    for (const PanelCandidate &candidate : mine->candidates)
        if (candidate.visit.fingerprint == fingerprint)
            return mine;
    SharedJournal shared;
    QString why;
    std::optional<Recognition> theirs;
    if (shared.open(team, &why))
        theirs = SiteRegister(shared).recognise(read, &why, limit);
    // Either the server did not open or its register could not be read; both leave their reason in
    // `why`. `error` stays untouched, since the laptop's answer is still good.
    if (!theirs) {
        if (note)
            *note = TeamUnreachableNote(why);
        return mine;
    }
    if (theirs->kind == Recognition::Kind::Same) {
        Recognition found;
        found.kind = Recognition::Kind::Same;
        found.panel = teamVisit(*theirs->panel, read);
        return found;
    }
    QSet<QString> named;
    for (const PanelCandidate &candidate : mine->candidates)
        named.insert(namesKey(candidate.visit));
    for (const PanelCandidate &candidate : theirs->candidates)
        if (!named.contains(namesKey(candidate.visit))) {
            named.insert(namesKey(candidate.visit));
            mine->candidates.append({teamVisit(candidate.visit, read), candidate.differences});
        }
    // The sort must be stable: the laptop's candidates were put in first and stay ahead at equal
    // differences. Laptop 2 and 5 with server 2 and 3 give laptop 2, server 2, server 3, laptop 5;
    // a limit of 3 then drops the last.
    std::stable_sort(mine->candidates.begin(), mine->candidates.end(),
                     [](const PanelCandidate &a, const PanelCandidate &b) {
                         return a.differences < b.differences;
                     });
    mine->candidates = mine->candidates.mid(0, limit);
    // The laptop's answer may have been Unknown with an empty list, which the server's candidates
    // have now filled.
    if (!mine->candidates.isEmpty())
        mine->kind = Recognition::Kind::Candidates;
    return mine;
}

std::optional<PanelVisit> NewerTeamVisit(const PanelVisit &mine, const QString &team,
                                         const ImageBytes &read, QString *note)
{
    if (team.trimmed().isEmpty())
        return std::nullopt;
    SharedJournal shared;
    QString why;
    if (!shared.open(team, &why)) {
        if (note)
            *note = TeamUnreachableNote(why);
        return std::nullopt;
    }
    SiteRegister sites(shared);
    std::optional<PanelVisit> theirs;
    if (const auto id = sites.panelNamed(mine.panel.siteName, mine.panel.name, false, &why))
        theirs = sites.lastVisit(*id, &why);
    // At equal times the laptop's record wins. When it holds no settings the times are not
    // compared, and a server record with settings is taken whatever its age.
    if (!theirs || !theirs->image || (mine.image && theirs->whenUtc <= mine.whenUtc))
        return std::nullopt;
    PanelVisit newer = teamVisit(*theirs, read);
    newer.panel = mine.panel;
    return newer;
}

std::optional<int> AttachReadTo(SiteRegister &local, const QString &transferId, PanelVisit &visit,
                                const ImageBytes &read, QString *error)
{
    if (!visit.team)
        return local.attachRead(transferId, visit, read, error);
    const std::optional<QString> id =
        local.panelNamed(visit.panel.siteName, visit.panel.name, true, error);
    if (!id)
        return std::nullopt;
    const std::optional<PanelVisit> mine = local.lastVisit(*id, error);
    if (!mine)
        return std::nullopt;
    // The server's panel id means nothing in the laptop's register, so the laptop's panel replaces
    // it. `team` stays set, so a repeated call finds the same panel by its names.
    visit.panel = mine->panel;
    // The server's entry is not in this journal: the read is attached, the comparison told.
    PanelVisit bare = visit;
    bare.transferId.clear();
    bare.image.reset();
    if (!local.attachRead(transferId, bare, read, error))
        return std::nullopt;
    // Counted from `visit`, which still has the settings that were cleared in `bare`.
    return visit.image ? int(ReadDifferences(*visit.image, read).size()) : 0;
}

} // namespace kliro
