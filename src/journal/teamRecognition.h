// A panel read on this laptop looked for in the team's register as well: a panel another
// technician wrote and sent is known by the server before this laptop has seen it. The server's
// record of it then stands as the panel's last, and the laptop's register takes the panel under
// the same site and panel names, as a push matches them.
#pragma once

#include "sharedJournal.h"
#include "siteRegister.h"

#include <optional>

namespace kliro {

// What the laptop's register `local` recognises in `read`; when it has no panel with the read's
// fingerprint and `team` (a server's connection, empty for none) opens, the server's register as
// well: a panel there with that fingerprint is the panel; otherwise the candidates of both,
// closest first, the laptop's before the server's of the same site and panel names. The
// server's visits are marked `team`, their settings with the read's passwords (the server keeps
// none). A server that does not open leaves the laptop's answer, with `note` saying so. None,
// with a Russian message, when the laptop's register cannot be read.
std::optional<Recognition> RecogniseWithTeam(const SiteRegister &local, const QString &team,
                                             const ImageBytes &read, QString *error,
                                             QString *note = nullptr, int limit = 5);

// Attaches the read `transferId` to `visit`'s panel as SiteRegister::attachRead does; a visit of
// the team's server to the laptop's panel of the same site and panel names (added when missing),
// `visit` then naming that panel. The number of differences from the visit's settings; none with
// a Russian message.
std::optional<int> AttachReadTo(SiteRegister &local, const QString &transferId, PanelVisit &visit,
                                const ImageBytes &read, QString *error);

// The team's last record of `mine`'s panel (the server's panel of the same site and panel names)
// when it is newer than `mine`: `mine`'s panel with the server's visit, its settings with
// `read`'s passwords, marked `team`. None when the server holds nothing newer, or cannot be
// asked (`note` then says why).
std::optional<PanelVisit> NewerTeamVisit(const PanelVisit &mine, const QString &team,
                                         const ImageBytes &read, QString *note = nullptr);

// What a laptop says when the team's server could not be asked: its own register's answer stands.
QString TeamUnreachableNote(const QString &reason);

} // namespace kliro
