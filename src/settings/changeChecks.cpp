/*
 * Joins, in catalogue order, the check lines of each page whose entry has a changeChecks function.
 */
#include "changeChecks.h"

namespace kliro {

QStringList ChangeChecks(const SharedData &before, const SharedData &after)
{
    QStringList lines;
    for (const PageEntry &page : PageCatalog())
        if (page.changeChecks)
            lines += page.changeChecks(before, after);
    return lines;
}

} // namespace kliro
