/*
 * Ties each page id to its tab name and to a function that builds its widget, so that both lookups
 * read the same table.
 */
#include "pageWidgets.h"

#include "untBSPK.h"
#include "untInsertion.h"
#include "untOK.h"
#include "untOuts.h"
#include "untRelay.h"
#include "untShS.h"
#include "untUsers.h"

#include <array>

namespace kliro {

namespace {

// The table's length is fixed by PageCount: a row too many does not compile, while a row too few
// leaves a zeroed entry whose `make` is null.
struct PageWidgetEntry
{
    PageId id;
    const char *tabName;
    PageWidget *(*make)(SharedData &data);
};

// Gives every page class the same plain function type, which the constexpr table can hold. No
// parent is passed, so the caller has to take ownership of the page.
template <typename Page> PageWidget *make(SharedData &data)
{
    return new Page(data);
}

// One line per page of the catalogue.
constexpr std::array<PageWidgetEntry, PageCount> PageWidgets = {{
    {PageId::Provenance, "tshInsertion", &make<InsertionPage>},
    {PageId::Outputs, "tshOuts", &make<OutsPage>},
    {PageId::Loops, "tshShS", &make<ShSPage>},
    {PageId::Relays, "tshRelay", &make<RelayPage>},
    {PageId::Switches, "tshOK", &make<OKPage>},
    {PageId::Communicator, "tshBSPK", &make<BSPKPage>},
    {PageId::Users, "tshUsers", &make<UsersPage>},
}};

const PageWidgetEntry *findEntry(PageId id)
{
    for (const PageWidgetEntry &entry : PageWidgets)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

} // namespace

PageWidget *MakePageWidget(PageId id, SharedData &data)
{
    const PageWidgetEntry *entry = findEntry(id);
    if (!entry)
        return nullptr;
    PageWidget *page = entry->make(data);
    // A screen reader names the page as its tab does.
    page->setAccessibleName(CatalogEntry(id).caption);
    return page;
}

// An id without a row gives a null string.
QString PageTabName(PageId id)
{
    const PageWidgetEntry *entry = findEntry(id);
    return entry ? QString::fromLatin1(entry->tabName) : QString();
}

} // namespace kliro
