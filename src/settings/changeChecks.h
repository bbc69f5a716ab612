// What to check on the panel after its settings were changed: the lines of the modification
// record's list, each page's from its own rules in its module, reached through the catalogue.
#pragma once

#include "pageCatalog.h"

#include <QStringList>

namespace kliro {

// A line per changed item of every page, pages in tab order, items top to bottom, phrased from
// `after` ("ШС09: проверить срабатывание; задержки вход/выход 30/60 с"); none when nothing that
// calls for a check differs. No line holds a password.
QStringList ChangeChecks(const SharedData &before, const SharedData &after);

} // namespace kliro
